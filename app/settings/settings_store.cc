#include "app/settings/settings_store.h"
// PLACEHOLDER: being written.
Settings_Record g_settings;
std::string Settings_File_Path(const std::string& p) { return p; }
static std::string g_file;
void Set_Settings_File(const std::string& path) { g_file = path; }
const std::string& Settings_File() { return g_file; }
void Load_Settings() {}
int Settings_Ready() { return 0; }
void Save_Settings(const std::string&, const std::string&, const std::string&, bool, bool, bool, bool) {}
