// Environment probes: browser version, the user's cache folder, Japanese
// fonts. Read only.
#pragma once

#include <string>

void Browser_Version(std::string* out);
void Cache_Folder(std::string* out);
int Japanese_Fonts();
