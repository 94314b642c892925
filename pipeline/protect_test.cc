/*
 * Drives the protection decision and the two file comparisons on real files below the fixture's
 * log directory. Save acts as the copy step: it writes the new version as a sibling, asks
 * Protect_Before_Copy, then puts the sibling in place, counts it and calls Protect_After_Copy, in
 * that order. The results are read back from the files, from the shared g_run state (OLD map rows,
 * saved count, limit warning) and from the log. An old file normally carries kOlder and its
 * successor kNewer, so the write time alone tells which version a name or a map row refers to.
 */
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
// Later than kOlder, and the default time of the new version. A file already there with this same
// time falls under the rule for copies of the same cache file.
constexpr int64_t kNewer = 1100000000;

class ProtectTest : public Run_Fixture {
 protected:
  // Initialized once the base class is constructed, so it takes the value log has at that moment.
  std::string root = log;

  void TearDown() override {
    // A test that makes rows can leave the map file going; it is ended and deleted here, before
    // the base teardown.
    Old_Map_Close(true);
    Run_Fixture::TearDown();
  }

  // A file below the log directory with a given write time.
  void Put(const std::string& rel, const std::string& bytes, int64_t mtime) {
    // The time is set after the bytes, because writing the file would move its write time to now.
    Write_File(root + "/" + rel, bytes);
    Set_Mtime(root + "/" + rel, mtime);
  }
  // The twelve digits of an OLD name. Local time is used, so expected names are computed from the
  // same clock rule instead of being fixed texts that hold in one time zone.
  static std::string Compact(int64_t t) { return Fs_Format_Local(t, "%y%m%d%H%M%S"); }
  // The 19-character stamp that follows the file name and a space in the map rows.
  static std::string Time19(int64_t t) { return Fs_Format_Local(t, "%Y-%m-%d %H:%M:%S"); }

  // The copy step around the protection: the new version written whole
  // beside its place (with the cache file's time), the decision, the
  // placing, the count.
  Protect_Step Save(const std::string& dir_part, const std::string& name, const std::string& bytes, bool html,
                    std::string* old_name, int64_t cache_time = kNewer) {
    // The code under test gets backslash paths, while Put takes slashes: "host\sub" is written
    // below "host/sub".
    std::string native_dir = dir_part;
    for (char& c : native_dir)
      if (c == '\\') c = '/';
    Put(native_dir + "/" + name + "_new", bytes, cache_time);
    std::string local = root + "\\" + dir_part + "\\" + name;
    Fs_Info cache;
    // There is no separate cache file here. The sibling has the cache file's bytes and time, so
    // its own stat serves as the cache information.
    Fs_Stat(local + "_new", &cache);
    std::string stamp = File_Stamp(local + "_new");
    Protect_Step step = Protect_Before_Copy(dir_part, name, local + "_new", html, cache, stamp, old_name);
    // A refused version is never placed, so it must not reach the count; its sibling is removed as
    // well.
    if (step == Protect_Step::kRefused) {
      Fs_Delete(local + "_new");
      return step;
    }
    // After kMovedAside the place is empty and a plain move is enough. For kPlace and kEqual a
    // file may still be there, so the sibling has to replace it.
    EXPECT_EQ(step == Protect_Step::kMovedAside ? Fs_Move(local + "_new", local) : File_Replace(local + "_new", local),
              1);
    // The count goes up before Protect_After_Copy, which takes it back for an equal version: 0, 1,
    // then 0 again.
    ++g_run.saved_count;
    Protect_After_Copy(step);
    return step;
  }
};

// The stamp goes in before the last dot, so "a.tar.gz" keeps just ".gz" as its ending. A leading
// dot counts as that dot and leaves nothing before "-OLD"; without a dot the stamp goes at the
// end.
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
  EXPECT_EQ(Save("host", "a.gif", "GIF89a new!", false, &old_name), Protect_Step::kMovedAside);
  EXPECT_EQ(old_name, "a-OLD" + Compact(kOlder) + ".gif");
  EXPECT_EQ(Read_File(root + "/host/" + old_name), "GIF89a old");
  // The moved file must keep its write time, since both its OLD name and its map row are built
  // from it.
  EXPECT_EQ(Mtime(root + "/host/" + old_name), kOlder);
  EXPECT_EQ(Read_File(root + "/host/a.gif"), "GIF89a new!");
  EXPECT_EQ(g_run.saved_count, 1);
  ASSERT_EQ(g_run.old_map.size(), 1u);
  // The key is the file as the history knew it, the replacement its OLD name; both carry the older
  // time because the bytes are the same version.
  EXPECT_EQ(g_run.old_map[0].key, "host\\a.gif " + Time19(kOlder));
  EXPECT_EQ(g_run.old_map[0].replacement, "host\\" + old_name + " " + Time19(kOlder));
  EXPECT_EQ(g_run.old_map[0].number, 0);
}

TEST_F(ProtectTest, UnchangedFileLeavesNoOldFileAndPointsTheHistoryAtTheNewCopy) {
  Put("host/sub/b.png", "same bytes", kOlder);
  std::string old_name;
  EXPECT_EQ(Save("host\\sub", "b.png", "same bytes", false, &old_name), Protect_Step::kEqual);
  EXPECT_EQ(old_name, "");
  EXPECT_FALSE(Exists(root + "/host/sub/b-OLD" + Compact(kOlder) + ".png"));
  EXPECT_EQ(Read_File(root + "/host/sub/b.png"), "same bytes");
  EXPECT_EQ(g_run.saved_count, 0);
  ASSERT_EQ(g_run.old_map.size(), 1u);
  // Here the name stays and the time changes: the row leads from the older stamp to the stamp of
  // the copy now in place.
  EXPECT_EQ(g_run.old_map[0].key, "host\\sub\\b.png " + Time19(kOlder));
  EXPECT_EQ(g_run.old_map[0].replacement, "host\\sub\\b.png " + Time19(kNewer));
}

// The title lines differ in text and in the case of the tag, the comment lines in their number;
// neither makes a new version when html is set.
TEST_F(ProtectTest, HtmlVersionsDifferingOnlyInTitleAndCommentLinesAreEqual) {
  Put("host/p.html",
      "<HTML>\n<TITLE>Old [03/03/05]</TITLE>\n<!-- saved 1 -->\n<BODY>text</BODY>\n", kOlder);
  std::string old_name;
  EXPECT_EQ(Save("host", "p.html", "<HTML>\n<title>New [04/11/09]</title>\n<!-- saved 2 -->\n<BODY>text</BODY>\n",
                 true, &old_name),
            Protect_Step::kEqual);
  EXPECT_EQ(g_run.saved_count, 0);

  // The same pair compared as bytes differs.
  Put("host/q.html", "<TITLE>a</TITLE>\n", kOlder);
  EXPECT_EQ(Save("host", "q.html", "<TITLE>b</TITLE>\n", false, &old_name), Protect_Step::kMovedAside);
  EXPECT_TRUE(Exists(root + "/host/" + old_name));
}

// Title and comment lines are passed over just when both files have one at the same position. One
// that stands on a single side shifts the pairing or is left over, and the files differ.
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
  // The two large texts differ in their last byte alone, so a comparison that stopped after a
  // first block would wrongly find them equal. The strings with a zero byte are built with length
  // 3, as otherwise they would end at "a" and match.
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

// A file that can't be opened counts as different, so a failed comparison never lets a version
// pass as equal. Cmp1 and Cmp2 in the log tell which argument was missing.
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
  EXPECT_EQ(Save("host", "none.gif", "new", false, &old_name), Protect_Step::kPlace);
  EXPECT_EQ(Read_File(root + "/host/none.gif"), "new");

  // A folder of the same name is not an older version of the file: the new
  // one is not saved, the folder keeps its pages.
  Make_Dirs(root + "/host/a");
  Write_File(root + "/host/a/page.html", "x");
  // The refusal for a folder writes no log line, as the empty log at the end of this test shows.
  EXPECT_EQ(Save("host", "a", "new", false, &old_name), Protect_Step::kRefused);
  EXPECT_TRUE(Exists(root + "/host/a/page.html"));

  // In delete mode the older file is overwritten where it stands: no OLD name and no map row.
  g_run.old_delete = 1;
  Put("host/c.gif", "old", kOlder);
  EXPECT_EQ(Save("host", "c.gif", "new", false, &old_name), Protect_Step::kPlace);
  EXPECT_EQ(Read_File(root + "/host/c.gif"), "new");
  EXPECT_FALSE(Exists(root + "/host/c-OLD" + Compact(kOlder) + ".gif"));
  EXPECT_TRUE(g_run.old_map.empty());
  EXPECT_TRUE(Log_Lines().empty());
}

// A file with the cache file's own write time that no list of a run that
// ended names was saved by a run that did not end (a power cut may have
// left it short): it is no older version, and saving it counts, unless the
// OLD map that run handed on says it replaced an equal version there.
TEST_F(ProtectTest, ACopyOfTheSameCacheFileSavedByARunThatDidNotEndIsNoOlderVersion) {
  // The first three cases share the cache file's time and are placed whatever their bytes are,
  // even when whole. With a row ending in that name and time the file is known to be complete and
  // is compared.
  struct Case {
    const char* name;
    std::string there;
    int64_t there_time;
    bool equal_row;  // the handed-on map: an equal version was replaced there
    Protect_Step step;
  } cases[] = {
      {"short, same time", "GIF8", kNewer, false, Protect_Step::kPlace},
      {"empty, same time", "", kNewer, false, Protect_Step::kPlace},
      {"whole, same time", "GIF89a new", kNewer, false, Protect_Step::kPlace},
      {"whole, same time, an equal version replaced", "GIF89a new", kNewer, true, Protect_Step::kEqual},
      {"short, older time", "GIF8", kOlder, false, Protect_Step::kMovedAside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset clears the map and the count of the previous case, and the log directory has to be
    // set again after it. Each case also has its own folder, h0 to h4.
    Run_State_Reset();
    g_run.log_dir = root;
    std::string folder = std::string("h") + std::to_string(&c - cases);
    Put(folder + "/a.gif", c.there, c.there_time);
    // The replacement has to name the file with the cache file's time; that is how the row vouches
    // for the copy there.
    if (c.equal_row)
      g_run.old_map.push_back({folder + "\\a.gif " + Time19(kOlder), folder + "\\a.gif " + Time19(kNewer), 0});
    size_t rows = g_run.old_map.size();
    std::string old_name;
    EXPECT_EQ(Save(folder, "a.gif", "GIF89a new", false, &old_name), c.step);
    EXPECT_EQ(Read_File(root + "/" + folder + "/a.gif"), "GIF89a new");
    EXPECT_EQ(!old_name.empty() && Exists(root + "/" + folder + "/" + old_name),
              c.step == Protect_Step::kMovedAside);
    // The kEqual case keeps its one handed-on row and gains none; a moved file adds one.
    EXPECT_EQ(g_run.old_map.size(), rows + (c.step == Protect_Step::kMovedAside ? 1u : 0u));
    EXPECT_EQ(g_run.saved_count, c.step == Protect_Step::kEqual ? 0 : 1);
  }
}

// The rows a run makes are kept in the log directory until an index has
// applied them: a run that does not end hands them to the next.
TEST_F(ProtectTest, TheOldMapOfARunThatDidNotEndIsHandedOn) {
  Put("host/a.gif", "old", kOlder);
  Put("host/b.gif", "same", kOlder);
  std::string old_name;
  ASSERT_EQ(Save("host", "a.gif", "new", false, &old_name), Protect_Step::kMovedAside);
  ASSERT_EQ(Save("host", "b.gif", "same", false, &old_name), Protect_Step::kEqual);
  // Copied now, because the reset below empties the map in memory.
  std::vector<Old_Map_Row> made = g_run.old_map;
  // Not applied: the file stays for the next run.
  Old_Map_Close(false);
  // A line cut short by the end of that run is left out.
  Write_File(root + "/log_index_old.map", Read_File(root + "/log_index_old.map") + "host\\c.gif 2003");
  // The reset plays the start of a new run, so the rows found afterwards can come from the file
  // alone.
  Run_State_Reset();
  g_run.log_dir = root;
  Old_Map_Load();
  ASSERT_EQ(g_run.old_map.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(g_run.old_map[i].key, made[i].key);
    EXPECT_EQ(g_run.old_map[i].replacement, made[i].replacement);
    // Numbers are given by position on loading, here 0 and 1.
    EXPECT_EQ(g_run.old_map[i].number, static_cast<int32_t>(i));
  }
  Old_Map_Close(true);
  EXPECT_FALSE(Exists(root + "/log_index_old.map"));
}

TEST_F(ProtectTest, FailedMoveKeepsTheOlderFileAndRecordsNothing) {
  Put("host/m.gif", "older", kOlder);
  // This is exactly the name the older version would get, so the move finds its target taken and
  // must not overwrite it.
  std::string blocker = "host/m-OLD" + Compact(kOlder) + ".gif";
  Put(blocker, "an earlier OLD file", kOlder);
  std::string old_name;
  EXPECT_EQ(Save("host", "m.gif", "newer", false, &old_name), Protect_Step::kRefused);
  EXPECT_EQ(old_name, "");
  EXPECT_EQ(Read_File(root + "/host/m.gif"), "older");
  EXPECT_FALSE(Exists(root + "/host/m.gif_new"));
  EXPECT_EQ(Read_File(root + "/" + blocker), "an earlier OLD file");
  EXPECT_TRUE(g_run.old_map.empty());
  EXPECT_EQ(Log_Lines(), (std::vector<std::string>{"... Error OLD file not moved !!",
                                                   Fs_Display(root + "\\host\\m.gif")}));
}

TEST_F(ProtectTest, BeyondTheMapLimitFilesMoveButAreNotRecorded) {
  // The map is filled to its limit, so neither the equal pair nor the moved file below finds room.
  for (int i = 0; i < kOldMapMax; ++i) g_run.old_map.push_back({"k" + std::to_string(i), "r", i});
  Put("host/a.gif", "same", kOlder);
  Put("host/b.gif", "old", kOlder);
  std::string old_name;
  EXPECT_EQ(Save("host", "a.gif", "same", false, &old_name), Protect_Step::kEqual);
  EXPECT_EQ(Save("host", "b.gif", "new", false, &old_name), Protect_Step::kMovedAside);
  EXPECT_TRUE(Exists(root + "/host/" + old_name));
  EXPECT_EQ(g_run.old_map.size(), static_cast<size_t>(kOldMapMax));
  EXPECT_EQ(g_run.old_map.back().replacement, "r");  // an equal pair rewrites no foreign row
  // Two saves meet the full map, but the warning is logged once.
  EXPECT_EQ(g_run.old_limit_warned, 1);
  EXPECT_EQ(Log_Lines(), std::vector<std::string>{"... Warning OLD file limit over !!"});
}

TEST_F(ProtectTest, TextsTooLongForTheRowsStayOutOfTheMap) {
  // A row already in the map shows whether the skipped one would wrongly rewrite the last row.
  g_run.old_map.push_back({"earlier key", "earlier replacement", 0});
  // The path has 5 + 190 + 6 = 201 characters; with a space and the stamp the text reaches 221,
  // too long for a row.
  std::string deep = "host\\" + std::string(190, 'd');
  Make_Dirs(root + "/host/" + std::string(190, 'd'));
  Put("host/" + std::string(190, 'd') + "/x.gif", "same", kOlder);
  std::string old_name;
  EXPECT_EQ(Save(deep, "x.gif", "same", false, &old_name), Protect_Step::kEqual);
  EXPECT_EQ(old_name, "");
  ASSERT_EQ(g_run.old_map.size(), 1u);
  EXPECT_EQ(g_run.old_map[0].replacement, "earlier replacement");
  // Leaving out a long text is not the map limit, so it does not use up that warning.
  EXPECT_EQ(g_run.old_limit_warned, 0);
}

}  // namespace
