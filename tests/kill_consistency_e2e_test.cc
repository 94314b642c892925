// End to end: runs killed (SIGKILL) or stopped (SIGINT, the Stop of the
// command line) at random moments, over a fresh archive and over an existing
// one with a changed cache. Whatever the moment, the lists are left as they
// were or as the finished run leaves them, and one full rerun gives the
// archive a clean run gives: the same files, bytes, times and lists.
//
// CVN_KILL_TRIALS sets the trials per case (default 3; tools/kill_check.sh
// runs many more), CVN_KILL_SEED the random seed (default: the time; it is
// printed, so a failure can be replayed).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>

#include "tests/support/archive_check.h"
#include "tests/support/test_util.h"

namespace {

constexpr int kFiles = 200;

int Env_Int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

struct Lists {
  std::string new_list, old_list;
  bool operator==(const Lists& o) const { return new_list == o.new_list && old_list == o.old_list; }
};

// The saved files of a snapshot (everything below the log directory's own
// files).
std::map<std::string, std::string> Saved_Files(const Archive_Snapshot& s) {
  std::map<std::string, std::string> files;
  for (const auto& [name, value] : s.files)
    if (name.find('/') != std::string::npos) files.emplace(name, value);
  return files;
}

Lists Lists_Of(const std::string& log) {
  return {Read_File(log + "/log_index_new.lst"), Read_File(log + "/log_index_old.lst")};
}

// One archive state to start from, with what a clean run makes of it.
struct Case {
  const char* name;
  std::string base, cache;
  Lists base_lists, ref_lists;
  Archive_Snapshot ref, ref_twice;  // after a clean run; after a second one
  double run_us = 0;
};

struct Figures {
  int trials = 0, before_copy = 0, during_copy = 0, in_commit = 0, in_index = 0, after_end = 0, mismatches = 0;
};

class KillConsistencyTest : public ::testing::Test {
 protected:
  Temp_Dir work{"killミ"};
  std::string settings = work.Sub("CVN.ini");
  std::mt19937_64 rng;
  unsigned seed = 0;

  void SetUp() override {
    seed = static_cast<unsigned>(Env_Int("CVN_KILL_SEED", static_cast<int>(std::time(nullptr))));
    rng.seed(seed);
    std::printf("kill/stop trials: seed %u\n", seed);
  }

  Cli_Run Runner(const std::string& log, const std::string& tmp, const std::string& cache) {
    Cli_Run r;
    r.settings = settings;
    r.log = log;
    r.tmp = tmp;
    r.cache = cache;
    r.output = work.Sub("out.txt");
    return r;
  }

  // A clean run from the case's base, and a rerun after it; the time of
  // the first sets the range of the kill moments. With `keep`, the archive
  // after the first run is copied there.
  void Reference(Case* c, const std::string& keep = "") {
    std::string log = work.Sub(std::string("ref-") + c->name), tmp = work.Sub("ref-tmp");
    Copy_Tree(c->base, log);
    Make_Dirs(tmp);
    c->base_lists = Lists_Of(log);
    // Timed on a copy first: the first run over a cache meets cold caches.
    std::string warm = work.Sub("warm");
    Remove_Tree(warm);
    Copy_Tree(c->base, warm);
    ASSERT_EQ(Cli_Run_Wait(Runner(warm, tmp, c->cache)), 0) << Read_File(work.Sub("out.txt"));
    Remove_Tree(warm);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Cli_Run_Wait(Runner(log, tmp, c->cache)), 0) << Read_File(work.Sub("out.txt"));
    c->run_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    c->ref = Snapshot_Of(log);
    c->ref_lists = Lists_Of(log);
    if (!keep.empty()) Copy_Tree(log, keep);
    ASSERT_EQ(Cli_Run_Wait(Runner(log, tmp, c->cache)), 0);
    c->ref_twice = Snapshot_Of(log);
  }

  // A fresh archive over a generated cache, and that archive over the same
  // cache changed: files changed and files touched (equal versions).
  void Make_Cases(Case* fresh, Case* existing) {
    std::string a = work.Sub("cacheA/Content.IE5"), b = work.Sub("cacheB/Content.IE5");
    ASSERT_TRUE(Generate_Cache(a, kFiles, 11));
    fresh->name = "fresh";
    fresh->base = work.Sub("base-fresh");
    fresh->cache = a;
    Make_Dirs(fresh->base);
    Reference(fresh, work.Sub("base-existing"));
    Copy_Tree(a, b);
    int64_t when = static_cast<int64_t>(std::time(nullptr));
    ASSERT_GT(Change_Cache(b, when), kFiles / 3);
    // Every later run starts after that second, so a rerun does not take
    // the changed files for new again.
    while (static_cast<int64_t>(std::time(nullptr)) <= when) usleep(50000);
    existing->name = "existing";
    existing->base = work.Sub("base-existing");
    existing->cache = b;
    Reference(existing);
  }

  void Trial(const Case& c, int signal, Figures* f) {
    std::string log = work.Sub("trial/log"), tmp = work.Sub("trial/tmp");
    Remove_Tree(work.Sub("trial"));
    Copy_Tree(c.base, log);
    Make_Dirs(tmp);
    int64_t base_mtime = Mtime(log + "/log_index_new.lst");
    Cli_Run run = Runner(log, tmp, c.cache);
    std::uniform_int_distribution<long> moment(0, static_cast<long>(c.run_us * 1.1));
    long at = moment(rng);
    pid_t pid = Cli_Start(run);
    usleep(static_cast<useconds_t>(at));
    kill(pid, signal);
    int status = Cli_Wait(pid);
    ++f->trials;

    // What the signal left: the lists as the next run takes them are those
    // the run began with, or those it ends with. A run that died while its
    // index was built still has the lists it found under their previous
    // names (the next run goes back to them); one that died between putting
    // its two lists in place has its history waiting under its run name.
    Lists mid = Lists_Of(log);
    bool in_index = Exists(log + "/log_index_new.lst_prev");
    bool in_commit = !in_index && !Exists(log + "/log_index_new.lst_run") && Exists(log + "/log_index_old.lst_run");
    if (in_index) mid = {Read_File(log + "/log_index_new.lst_prev"), Read_File(log + "/log_index_old.lst_prev")};
    if (in_commit) mid.old_list = Read_File(log + "/log_index_old.lst_run");
    Archive_Snapshot left = Snapshot_Of(log);
    bool ended = !in_index && mid == c.ref_lists;
    if (in_index && mid == c.base_lists) {
      ++f->in_index;
    } else if (mid == c.base_lists) {
      if (Saved_Files(left) == Saved_Files(Snapshot_Of(c.base))) ++f->before_copy;
      else ++f->during_copy;
    } else if (ended) {
      ++(in_commit ? f->in_commit : f->after_end);
    } else {
      ADD_FAILURE() << c.name << ": lists of neither state after a signal at " << at << " us (status " << status
                    << ")\nnew list:\n" << mid.new_list.substr(0, 400) << "\nold list:\n"
                    << mid.old_list.substr(0, 400);
      ++f->mismatches;
      return;
    }
    // A Stop that comes once the copy is over no longer stops the run.
    if (signal == SIGINT && status == 130 && !ended) {
      EXPECT_EQ(Mtime(log + "/log_index_new.lst"), base_mtime) << "a stopped run moved the last-run stamp";
    }

    EXPECT_EQ(Cli_Run_Wait(run), 0) << Read_File(work.Sub("out.txt"));
    Archive_Snapshot got = Snapshot_Of(log);
    const Archive_Snapshot& want = ended ? c.ref_twice : c.ref;
    if (!(got == want)) {
      ++f->mismatches;
      // CVN_KILL_KEEP=DIR keeps the archive for a look.
      if (const char* keep = std::getenv("CVN_KILL_KEEP"))
        Copy_Tree(log, std::string(keep) + "/" + c.name + "-" + std::to_string(f->trials));
      ADD_FAILURE() << c.name << ": after a signal " << signal << " at " << at << " us (status " << status
                    << ") and a rerun, the archive is not a clean run's:\n"
                    << Snapshot_Diff(want, got);
    }
  }

  // CVN_KILL_TRIALS trials of `signal` over each case.
  void Trials(int signal, const char* what) {
    Case fresh, existing;
    Make_Cases(&fresh, &existing);
    if (HasFatalFailure()) return;
    int n = Env_Int("CVN_KILL_TRIALS", 3);
    for (const Case* c : {&fresh, &existing}) {
      Figures f;
      for (int i = 0; i < n && !HasFatalFailure(); ++i) Trial(*c, signal, &f);
      Report(what, *c, f);
    }
  }

  void Report(const char* what, const Case& c, const Figures& f) {
    std::printf("%s over a %s archive: %d trials (run %.0f ms): %d before any copy, %d during the copy, "
                "%d while the index was built, %d between the two lists, %d after the end; "
                "%d archives differing from a clean run's\n",
                what, c.name, f.trials, c.run_us / 1000, f.before_copy, f.during_copy, f.in_index, f.in_commit,
                f.after_end, f.mismatches);
  }
};

TEST_F(KillConsistencyTest, KilledAtAnyMomentARerunGivesTheCleanRunsArchive) { Trials(SIGKILL, "SIGKILL"); }

TEST_F(KillConsistencyTest, StoppedAtAnyMomentBothListsAreRestoredAndARerunCompletes) { Trials(SIGINT, "Stop"); }

}  // namespace
