/*
 * Reduces a log directory to a map of strings by which two runs can be compared, and runs the
 * command line as a child process whose pid the caller holds meanwhile. Snapshot_Of masks what
 * differs from run to run, so Snapshot_Diff can compare plain strings. Cli_Start returns at once
 * after forking; Cli_Wait must follow to collect the child and turn its end into one number.
 */
#include "tests/support/archive_check.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "tests/support/test_util.h"

namespace fs = std::filesystem;

Archive_Snapshot Snapshot_Of(const std::string& log) {
  Archive_Snapshot s;
  std::error_code ec;
  // With ec given, a folder that cannot be opened yields the end iterator, so the snapshot is
  // empty and nothing is thrown.
  for (auto it = fs::recursive_directory_iterator(log, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory()) continue;
    std::string path = it->path().string();
    std::string rel = fs::relative(it->path(), log).string();
    std::string value = Read_File(path);
    // Saved files keep their times; the index pages are made anew by every
    // run, and the lists' times are the stamp.
    bool generated = rel.find('/') == std::string::npos && rel.rfind("log_index_", 0) == 0;
    // The time becomes part of the value, so a file rewritten with the same bytes still counts as
    // different.
    if (!generated) value += "\n@mtime " + std::to_string(Mtime(path));
    // A page names the minute its index was built.
    if (generated) value = std::regex_replace(value, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d\] INDEX)"), "[built] INDEX");
    s.files[rel] = value;
  }
  return s;
}

std::string Snapshot_Diff(const Archive_Snapshot& want, const Archive_Snapshot& got) {
  std::string out;
  int shown = 0;
  auto note = [&](const std::string& line) {
    // Counting goes on past the eighth line for the closing total: 11 differences give 8 lines and
    // "... 3 more".
    if (shown++ < 8) out += line + "\n";
  };
  for (const auto& [name, value] : want.files) {
    auto it = got.files.find(name);
    if (it == got.files.end()) note("missing: " + name);
    else if (it->second != value) {
      // Where: the first line that differs.
      const std::string& g = it->second;
      size_t at = 0;
      while (at < value.size() && at < g.size() && value[at] == g[at]) ++at;
      // Searching from at - 1 keeps a newline at the difference itself from counting as the line's
      // start. For "ab\ncd" against "ab\ncx", at is 4, the newline is found at 2 and from becomes
      // 3.
      size_t from = value.rfind('\n', at == 0 ? 0 : at - 1);
      from = from == std::string::npos ? 0 : from + 1;
      note("differs: " + name + " (" + std::to_string(value.size()) + " / " + std::to_string(g.size()) +
           " bytes with time), from \"" + value.substr(from, 120) + "\" / \"" + g.substr(from, 120) + "\"");
    }
  }
  for (const auto& [name, value] : got.files)
    if (!want.files.count(name)) note("extra: " + name);
  if (shown > 8) out += "... " + std::to_string(shown - 8) + " more\n";
  return out;
}

int Generate_Cache(const std::string& dir, int files, int seed) {
  long now = static_cast<long>(std::time(nullptr)) - 3600;
  Make_Dirs(fs::path(dir).parent_path().string());
  return Shell(Q(CVN_GEN_CACHE_PATH) + " --out " + Q(dir) + " --files " + std::to_string(files) + " --seed " +
               std::to_string(seed) + " --now " + std::to_string(now) + " > /dev/null") == 0;
}

int Change_Cache(const std::string& dir, int64_t when) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != "index.dat") names.push_back(e.path().string());
  // Directory order is unspecified; sorting makes the index pick the same files in every copy of a
  // cache.
  std::sort(names.begin(), names.end());
  int n = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    // Of 15 files, 0, 3, 6, 9 and 12 are changed and 1 and 11 only touched; 6 meets both rules but
    // counts once, so n is 7.
    bool change = i % 3 == 0, touch = i % 5 == 1;
    if (!change && !touch) continue;
    if (change) Write_File(names[i], Read_File(names[i]) + "\n<!-- changed " + std::to_string(i) + " -->\n");
    // This has to follow the write, which would set the time to now.
    Set_Mtime(names[i], when);
    ++n;
  }
  return n;
}

pid_t Cli_Start(const Cli_Run& run) {
  std::vector<std::string> args = run.prefix;
  args.insert(args.end(), {CVN_CLI_PATH, "run", "--settings", run.settings, "--log", run.log, "--tmp", run.tmp,
                           "--cache", run.cache, "--options", run.options});
  pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay unchanged until the exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  FILE* out = std::fopen(run.output.c_str(), "wb");
  if (out) {
    dup2(fileno(out), 1);
    dup2(fileno(out), 2);
  }
  execvp(argv[0], argv.data());
  // Reached only when the exec fails. _exit skips the exit handlers and stdio buffers copied from
  // the parent test process.
  _exit(127);
}

int Cli_Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int Cli_Run_Wait(const Cli_Run& run) { return Cli_Wait(Cli_Start(run)); }

void Copy_Tree(const std::string& from, const std::string& to) {
  Make_Dirs(to);
  // The "/." copies the folder's contents, dot files included, rather than nesting the folder
  // itself inside the target.
  Shell("cp -a " + Q(from) + "/. " + Q(to));
}

void Remove_Tree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}
