#include "pipeline/run_driver.h"

#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "pipeline/copy_loop.h"
#include "pipeline/index_reader.h"
#include "pipeline/probes.h"
#include "pipeline/protect.h"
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

// ---- the steps of a run, in their order ----------------------------------

void Start_Run() {
  Run_State_Reset();
  g_run.start_time = static_cast<int64_t>(std::time(nullptr));
  g_log.last_blank = 0;
  Log_Line("");
  Log_Line(kProductBanner);
  Log_Line("");
  Pause_Ms(200);
  Pump_Messages();
}

// The run works on its own copies of the settings texts, each cut to the
// settings' length.
void Take_Settings(const Run_Settings& settings) {
  g_run.log_dir = Cut_Text(settings.log_dir);
  g_run.tmp_dir = Cut_Text(settings.tmp_dir);
  g_run.cache_dir = Cut_Text(settings.cache_dir);
  g_run.options = Cut_Text(settings.options);
  g_run.jobs = settings.jobs;
  g_run.no_cache = g_run.cache_dir.empty() || Str_Equal_Ci(g_run.cache_dir, "NO CACHE");
  Register_Roots();
}

int Check_Log_Dir() {
  if (g_run.log_dir.empty() || !Dir_Exist(g_run.log_dir)) return Fail("... Error main option @ Log Directory !!");
  return 1;
}

// The temp directory, with the system's fallbacks when none is set.
int Choose_Tmp_Dir() {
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
  return 1;
}

void Log_Browser_Version() {
  if (Option('C')) {
    Log_Line("... Internet Explorer version = \"check off\"");
    return;
  }
  std::string version;
  Browser_Version(&version);
  if (!version.empty()) Log_Line("... Your Internet Explorer version = " + version.substr(0, 4));
  else Log_Line("... Your Internet Explorer version = ???");
}

void Choose_Language() {
  if (Option('J')) g_run.japanese = 1;
  else if (Option('E')) g_run.japanese = 0;
  else g_run.japanese = Japanese_Fonts();
  if (!g_run.japanese) Log_Line("... English mode");
}

void Mode_Line(const char* line) {
  Log_Blank();
  Log_Line(line);
}

// No-cache mode, the existence check, the history limit and the display
// modes of the index.
void Take_Modes() {
  if (g_run.no_cache) Mode_Line("... No cache mode !");
  if (Option('V')) g_exist_check = 1;
  if (Option('L')) g_run.history_limit = Option_History_Limit();
  if (Option('S')) {
    g_run.only_standard = 1;
    Mode_Line("... Only standard file mode !");
  }
  if (Option('G')) {
    g_run.only_jpg = 1;
    Mode_Line("... Only JPG file mode !");
  }
  if (Option('R')) {
    g_run.rapid = 1;
    Mode_Line("... Rapid mode !");
  }
}

int Index_Only() {
  if (!g_index_builder) {
    Log_Line("--> Index building is not part of this version");
    return 1;
  }
  // The index sorts and rewrites the lists in place: what a run that died
  // left is settled first, and the lists are kept until it is done.
  Copy_Recover();
  Lists_Recover();
  Old_Map_Load();
  int kept = Lists_Keep();
  Index_Step();
  Old_Map_Close(kept && Lists_End(false));
  return 1;
}

void Log_Long_Names(const Copy_Counts& counts) {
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
}

enum class Harvest_End {
  kFailed,     // stopped before the copy; the lists are as they were
  kCopied,     // the copy loop ran (to its end or to a stop)
  kListShort,  // it ran, but the new list could not be written whole
  kNotSaved,   // it ran, but files could not be written
};

// The cache index becomes the cache listing in the temp directory; its
// folder table and redirects are read from the raw bytes, which are then
// released; the lists are prepared and the copy loop saves what is new.
Harvest_End Harvest() {
  std::string listing_path = g_run.tmp_dir + "\\" + kListingScratch;
  std::vector<std::string> folders;
  Raw_Index raw;
  int converted = Index_Convert(g_run.cache_dir + "\\index.dat", listing_path, &raw);

  // An index that could not be read whole leaves no listing to open.
  Fs_Handle listing(converted ? Fs_Open(listing_path, "rt") : nullptr);
  if (!listing) {
    Log_Line("... Error index.txt not found !!");
    return Harvest_End::kFailed;
  }
  if (Folder_Table_Read(raw.bytes, &folders) < 0) {
    Log_Line("... Error cache limit !!");
    Log_Line("--> Please, reduce \"internet temporary file\" size !!");
    return Harvest_End::kFailed;
  }
  Redirect_Scan(raw.bytes);
  raw.Release();

  // What a run that died was working on is finished or removed; the moves
  // of one that did not end come into this run's OLD map.
  Copy_Recover();
  Old_Map_Load();
  std::string last_run;
  Fs_File* new_list = nullptr;
  if (!Lists_Prepare(&last_run, &new_list)) return Harvest_End::kFailed;
  Copy_Counts counts = Copy_Loop(listing.get(), new_list, folders, last_run);
  Log_Long_Names(counts);

  listing.Close();
  Harvest_End end = Harvest_End::kCopied;
  // Files that could not be written make the run a failure: the stamp stays,
  // so the next run saves them.
  if (counts.failed > 0) {
    Log_Blank();
    Log_Line("... Error   " + std::to_string(counts.failed) + " file not written !!");
    Log_Line("");
    end = Harvest_End::kNotSaved;
  }
  // A list that could not be written completely would make the next run
  // lose track of what this one saved: report it and fail the run.
  if (!Fs_Close(new_list)) {
    Log_Line("... Error log_index_new.lst not written !!");
    end = Harvest_End::kListShort;
  }
  Fs_Delete(listing_path);
  return end;
}

}  // namespace

void Set_Index_Builder(Index_Builder builder) { g_index_builder = builder; }

int Default_Copy_Jobs() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n < 8 ? n : 8);
}

int Run_Pipeline(const Run_Settings& settings) {
  Start_Run();
  Take_Settings(settings);
  if (!Check_Log_Dir() || !Choose_Tmp_Dir()) return 0;
  Log_Browser_Version();
  Choose_Language();
  Take_Modes();
  if (Option('M') || g_run.no_cache) return Index_Only();
  if (!Dir_Exist(g_run.cache_dir)) return Fail("... Error main option @ Cache Directory !!");
  // A moment for the front end to show the lines so far.
  Pause_Ms(200);
  Pump_Messages();

  Harvest_End end = Harvest();
  if (end == Harvest_End::kFailed) return 0;
  // Stopped or failed: the lists stay as they were, and no index is built.
  if (g_abort_state == 1 || end != Harvest_End::kCopied) {
    Lists_Finish(true);
    Old_Map_Close(false);
    return 0;
  }
  if (!Lists_Finish(false)) {
    Old_Map_Close(false);
    return 0;
  }
  int built = Index_Step();
  // Stopped while the index was built: the run did not end, and goes back
  // to the lists (and title cache) it found, as a stop in the copy does.
  if (g_abort_state == 1) {
    Lists_Recover();
    Old_Map_Close(false);
    return 0;
  }
  int ended = Lists_End(true);
  // Applied by the index to the history now in place.
  Old_Map_Close(ended == 1);
  return ended ? built : 0;
}
