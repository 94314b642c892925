// Environment probes: browser version, the user's cache folder, Japanese
// fonts. Read only.
#pragma once

#include <string>

void Browser_Version(std::string* out);
void Cache_Folder(std::string* out);  // of the current Wine prefix
// The cache folder a given Wine prefix's registry names (native), or empty.
void Cache_Folder_Of(const std::string& prefix, std::string* out);
int Japanese_Fonts();
