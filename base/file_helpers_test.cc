/*
 * Runs the helpers on real files in a temporary folder, which serves both as the file system root
 * and as the log directory, so a file can be reached by full path and by bare log name. Files are
 * prepared and checked through the test support functions, with native paths from dir.Sub, while
 * the helpers under test get archive paths with backslashes. Failures that a real disk would not
 * give on demand come from Scoped_Fault.
 */
#include "base/file_helpers.h"

#include <gtest/gtest.h>

#include "base/run_state.h"
#include "base/log_console.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

class FileHelpersTest : public ::testing::Test {
 protected:
  // The last character is E3 83 9F in UTF-8. Scanned as CP932, 9F would be a lead byte and swallow
  // a separator right after it, so Make_Dir has to skip the root.
  Temp_Dir dir{"logミ"};
  void SetUp() override {
    // Must come before log_dir is set, because the reset empties it.
    Run_State_Reset();
    g_run.log_dir = dir.path();
    Fs_Set_Roots({dir.path()});
  }
  void TearDown() override { Fs_Set_Roots({}); }
};

TEST_F(FileHelpersTest, ExistenceTests) {
  Write_File(dir.Sub("empty"), "");
  Write_File(dir.Sub("full"), "x");
  Make_Dirs(dir.Sub("folder"));
  EXPECT_EQ(File_Exist(dir.path() + "\\empty"), 0);
  EXPECT_EQ(File_Exist(dir.path() + "\\full"), 1);
  EXPECT_EQ(File_Exist(dir.path() + "\\fu?l"), 0);
  EXPECT_EQ(File_Exist(dir.path() + "\\*"), 0);
  EXPECT_EQ(File_Exist(""), 0);
  EXPECT_EQ(Log_File_Exist("full"), 1);
  EXPECT_EQ(Dir_Exist(dir.path() + "\\folder"), 1);
  // A trailing separator is not accepted, even for a folder that exists.
  EXPECT_EQ(Dir_Exist(dir.path() + "\\folder\\"), 0);
  EXPECT_EQ(Dir_Exist(dir.path() + "\\full"), 0);
  EXPECT_EQ(Dir_Exist(dir.path()), 1);
  EXPECT_EQ(Dir_Exist(dir.path() + "\\f*"), 0);
}

TEST_F(FileHelpersTest, MakeDirCreatesEveryLevelOnceBelowALeadByteRoot) {
  std::string p = dir.path() + "\\a\\b\\c";
  EXPECT_EQ(Make_Dir(p), 0);
  EXPECT_TRUE(Exists(dir.Sub("a/b/c")));
  // The upper levels fail unnoticed; the last one exists too, and its failure is the result.
  EXPECT_EQ(Make_Dir(p), -1);
  // The 600 bytes alone exceed kPathMax, 511, so no folder is tried.
  EXPECT_EQ(Make_Dir(dir.path() + "\\" + std::string(600, 'x')), -1);
  // A trail byte 0x5C does not split a folder name.
  EXPECT_EQ(Make_Dir(dir.path() + "\\h\\\x83\x5C" "x"), 0);
  EXPECT_TRUE(Exists(dir.Sub("h/\x83\x5C" "x")));
}

TEST_F(FileHelpersTest, StampsUseLocalTimeAndTheSignedSize) {
  setenv("TZ", "UTC", 1);
  // Makes the C library read TZ again; the same pair at the end takes the setting back for later
  // tests.
  tzset();
  Write_File(dir.Sub("f"), "12345");
  Set_Mtime(dir.Sub("f"), 1046873229);  // 2003-03-05 14:07:09 UTC
  EXPECT_EQ(File_Stamp(dir.path() + "\\f"), "2003-03-05 14:07:09 5");
  EXPECT_EQ(Log_File_Stamp("f"), "2003-03-05 14:07:09 5");
  EXPECT_EQ(File_Stamp_Short(dir.path() + "\\f"), "030305140709");
  EXPECT_EQ(File_Stamp(dir.path() + "\\missing"), "");
  EXPECT_EQ(File_Stamp_Short(dir.path() + "\\missing"), "");
  unsetenv("TZ");
  tzset();
}

TEST_F(FileHelpersTest, ReplaceDeletesTheDestinationFirst) {
  Write_File(dir.Sub("a"), "new");
  Write_File(dir.Sub("b"), "old");
  EXPECT_EQ(Log_Replace("a", "b"), 1);
  EXPECT_EQ(Read_File(dir.Sub("b")), "new");
  EXPECT_FALSE(Exists(dir.Sub("a")));
}

TEST_F(FileHelpersTest, FileAddAppendsRawOrFallsBackToACopy) {
  std::string src = dir.path() + "\\src.bin", dst = dir.path() + "\\dst.bin";
  std::string block(2048, 'x');  // a multiple of the block size
  // The line feed would grow to CR LF in text mode, and the zero byte would end a C string, so
  // both show that the copy is raw.
  block[5] = '\n';
  block[100] = '\0';
  struct Case {
    const char* op;  // fault on the destination, or ""
    const char* line;
    std::string want;
  };
  const Case cases[] = {
      {"", nullptr, "head\r\n" + block},
      {"open", nullptr, block},  // not appendable: replaced by a copy
      {"write", "... Error Dst file space not enough !!  @ File_Add", "head\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    // Both files are written anew, since the case before has changed dst.
    Write_File(dir.Sub("src.bin"), block);
    Write_File(dir.Sub("dst.bin"), "head\r\n");
    Log_Reset();
    {
      // The inner block ends the fault before the result is read.
      Scoped_Fault fault(c.op, "dst.bin");
      File_Add(src, dst);
    }
    EXPECT_EQ(Read_File(dir.Sub("dst.bin")), c.want);
    if (c.line) {
      EXPECT_TRUE(Logged(c.line));
    }
  }
  // Relies on the table's last case, the failed write, having left dst with just its head. The
  // append below builds on the same content.
  File_Add(dir.path() + "\\missing", dst);
  EXPECT_EQ(Read_File(dir.Sub("dst.bin")), "head\r\n");

  Log_Reset();
  File_Append_Text(dst, "a\nb\n");
  EXPECT_EQ(Read_File(dir.Sub("dst.bin")), "head\r\na\r\nb\r\n");
  File_Append_Text(dir.path() + "\\no\\such.txt", "a\n");
  // ASSERT, because the next line indexes the first entry.
  ASSERT_FALSE(Log_Lines().empty());
  // rfind at position 0 tests the start of the line alone, leaving out the path as displayed.
  EXPECT_EQ(Log_Lines()[0].rfind("... Error ", 0), 0u);
}

TEST(ExeDirTest, KeepsTheFolderAndItsSeparator) {
  std::string exe = "/opt/corvane/bin/corvane-cli";
  Exe_Dir(&exe);
  EXPECT_EQ(exe, "/opt/corvane/bin/");
}

}  // namespace
