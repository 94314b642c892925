/*
 * Checks loading, saving and locating the settings file against real files in a temporary folder.
 * Most cases write exact bytes to the file, load them and compare the global record, or save and
 * compare the bytes that come out. The record and the chosen path are globals that outlive a test,
 * so the fixture points the path at its own folder and clears it afterwards, and the tests load
 * before they rely on the record.
 */
#include "app/settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/file_helpers.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

// Gives each test its own folder with existing log, temp and cache folders and one plain file. The
// settings file itself is not created here, so a test that skips Load starts without one.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // Declared first because the paths below are built from it and members are initialised in
  // declaration order. The non-ASCII name puts multi-byte characters into the paths under test.
  Temp_Dir dir{"設定"};
  std::string ini = dir.Sub("CVN.ini");
  std::string log = dir.Sub("LOG");
  std::string tmp = dir.Sub("TMP");
  std::string cache = dir.Sub("Content.IE5");

  void SetUp() override {
    Fs_Set_Roots({dir.path()});
    Make_Dirs(log);
    Make_Dirs(tmp);
    Make_Dirs(cache);
    // Lets a test name a path that exists but must not count as a folder.
    Write_File(dir.Sub("file.txt"), "not a folder");
    Set_Settings_File(ini);
  }
  void TearDown() override {
    // Clears the remembered path, so that later code does not go on using a file in this test's
    // folder.
    Set_Settings_File("");
    Fs_Set_Roots({});
    Fs_Set_Fault_Hook(nullptr);
  }
  void Load(const std::string& content) {
    Write_File(ini, content);
    Load_Settings();
  }
};

TEST_F(SettingsStoreTest, ReadinessFollowsEachLine) {
  const std::string head = log + "\n" + tmp + "\n";
  struct Case {
    const char* what;
    std::string content;
    int log_ready, tmp_ready, cache_ready, options_present, ready;
  } cases[] = {
      {"three lines, NO CACHE", head + "NO CACHE\n", 1, 1, 1, 0, 1},
      {"no cache in lower case", head + "no Cache\n", 1, 1, 1, 0, 1},
      {"existing cache folder, options", head + cache + "\nSGL3000\n", 1, 1, 1, 1, 1},
      {"empty cache line", head + "\n", 1, 1, 1, 0, 1},
      {"empty options line", head + "NO CACHE\n\n", 1, 1, 1, 1, 1},
      {"cache line ???x", head + "???" + cache + "\n", 1, 1, 0, 0, 0},
      {"cache folder missing", head + cache + "X\n", 1, 1, 0, 0, 0},
      {"NO CACHE with blank", head + "NO CACHE \n", 1, 1, 0, 0, 0},
      {"options ???SG", head + "NO CACHE\n???SG\n", 1, 1, 1, 0, 1},
      {"log names a file", dir.Sub("file.txt") + "\n" + tmp + "\nNO CACHE\n", 0, 1, 1, 0, 0},
      {"log ???", "???\n" + tmp + "\nNO CACHE\n", 0, 1, 1, 0, 0},
      {"temp folder missing", log + "\n" + dir.Sub("nope") + "\nNO CACHE\n", 1, 0, 1, 0, 0},
      // The last line loses its last character even without a line feed.
      {"no final line feed", head + "NO CACHE", 1, 1, 0, 0, 0},
      {"Windows paths", "C:\\LOG\nC:\\TMP\nNO CACHE\n", 0, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    Load(c.content);
    EXPECT_EQ(g_settings.log_ready, c.log_ready) << c.what;
    EXPECT_EQ(g_settings.tmp_ready, c.tmp_ready) << c.what;
    EXPECT_EQ(g_settings.cache_ready, c.cache_ready) << c.what;
    EXPECT_EQ(g_settings.options_present, c.options_present) << c.what;
    EXPECT_EQ(Settings_Ready(), c.ready) << c.what;
  }
}

// Recomputing works on the record passed in, as is needed when texts are overridden for one run.
// The log becomes a plain file and loses its flag, while the cache moves from "NO CACHE" to a real
// folder and keeps it.
TEST_F(SettingsStoreTest, FlagsAreRecomputedForAnEditedRecord) {
  Load(log + "\n" + tmp + "\nNO CACHE\n");
  Settings_Record r = g_settings;
  r.log_dir = dir.Sub("file.txt");
  r.cache_dir = cache;
  r.options = "S";
  Settings_Compute_Flags(&r);
  EXPECT_EQ(r.log_ready, 0);
  EXPECT_EQ(r.tmp_ready, 1);
  EXPECT_EQ(r.cache_ready, 1);
  EXPECT_EQ(r.options_present, 1);
  EXPECT_EQ(g_settings.log_ready, 1);  // the program's record is left alone
}

TEST_F(SettingsStoreTest, MissingLinesStayUnset) {
  Load(log + "\n" + tmp + "\n");
  EXPECT_EQ(g_settings.log_dir, log);
  EXPECT_EQ(g_settings.tmp_dir, tmp);
  EXPECT_EQ(g_settings.cache_dir, "???");
  EXPECT_EQ(g_settings.options, "???");
  EXPECT_EQ(g_settings.cache_ready, 0);
  EXPECT_EQ(Settings_Ready(), 0);

  // An empty file and a missing file must give the same result: a record with nothing set.
  for (bool file_there : {true, false}) {
    if (file_there) {
      Write_File(ini, "");
    } else {
      std::remove(ini.c_str());
    }
    // Plants a stale flag, so the zero sum below proves that loading replaces the record instead
    // of adding to it.
    g_settings.log_ready = 1;
    Load_Settings();
    EXPECT_EQ(g_settings.log_dir, "???");
    EXPECT_EQ(g_settings.tmp_dir, "???");
    EXPECT_EQ(g_settings.log_ready + g_settings.tmp_ready + g_settings.cache_ready + g_settings.options_present, 0);
  }
}

TEST_F(SettingsStoreTest, CrLfFileWrittenOnWindowsReadsTheSame) {
  Load(log + "\r\n" + tmp + "\r\nNO CACHE\r\nSGL3000\r\n");
  // A copy is needed because the second Load overwrites g_settings.
  Settings_Record crlf = g_settings;
  Load(log + "\n" + tmp + "\nNO CACHE\nSGL3000\n");
  EXPECT_EQ(crlf.log_dir, log);
  EXPECT_EQ(crlf.tmp_dir, g_settings.tmp_dir);
  EXPECT_EQ(crlf.cache_dir, "NO CACHE");
  EXPECT_EQ(crlf.options, "SGL3000");
  EXPECT_EQ(crlf.options, g_settings.options);
  // The flags are 0 or 1, so a sum of 4 means that all four are set.
  EXPECT_EQ(crlf.log_ready + crlf.tmp_ready + crlf.cache_ready + crlf.options_present, 4);
}

// A line is read in pieces of at most 255 characters and each piece loses its last one, which is
// normally the line feed. The cases sit on both sides of that limit.
TEST_F(SettingsStoreTest, ReadBoundCutsLinesOf255OrMoreCharacters) {
  auto chars = [](char c, size_t n) { return std::string(n, c); };
  // 254 characters and the line feed fit the bound.
  Load(chars('a', 254) + "\nT\nC\nO\n");
  EXPECT_EQ(g_settings.log_dir, chars('a', 254));
  EXPECT_EQ(g_settings.tmp_dir, "T");
  // 255 characters: the last is lost, the line feed is the next value.
  Load(chars('a', 255) + "\nT\nC\nO\n");
  EXPECT_EQ(g_settings.log_dir, chars('a', 254));
  EXPECT_EQ(g_settings.tmp_dir, "");
  EXPECT_EQ(g_settings.cache_dir, "T");
  // The values have moved down by one, so "O" would be a fifth value and is not read.
  EXPECT_EQ(g_settings.options, "C");
  // 300 characters: character 255 is lost, 256 to 300 are the next value.
  Load(chars('a', 254) + "X" + chars('b', 45) + "\r\nT\r\n");
  EXPECT_EQ(g_settings.log_dir, chars('a', 254));
  EXPECT_EQ(g_settings.tmp_dir, chars('b', 45));
  EXPECT_EQ(g_settings.cache_dir, "T");
}

TEST_F(SettingsStoreTest, SaveWritesThreeLinesAndTheOptionLineWhenThereIsOne) {
  struct Case {
    const char* what;
    const char* options;  // loaded fourth line; null: none
    bool d, s, g, r;
    const char* line4;  // null: no fourth line
    const char* after;  // option string of the record afterwards
  } cases[] = {
      {"no option, no box", nullptr, false, false, false, false, nullptr, "???"},
      {"first save, S and G", nullptr, false, true, true, false, "SG", "SG"},
      {"all boxes", nullptr, true, true, true, true, "DSGR", "DSGR"},
      {"S unticked keeps L3000", "SGL3000", false, false, true, false, "GL3000", "GL3000"},
      {"letters not doubled", "GS", false, true, true, false, "GS", "GS"},
      {"all off drops the line", "SG", false, false, false, false, nullptr, ""},
      {"all off keeps hand letters", "SGL3000V", false, false, false, false, "L3000V", "L3000V"},
      {"empty option line, no box", "", false, false, false, false, nullptr, ""},
      {"???SG is not the unset mark", "???SG", false, true, false, false, "???S", "???S"},
  };
  for (const auto& c : cases) {
    Load(log + "\n" + tmp + "\nNO CACHE\n" + (c.options ? std::string(c.options) + "\n" : ""));
    // The cache is passed in lower case although "NO CACHE" was loaded, which shows that the
    // folder lines come from the arguments and not from the record.
    Save_Settings(log, tmp, "no cache", Option_Boxes{c.d, c.s, c.g, c.r});
    // Save_Settings puts plain "\n", yet the bytes on disk must end in CR LF, so the file layer
    // has to add the CR.
    std::string expected = log + "\r\n" + tmp + "\r\nno cache\r\n";
    if (c.line4) expected += std::string(c.line4) + "\r\n";
    EXPECT_EQ(Read_File(ini), expected) << c.what;
    EXPECT_EQ(g_settings.options, c.after) << c.what;
  }
}

TEST_F(SettingsStoreTest, SaveThenLoadKeepsNativePathBytes) {
  std::string jlog = dir.Sub("ログ"), empty_cache;
  Make_Dirs(jlog);
  Load("");
  Save_Settings(jlog, tmp, empty_cache, Option_Boxes{.only_standard = true, .only_jpg = true});
  Load_Settings();
  EXPECT_EQ(g_settings.log_dir, jlog);  // UTF-8 as typed, no conversion
  EXPECT_EQ(g_settings.cache_dir, "");
  EXPECT_EQ(g_settings.options, "SG");
  EXPECT_EQ(Settings_Ready(), 1);
}

// The hook makes each open fail, including the second attempt after the folder is created. Neither
// the file nor the option letters may change, even though all four boxes are ticked.
TEST_F(SettingsStoreTest, UnwritableFileChangesNothing) {
  Load(log + "\n" + tmp + "\nNO CACHE\nL3000\n");
  std::string before = Read_File(ini);
  {
    Scoped_Fault unwritable([](const char* op, std::string_view) { return std::string_view(op) == "open" ? 1 : 0; });
    Save_Settings("x", "y", "z", Option_Boxes{true, true, true, true});
  }
  EXPECT_EQ(Read_File(ini), before);
  EXPECT_EQ(g_settings.options, "L3000");
}

// The first open fails because config/corvane does not exist, so the save has to create both
// levels and open again. Loading beforehand clears old options, which is why exactly three lines
// are expected.
TEST_F(SettingsStoreTest, FirstSaveCreatesTheSettingsFolder) {
  std::string nested = dir.Sub("config/corvane/CVN.ini");
  Set_Settings_File(nested);
  EXPECT_EQ(Settings_File(), nested);
  Load_Settings();
  Save_Settings(log, tmp, "NO CACHE", Option_Boxes{});
  EXPECT_EQ(Read_File(nested), log + "\r\n" + tmp + "\r\nNO CACHE\r\n");
}

TEST(SettingsFilePath, OverrideElseBesideTheExecutable) {
  EXPECT_EQ(Settings_File_Path("/x/my.ini"), "/x/my.ini");
  std::string exe = Fs_Exe_Path();
  Exe_Dir(&exe);
  // The test binary's folder is writable: the file goes there.
  EXPECT_EQ(Settings_File_Path(), exe + "CVN.ini");
  // Drops any path set before, so Settings_File has to work it out again.
  Set_Settings_File("");
  EXPECT_EQ(Settings_File(), exe + "CVN.ini");
}

}  // namespace
