#include "pipeline/made_dirs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "tests/support/test_util.h"

namespace {

std::vector<std::string> g_made;

int Record_Mkdir(const char* op, std::string_view path) {
  if (std::string_view(op) == "mkdir") g_made.emplace_back(path);
  return 0;
}

TEST(MadeDirsTest, EachLevelIsMadeOnceFromTheDeepestKnownParentAndRemembersWhatThisRunMade) {
  Temp_Dir tmp;
  const std::string& root = tmp.path();
  Fs_Set_Roots({root});
  Fs_Set_Fault_Hook(Record_Mkdir);
  Make_Dirs(tmp.Sub("old/x"));
  Made_Dirs dirs;
  const struct {
    std::string dir;
    std::vector<std::string> made;  // the levels asked for, in order
    bool fresh;                     // made by this run
  } kSteps[] = {
      {root + "\\h\\a\\b", {root + "\\h", root + "\\h\\a", root + "\\h\\a\\b"}, true},
      {root + "\\h\\a\\b", {}, true},
      {root + "\\h\\a\\c", {root + "\\h\\a\\c"}, true},
      {root + "\\h", {}, true},
      // A trail byte 0x5C belongs to its character: one level, not two.
      {root + "\\h\\\x83\\x", {root + "\\h\\\x83\\x"}, true},
      // Found, not made: files in it may be older versions.
      {root + "\\old\\x", {root + "\\old", root + "\\old\\x"}, false},
      {root + "\\old\\x\\y", {root + "\\old\\x\\y"}, true},
      {root + "\\old\\x", {}, false},
  };
  for (const auto& s : kSteps) {
    g_made.clear();
    EXPECT_EQ(Made_Dirs_Ensure(&dirs, s.dir), s.fresh) << s.dir;
    EXPECT_EQ(g_made, s.made) << s.dir;
  }
  std::string page = root + "\\h\\a\\b\\index.html";
  EXPECT_FALSE(Made_Dirs_May_Hold(dirs, page));
  Made_Dirs_Saved(&dirs, page);
  EXPECT_TRUE(Made_Dirs_May_Hold(dirs, page));
  EXPECT_FALSE(Made_Dirs_May_Hold(dirs, page + "_new"));
  Fs_Set_Fault_Hook(nullptr);
  EXPECT_TRUE(Exists(tmp.Sub("h/a/b")));
  EXPECT_TRUE(Exists(tmp.Sub("h/a/c")));
  EXPECT_TRUE(Exists(tmp.Sub("h/\x83\\x")));
}

// Planned for a worker to make: the same levels, nothing made here; the
// folder counts as this run's until its making finds it there already.
TEST(MadeDirsTest, PlannedLevelsAreTheOnesEnsureWouldMakeAndAFoundFolderIsNotThisRuns) {
  Temp_Dir tmp;
  const std::string& root = tmp.path();
  Fs_Set_Roots({root});
  Fs_Set_Fault_Hook(Record_Mkdir);
  g_made.clear();
  Made_Dirs dirs;
  std::vector<std::string> levels;
  EXPECT_TRUE(Made_Dirs_Plan(&dirs, root + "\\h\\a", &levels));
  EXPECT_EQ(levels, (std::vector<std::string>{root + "\\h", root + "\\h\\a"}));
  EXPECT_TRUE(Made_Dirs_Plan(&dirs, root + "\\h\\a\\b", &levels));
  EXPECT_EQ(levels, std::vector<std::string>{root + "\\h\\a\\b"});
  EXPECT_TRUE(Made_Dirs_Plan(&dirs, root + "\\h\\a", &levels));
  EXPECT_TRUE(levels.empty());
  EXPECT_TRUE(g_made.empty());
  Made_Dirs_Found(&dirs, root + "\\h\\a");
  EXPECT_FALSE(Made_Dirs_Plan(&dirs, root + "\\h\\a", &levels));
  EXPECT_FALSE(Made_Dirs_Ensure(&dirs, root + "\\h\\a"));
  EXPECT_TRUE(Made_Dirs_Ensure(&dirs, root + "\\h\\a\\b"));
  EXPECT_TRUE(g_made.empty());
  Fs_Set_Fault_Hook(nullptr);
}

}  // namespace
