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
// The settings dialog's four check boxes, each an option letter.
struct Option_Boxes {
  bool old_delete = false;     // D
  bool only_standard = false;  // S
  bool only_jpg = false;       // G
  bool rapid = false;          // R
};
// Writes the three folders and the option line: ticked letters are added
// once, unticked ones taken out, letters typed by hand kept.
void Save_Settings(const std::string& log, const std::string& tmp, const std::string& cache,
                   const Option_Boxes& boxes);
