// What the settings dialog does with the folder texts, without any GUI: the
// checks made when the user confirms, and the recommended values.
#pragma once

#include <string>

// Creates a native folder with every missing parent ("/"-separated). 1 when
// it is an existing folder afterwards.
int Make_Native_Dirs(const std::string& dir);

// Removes one trailing "/"; the root "/" stays as it is.
void Slash_Cut(std::string* text);

// Log or temp folder: one trailing "/" removed, then created with its
// parents unless it exists. 1 when the text now names an existing folder
// (absolute, and short enough for a line of the settings file).
int Settings_Check_Folder(std::string* text);

// Cache folder: one trailing "/" removed. Accepted as typed when it is "NO
// CACHE" in any letter case, empty, or a folder whose index.dat has at least
// one byte. Otherwise "/Content.IE5" is appended when that subfolder holds
// the index (a browser's cache root, Wine's INetCache folder); a Wine prefix
// becomes the cache folder its registry names, with "/Content.IE5" when the
// index is there. 0 when none of these hold an index, or the text would not
// fit a line of the settings file.
int Settings_Check_Cache(std::string* text);

struct Automatic_Settings {
  std::string log_dir, tmp_dir, cache_dir;
};

// The recommended folders: log = the program's folder + "LOG" when that
// folder is writable, else ~/Corvane/LOG; temp = $TMPDIR or /tmp when it is
// an existing folder, else the program's folder + "TMP" (~/Corvane/TMP when
// not writable); cache = the current Wine prefix's cache folder, or "???".
// Nothing is created or saved.
void Settings_Automatic(Automatic_Settings* out);
