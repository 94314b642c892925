/*
 * Builds a small log directory in each test, runs Log_Migrate on it and compares the tree
 * afterwards. Put writes a file below log_dir and stamps its time, Log_Migrate takes no arguments
 * and works on the whole directory, and Get reads a result back. Index pages with the older .htm
 * names should end in .html, with the references in pages and lists following them, while binaries
 * and files whose new name is taken keep their bytes.
 */
#include "rewrite/log_migrate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

// A literal with its NUL bytes.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
  // N counts the literal's terminator, so N - 1 keeps the NUL bytes inside and drops just the last
  // one. Building from s alone would stop at the first NUL.
  return std::string(s, N - 1);
}

// Whole seconds; -1 when stat fails, which matches no time expected here.
int64_t Atime(const std::string& native) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return -1;
  return st.st_atim.tv_sec;
}

class LogMigrateTest : public Run_Fixture {
 protected:
  // The time is set after the write, which would otherwise move it to the present. The default is
  // 2003-01-01 00:00:00 UTC.
  void Put(const std::string& rel, const std::string& bytes, int64_t mtime = 1041379200) {
    Write_File(log_dir.Sub(rel), bytes);
    Set_Mtime(log_dir.Sub(rel), mtime);
  }
  std::string Get(const std::string& rel) { return Read_File(log_dir.Sub(rel)); }
};

TEST_F(LogMigrateTest, RenamesOldLayoutPagesAndRewritesTheirReferences) {
  Put("hostA/index.htm", "<html>top</html>\r\n");
  Put("hostA/index-old021230101010.htm", "old\r\n");
  Put("hostA/index-OLD030101000000.htm", "OLD\r\n");
  // Each reference tries one boundary. A slash before the name and a quote, # or ) after it mark a
  // whole name, which changes; myindex.htm and index.htm-x are other names and stay. In the bytes
  // 83 5C the 5C is the second half of a Shift_JIS character, not a separator, so the name behind
  // it stays too.
  Put("hostA/dir/page.html",
      "<a href=\"../index.htm\">up</a> <a href=\"index.html\">same</a>\r\n"
      "<a href=\"myindex.htm\">m</a> <a href=\"index.htm-x\">q</a> <a href='\x83\x5Cindex.htm'>j</a>\r\n"
      "<img src=\"../index-old021230101010.htm\"><a href=\"../index-OLD030101000000.htm#top\">o</a>\r\n"
      "<a href=\"index-old021230101010.htm-x\">keep</a> url(../index.htm)\r\n",
      1046873229);
  // The stamp 1046873229 of page.html is 14:07:09 UTC, the 23:07:09 of its list line at UTC+9.
  // Here a real backslash stands before the name to change.
  Put("log_index_new.lst",
      "CVN ver.2.10\r\nhostA\\index.htm 2002-12-30 10:10:10\r\nhostA\\dir\\page.html 2003-03-05 23:07:09\r\n");
  Put("log_index_old.lst", "hostA\\index-old021230101010.htm 2002-12-30 10:10:10\r\n");

  Log_Migrate();

  // Times kept (access and write); checked before anything reads the files.
  EXPECT_EQ(Mtime(log_dir.Sub("hostA/dir/page.html")), 1046873229);
  EXPECT_EQ(Atime(log_dir.Sub("hostA/dir/page.html")), 1046873229);
  EXPECT_EQ(Atime(log_dir.Sub("log_index_new.lst")), 1041379200);
  EXPECT_EQ(Mtime(log_dir.Sub("log_index_new.lst")), 1041379200);
  EXPECT_EQ(Mtime(log_dir.Sub("hostA/index.html")), 1041379200);
  EXPECT_FALSE(Exists(log_dir.Sub("hostA/index.htm")));
  EXPECT_EQ(Get("hostA/index.html"), "<html>top</html>\r\n");
  EXPECT_EQ(Get("hostA/index-old021230101010.html"), "old\r\n");
  EXPECT_EQ(Get("hostA/index-OLD030101000000.html"), "OLD\r\n");
  EXPECT_EQ(Get("hostA/dir/page.html"),
            "<a href=\"../index.html\">up</a> <a href=\"index.html\">same</a>\r\n"
            "<a href=\"myindex.htm\">m</a> <a href=\"index.htm-x\">q</a> <a href='\x83\x5Cindex.htm'>j</a>\r\n"
            "<img src=\"../index-old021230101010.html\"><a href=\"../index-OLD030101000000.html#top\">o</a>\r\n"
            "<a href=\"index-old021230101010.htm-x\">keep</a> url(../index.html)\r\n");
  EXPECT_EQ(Get("log_index_new.lst"),
            "CVN ver.2.10\r\nhostA\\index.html 2002-12-30 10:10:10\r\nhostA\\dir\\page.html 2003-03-05 23:07:09\r\n");
  EXPECT_EQ(Get("log_index_old.lst"), "hostA\\index-old021230101010.html 2002-12-30 10:10:10\r\n");
  // Work list and siblings gone.
  EXPECT_FALSE(Exists(tmp_dir.Sub("CVN_File_Find.txt")));
  EXPECT_FALSE(Exists(log_dir.Sub("hostA/dir/page.html_new")));
  EXPECT_EQ(g_log.write_pos, 0);
}

TEST_F(LogMigrateTest, LeavesPicturesArchivesBinariesAndExistingFilesAlone) {
  const std::string gif = Bytes("GIF89a index.htm\n\x00\x01");
  const std::string zip = Bytes("PK\x03\x04 index.htm\n");
  // The ../index.htm has the form that is rewritten in a page, so taking this file for text would
  // change its bytes.
  const std::string mid = Bytes("MThd\x00\x00\x00\x06 ../index.htm\n\r\n");
  Put("hostA/pic.gif", gif);
  Put("hostA/get.zip", zip);
  Put("hostA/tune.mid", mid);  // no marker, but not text
  // A folder with both names keeps both files.
  Put("hostB/index.htm", "older layout\r\n");
  Put("hostB/index.html", "literal index.html\r\n");
  // A folder whose name holds ".htm" is never renamed.
  Put("hostC/dir.htm/index-old1.htm", "x\r\n");
  // A saved file named like a sibling is not overwritten.
  Put("hostD/what", "<a href=\"index.htm\">\r\n");
  Put("hostD/what_new", "saved what_new\r\n");

  Log_Migrate();

  EXPECT_EQ(Get("hostA/pic.gif"), gif);
  EXPECT_EQ(Get("hostA/get.zip"), zip);
  EXPECT_EQ(Get("hostA/tune.mid"), mid);
  EXPECT_EQ(Mtime(log_dir.Sub("hostA/tune.mid")), 1041379200);
  EXPECT_EQ(Get("hostB/index.htm"), "older layout\r\n");
  EXPECT_EQ(Get("hostB/index.html"), "literal index.html\r\n");
  // The last component alone gains its l; the folder dir.htm keeps its name.
  EXPECT_TRUE(Exists(log_dir.Sub("hostC/dir.htm/index-old1.html")));
  EXPECT_EQ(Get("hostD/what_new"), "saved what_new\r\n");
  // With what_new taken there is no free sibling name for a rewritten copy, so the page keeps its
  // old reference.
  EXPECT_EQ(Get("hostD/what"), "<a href=\"index.htm\">\r\n");
  EXPECT_FALSE(Exists(log_dir.Sub("hostA/tune.mid_new")));
  EXPECT_FALSE(Exists(log_dir.Sub("hostB/index.htm_new")));
}

TEST_F(LogMigrateTest, TextPagesGetCrLfAndLongLinesKeepEveryReference) {
  // A page written with LF line ends is rewritten as text (CR LF); a line far
  // longer than the file-line bound still has every reference rewritten.
  std::string filler(5000, 'a');
  // The reference starts after 5003 bytes and over 5000 more follow on the same line, so handling
  // the line in pieces must neither lose it nor add a line end between them.
  std::string in = "<p>" + filler + "<a href=\"index.htm\">" + filler + "\n" + "end\n";
  std::string want = "<p>" + filler + "<a href=\"index.html\">" + filler + "\r\n" + "end\r\n";
  Put("hostA/long.html", in);
  Log_Migrate();
  EXPECT_EQ(Get("hostA/long.html"), want);
}

}  // namespace
