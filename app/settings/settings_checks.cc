/*
 * Decides whether a folder text typed by the user can be kept, and proposes folders when the user
 * wants them chosen. The two checks edit the text in place, first dropping a trailing slash, and
 * report with 1 or 0 whether the result is usable. A log or temp folder may be created on the way,
 * whereas a cache folder is only searched for an index. Texts too long for a line of the settings
 * file are refused.
 */
#include "app/settings/settings_checks.h"

#include <cstdlib>

#include "base/file_helpers.h"
#include "base/run_state.h"
#include "platform/ascii.h"
#include "pipeline/probes.h"
#include "platform/fs.h"

namespace {

// The settings file is read back with a bound that cuts a longer line and
// shifts the rest into the next value: such a text cannot be kept.
bool Fits_Settings_Line(const std::string& text) { return text.size() < kSettingsText; }

bool Holds_Index(const std::string& dir) { return File_Exist(dir + "/index.dat") == 1; }

bool Is_Wine_Prefix(const std::string& dir) {
  Fs_Info info;
  return Fs_Stat(dir + "/user.reg", &info) && !info.is_dir && Dir_Exist(dir + "/dosdevices");
}

// Where the program keeps its folders when its own folder is read-only
// (an installed bin/).
std::string Home_Folder(const char* name) {
  const char* home = std::getenv("HOME");
  // A HOME that is unset or relative falls back to /tmp, which gives /tmp/Corvane/LOG for "LOG".
  std::string base = home && home[0] == '/' ? home : "/tmp";
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/Corvane/" + name;
}

}  // namespace

int Make_Native_Dirs(const std::string& dir) {
  // Starting at 1 skips the root, and a doubled slash is passed over: "/a//b" makes "/a" here and
  // "/a//b" below. Failures are not checked step by step, since the final Dir_Exist decides.
  for (size_t i = 1; i < dir.size(); ++i)
    if (dir[i] == '/' && dir[i - 1] != '/') Fs_Mkdir(dir.substr(0, i));
  if (!Dir_Exist(dir)) Fs_Mkdir(dir);
  return Dir_Exist(dir);
}

void Slash_Cut(std::string* text) {
  if (text->size() > 1 && text->back() == '/') text->pop_back();
}

int Settings_Check_Folder(std::string* text) {
  Slash_Cut(text);
  if (text->empty() || (*text)[0] != '/' || !Fits_Settings_Line(*text)) return 0;  // only absolute folders
  if (Dir_Exist(*text)) return 1;
  return Make_Native_Dirs(*text);
}

int Settings_Check_Cache(std::string* text) {
  Slash_Cut(text);
  if (!Fits_Settings_Line(*text)) return 0;
  if (text->empty() || Str_Equal_Ci(*text, "NO CACHE") || Holds_Index(*text)) return 1;
  if (Holds_Index(*text + "/Content.IE5") && Fits_Settings_Line(*text + "/Content.IE5")) {
    *text += "/Content.IE5";
    return 1;
  }
  if (Is_Wine_Prefix(*text)) {
    std::string cache;
    Cache_Folder_Of(*text, &cache);
    for (const std::string& found : {cache, cache + "/Content.IE5"}) {
      // An empty cache would turn the second candidate into "/Content.IE5" at the root, so it is
      // ruled out first.
      if (!cache.empty() && Holds_Index(found) && Fits_Settings_Line(found)) {
        *text = found;
        return 1;
      }
    }
  }
  return 0;
}

void Settings_Automatic(Automatic_Settings* out) {
  std::string exe = Fs_Exe_Path();
  Exe_Dir(&exe);
  bool own = !exe.empty() && Fs_Writable_Dir(exe);
  out->log_dir = own ? exe + "LOG" : Home_Folder("LOG");
  const char* env = std::getenv("TMPDIR");
  std::string tmp = env && env[0] == '/' ? env : "";
  Slash_Cut(&tmp);
  if (!tmp.empty() && Dir_Exist(tmp)) {
    out->tmp_dir = tmp;
  } else if (Dir_Exist("/tmp")) {
    out->tmp_dir = "/tmp";
  } else {
    out->tmp_dir = own ? exe + "TMP" : Home_Folder("TMP");
  }
  Cache_Folder(&out->cache_dir);
  if (out->cache_dir.empty()) out->cache_dir = "???";
}
