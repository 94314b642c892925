#include "base/sibling_write.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/test_util.h"

namespace {

// Fails every write to the files whose archive path ends in `g_fail_suffix`,
// and every open when `g_fail_open`.
std::string g_fail_suffix;
bool g_fail_open = false;
int Fault(const char* op, std::string_view path) {
  if (g_fail_suffix.empty() || !path.ends_with(g_fail_suffix)) return 0;
  std::string_view o(op);
  return (o == "write" || (o == "open" && g_fail_open)) ? 1 : 0;
}

class SiblingWriteTest : public ::testing::Test {
 protected:
  Temp_Dir dir;
  std::string target = dir.path() + "\\page.html";
  void SetUp() override {
    Fs_Set_Roots({dir.path()});
    Fs_Set_Fault_Hook(Fault);
    Write_File(dir.Sub("page.html"), "old");
    Set_Mtime(dir.Sub("page.html"), 1000000000);
  }
  void TearDown() override {
    Fs_Set_Fault_Hook(nullptr);
    g_fail_suffix.clear();
    g_fail_open = false;
    Fs_Set_Roots({});
  }
  Fs_Times Times(int64_t mtime) {
    Fs_Times t;
    t.atime_sec = t.mtime_sec = mtime;
    return t;
  }
};

TEST_F(SiblingWriteTest, OnlyAWholeScratchFileReplacesTheTargetAndTimesFollowTheirRule) {
  struct Case {
    const char* name;
    const char* fail;      // suffix of the path whose writes fail, or ""
    bool caller_fail;      // the caller saw a write fail
    Times_When when;
    const char* head;      // Put's head, or ""
    int commit;            // what Close and Put give together
    const char* content;   // of the target afterwards
    int64_t mtime;         // of the target afterwards
  } cases[] = {
      {"replaced, times set", "", false, Times_When::kAfterPut, "", 1, "new\r\n", 2000000000},
      {"head first", "", false, Times_When::kAfterPut, "<!-- h -->\n", 1, "<!-- h -->\r\nnew\r\n", 2000000000},
      {"short scratch", "page.html_new", false, Times_When::kAfterPut, "", 0, "old", 1000000000},
      {"short scratch, times back", "page.html_new", false, Times_When::kAlways, "", 0, "old", 2000000000},
      {"caller saw a failure", "", true, Times_When::kAfterPut, "", 0, "old", 1000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write_File(dir.Sub("page.html"), "old");
    Set_Mtime(dir.Sub("page.html"), 1000000000);
    g_fail_suffix = c.fail;
    Sibling_Write w;
    ASSERT_EQ(w.Open(target), 1);
    EXPECT_EQ(w.scratch(), target + "_new");
    w.Keep_Times(Times(2000000000), c.when);
    Fs_Puts(w.file(), "new\n");
    if (c.caller_fail) w.Fail();
    int done = w.Close();
    if (done) done = w.Put(c.head);
    EXPECT_EQ(done, c.commit);
    EXPECT_EQ(Read_File(dir.Sub("page.html")), c.content);
    EXPECT_EQ(Mtime(dir.Sub("page.html")), c.mtime);
    EXPECT_FALSE(Exists(dir.Sub("page.html_new")));
  }
}

TEST_F(SiblingWriteTest, NamedScratchUnopenableTargetAndADroppedWriter) {
  // A scratch file elsewhere, as the list checks use in the temp folder.
  {
    Sibling_Write w;
    ASSERT_EQ(w.Open(target, "wb", dir.path() + "\\scratch.txt"), 1);
    Fs_Puts(w.file(), "a\n");
    EXPECT_EQ(w.Commit(), 1);
    EXPECT_EQ(Read_File(dir.Sub("page.html")), "a\n");
    EXPECT_FALSE(Exists(dir.Sub("scratch.txt")));
  }
  // With a head the content goes through a second scratch file; when that
  // cannot be opened the target keeps its content, both scratch files go,
  // kAlways times are set back.
  {
    Sibling_Write w;
    ASSERT_EQ(w.Open(target), 1);
    w.Keep_Times(Times(1500000000), Times_When::kAlways);
    Fs_Puts(w.file(), "b\n");
    ASSERT_EQ(w.Close(), 1);
    g_fail_suffix = "page.html_new_";
    g_fail_open = true;
    EXPECT_EQ(w.Put("head\n"), 0);
    g_fail_suffix.clear();
    EXPECT_EQ(Read_File(dir.Sub("page.html")), "a\n");
    EXPECT_EQ(Mtime(dir.Sub("page.html")), 1500000000);
    EXPECT_FALSE(Exists(dir.Sub("page.html_new")));
    EXPECT_FALSE(Exists(dir.Sub("page.html_new_")));
  }
  // Dropped while open: the scratch file goes, the target stays.
  {
    Sibling_Write w;
    ASSERT_EQ(w.Open(target), 1);
    Fs_Puts(w.file(), "c\n");
  }
  EXPECT_FALSE(Exists(dir.Sub("page.html_new")));
  EXPECT_EQ(Read_File(dir.Sub("page.html")), "a\n");
  // No scratch file can be made.
  g_fail_suffix = "_new";
  g_fail_open = true;
  Sibling_Write w;
  EXPECT_EQ(w.Open(target), 0);
}

}  // namespace

namespace {

// A page that does not exist yet is written without a name: whole, it
// takes the target's name with its head and times; when the name is taken
// meanwhile it becomes the scratch file instead; a short one leaves nothing.
TEST_F(SiblingWriteTest, ANewFileIsNamedOnlyWhenWholeOrBecomesTheScratchFile) {
  const std::string fresh = dir.path() + "\\fresh.html";
  struct Case {
    const char* name;
    const char* fail;   // suffix of the path whose writes fail, or ""
    bool taken;         // the target exists when the file is named
    int ready;          // what Close and Ready give together
    Fs_New_Result named;
  } cases[] = {
      {"named", "", false, 1, kFs_New_Done},
      {"taken meanwhile", "", true, 1, kFs_New_Taken},
      {"short", "fresh.html", false, 0, kFs_New_Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir.Sub("fresh.html").c_str());
    g_fail_suffix = c.fail;
    Sibling_Write w;
    ASSERT_EQ(w.Open_New(fresh), 1);
    ASSERT_TRUE(w.unnamed());
    w.Keep_Times(Times(2000000000), Times_When::kAfterPut);
    Fs_Puts(w.file(), "new\n");
    int ready = w.Close();
    if (ready) ready = w.Ready("<!-- h -->\n");
    EXPECT_EQ(ready, c.ready);
    EXPECT_FALSE(Exists(dir.Sub("fresh.html")));
    if (c.taken) Write_File(dir.Sub("fresh.html"), "someone else's");
    if (!ready) {
      EXPECT_FALSE(w.unnamed());
      continue;
    }
    EXPECT_EQ(w.Name_New(), c.named);
    std::string at = "fresh.html";
    if (c.named == kFs_New_Taken) {
      EXPECT_EQ(Read_File(dir.Sub("fresh.html")), "someone else's");
      EXPECT_EQ(w.Name_Scratch(), 1);
      at = "fresh.html_new";
    }
    EXPECT_EQ(Read_File(dir.Sub(at)), "<!-- h -->\r\nnew\r\n");
    EXPECT_EQ(Mtime(dir.Sub(at)), 2000000000);
    std::remove(dir.Sub("fresh.html_new").c_str());
  }
}

}  // namespace
