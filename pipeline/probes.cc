#include "pipeline/probes.h"
// PLACEHOLDER: being written.
void Browser_Version(std::string* out) { out->clear(); }
void Cache_Folder(std::string* out) { out->clear(); }
int Japanese_Fonts() { return 0; }
