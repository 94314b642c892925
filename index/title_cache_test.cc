/*
 * Exercises the title cache through a log directory that belongs to one test: a cache file is put
 * there, loaded, searched and saved, and then the written file or the last log line is checked.
 * The cache's tables outlive a test, so each test calls Cache_Load before anything else, which
 * resets them. Lookups follow key order, because the walk through the loaded entries moves forward
 * until it is rewound.
 */
#include "index/title_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "index/test_archive.h"

namespace {

// Cache_Load compares just the part up to "ver.3.00", so the file count here need not match the
// number of pairs.
const std::string kHead = "# Title Cache Format ver.3.00 ( file = 3 ) < con =  >\r\n";

std::string Key(const std::string& name, const std::string& time = "2003-05-01 12:00:00") {
  return "host\\" + name + " " + time;
}

// Cache_Save puts out bare line feeds, yet the file reads back with CR LF, so the same helper
// serves for input and for the expected bytes.
std::string Pair(const std::string& key, const std::string& title) { return key + "\r\n# " + title + "\r\n"; }

TEST(TitleCacheTest, SaveKeepsWhatThisBuildListed) {
  Test_Archive ar;
  ar.Put("log_index_cache.txt", kHead + Pair(Key("a.html"), "A") + Pair(Key("b.html"), "B") +
                                    Pair(Key("c.html"), "C") + Pair(Key("d.html"), "D"));
  Cache_Load();
  ASSERT_EQ(Cache_Loaded_Count(), 4);
  EXPECT_EQ(Cache_Find(Key("a.html"), Section::New), 0);  // never asked for new files
  EXPECT_EQ(Cache_Find(Key("a.html"), Section::All), 1);
  EXPECT_EQ(Cache_Title(), "A");
  EXPECT_EQ(Cache_Find(Key("b.html"), Section::All), 1);
  // This lookup passes the 2003 entry of c.html and stops at d.html. Neither gets marked as used,
  // so the save below leaves both out.
  EXPECT_EQ(Cache_Find(Key("c.html", "2004-01-01 00:00:00"), Section::All), 0);  // another time stamp
  EXPECT_EQ(Cache_Find(Key("a.html"), Section::All), 0);  // the walk only moves forward ...
  Cache_Rewind();
  EXPECT_EQ(Cache_Find(Key("a.html"), Section::Old), 1);  // ... until it is rewound
  Cache_Add(Key("b.html"), "B new");                      // replaces the loaded title
  Cache_Add(Key("e.html"), "E");
  Cache_Add(Key("e.html"), "E");  // added twice (new-list and all-files sections)
  // One byte over kCacheTextMax, so Cache_Add drops it.
  Cache_Add(Key("long.html"), std::string(128, 't'));  // too long to keep
  Cache_Add(Key("c.html", "2004-01-01 00:00:00"), "C2");
  g_run.only_standard = 1;
  Cache_Save(7);
  g_run.only_standard = 0;
  EXPECT_EQ(ar.Get("log_index_cache.txt"),
            "# Title Cache Format ver.3.00 ( file = 7 ) < con =  > @OSF\r\n" + Pair(Key("a.html"), "A") +
                Pair(Key("b.html"), "B new") + Pair(Key("c.html", "2004-01-01 00:00:00"), "C2") +
                Pair(Key("e.html"), "E"));
  EXPECT_EQ(Log_Lines().back(), "... 4 title  ( 50000 max )");
}

TEST(TitleCacheTest, AStoppedBuildKeepsTheEntriesItDidNotReach) {
  Test_Archive ar;
  ar.Put("log_index_cache.txt", kHead + Pair(Key("a.html"), "A") + Pair(Key("b.html"), "B"));
  Cache_Load();
  EXPECT_EQ(Cache_Find(Key("a.html"), Section::All), 1);
  // b.html was not looked up; without the second argument its pair would be left out.
  Cache_Save(2, true);
  EXPECT_NE(ar.Get("log_index_cache.txt").find(Pair(Key("b.html"), "B")), std::string::npos);
}

TEST(TitleCacheTest, BrokenFilesLoseOnlyTheirBrokenPairs) {
  Test_Archive ar;
  std::string body = Pair(Key("a.html"), "A") +
                     Key("b.html") + "\r\nno hash line\r\n" +  // both lines are lost
                     Pair(Key("c.html"), "C") +
                     std::string(5000, 'k') + "\r\n# over-long key\r\n" +  // a line of any length
                     Pair(Key("d.html"), std::string(200, 'T')) +         // a title no build writes
                     Pair(Key("e.html"), std::string("bytes \x01\xFF\x81", 9)) + Key("f.html");
  ar.Put("log_index_cache.txt", kHead + body);
  Cache_Load();
  // a, c and e remain. The key of f.html is the last line and has no title line, which ends the
  // loading.
  EXPECT_EQ(Cache_Loaded_Count(), 3);
  EXPECT_EQ(Cache_Find(Key("a.html"), Section::All), 1);
  EXPECT_EQ(Cache_Find(Key("b.html"), Section::All), 0);
  EXPECT_EQ(Cache_Find(Key("c.html"), Section::All), 1);
  EXPECT_EQ(Cache_Find(Key("e.html"), Section::All), 1);
  // Another first line: nothing is loaded.
  ar.Put("log_index_cache.txt", "# Title Cache Format ver.2.00\r\n" + body);
  // The loaded count is set to 0 before the header is compared, so entries of the previous load do
  // not survive a refused file.
  Cache_Load();
  EXPECT_EQ(Cache_Loaded_Count(), 0);
}

TEST(TitleCacheTest, AFullTableTakesNoMore) {
  Test_Archive ar;
  std::string body;
  // Six digits with leading zeros keep the names in numeric order. Loading stops after kCacheMax
  // pairs and leaves the last five unread.
  for (int i = 0; i < kCacheMax + 5; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%06d.html", i);
    body += Pair(Key(name), "t");
  }
  ar.Put("log_index_cache.txt", kHead + body);
  Cache_Load();
  EXPECT_EQ(Cache_Loaded_Count(), kCacheMax);
  // Added entries fill the slots from the top down, and loaded ones already hold them all, so
  // there is no room.
  Cache_Add(Key("zzz.html"), "Z");
  EXPECT_EQ(Cache_Added_Count(), 0);
  Cache_Save(0, true);
  EXPECT_EQ(Log_Lines().back(), "... 50000 title  ( 50000 max )");
}

}  // namespace
