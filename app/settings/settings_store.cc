/*
 * Keeps the log, temp and cache folders and the option letters in one global record and moves them
 * to and from a text file in which line order alone tells the values apart. Loading builds a fresh
 * record, derives its readiness flags from the texts and then replaces the global one. Saving
 * takes the folders from its arguments but edits the option letters in the global record, so a
 * load has to come first if letters already in the file are to survive. The file path is worked
 * out on first use and then kept.
 */
#include "app/settings/settings_store.h"

#include <cstdlib>

#include "app/settings/settings_checks.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "platform/fs.h"

Settings_Record g_settings;

namespace {

// A read takes at most this many characters (a 256-byte buffer): a line of
// 255 or more is cut, and its remainder becomes the next value.
constexpr size_t kLineBound = 255;

std::string g_file;

bool Unset(const std::string& text) { return text.compare(0, 3, "???") == 0; }

bool Is_No_Cache(const std::string& text) { return Str_Equal_Ci(text, "NO CACHE"); }

}  // namespace

std::string Settings_File_Path(const std::string& override_path) {
  if (!override_path.empty()) return override_path;
  std::string dir = Fs_Exe_Path();
  Exe_Dir(&dir);
  if (!dir.empty()) {
    std::string beside = dir + "CVN.ini";
    Fs_Info info;
    if ((Fs_Stat(beside, &info) && !info.is_dir) || Fs_Writable_Dir(dir)) return beside;
  }
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;  // a relative value is to be ignored
  } else if (home && *home) {
    base = std::string(home) + "/.config";
  } else {
    return dir + "CVN.ini";  // nowhere better to look
  }
  return base + "/corvane/CVN.ini";
}

void Set_Settings_File(const std::string& path) { g_file = path; }

const std::string& Settings_File() {
  // An empty g_file means not resolved yet, so Set_Settings_File("") makes the next call search
  // again.
  if (g_file.empty()) g_file = Settings_File_Path();
  return g_file;
}

void Load_Settings() {
  Settings_Record r;
  if (Fs_File* f = Fs_Open(Settings_File(), "rt")) {
    std::string* fields[] = {&r.log_dir, &r.tmp_dir, &r.cache_dir, &r.options};
    std::string line;
    for (std::string* field : fields) {
      if (!Fs_Gets(f, &line, kLineBound)) break;
      // The record holds C texts: a NUL byte ends one.
      size_t nul = line.find('\0');
      if (nul != std::string::npos) line.resize(nul);
      Line_Chop(&line);
      *field = line;
    }
    Fs_Close(f);
  }
  Settings_Compute_Flags(&r);
  g_settings = r;
}

void Settings_Compute_Flags(Settings_Record* r) {
  r->log_ready = !Unset(r->log_dir) && Dir_Exist(r->log_dir);
  r->tmp_ready = !Unset(r->tmp_dir) && Dir_Exist(r->tmp_dir);
  r->cache_ready =
      !Unset(r->cache_dir) && (Dir_Exist(r->cache_dir) || Is_No_Cache(r->cache_dir) || r->cache_dir.empty());
  r->options_present = !Unset(r->options);
}

int Settings_Ready() { return g_settings.log_ready && g_settings.tmp_ready && g_settings.cache_ready ? 1 : 0; }

void Save_Settings(const std::string& log, const std::string& tmp, const std::string& cache,
                   const Option_Boxes& ticked) {
  const std::string& path = Settings_File();
  Fs_File* f = Fs_Open(path, "wt");
  if (!f) {
    // The per-user folder may not exist yet on a first save.
    size_t cut = path.find_last_of('/');
    if (cut != std::string::npos && cut > 0) Make_Native_Dirs(path.substr(0, cut));
    f = Fs_Open(path, "wt");
  }
  // Returning before the letters are edited keeps the record as it was when the file cannot be
  // opened.
  if (!f) return;
  for (const std::string* text : {&log, &tmp, &cache}) {
    Fs_Puts(f, *text);
    Fs_Puts(f, "\n");
  }
  const struct {
    char letter;
    bool on;
  } boxes[] = {{'D', ticked.old_delete}, {'S', ticked.only_standard}, {'G', ticked.only_jpg}, {'R', ticked.rapid}};
  std::string& options = g_settings.options;
  // With "SGL3000" loaded and just G ticked, S is erased, G is found and left alone, and "GL3000"
  // results.
  for (const auto& box : boxes) {
    long at = Mb_Find(options, box.letter);
    if (box.on) {
      g_settings.options_present = 1;
      if (options == "???") {
        options.clear();
        at = kNotFound;
      }
      if (at == kNotFound) options.push_back(box.letter);
    } else if (at != kNotFound) {
      options.erase(static_cast<size_t>(at), 1);
    }
  }
  // An option line emptied by unticking is left out, so the next load finds the options unset.
  if (g_settings.options_present && !options.empty()) {
    Fs_Puts(f, options);
    Fs_Puts(f, "\n");
  }
  Fs_Close(f);
}
