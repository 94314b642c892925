/*
 * Serves two kinds of test: those that call the program's code in-process, with its global state
 * reset around each test, and those that run the built command line through the shell. The first
 * kind reads messages back from the g_log ring and can make file operations fail through a hook.
 * The second works in a folder of its own, where repeated runs share one log directory.
 */
#include "tests/support/run_fixture.h"

#include "base/log_console.h"
#include "base/run_state.h"

std::vector<std::string> Log_Lines() {
  std::vector<std::string> lines;
  constexpr size_t kPiece = 66;  // the console's piece length
  // Once the ring has wrapped, write_pos is the oldest piece and reading starts there; before
  // that, a write_pos of 3 means pieces 0 to 2.
  int first = g_log.wrapped ? g_log.write_pos : 0;
  int count = g_log.wrapped ? kLogRingSize : g_log.write_pos;
  bool more = false;
  for (int k = 0; k < count; ++k) {
    const std::string& piece = g_log.ring[(first + k) % kLogRingSize];
    if (more && !lines.empty() && !piece.empty() && piece[0] == ' ')
      lines.back() += piece.substr(1);
    else
      lines.push_back(piece);
    // A full piece may go on in the next one, which then starts with a space that is dropped. A
    // 66-character piece followed by " end" gives one line of 69 characters.
    more = piece.size() == kPiece;
  }
  return lines;
}

bool Logged(std::string_view line) {
  for (const auto& l : Log_Lines())
    if (l == line) return true;
  return false;
}

std::string Log_Text() {
  std::string all;
  for (const auto& l : Log_Lines()) all += l + "\n";
  return all;
}

namespace {

std::string g_fault_op, g_fault_end;

// The path is matched by its ending, so "a.txt" also meets "data.txt", and an empty ending meets
// every path.
int Rule_Hook(const char* op, std::string_view path) {
  return g_fault_op == op && path.ends_with(g_fault_end) ? 1 : 0;
}

}  // namespace

Scoped_Fault::Scoped_Fault(std::string op, std::string path_end) {
  // The rule is stored before the hook goes in, and the destructor removes the hook before
  // clearing it. Both strings are global, so a second Scoped_Fault overwrites the first one's
  // rule.
  g_fault_op = std::move(op);
  g_fault_end = std::move(path_end);
  Fs_Set_Fault_Hook(Rule_Hook);
}

Scoped_Fault::Scoped_Fault(Fs_Fault_Hook hook) { Fs_Set_Fault_Hook(hook); }

Scoped_Fault::~Scoped_Fault() {
  Fs_Set_Fault_Hook(nullptr);
  g_fault_op.clear();
  g_fault_end.clear();
}

int Run_Fixture::pumps = 0;

void Run_Fixture::SetUp() {
  Fs_Set_Roots({log, tmp, cache});
  Run_State_Reset();
  // Set after Run_State_Reset, so that the reset cannot undo them.
  g_run.log_dir = log;
  g_run.tmp_dir = tmp;
  g_run.cache_dir = cache;
  Log_Reset();
  pumps = 0;
}

void Run_Fixture::TearDown() {
  Fs_Set_Fault_Hook(nullptr);
  Set_Pump_Hook(nullptr);
  g_abort_state = 0;
  g_run.special_host.clear();
  Run_State_Reset();
  Fs_Set_Roots({});
}

void Run_Fixture::Count_Pumps() {
  pumps = 0;
  Set_Pump_Hook([] { ++pumps; });
}

// args reaches the shell as it stands: callers quote their paths and may add redirections.
int Run_Cli(const std::string& args) { return Shell(Q(CVN_CLI_PATH) + " " + args); }

int Run_Cli(const Cli_Harvest& h) {
  return Run_Cli("run --settings " + Q(h.settings) + " --log " + Q(h.log) + " --tmp " + Q(h.tmp) + " --cache " +
                 Q(h.cache) + " --options " + h.options + " > " + Q(h.output) + " 2>&1");
}

int Stage_Sample(const std::string& state, const std::string& dest) {
  return Shell("bash " + Q(std::string(CVN_SOURCE_DIR) + "/tools/sample/stage_sample.sh") + " " + state + " " + Q(dest));
}

int64_t Sample_Split_Time() {
  std::string text = Read_File(std::string(CVN_SOURCE_DIR) + "/samples/wine-cache/mtimes.txt");
  // The 8 is the length of "# split "; stoll stops at the first character after the digits.
  return std::stoll(text.substr(text.find("# split ") + 8));
}

Sample_Fixture::Sample_Fixture(std::string_view work_name)
    : work(work_name), log(work.Sub("log")), tmp(work.Sub("tmp")) {
  Make_Dirs(log);
  Make_Dirs(tmp);
}

std::string Sample_Fixture::Stage(const std::string& state) {
  // Each state has its own folder, so one test can stage several.
  std::string dest = work.Sub("cache-" + state);
  EXPECT_EQ(Stage_Sample(state, dest), 0);
  return dest;
}

int Sample_Fixture::Run(const std::string& cache, const std::string& options) {
  return Run_Cli(Cli_Harvest{work.Sub("CVN.ini"), log, tmp, cache, work.Sub("out.txt"), options});
}

std::string Sample_Fixture::Output() { return Read_File(work.Sub("out.txt")); }

// Belongs between two calls of Run: the list's write time is the last-run stamp, so the next run
// takes the earlier one as made at the split time.
void Sample_Fixture::Date_Previous_Run() { Set_Mtime(log + "/log_index_new.lst", Sample_Split_Time()); }

