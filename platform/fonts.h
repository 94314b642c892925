// Installed fonts, as fontconfig knows them.
#pragma once

// 1 when fontconfig lists an installed font whose language coverage
// includes Japanese; 0 otherwise (also when fontconfig cannot start). Reads
// the configuration afresh on every call.
int Fonts_Have_Japanese();

#include <string>

// The family name of an installed monospace font that covers Japanese, for
// the log console: the first of a short preference list that fontconfig
// knows, else any monospace font covering Japanese. 0 (family untouched)
// when there is none.
int Fonts_Japanese_Mono(std::string* family);
