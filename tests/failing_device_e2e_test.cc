// End to end: runs that cannot read their index or cannot write what they
// must (a full temp folder, a full log disk) fail with their error lines and
// exit status 1, leave the lists and the last-run stamp as they were, and a
// rerun with space gives the archive of a clean run.
//
// The full devices are small tmpfs mounts in a mount namespace of their own,
// the unreadable index a run as another user (setpriv): both need root, and
// are skipped with a message without it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/support/archive_check.h"
#include "tests/support/test_util.h"

namespace {

constexpr int kFiles = 120;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Kilobytes a copy of the folder takes on a tmpfs (4 KB pages).
long Tree_Kb(const Archive_Snapshot& tree) {
  long kb = 4;
  for (const auto& [name, value] : tree.files) kb += 4 * ((static_cast<long>(value.size()) + 4095) / 4096);
  return kb;
}

class FailingDeviceTest : public ::testing::Test {
 protected:
  Temp_Dir work{"starvedミ"};
  std::string cache_a = work.Sub("a/Content.IE5"), cache_b = work.Sub("b/Content.IE5");
  std::string fresh = work.Sub("fresh"), existing = work.Sub("existing");
  Archive_Snapshot ref_fresh, ref_existing;

  Cli_Run Runner(const std::string& log, const std::string& tmp, const std::string& cache) {
    Cli_Run r;
    r.settings = work.Sub("CVN.ini");
    r.log = log;
    r.tmp = tmp;
    r.cache = cache;
    r.output = work.Sub("out.txt");
    return r;
  }
  std::string Output() { return Read_File(work.Sub("out.txt")); }

  // A clean run of `cache` over a copy of `base` into `log`.
  void Clean_Run(const std::string& base, const std::string& cache, const std::string& log) {
    Copy_Tree(base, log);
    Make_Dirs(work.Sub("tmp"));
    ASSERT_EQ(Cli_Run_Wait(Runner(log, work.Sub("tmp"), cache)), 0) << Output();
  }

  // A fresh archive and one after a run over cache A, with the archives a
  // clean run over cache B makes of them.
  void SetUp() override {
    ASSERT_TRUE(Generate_Cache(cache_a, kFiles, 5));
    Make_Dirs(fresh);
    Clean_Run(fresh, cache_a, existing);
    Copy_Tree(cache_a, cache_b);
    int64_t when = static_cast<int64_t>(std::time(nullptr));
    Change_Cache(cache_b, when);
    while (static_cast<int64_t>(std::time(nullptr)) <= when) usleep(50000);
    Clean_Run(fresh, cache_b, work.Sub("ref-fresh"));
    ref_fresh = Snapshot_Of(work.Sub("ref-fresh"));
    Clean_Run(existing, cache_b, work.Sub("ref-existing"));
    ref_existing = Snapshot_Of(work.Sub("ref-existing"));
  }

  // Can this process mount a tmpfs in a namespace of its own?
  static bool Can_Mount() {
    return geteuid() == 0 &&
           Shell("unshare -m --propagation private sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' >/dev/null 2>&1") == 0;
  }

  // Runs the command line with `dir` on a tmpfs of `size` seeded from
  // `seed`; what the run left there is copied to `after`. The exit status.
  int Starved_Run(Cli_Run run, const std::string& dir, const std::string& size, const std::string& seed,
                  const std::string& after) {
    std::string script = work.Sub("starve.sh");
    Write_File(script,
               "size=$1 dir=$2 seed=$3 after=$4; shift 4\n"
               "mount -t tmpfs -o size=$size tmpfs \"$dir\" || exit 99\n"
               "[ -n \"$seed\" ] && cp -a \"$seed/.\" \"$dir/\"\n"
               "\"$@\"; rc=$?\n"
               "mkdir -p \"$after\" && cp -a \"$dir/.\" \"$after/\"\n"
               "exit $rc\n");
    run.prefix = {"unshare", "-m", "--propagation", "private", "sh", script, size, dir, seed, after};
    return Cli_Run_Wait(run);
  }
};

TEST_F(FailingDeviceTest, IndexFilesThatNeverEndOrCannotBeReadFailTheRunAndKeepTheArchive) {
  struct Case {
    const char* what;
    const char* line;
  } cases[] = {
      {"fifo", "... Error index.dat not a regular file !!"},
      {"endless device", "... Error index.dat not a regular file !!"},
      {"unreadable", "... Error index.dat not readable !!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string log = work.Sub(std::string("log-") + c.what), cache = work.Sub(std::string("c-") + c.what);
    Copy_Tree(existing, log);
    Copy_Tree(cache_b, cache);
    std::string index = cache + "/index.dat";
    Cli_Run run = Runner(log, work.Sub("tmp"), cache);
    run.prefix = {"timeout", "60"};
    std::string what = c.what;
    if (what == "fifo") {
      std::remove(index.c_str());
      ASSERT_EQ(mkfifo(index.c_str(), 0600), 0);
    } else if (what == "endless device") {
      std::remove(index.c_str());
      ASSERT_EQ(symlink("/dev/zero", index.c_str()), 0);
    } else if (geteuid() == 0) {
      // Root reads everything: the run goes to another user.
      chmod(index.c_str(), 0600);
      Shell("chmod -R a+rwX " + Q(work.path()) + " && chmod a+x " + Q(work.path() + "/..") + " && chmod 0600 " +
            Q(index));
      run.prefix.insert(run.prefix.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    } else {
      chmod(index.c_str(), 0);
    }
    Archive_Snapshot before = Snapshot_Of(log);
    EXPECT_EQ(Cli_Run_Wait(run), 1) << Output();
    EXPECT_TRUE(Contains(Output(), c.line)) << Output();
    EXPECT_EQ(Snapshot_Of(log), before) << Snapshot_Diff(before, Snapshot_Of(log));
  }
}

TEST_F(FailingDeviceTest, AFullTempFolderFailsTheRunAndARerunCompletesTheArchive) {
  if (!Can_Mount()) GTEST_SKIP() << "needs root and mount namespaces for a small tmpfs";
  std::string log = work.Sub("log"), tmp = work.Sub("tmp-small");
  Copy_Tree(existing, log);
  Make_Dirs(tmp);
  Archive_Snapshot before = Snapshot_Of(log);
  // The listing of the 16 MB index needs far more than 1 MB.
  EXPECT_EQ(Starved_Run(Runner(log, tmp, cache_b), tmp, "1m", "", work.Sub("tmp-after")), 1) << Output();
  EXPECT_TRUE(Contains(Output(), "... Error index.txt not written !!")) << Output();
  EXPECT_EQ(Snapshot_Of(log), before) << Snapshot_Diff(before, Snapshot_Of(log));
  EXPECT_EQ(Cli_Run_Wait(Runner(log, work.Sub("tmp"), cache_b)), 0) << Output();
  EXPECT_EQ(Snapshot_Of(log), ref_existing) << Snapshot_Diff(ref_existing, Snapshot_Of(log));
}

TEST_F(FailingDeviceTest, AFullLogDiskFailsTheRunWithALinePerFileAndARerunCompletesTheArchive) {
  if (!Can_Mount()) GTEST_SKIP() << "needs root and mount namespaces for a small tmpfs";
  struct Case {
    const char* what;
    std::string base;
    const Archive_Snapshot* ref;
  } cases[] = {{"fresh", fresh, &ref_fresh}, {"existing", existing, &ref_existing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string log = work.Sub(std::string("disk-") + c.what), after = work.Sub(std::string("after-") + c.what);
    Make_Dirs(log);
    // Room for what is there and half of what the run adds: it fills it.
    long adds = Tree_Kb(*c.ref) - Tree_Kb(Snapshot_Of(c.base));
    std::string size = std::to_string(Tree_Kb(Snapshot_Of(c.base)) + adds / 2) + "k";
    EXPECT_EQ(Starved_Run(Runner(log, work.Sub("tmp"), cache_b), log, size, c.base, after), 1) << Output();
    std::string out = Output();
    // One line per file not written, and their count at the end.
    size_t per_file = 0;
    for (size_t at = out.find("... Error file not written !!"); at != std::string::npos;
         at = out.find("... Error file not written !!", at + 1))
      ++per_file;
    EXPECT_GT(per_file, 0u) << out;
    EXPECT_TRUE(Contains(out, "... Error   " + std::to_string(per_file) + " file not written !!")) << out;
    // The lists are those the run began with: the stamp did not move.
    Archive_Snapshot left = Snapshot_Of(after);
    for (const char* list : {"log_index_new.lst", "log_index_old.lst"}) {
      auto was = Snapshot_Of(c.base).files, now = left.files;
      EXPECT_EQ(now.count(list) ? now[list] : "", was.count(list) ? was[list] : "") << list;
    }
    EXPECT_EQ(Mtime(after + "/log_index_new.lst"), Mtime(c.base + "/log_index_new.lst"));
    // With space, a rerun saves what the full disk kept out.
    EXPECT_EQ(Cli_Run_Wait(Runner(after, work.Sub("tmp"), cache_b)), 0) << Output();
    EXPECT_EQ(Snapshot_Of(after), *c.ref) << Snapshot_Diff(*c.ref, Snapshot_Of(after));
  }
}

}  // namespace
