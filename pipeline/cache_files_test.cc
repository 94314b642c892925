#include "pipeline/cache_files.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "tests/support/test_util.h"

namespace {

TEST(CacheFilesTest, OnlyANameMissingFromAListedFolderIsAbsent) {
  Temp_Dir tmp;
  Fs_Set_Roots({tmp.path()});
  Make_Dirs(tmp.Sub("C/AB12CD34"));
  Write_File(tmp.Sub("C/AB12CD34/page[1].htm"), "x");
  Write_File(tmp.Sub("C/AB12CD34/\x83\\[1].gif"), "x");
  Make_Dirs(tmp.Sub("C/AB12CD34/sub"));
  std::string folder = tmp.path() + "\\C\\AB12CD34";
  std::string gone = tmp.path() + "\\C\\GONE0000";
  Cache_Files files;
  const struct {
    const std::string& folder;
    size_t number;
    const char* name;
    bool may_exist;
  } kCases[] = {
      {folder, 3, "page[1].htm", true},
      {folder, 3, "\x83\\[1].gif", true},
      {folder, 3, "sub", true},  // the look-up itself tells a folder from a file
      {folder, 3, "page[2].htm", false},
      {folder, 3, "PAGE[1].HTM", false},
      {gone, 0, "page[1].htm", true},  // not listed: nothing is known
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Cache_File_May_Exist(&files, c.folder, c.number, c.name), c.may_exist) << c.name;
  // A file that arrives after its folder was listed is not seen.
  Write_File(tmp.Sub("C/AB12CD34/late[1].htm"), "x");
  EXPECT_FALSE(Cache_File_May_Exist(&files, folder, 3, "late[1].htm"));
}

}  // namespace
