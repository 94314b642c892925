// The settings file CVN.ini: four texts, one a line, no keys.
#pragma once

#include <string>

struct Settings_Record {
  std::string log_dir = "???", tmp_dir = "???", cache_dir = "???", options = "???";
  int log_ready = 0, tmp_ready = 0, cache_ready = 0, options_present = 0;
};

extern Settings_Record g_settings;

// Where the settings file lives: an explicit path when given; otherwise
// CVN.ini next to the executable when it exists there or that folder is
// writable; otherwise $XDG_CONFIG_HOME/corvane/CVN.ini (~/.config).
std::string Settings_File_Path(const std::string& override_path = "");
void Set_Settings_File(const std::string& path);  // used by Load/Save
const std::string& Settings_File();

void Load_Settings();
// Recomputes the four readiness flags of a record from its texts (Load does
// this; the command line calls it after overriding texts for one run).
void Settings_Compute_Flags(Settings_Record* record);
int Settings_Ready();  // log, temp and cache ready
void Save_Settings(const std::string& log, const std::string& tmp, const std::string& cache, bool d,
                   bool s, bool g, bool r);
