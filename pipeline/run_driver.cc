#include "pipeline/run_driver.h"

#include <cstdlib>
#include <vector>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "pipeline/copy_loop.h"
#include "pipeline/index_reader.h"
#include "pipeline/probes.h"
#include "pipeline/saved_lists.h"

namespace {

Index_Builder g_index_builder = nullptr;

int Fail(const char* line) {
  Log_Line(line);
  return 0;
}

std::string Cut_Text(const std::string& s) { return s.substr(0, kSettingsText); }

void Register_Roots() { Fs_Set_Roots({g_run.log_dir, g_run.tmp_dir, g_run.cache_dir}); }

// The history limit of option L: the digits right after the first L.
int Option_History_Limit() {
  size_t at = g_run.options.find('L');
  long long v = 0;
  for (size_t i = at + 1; i < g_run.options.size(); ++i) {
    char c = g_run.options[i];
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    if (v > kHistoryMax) v = kHistoryMax;
  }
  return static_cast<int>(v);
}

int Index_Step() {
  if (g_index_builder) return g_index_builder();
  return 1;
}

}  // namespace

void Set_Index_Builder(Index_Builder builder) { g_index_builder = builder; }

int Run_Pipeline(const Run_Settings& settings) {
  // 1. Reset, banner.
  Run_State_Reset();
  g_log.last_blank = 0;
  Log_Line("");
  Log_Line(kProductBanner);
  Log_Line("");
  Pause_Ms(200);
  Pump_Messages();

  // 2. Working copies.
  g_run.log_dir = Cut_Text(settings.log_dir);
  g_run.tmp_dir = Cut_Text(settings.tmp_dir);
  g_run.cache_dir = Cut_Text(settings.cache_dir);
  g_run.options = Cut_Text(settings.options);
  g_run.no_cache = g_run.cache_dir.empty() || Str_Equal_Ci(g_run.cache_dir, "NO CACHE");
  Register_Roots();

  // 3. Log directory.
  if (g_run.log_dir.empty() || !Dir_Exist(g_run.log_dir)) return Fail("... Error main option @ Log Directory !!");

  // 4. Temp directory, with the system's fallbacks when none is set.
  if (g_run.tmp_dir.empty()) {
    const char* env = std::getenv("TMPDIR");
    std::string chosen;
    if (env && *env && Dir_Exist(env)) chosen = env;
    else if (Dir_Exist("/tmp")) chosen = "/tmp";
    if (chosen.empty()) return Fail("... Error main option @ Tmp Directory !!");
    g_run.tmp_dir = Cut_Text(chosen);
    Register_Roots();
    Log_Line("... Tmp Directory = " + Fs_Display(g_run.tmp_dir));
  } else if (!Dir_Exist(g_run.tmp_dir)) {
    return Fail("... Error main option @ Tmp Directory !!");
  }

  // 5. Browser version.
  if (Option('C')) {
    Log_Line("... Internet Explorer version = \"check off\"");
  } else {
    std::string version;
    Browser_Version(&version);
    if (!version.empty()) Log_Line("... Your Internet Explorer version = " + version.substr(0, 4));
    else Log_Line("... Your Internet Explorer version = ???");
  }

  // 6. Language.
  if (Option('J')) g_run.japanese = 1;
  else if (Option('E')) g_run.japanese = 0;
  else g_run.japanese = Japanese_Fonts();
  if (!g_run.japanese) Log_Line("... English mode");

  // 7. No-cache mode.
  if (g_run.no_cache) {
    Log_Blank();
    Log_Line("... No cache mode !");
  }

  // 8. Existence check and history limit.
  if (Option('V')) g_exist_check = 1;
  if (Option('L')) g_run.history_limit = Option_History_Limit();

  // 9. Display modes.
  if (Option('S')) {
    g_run.only_standard = 1;
    Log_Blank();
    Log_Line("... Only standard file mode !");
  }
  if (Option('G')) {
    g_run.only_jpg = 1;
    Log_Blank();
    Log_Line("... Only JPG file mode !");
  }
  if (Option('R')) {
    g_run.rapid = 1;
    Log_Blank();
    Log_Line("... Rapid mode !");
  }

  // 10. Index-only runs.
  if (Option('M') || g_run.no_cache) {
    if (!g_index_builder) Log_Line("--> Index building is not part of this version");
    Index_Step();
    return 1;
  }

  // 11. Cache directory.
  if (!Dir_Exist(g_run.cache_dir)) return Fail("... Error main option @ Cache Directory !!");

  // 12.
  Pause_Ms(200);
  Pump_Messages();

  // 13. Convert the cache index into the cache listing.
  std::string listing_path = g_run.tmp_dir + "\\" + kListingScratch;
  std::vector<std::string> folders;
  bool list_failed = false;
  {
    Raw_Index raw;
    Index_Convert(g_run.cache_dir + "\\index.dat", listing_path, &raw);

    // 14.
    Fs_File* listing = Fs_Open(listing_path, "rt");
    if (!listing) return Fail("... Error index.txt not found !!");

    // 15. Cache folder table.
    if (Folder_Table_Read(raw.bytes, &folders) < 0) {
      Fs_Close(listing);
      Log_Line("... Error cache limit !!");
      Log_Line("--> Please, reduce \"internet temporary file\" size !!");
      return 0;
    }

    // 16. Redirects; then the raw buffer is released.
    Redirect_Scan(raw.bytes);
    raw.Release();

    // 17. Lists.
    std::string last_run;
    Fs_File* new_list = nullptr;
    if (!Lists_Prepare(&last_run, &new_list)) {
      Fs_Close(listing);
      return Fail("... Error log_index_new.lst not open !!");
    }

    // 18. Copy loop.
    Copy_Counts counts = Copy_Loop(listing, new_list, folders, last_run);

    // 19. Summary of over-long names.
    if (counts.shortened > 0) {
      Log_Blank();
      Log_Line("... Warning " + std::to_string(counts.shortened) + " long file name !!");
      Log_Line("");
    }
    if (counts.dropped > 0) {
      Log_Blank();
      Log_Line("... Error   " + std::to_string(counts.dropped) + " long file name !!");
      Log_Line("");
    }

    // 20.
    Fs_Close(listing);
    // A list that could not be written completely would make the next run
    // lose track of what this one saved: report it and fail the run.
    if (!Fs_Close(new_list)) {
      Log_Line("... Error log_index_new.lst not written !!");
      list_failed = true;
    }
    Fs_Delete(listing_path);
  }

  // 21. Stopped: restore the list, no index.
  if (g_abort_state == 1) {
    Lists_Finish(true);
    return 0;
  }
  // 22.
  Lists_Finish(false);
  if (list_failed) return 0;
  return Index_Step();
}
