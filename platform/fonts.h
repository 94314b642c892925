// Installed fonts, as fontconfig knows them.
#pragma once

// 1 when fontconfig lists an installed font whose language coverage
// includes Japanese; 0 otherwise (also when fontconfig cannot start). Reads
// the configuration afresh on every call.
int Fonts_Have_Japanese();
