// The shared kit of the tests that drive the run's code: its log as whole
// lines, a fixture with fresh run folders, a scoped fault hook, and the
// command line program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "tests/support/test_util.h"

// ---- the log -----------------------------------------------------------------

// The run's log lines in the order written (from the oldest one on once the
// ring has wrapped), long lines joined again from the console's pieces:
// every piece but a line's last is full, and the next begins with a blank.
std::vector<std::string> Log_Lines();
// Some whole log line equals `line`.
bool Logged(std::string_view line);
// Every log line, each followed by "\n".
std::string Log_Text();

// ---- faults ------------------------------------------------------------------

// Makes file operations fail while it lives, as a full or broken device
// would: every `op` ("open", "write", "copy", "move", "mkdir") on an
// archive path that ends in `path_end`. Or a hook of the test's own. Only
// one lives at a time; it takes the hook away when it goes.
class Scoped_Fault {
 public:
  Scoped_Fault(std::string op, std::string path_end);
  explicit Scoped_Fault(Fs_Fault_Hook hook);
  ~Scoped_Fault();
  Scoped_Fault(const Scoped_Fault&) = delete;
  Scoped_Fault& operator=(const Scoped_Fault&) = delete;
};

// ---- a run's folders -----------------------------------------------------------

// Fresh log, temp and cache folders (the log and temp names end in a CP932
// lead byte, which must never be scanned), registered as the roots and
// named in the run state; the run state and the log reset. TearDown puts
// back what a test may have changed: the fault and pump hooks, the abort
// state, the special host, the roots.
class Run_Fixture : public ::testing::Test {
 protected:
  Temp_Dir log_dir{"logミ"};
  Temp_Dir tmp_dir{"tmpミ"};
  Temp_Dir cache_dir{"Content.IE5"};
  std::string log = log_dir.path(), tmp = tmp_dir.path(), cache = cache_dir.path();

  void SetUp() override;
  void TearDown() override;

  // Counts the pumps from now on, in `pumps`.
  void Count_Pumps();
  static int pumps;
};

// ---- the command line --------------------------------------------------------

// Runs corvane-cli with `args` (already quoted for the shell, see Q) and the
// shell redirections after them; its exit status.
int Run_Cli(const std::string& args);

// The run command over three folders with the settings file `settings`;
// standard output and error both go to the file `output`.
struct Cli_Harvest {
  std::string settings, log, tmp, cache, output;
  std::string options = "CJ";
};
int Run_Cli(const Cli_Harvest& h);

// Lays out one state of the bundled Wine sample ("state1", "state2") as a
// Content.IE5 folder at `dest` (tools/sample/stage_sample.sh); its exit status.
int Stage_Sample(const std::string& state, const std::string& dest);
// The sample's epoch second between its two rounds of browsing.
int64_t Sample_Split_Time();

// ---- runs over the bundled sample ----------------------------------------------

// A work folder for corvane-cli runs over the bundled sample: fresh log and
// temp folders, the sample's states staged as caches, each run's output
// kept in a file.
class Sample_Fixture : public ::testing::Test {
 protected:
  explicit Sample_Fixture(std::string_view work_name = "work");
  Temp_Dir work;
  std::string log, tmp;

  // Stages one state of the sample below the work folder; its path.
  std::string Stage(const std::string& state);
  // corvane-cli run over `cache`; its exit status.
  int Run(const std::string& cache, const std::string& options = "CJ");
  // What the last run printed.
  std::string Output();
  // As if the previous run had happened right between the two rounds.
  void Date_Previous_Run();
};
