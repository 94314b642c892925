// corvane-cli: the command line front end. It runs the harvest and the
// index build for batch work, shows the settings, and prints the listing of
// a cache index.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings/settings_store.h"
#include "base/file_helpers.h"
#include "base/log_console.h"
#include "base/version.h"
#include "base/run_state.h"
#include "index/make_index.h"
#include "index/listings.h"
#include "pipeline/index_reader.h"
#include "pipeline/run_driver.h"
#include "server/view_command.h"
#include "viewer/run_stages.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace {

// Turns the command line into one of five commands and gives the exit status back to the shell.
// main matches the options through Take_Value and Whole_Number, then calls the Cmd_ function of
// the command, except that a build without CVN_VIEW_SERVER hands view on to a second program. Log
// text takes a path of its own: the work fills the ring in g_log, and a pump hook set before the
// work starts prints from slot g_printed up to the write position. The hook, g_log, g_run and
// g_settings are shared global state, so a command resets the log and sets its hook first and
// drains the ring once more at the end.
const char kUsage[] =
    "Usage: corvane-cli COMMAND [OPTIONS]\n"
    "\n"
    "Mirrors the files of an Internet Explorer / Wine WinINet disk cache (a\n"
    "Content.IE5 folder with its index.dat) into a log directory as\n"
    "host/path/name, keeps older different versions under OLD names, points\n"
    "the links of saved pages at the local copies and keeps the saved-file\n"
    "lists log_index_new.lst and log_index_old.lst, then builds the HTML index\n"
    "of the archive (new, old, all and letter listings with thumbnails, the\n"
    "host table log_index_www.html).\n"
    "\n"
    "Commands:\n"
    "  run       harvest the cache into the log directory, then build the index\n"
    "  index     build the index of the log directory only (option M; no cache\n"
    "            needed); takes the options of run\n"
    "  settings  show the settings file, its four values and readiness\n"
    "  listing INDEX.DAT\n"
    "            print the cache listing of an index.dat (the bytes a run\n"
    "            writes to CVN_index.txt)\n"
    "  view      serve the log directory to the browser on 127.0.0.1 and open\n"
    "            the index in it (until Ctrl-C)\n"
    "\n"
    "Options of run:\n"
    "  --settings FILE      settings file (default: CVN.ini next to the\n"
    "                       program, else $XDG_CONFIG_HOME/corvane/CVN.ini)\n"
    "  --log DIR            log directory, for this run only\n"
    "  --tmp DIR            temp directory, for this run only\n"
    "  --cache DIR          cache folder holding index.dat, or \"NO CACHE\"\n"
    "  --options LETTERS    option letters, for this run only (C J E V L<n>\n"
    "                       S G R M I D)\n"
    "  --special-host TEXT  host fragment whose \".html?\" pages become\n"
    "                       redirect stubs (also $CVN_SPECIAL_HOST; default none)\n"
    "  --no-index           run only: harvest, build no index (for benchmarks and\n"
    "                       for comparing harvests)\n"
    "  --jobs N             threads that write the saved files (default: the\n"
    "                       processors, at most 8; 1 writes them one by one)\n"
    "  --update-host TEXT   host-name prefix of the system's update service,\n"
    "                       whose pages the slide show never opens (also\n"
    "                       $CVN_UPDATE_HOST; default \"windowsupdate.\")\n"
    "Options of settings:\n"
    "  --settings FILE\n"
    "Options of listing:\n"
    "  --folders            print the cache folder table instead\n"
    "  --redirects          print the redirect table instead\n"
    "Options of view:\n"
    "  --settings FILE, --log DIR  as for run\n"
    "  --port N             port to listen on (default: a free one)\n"
    "  --no-open            only print the address; open no browser ($BROWSER,\n"
    "                       else xdg-open)\n"
    "  --idle MINUTES       end after this long without a request (default:\n"
    "                       never; 30 with --detach)\n"
    "  --detach             started by the desktop window: print the address,\n"
    "                       close the output and serve on in the background\n"
    "                       (a second view of the same log directory reuses a\n"
    "                       running server)\n"
    "\n"
    "  --help, --version\n"
    "\n"
    "Every index build ends with the viewer files (log_index_top.html with\n"
    "its frames, stylesheet and scripts) that show the listings in a browser.\n"
    "\n"
    "Exit status of run: 0 success, 1 the run failed, 130 stopped (Ctrl-C),\n"
    "2 usage or settings errors. A first Ctrl-C stops the run cleanly (the\n"
    "saved-file list is restored); a second one ends the program at once.\n";

// Does not return: callers lean on that and go straight on to use the value they have just
// checked. Status 2 is the one the usage text gives for usage errors.
void Usage_Error(const std::string& msg) {
  std::fprintf(stderr, "corvane-cli: %s\nTry 'corvane-cli --help'.\n", msg.c_str());
  std::exit(2);
}

// ---- run: log lines to stdout, progress on stderr -------------------------

int g_printed = 0;      // next ring slot to print
// Set once per run from whether stderr is a terminal; with it off, neither the bar nor its escape
// codes are written.
bool g_progress = false;
// True while a bar stands on the terminal line, so that Erase_Progress sends nothing when there is
// nothing to clear.
bool g_progress_shown = false;
std::chrono::steady_clock::time_point g_last_tick;

// Goes back to column one and clears to the end of the line, so a log line printed next does not
// mix with what is left of the bar.
void Erase_Progress() {
  if (g_progress_shown) {
    std::fputs("\r\033[K", stderr);
    g_progress_shown = false;
  }
}

// Each of the 20 cells stands for 5 percent, rounded down: bar 37 gives 37 / 5 = 7 marks and 13
// blanks, then " 37%". The bar value must stay within 0 to 100, because both counts are cast to an
// unsigned size and a negative one would become huge. The leading return without a newline lets
// each drawing overwrite the one before.
void Draw_Progress() {
  int bar = g_log.bar;
  char line[80];
  int filled = bar / 5;
  std::string cells(static_cast<size_t>(filled), '#');
  cells.append(static_cast<size_t>(20 - filled), ' ');
  std::snprintf(line, sizeof line, "\r[%s] %3d%%", cells.c_str(), bar);
  std::fputs(line, stderr);
  g_progress_shown = true;
}

// Lines go to stdout as they come; they are handed on at once only where a
// progress line on the same terminal must not overtake them, else with the
// next tick (a flush per line would be a system call per saved page).
void Print_New_Lines(bool flush = true) {
  bool any = false;
  // Equal positions mean that nothing is waiting, so the ring has to be drained before the writer
  // comes round to this slot again.
  while (g_printed != g_log.write_pos) {
    // Once per batch is enough: no bar is drawn again until the loop is over.
    if (!any && g_progress) Erase_Progress();
    any = true;
    std::string line = Cp932_To_Utf8(g_log.ring[g_printed]);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Wraps to slot 0 after the last one, so g_printed stays a valid index.
    if (++g_printed >= kLogRingSize) g_printed = 0;
  }
  if (any && flush) std::fflush(stdout);
}

// The hook for run and index. New lines are taken from the ring on every call, while the flush,
// Refresh and the bar wait until 100 ms have passed since the last tick, which keeps frequent
// calls cheap.
void Cli_Pump() {
  Print_New_Lines(g_progress);
  auto now = std::chrono::steady_clock::now();
  if (now - g_last_tick >= std::chrono::milliseconds(100)) {
    g_last_tick = now;
    // Comes before the bar is drawn, so that lines still in the buffer reach a shared terminal
    // ahead of it.
    std::fflush(stdout);
    Refresh();
    if (g_progress) Draw_Progress();
  }
}

// The first signal just sets the flag, leaving the run to stop by itself; a second finds it set
// and ends the process. _exit may be called from a signal handler, unlike exit, and it skips the
// flushing of buffers and the exit handlers. 130 is 128 plus 2, the number of SIGINT.
void On_Sigint(int) {
  if (g_abort_state == 1) _exit(130);
  g_abort_state = 1;
}

// The has_ flags tell an option that was not given from one given an empty value:
// "--special-host=" sets has_special and so hides the environment variable, whereas leaving it out
// lets the variable count.
struct Run_Args {
  std::string settings, log, tmp, cache, options, special, update_host;
  bool has_log = false, has_tmp = false, has_cache = false, has_options = false, has_special = false;
  bool has_update_host = false;
  bool index_only = false;  // the index command: option M, no cache needed
  int jobs = 0;             // 0: the default
};

// Drops all trailing slashes but keeps a lone one, so the root folder survives: "/a//" becomes
// "/a" and "/" stays. An empty string comes back empty.
std::string Strip_Slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Settings are layered: the file first, then the options of this call on a copy, and then the
// readiness check on the result. Nothing is run until the folders pass that check.
int Cmd_Run(const Run_Args& a) {
  Set_Settings_File(Settings_File_Path(a.settings));
  Load_Settings();
  // A copy, so the overrides below leave g_settings as it was loaded.
  Settings_Record rec = g_settings;
  if (a.has_log) rec.log_dir = Strip_Slash(a.log);
  if (a.has_tmp) rec.tmp_dir = Strip_Slash(a.tmp);
  if (a.has_cache) rec.cache_dir = Strip_Slash(a.cache);
  if (a.has_options) rec.options = a.options;
  if (a.index_only) {
    // Makes sure that M is among the letters without losing others: with nothing given or stored
    // the result is "M", "GR" becomes "GRM", and "GM" is left alone.
    if (!a.has_options && !rec.options_present) rec.options = "M";
    else if (rec.options.find('M') == std::string::npos) rec.options += 'M';
  }
  // The flags came from the values in the file, so they are worked out again once the overrides
  // are in.
  Settings_Compute_Flags(&rec);
  // Must follow the call above, which would otherwise be free to set the flag back.
  if (a.index_only) rec.cache_ready = true;  // an index-only run never reads the cache
  // Every folder that fails is reported before returning, so the user can mend them in one go.
  if (!rec.log_ready || !rec.tmp_ready || !rec.cache_ready) {
    std::fprintf(stderr, "corvane-cli: the settings are not ready (settings file %s):\n",
                 Settings_File().c_str());
    if (!rec.log_ready)
      std::fprintf(stderr, "  log directory \"%s\" is not set or is not an existing folder (--log)\n",
                   rec.log_dir.c_str());
    if (!rec.tmp_ready)
      std::fprintf(stderr, "  temp directory \"%s\" is not set or is not an existing folder (--tmp)\n",
                   rec.tmp_dir.c_str());
    if (!rec.cache_ready)
      std::fprintf(stderr,
                   "  cache directory \"%s\" is not set, not an existing folder, nor \"NO CACHE\" (--cache)\n",
                   rec.cache_dir.c_str());
    return 2;
  }
  // The option wins over the environment, and with neither the value already in g_run stays. A
  // variable that is set but empty still counts as given.
  if (a.has_special) {
    g_run.special_host = a.special;
  } else if (const char* env = std::getenv("CVN_SPECIAL_HOST")) {
    g_run.special_host = env;
  }
  if (a.has_update_host) {
    Set_Update_Host(a.update_host);
  } else if (const char* env = std::getenv("CVN_UPDATE_HOST")) {
    Set_Update_Host(env);
  }

  Run_Settings s;
  s.log_dir = rec.log_dir;
  s.tmp_dir = rec.tmp_dir;
  s.cache_dir = rec.cache_dir;
  s.options = rec.options_present ? rec.options : std::string();
  s.jobs = a.jobs > 0 ? a.jobs : Default_Copy_Jobs();

  struct sigaction sa;
  // Zeroed flags also mean no SA_RESTART, so a blocking system call may return early with EINTR
  // when Ctrl-C arrives.
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = On_Sigint;
  sigaction(SIGINT, &sa, nullptr);

  // The bar goes to stderr, so it is that stream which decides; stdout may be redirected to a file
  // and the bar still shows.
  g_progress = isatty(STDERR_FILENO) != 0;
  g_last_tick = std::chrono::steady_clock::now();
  Log_Reset();
  g_printed = 0;
  Set_Pause_Enabled(false);  // no window to repaint
  Set_Pump_Hook(Cli_Pump);
  int result = Run_Pipeline(s);
  // Picks up lines logged after the last call of the hook, and flushes them.
  Print_New_Lines();
  if (g_progress) {
    g_log.progress_count = g_log.progress_total;
    Erase_Progress();
  }
  Set_Pump_Hook(nullptr);
  // Tested before the result, so a stopped run reports 130 whatever Run_Pipeline returned.
  if (g_abort_state == 1) return 130;
  return result == 1 ? 0 : 1;
}

// Shows the readiness flags but does not judge by them: the status is 0 even when a folder is not
// ready.
int Cmd_Settings(const std::string& settings) {
  Set_Settings_File(Settings_File_Path(settings));
  Load_Settings();
  const Settings_Record& r = g_settings;
  std::printf("settings file: %s\n", Settings_File().c_str());
  std::printf("log directory:   %s (%s)\n", r.log_dir.c_str(), r.log_ready ? "ready" : "not ready");
  std::printf("temp directory:  %s (%s)\n", r.tmp_dir.c_str(), r.tmp_ready ? "ready" : "not ready");
  std::printf("cache directory: %s (%s)\n", r.cache_dir.c_str(), r.cache_ready ? "ready" : "not ready");
  std::printf("options:         %s (%s)\n", r.options.c_str(), r.options_present ? "present" : "none");
  std::printf("settings ready:  %s\n", Settings_Ready() ? "yes" : "no");
  return 0;
}

// Log lines of a listing go to stderr: stdout carries the listing bytes.
void Stderr_Pump() {
  while (g_printed != g_log.write_pos) {
    std::string line = Cp932_To_Utf8(g_log.ring[g_printed]);
    std::fprintf(stderr, "%s\n", line.c_str());
    if (++g_printed >= kLogRingSize) g_printed = 0;
  }
}

// Without a flag the whole listing is written to stdout; with both flags the folder table comes
// first and the redirect table follows.
int Cmd_Listing(const std::string& index, bool folders, bool redirects) {
  Log_Reset();
  g_printed = 0;
  Set_Pump_Hook(Stderr_Pump);
  int rc = 0;
  if (!folders && !redirects) {
    Raw_Index raw;
    rc = Index_Convert_To(index, Fs_Stdout_Text(), &raw) ? 0 : 1;
    // Closing can reveal a write error that buffering had held back, such as a full disk, so a
    // failure here also makes the status 1.
    if (!Fs_Close(Fs_Stdout_Text())) rc = 1;
  } else {
    // Only the raw bytes are needed: no listing is written.
    const unsigned char* data = nullptr;
    size_t size = 0;
    Fs_Map* map = Fs_Map_Open(index, &data, &size);
    if (!map) {
      Log_Line("... Error index.dat not found !!");
      Stderr_Pump();
      return 1;
    }
    // A view into the mapping, not a copy, cut at kRawIndexMax bytes; the map must therefore stay
    // open until both tables have been read.
    std::span<const unsigned char> bytes(data, size < kRawIndexMax ? size : kRawIndexMax);
    if (folders) {
      std::vector<std::string> names;
      int n = Folder_Table_Read(bytes, &names);
      // A negative count sets the status to 1, but the names that were collected are still printed
      // below.
      if (n < 0) {
        std::fprintf(stderr, "corvane-cli: the index names more than %d cache folders\n", kCacheFolderMax);
        rc = 1;
      }
      for (size_t i = 0; i < names.size(); ++i) std::printf("%zu\t%s\n", i, names[i].c_str());
    }
    if (redirects) {
      // Redirect_Scan leaves its finds in g_run.redirects, so the run state is reset before the
      // scan.
      Run_State_Reset();
      Redirect_Scan(bytes);
      for (const auto& r : g_run.redirects) std::printf("%s\t%s\n", r.source.c_str(), r.target.c_str());
    }
    Fs_Map_Close(map);
  }
  Stderr_Pump();
  Set_Pump_Hook(nullptr);
  return rc;
}

#ifdef CVN_VIEW_SERVER
// A null log means that --log was not given. With a folder given, the settings file is not read at
// all; without one, the stored folder must be ready or the command ends with 2.
int Cmd_View(const std::string& settings, const std::string* log, View_Options o) {
  if (log) {
    o.log_dir = Strip_Slash(*log);
  } else {
    Set_Settings_File(Settings_File_Path(settings));
    Load_Settings();
    if (!g_settings.log_ready) {
      std::fprintf(stderr, "corvane-cli: no log directory: \"%s\" in %s is not an existing folder (--log)\n",
                   g_settings.log_dir.c_str(), Settings_File().c_str());
      return 2;
    }
    o.log_dir = g_settings.log_dir;
  }
  return View_Run(o);
}
#endif

// The value of option --name as a whole number from lo to hi; anything
// else ends the program with a usage error.
int Whole_Number(const std::string& value, long lo, long hi, const char* name) {
  // A number too large for long comes back as the largest or smallest long and so fails the range
  // test. The empty string needs its own test, as the end pointer then also stands on the closing
  // zero. "8x" fails because the end pointer stops at the x.
  char* end = nullptr;
  long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end || n < lo || n > hi)
    Usage_Error("--" + std::string(name) + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(n);
}

// Reads "--name VALUE" or "--name=VALUE".
bool Take_Value(const std::vector<std::string>& args, size_t* i, const char* name, std::string* value) {
  // A match in the two-word form moves *i on to the value, and the caller's loop then steps past
  // it. Without a match neither *i nor *value is touched, so callers can try one name after
  // another.
  const std::string& a = args[*i];
  std::string n = std::string("--") + name;
  if (a == n) {
    if (*i + 1 >= args.size()) Usage_Error("option " + n + " needs a value");
    *value = args[++*i];
    return true;
  }
  // The equals sign is part of the comparison, so "--logs=x" is not taken for "--log". "--log="
  // matches and gives an empty value.
  if (a.compare(0, n.size() + 1, n + "=") == 0) {
    *value = a.substr(n.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

#ifndef CVN_VIEW_SERVER
// The server of `view` is a program of its own, the same commands built
// with the HTTP library: that library and the TLS one it brings take some
// milliseconds to load and start up, which every other command, a harvest
// above all, would pay at each start. It stands beside this one.
int Hand_On_View(const std::vector<std::string>& args) {
  // The arguments are passed on whole, with the word view still in front, because the other
  // program parses the same commands. Exe_Dir has to leave a trailing slash, since the program
  // name is appended directly.
  std::string dir = Fs_Exe_Path();
  Exe_Dir(&dir);
  std::vector<std::string> argv{dir + "corvane-view"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string why;
  // On success this process is replaced, so the lines below are reached only when the start
  // failed.
  Proc_Exec(argv, &why);
  std::fprintf(stderr, "corvane-cli: cannot start %s: %s\n", argv[0].c_str(), why.c_str());
  return 1;
}
#endif

int main(int argc, char** argv) {
  // Comes before the options are parsed, so that --no-index has the last word when it sets the
  // index builder to null.
  Install_Run_Stages();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Looks through all arguments before any command is chosen, so "run --help" prints the help and
  // starts nothing. A value that reads "--help" is caught here too.
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("Corvane ver.%s\nbuild %s\n", CVN_VERSION, __DATE__);
      return 0;
    }
  }
  if (args.empty()) Usage_Error("no command given");
  const std::string cmd = args[0];
  if (cmd == "run" || cmd == "index") {
    Run_Args r;
    r.index_only = cmd == "index";
    for (size_t i = 1; i < args.size(); ++i) {
      if (Take_Value(args, &i, "settings", &r.settings)) continue;
      if (Take_Value(args, &i, "log", &r.log)) { r.has_log = true; continue; }
      if (Take_Value(args, &i, "tmp", &r.tmp)) { r.has_tmp = true; continue; }
      if (Take_Value(args, &i, "cache", &r.cache)) { r.has_cache = true; continue; }
      if (Take_Value(args, &i, "options", &r.options)) { r.has_options = true; continue; }
      if (Take_Value(args, &i, "special-host", &r.special)) { r.has_special = true; continue; }
      if (Take_Value(args, &i, "update-host", &r.update_host)) { r.has_update_host = true; continue; }
      // Tied to run: given to index, the option falls through to the usage error below.
      if (cmd == "run" && args[i] == "--no-index") { Set_Index_Builder(nullptr); continue; }
      std::string jobs;
      if (Take_Value(args, &i, "jobs", &jobs)) {
        r.jobs = Whole_Number(jobs, 1, 64, "jobs");
        continue;
      }
      Usage_Error("unknown argument for " + cmd + ": " + args[i]);
    }
    return Cmd_Run(r);
  }
  if (cmd == "settings") {
    std::string settings;
    for (size_t i = 1; i < args.size(); ++i) {
      if (Take_Value(args, &i, "settings", &settings)) continue;
      Usage_Error("unknown argument for settings: " + args[i]);
    }
    return Cmd_Settings(settings);
  }
  if (cmd == "listing") {
    std::string index;
    bool folders = false, redirects = false;
    for (size_t i = 1; i < args.size(); ++i) {
      // Anything that does not begin with two dashes is taken as the path, and a second path is an
      // error.
      if (args[i] == "--folders") folders = true;
      else if (args[i] == "--redirects") redirects = true;
      else if (args[i].compare(0, 2, "--") == 0) Usage_Error("unknown option for listing: " + args[i]);
      else if (index.empty()) index = args[i];
      else Usage_Error("listing takes one index file");
    }
    if (index.empty()) Usage_Error("listing needs the path of an index.dat");
    return Cmd_Listing(index, folders, redirects);
  }
  if (cmd == "view") {
#ifndef CVN_VIEW_SERVER
    return Hand_On_View(args);
#else
    std::string settings, log, value;
    bool has_log = false, has_idle = false;
    View_Options o;
    for (size_t i = 1; i < args.size(); ++i) {
      if (Take_Value(args, &i, "settings", &settings)) continue;
      if (Take_Value(args, &i, "log", &log)) { has_log = true; continue; }
      if (Take_Value(args, &i, "port", &value)) {
        o.port = Whole_Number(value, 1, 65535, "port");
        continue;
      }
      if (Take_Value(args, &i, "idle", &value)) {
        char* end = nullptr;
        double minutes = std::strtod(value.c_str(), &end);
        // Written as !(minutes >= 0) so that "nan", which strtod accepts, is refused along with
        // negative numbers; the upper bound stops "inf". Fractions are allowed: 1.5 minutes become
        // 90 seconds.
        if (value.empty() || *end || !(minutes >= 0) || minutes > 1e6) Usage_Error("--idle needs a number of minutes");
        o.idle_seconds = minutes * 60;
        has_idle = true;
        continue;
      }
      if (args[i] == "--no-open") { o.open_browser = false; continue; }
      if (args[i] == "--detach") { o.detach = true; continue; }
      Usage_Error("unknown argument for view: " + args[i]);
    }
    // Waits until the loop is done, so an explicit --idle wins whether it stands before or after
    // --detach.
    if (o.detach && !has_idle) o.idle_seconds = kDefaultIdleMinutes * 60.0;
    return Cmd_View(settings, has_log ? &log : nullptr, o);
#endif
  }
  Usage_Error("unknown command: " + cmd);
  return 2;
}
