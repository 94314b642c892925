#include "pipeline/protect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_helpers.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

constexpr int64_t kOlder = 1046872029;  // 2003-03-05 around 14:07 UTC
constexpr int64_t kNewer = 1100000000;

class ProtectTest : public Run_Fixture {
 protected:
  std::string root = log;

  // A file below the log directory with a given write time.
  void Put(const std::string& rel, const std::string& bytes, int64_t mtime) {
    Write_File(root + "/" + rel, bytes);
    Set_Mtime(root + "/" + rel, mtime);
  }
  static std::string Compact(int64_t t) { return Fs_Format_Local(t, "%y%m%d%H%M%S"); }
  static std::string Time19(int64_t t) { return Fs_Format_Local(t, "%Y-%m-%d %H:%M:%S"); }

  // The copy step around the protection: move aside, "copy" the new
  // version, count it, compare.
  int Save(const std::string& dir_part, const std::string& name, const std::string& bytes, bool html,
           std::string* old_name, bool* move_failed) {
    int protect = Protect_Before_Copy(dir_part, name, old_name, move_failed);
    if (*move_failed) return protect;
    std::string native_dir = dir_part;
    for (char& c : native_dir)
      if (c == '\\') c = '/';
    Put(native_dir + "/" + name, bytes, kNewer);
    ++g_run.saved_count;
    std::string stamp = File_Stamp(root + "\\" + dir_part + "\\" + name);
    if (protect) Protect_After_Copy(dir_part, name, *old_name, html, stamp);
    return protect;
  }
};

TEST(OldNameTest, DotRulesAndNamesWithoutDot) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"index.html", "index-OLD030305140709.html"},
      {"index", "index-OLD030305140709"},
      {"a.tar.gz", "a.tar-OLD030305140709.gz"},
      {".htaccess", "-OLD030305140709.htaccess"},
      {"find-q-a-b-c", "find-q-a-b-c-OLD030305140709"},
  };
  for (const auto& c : cases) EXPECT_EQ(Old_Name_Make(c.name, "030305140709"), c.expected) << c.name;
}

TEST_F(ProtectTest, ChangedFileStaysUnderItsOldNameAndTheMoveIsRecorded) {
  Put("host/a.gif", "GIF89a old", kOlder);
  std::string old_name;
  bool failed = true;
  EXPECT_EQ(Save("host", "a.gif", "GIF89a new!", false, &old_name, &failed), 1);
  EXPECT_FALSE(failed);
  EXPECT_EQ(old_name, "a-OLD" + Compact(kOlder) + ".gif");
  EXPECT_EQ(Read_File(root + "/host/" + old_name), "GIF89a old");
  EXPECT_EQ(Mtime(root + "/host/" + old_name), kOlder);
  EXPECT_EQ(Read_File(root + "/host/a.gif"), "GIF89a new!");
  EXPECT_EQ(g_run.saved_count, 1);
  ASSERT_EQ(g_run.old_map.size(), 1u);
  EXPECT_EQ(g_run.old_map[0].key, "host\\a.gif " + Time19(kOlder));
  EXPECT_EQ(g_run.old_map[0].replacement, "host\\" + old_name + " " + Time19(kOlder));
  EXPECT_EQ(g_run.old_map[0].number, 0);
}

TEST_F(ProtectTest, UnchangedFileLeavesNoOldFileAndPointsTheHistoryAtTheNewCopy) {
  Put("host/sub/b.png", "same bytes", kOlder);
  std::string old_name;
  bool failed = false;
  EXPECT_EQ(Save("host\\sub", "b.png", "same bytes", false, &old_name, &failed), 1);
  EXPECT_FALSE(Exists(root + "/host/sub/" + old_name));
  EXPECT_EQ(Read_File(root + "/host/sub/b.png"), "same bytes");
  EXPECT_EQ(g_run.saved_count, 0);
  ASSERT_EQ(g_run.old_map.size(), 1u);
  EXPECT_EQ(g_run.old_map[0].key, "host\\sub\\b.png " + Time19(kOlder));
  EXPECT_EQ(g_run.old_map[0].replacement, "host\\sub\\b.png " + Time19(kNewer));
}

TEST_F(ProtectTest, HtmlVersionsDifferingOnlyInTitleAndCommentLinesAreEqual) {
  Put("host/p.html",
      "<HTML>\n<TITLE>Old [03/03/05]</TITLE>\n<!-- saved 1 -->\n<BODY>text</BODY>\n", kOlder);
  std::string old_name;
  bool failed = false;
  Save("host", "p.html", "<HTML>\n<title>New [04/11/09]</title>\n<!-- saved 2 -->\n<BODY>text</BODY>\n", true,
       &old_name, &failed);
  EXPECT_FALSE(Exists(root + "/host/" + old_name));
  EXPECT_EQ(g_run.saved_count, 0);

  // The same pair compared as bytes differs.
  Put("host/q.html", "<TITLE>a</TITLE>\n", kOlder);
  Save("host", "q.html", "<TITLE>b</TITLE>\n", false, &old_name, &failed);
  EXPECT_TRUE(Exists(root + "/host/" + old_name));
}

TEST_F(ProtectTest, HtmlComparisonTakesLinesInPairs) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"x\n<TITLE>1</TITLE>\ny\n", "x\n<title>2</title>\ny\n", 0},
      {"<!-- a -->\nbody\n", "<!-- b -->\nbody\n", 0},
      {"x\r\ny\r\n", "x\ny\n", 0},          // text mode: CR LF reads as LF
      {"body\n", "Body\n", 1},
      {"body\n", "body", 1},               // the line end is compared too
      {"<TITLE>t</TITLE>\nx\n", "x\n", 1},  // a title line on one side only
      {"<!-- c -->\nx\n", "<!-- c -->\nx\n<!-- d -->\n", 1},
      {"", "", 0},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string a = "a" + std::to_string(i) + ".html", b = "b" + std::to_string(i) + ".html";
    Write_File(root + "/" + a, c.a);
    Write_File(root + "/" + b, c.b);
    EXPECT_EQ(File_Cmp_HTM(root + "\\" + a, root + "\\" + b), c.expected) << i;
    ++i;
  }
}

TEST_F(ProtectTest, BinaryComparisonOverBlocksAndSizes) {
  std::string big(200000, 'z');
  std::string big_end = big;
  big_end.back() = 'y';
  struct Case {
    std::string a, b;
    int expected;
  } cases[] = {
      {"", "", 0},
      {"abc", "abc", 0},
      {"abc", "abd", 1},
      {"abc", "abcd", 1},
      {big, big, 0},
      {big, big_end, 1},
      {std::string("a\0b", 3), std::string("a\0c", 3), 1},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
    Write_File(root + "/" + a, c.a);
    Write_File(root + "/" + b, c.b);
    EXPECT_EQ(File_Cmp_BIN(root + "\\" + a, root + "\\" + b), c.expected) << i;
    ++i;
  }
}

TEST_F(ProtectTest, MissingFilesAreDifferentAndLogged) {
  Write_File(root + "/here", "x");
  std::string here = root + "\\here", gone = root + "\\gone";
  EXPECT_EQ(File_Cmp_BIN(gone, here), 1);
  EXPECT_EQ(File_Cmp_BIN(here, gone), 1);
  EXPECT_EQ(File_Cmp_HTM(gone, here), 1);
  EXPECT_EQ(File_Cmp_HTM(here, gone), 1);
  EXPECT_EQ(Log_Lines(), (std::vector<std::string>{"... Error Cmp1 file not found !!  @ File_Cmp_BIN",
                                                   "... Error Cmp2 file not found !!  @ File_Cmp_BIN",
                                                   "... Error Cmp1 file not found !!  @ File_Cmp_HTM",
                                                   "... Error Cmp2 file not found !!  @ File_Cmp_HTM"}));
}

TEST_F(ProtectTest, NothingToProtectForAMissingFileAFolderOrInDeleteMode) {
  std::string old_name;
  bool failed = true;
  EXPECT_EQ(Protect_Before_Copy("host", "none.gif", &old_name, &failed), 0);
  EXPECT_FALSE(failed);

  // A folder of the same name is not an older version of the file.
  Make_Dirs(root + "/host/a");
  Write_File(root + "/host/a/page.html", "x");
  EXPECT_EQ(Protect_Before_Copy("host", "a", &old_name, &failed), 0);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(Exists(root + "/host/a/page.html"));

  g_run.old_delete = 1;
  Put("host/c.gif", "old", kOlder);
  EXPECT_EQ(Protect_Before_Copy("host", "c.gif", &old_name, &failed), 0);
  EXPECT_FALSE(failed);
  EXPECT_EQ(Read_File(root + "/host/c.gif"), "old");
  EXPECT_FALSE(Exists(root + "/host/c-OLD" + Compact(kOlder) + ".gif"));
  EXPECT_TRUE(g_run.old_map.empty());
  EXPECT_TRUE(Log_Lines().empty());
}

TEST_F(ProtectTest, FailedMoveKeepsTheOlderFileAndRecordsNothing) {
  Put("host/m.gif", "older", kOlder);
  std::string blocker = "host/m-OLD" + Compact(kOlder) + ".gif";
  Put(blocker, "an earlier OLD file", kOlder);
  std::string old_name;
  bool failed = false;
  EXPECT_EQ(Protect_Before_Copy("host", "m.gif", &old_name, &failed), 0);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Read_File(root + "/host/m.gif"), "older");
  EXPECT_EQ(Read_File(root + "/" + blocker), "an earlier OLD file");
  EXPECT_TRUE(g_run.old_map.empty());
  EXPECT_EQ(Log_Lines(), (std::vector<std::string>{"... Error OLD file not moved !!",
                                                   Fs_Display(root + "\\host\\m.gif")}));
}

TEST_F(ProtectTest, BeyondTheMapLimitFilesMoveButAreNotRecorded) {
  for (int i = 0; i < kOldMapMax; ++i) g_run.old_map.push_back({"k" + std::to_string(i), "r", i});
  Put("host/a.gif", "same", kOlder);
  Put("host/b.gif", "old", kOlder);
  std::string old_name;
  bool failed = false;
  EXPECT_EQ(Save("host", "a.gif", "same", false, &old_name, &failed), 1);
  EXPECT_EQ(Save("host", "b.gif", "new", false, &old_name, &failed), 1);
  EXPECT_TRUE(Exists(root + "/host/" + old_name));
  EXPECT_EQ(g_run.old_map.size(), static_cast<size_t>(kOldMapMax));
  EXPECT_EQ(g_run.old_map.back().replacement, "r");  // an equal pair rewrites no foreign row
  EXPECT_EQ(g_run.old_limit_warned, 1);
  EXPECT_EQ(Log_Lines(), std::vector<std::string>{"... Warning OLD file limit over !!"});
}

TEST_F(ProtectTest, TextsTooLongForTheRowsStayOutOfTheMap) {
  g_run.old_map.push_back({"earlier key", "earlier replacement", 0});
  std::string deep = "host\\" + std::string(190, 'd');
  Make_Dirs(root + "/host/" + std::string(190, 'd'));
  Put("host/" + std::string(190, 'd') + "/x.gif", "same", kOlder);
  std::string old_name;
  bool failed = false;
  EXPECT_EQ(Save(deep, "x.gif", "same", false, &old_name, &failed), 1);
  EXPECT_FALSE(Exists(root + "/host/" + std::string(190, 'd') + "/" + old_name));
  ASSERT_EQ(g_run.old_map.size(), 1u);
  EXPECT_EQ(g_run.old_map[0].replacement, "earlier replacement");
  EXPECT_EQ(g_run.old_limit_warned, 0);
}

}  // namespace
