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

TEST(MadeDirsTest, EachLevelIsMadeOnceFromTheDeepestKnownParent) {
  Temp_Dir tmp;
  const std::string& root = tmp.path();
  Fs_Set_Roots({root});
  Fs_Set_Fault_Hook(Record_Mkdir);
  Made_Dirs dirs;
  const struct {
    std::string dir;
    std::vector<std::string> made;  // the levels asked for, in order
  } kSteps[] = {
      {root + "\\h\\a\\b", {root + "\\h", root + "\\h\\a", root + "\\h\\a\\b"}},
      {root + "\\h\\a\\b", {}},
      {root + "\\h\\a\\c", {root + "\\h\\a\\c"}},
      {root + "\\h", {}},
      // A trail byte 0x5C belongs to its character: one level, not two.
      {root + "\\h\\\x83\\x", {root + "\\h\\\x83\\x"}},
  };
  for (const auto& s : kSteps) {
    g_made.clear();
    Made_Dirs_Ensure(&dirs, s.dir);
    EXPECT_EQ(g_made, s.made) << s.dir;
  }
  Fs_Set_Fault_Hook(nullptr);
  EXPECT_TRUE(Exists(tmp.Sub("h/a/b")));
  EXPECT_TRUE(Exists(tmp.Sub("h/a/c")));
  EXPECT_TRUE(Exists(tmp.Sub("h/\x83\\x")));
}

}  // namespace
