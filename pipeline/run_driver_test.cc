/*
 * Runs the whole pipeline from settings texts and checks its result, its log lines and the files
 * it leaves. The settings decide how far a run gets: a bad directory ends it early, no-cache or
 * index-only mode goes straight to the index step, and otherwise the cache index is read before
 * the lists are touched. Unless a test installs a builder, the index step of a normal run counts
 * as a success, so the result then depends on the harvest and the lists.
 */
#include "pipeline/run_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "tests/support/index_image.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

class RunDriverTest : public Run_Fixture {
 protected:
  void TearDown() override {
    // The driver keeps the builder between runs, so it is taken out here before another test runs.
    Set_Index_Builder(nullptr);
    Run_Fixture::TearDown();
  }
  // An empty tmp_text means the fixture's temp folder, so a test of an empty temp setting has to
  // build its Run_Settings itself. The job count stays at 1.
  int Run(const std::string& cache_text, const std::string& options, const std::string& tmp_text = "") {
    Run_Settings s{log, tmp_text.empty() ? tmp : tmp_text, cache_text, options};
    return Run_Pipeline(s);
  }
  // An index.dat naming `folders` cache folders and nothing else.
  void Write_Index(int folders) {
    // Each folder adds 12 bytes: 33 folders give 80 + 396 + 64 = 540, zero-filled before the
    // header is written.
    std::string bytes(0x50 + 12 * folders + 64, '\0');
    std::vector<std::string> names;
    // Names repeat after ten, so the folder limit is tested on the number of entries, not on
    // distinct names.
    for (int i = 0; i < folders; ++i) names.push_back("ABCDEFG" + std::to_string(i % 10));
    Img_Header(bytes, names);
    Write_File(cache + "/index.dat", bytes);
  }
};

// Global because a lambda that captures can't become the plain function pointer the driver takes.
int g_builder_calls = 0;

TEST_F(RunDriverTest, NoCacheAndIndexOnlyRunsNeverOpenTheIndex) {
  Set_Index_Builder([] {
    ++g_builder_calls;
    return 0;  // the run still reports 1
  });
  // The words are compared without regard to case, and an empty cache setting means the same.
  for (const char* text : {"no cache", "NO CACHE", ""}) {
    g_builder_calls = 0;
    Log_Reset();
    EXPECT_EQ(Run(text, "CJ"), 1) << text;
    EXPECT_TRUE(Logged("... No cache mode !")) << text;
    EXPECT_EQ(g_builder_calls, 1);
    EXPECT_FALSE(Exists(tmp + "/CVN_index.txt"));
  }
  Log_Reset();
  // Option M takes the index-only way although the cache folder exists, hence no line about
  // no-cache mode.
  EXPECT_EQ(Run(cache, "CJM"), 1);
  EXPECT_FALSE(Logged("... No cache mode !"));
  EXPECT_FALSE(Exists(tmp + "/CVN_index.txt"));
}

// L70000 is held at the maximum of 50000, a bare L gives 0, and L300x stops reading at the x. J is
// tested before E, so "CJE" stays Japanese.
TEST_F(RunDriverTest, OptionLetters) {
  struct Case {
    const char* options;
    int history;
    int japanese;
    bool english_line;
  } cases[] = {
      {"CJL70000", 50000, 1, false}, {"CJL", 0, 1, false}, {"CJL300x", 300, 1, false},
      {"CJE", kHistoryDefault, 1, false}, {"CE", kHistoryDefault, 0, true},
  };
  for (const auto& c : cases) {
    Log_Reset();
    // Without a cache the run still takes its options, then ends without needing an index.dat.
    Run("NO CACHE", c.options);
    EXPECT_EQ(g_run.history_limit, c.history) << c.options;
    EXPECT_EQ(g_run.japanese, c.japanese) << c.options;
    EXPECT_EQ(Logged("... English mode"), c.english_line) << c.options;
    EXPECT_TRUE(Logged("... Internet Explorer version = \"check off\"")) << c.options;
  }
  Log_Reset();
  Run("NO CACHE", "CJSGR");
  // Each mode line follows a blank separator.
  std::string text = Log_Text();
  EXPECT_NE(text.find("\n\n... Only standard file mode !\n\n... Only JPG file mode !\n\n... Rapid mode !\n"),
            std::string::npos)
      << text;
  // The run logs an empty line first, which puts the banner second.
  EXPECT_EQ(g_log.ring[1], kProductBanner);
}

TEST_F(RunDriverTest, SettingsFailuresAndTheTempFallback) {
  Run_Settings bad_log{log_dir.Sub("missing"), tmp, cache, ""};
  EXPECT_EQ(Run_Pipeline(bad_log), 0);
  EXPECT_TRUE(Logged("... Error main option @ Log Directory !!"));
  Log_Reset();
  // A temp folder that is set but missing is an error; the fallbacks apply just to an empty
  // setting.
  EXPECT_EQ(Run(cache, "CJ", log_dir.Sub("missing")), 0);
  EXPECT_TRUE(Logged("... Error main option @ Tmp Directory !!"));
  Log_Reset();
  EXPECT_EQ(Run(log_dir.Sub("missing"), "CJ"), 0);
  EXPECT_TRUE(Logged("... Error main option @ Cache Directory !!"));

  // No temp folder set: $TMPDIR, when it is a folder.
  Log_Reset();
  // Copied into a string, since setenv may invalidate the pointer getenv returned.
  std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  Run_Settings no_tmp{log, "", "NO CACHE", "CJ"};
  EXPECT_EQ(Run_Pipeline(no_tmp), 1);
  EXPECT_TRUE(Logged("... Tmp Directory = " + Utf8_To_Cp932(tmp))) << Log_Text();
  if (old.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", old.c_str(), 1);
}

TEST_F(RunDriverTest, MoreThan32CacheFoldersStopTheRunBeforeAnyCopy) {
  Write_Index(33);
  EXPECT_EQ(Run(cache, "CJ"), 0);
  EXPECT_TRUE(Logged("... Error cache limit !!"));
  EXPECT_TRUE(Logged("--> Please, reduce \"internet temporary file\" size !!"));
  // The folder table is read before the lists are prepared, so a refused index creates no new
  // list.
  EXPECT_FALSE(Exists(log + "/log_index_new.lst"));
  // 32 folders are fine: the run ends normally with an empty new list.
  Log_Reset();
  Write_Index(32);
  EXPECT_EQ(Run(cache, "CJ"), 1) << Log_Text();
  // The index names folders but no files, so the list holds its header line alone.
  EXPECT_EQ(Read_File(log + "/log_index_new.lst"), "# New List Format ver.3.02\r\n");
  EXPECT_FALSE(Exists(tmp + "/CVN_index.txt"));
}

// An index that cannot be read fails the run before the lists are touched:
// the next run still starts from the previous run's stamp.
TEST_F(RunDriverTest, AnIndexThatCannotBeReadFailsTheRunAndKeepsTheLists) {
  const std::string list = "# New List Format ver.3.02\r\nh\\a.gif 2003-01-02 03:04:05\r\n";
  Write_File(log + "/log_index_new.lst", list);
  Write_File(log + "/log_index_old.lst", "# Old List Format ver.3.02\r\n");
  // A fixed old time reveals a rewrite of the list even if its bytes came out the same.
  Set_Mtime(log + "/log_index_new.lst", 1000000000);
  // If this leftover were opened in place of the failed conversion, the run would go on with stale
  // entries.
  Write_File(tmp + "/CVN_index.txt", "dir# = 0\r\n");  // an earlier run's listing
  // A FIFO exists but is no regular file, and opening one to read could wait forever for a writer.
  ASSERT_EQ(mkfifo((cache + "/index.dat").c_str(), 0600), 0);
  EXPECT_EQ(Run(cache, "CJ"), 0);
  EXPECT_TRUE(Logged("... Error index.dat not a regular file !!")) << Log_Text();
  EXPECT_TRUE(Logged("... Error index.txt not found !!")) << Log_Text();
  EXPECT_EQ(Read_File(log + "/log_index_new.lst"), list);
  EXPECT_EQ(Mtime(log + "/log_index_new.lst"), 1000000000);
  EXPECT_EQ(Read_File(log + "/log_index_old.lst"), "# Old List Format ver.3.02\r\n");
  EXPECT_FALSE(Exists(log + "/log_index_new.lst_old"));
}

TEST_F(RunDriverTest, AFailingListWriteFailsTheRun) {
  Write_Index(1);
  int r;
  {
    // The run writes its new list under its run name.
    Scoped_Fault fault("write", "\\log_index_new.lst_run");
    // The fault lasts for this call alone. Nothing is there to copy, so the failure comes from the
    // list itself, reported when it is closed.
    r = Run(cache, "CJ");
  }
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(Logged("... Error log_index_new.lst not written !!")) << Log_Text();
}

}  // namespace
