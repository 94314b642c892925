/*
 * Runs the directory walks on a real folder tree and compares the list files they leave. The
 * fixture supplies the log and temp folders, Put fills them with files of known times, and Found
 * performs a walk and reads its list back. Links are made on disk, while a list that can't be
 * opened is simulated through the fault hook of the file layer.
 */
#include "lists/file_finder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/log_console.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {


std::string g_fail_open;
// Only the open of the one path in g_fail_open fails; other operations and paths go through.
int Fail_Open(const char* op, std::string_view path) {
  return std::string_view(op) == "open" && path == g_fail_open ? 1 : 0;
}

// A last line without CR LF is still returned: e becomes the text size, and at then passes the end
// and stops the loop.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t e = text.find("\r\n", at);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(at, e - at));
    at = e + 2;
  }
  return out;
}

class FileFinderTest : public Run_Fixture {
 protected:
  std::string list = tmp + "\\CVN_File_Find.txt";

  void SetUp() override {
    Run_Fixture::SetUp();
    Count_Pumps();
  }
  // Returns the time as the walk formats it, so the wanted lines hold in any time zone.
  std::string Put(const std::string& rel, int64_t mtime = 1041379200) {
    Write_File(log_dir.Sub(rel), "x");
    Set_Mtime(log_dir.Sub(rel), mtime);
    return Fs_Format_Local(mtime, "%Y-%m-%d %H:%M:%S");
  }
  std::vector<std::string> Found(int* count) {
    File_Find(log, list, count);
    std::vector<std::string> l = Lines(Read_File(tmp_dir.Sub("CVN_File_Find.txt")));
    // The order in which a directory yields its entries is not fixed, so lists are compared
    // sorted.
    std::sort(l.begin(), l.end());
    return l;
  }
};

TEST_F(FileFinderTest, RootWithOnlyFilesGivesAnEmptyList) {
  Put("log_index_new.lst");
  Put("log_index_top.html");
  // Starting from 7 shows that the walk sets the count to 0 itself.
  int count = 7;
  EXPECT_TRUE(Found(&count).empty());
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Exists(tmp_dir.Sub("CVN_File_Find.txt")));
}

TEST_F(FileFinderTest, WalksEveryFolderButDotFoldersAndLinksToFolders) {
  std::string t1 = Put("hostA/b.html", 1041379200);
  std::string t2 = Put("hostA/news/a.html", 1046873229);
  Put("hostB/b.html", 1041379200);
  Put("hostA/.profile", 1041379200);
  Put("hostA/.cache/hidden.html");
  Put("log_index_new.lst");
  // The CP932 folder name ソ ends in the byte 0x5C.
  Put("hostA/\x83\x5C/j.html", 1041379200);
  // A link back to the root would never end; a link to a file is a file.
  ASSERT_EQ(symlink(log.c_str(), log_dir.Sub("hostA/loop").c_str()), 0);
  // The alias is listed with t1, the time of the file it points to, not the time at which the link
  // was made.
  ASSERT_EQ(symlink(log_dir.Sub("hostB/b.html").c_str(), log_dir.Sub("hostB/alias.html").c_str()), 0);
  int count = 0;
  std::vector<std::string> want = {
      "hostA\\" + std::string("\x83\x5C") + "\\j.html " + t1,
      "hostA\\.profile " + t1,
      "hostA\\b.html " + t1,
      "hostA\\news\\a.html " + t2,
      "hostB\\alias.html " + t1,
      "hostB\\b.html " + t1,
  };
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Found(&count), want);
  EXPECT_EQ(count, 6);
}

// 250 files pass a multiple of 100 twice, at 100 and 200, hence two pumps. When the list doesn't
// open, the count must still drop from 9 to 0.
TEST_F(FileFinderTest, PumpsEveryHundredFilesAndReportsAListItCannotMake) {
  for (int i = 0; i < 250; ++i) Put("h/f" + std::to_string(i));
  int count = 0;
  EXPECT_EQ(Found(&count).size(), 250u);
  EXPECT_EQ(count, 250);
  EXPECT_EQ(pumps, 2);

  Fs_Set_Fault_Hook(Fail_Open);
  g_fail_open = list;
  count = 9;
  File_Find(log, list, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(g_log.ring[0], "... Error Dst file not open !!  @ File_Find");
  // Empties the log so that the first ring entry can only come from the next call, which reports
  // the same text.
  Log_Reset();
  File_Find_Idx(log, list);
  EXPECT_EQ(g_log.ring[0], "... Error Dst file not open !!  @ File_Find");
}

// A page name needs exactly three digits: "new01" and "new0001" stay out.
TEST_F(FileFinderTest, IndexPageListsHoldOnlyTheirNumberedPages) {
  for (const char* n : {"log_index__new001.html", "log_index__new001.js", "log_index_top.html",
                        "log_index____A001.html", "log_index__new01.html", "log_index__new0001.html"})
    Put(n);
  // A folder whose name fits the pattern must not be listed as a page.
  Make_Dirs(log_dir.Sub("log_index__dir001.html"));
  std::string idx = tmp + "\\CVN_File_Find_Idx.txt";
  std::string js = tmp + "\\CVN_File_Find_Idx_Js.txt";
  File_Find_Idx(log, idx);
  File_Find_Idx_Js(log, js);
  std::vector<std::string> got = Lines(Read_File(tmp_dir.Sub("CVN_File_Find_Idx.txt")));
  std::sort(got.begin(), got.end());
  std::vector<std::string> want = {log + "\\log_index____A001.html", log + "\\log_index__new001.html"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(Lines(Read_File(tmp_dir.Sub("CVN_File_Find_Idx_Js.txt"))),
            std::vector<std::string>{log + "\\log_index__new001.js"});
  // None found: an empty list.
  Make_Dirs(log_dir.Sub("empty"));
  // The list still holds a line from the search before, so reading it back empty shows that it was
  // replaced.
  File_Find_Idx_Js(log + "\\empty", js);
  EXPECT_EQ(Read_File(tmp_dir.Sub("CVN_File_Find_Idx_Js.txt")), "");
}

}  // namespace
