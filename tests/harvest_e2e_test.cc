// End to end: the command line harvests the bundled Wine cache, first as it
// was after the first round of browsing, then after the second.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/log_console.h"
#include "base/run_state.h"
#include "pipeline/run_driver.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace fs = std::filesystem;

namespace {



// Saved files below the log directory (no lists), '/'-separated.
std::set<std::string> Saved_Files(const std::string& log) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(log)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), log).string();
    if (rel.find('/') == std::string::npos) continue;  // the lists in the root
    files.insert(rel);
  }
  return files;
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The log and temp folder names end in a CP932 lead byte, which must never
// be scanned as part of a saved path.
class SampleHarvestTest : public Sample_Fixture {
 protected:
  SampleHarvestTest() : Sample_Fixture("workミ") {}
};

const std::set<std::string> kRound1 = {
    "www.example.test/index.html",        "www.example.test/img/logo.gif",
    "www.example.test/img/banner.png",    "www.example.test/about/index.html",
    "www.example.test/news/today.html",   "www.example.test/news/archive.html",
    "www.example.test/jp/sjis.html",      "www.example.test/jp/euc.html",
    "www.example.test/gallery.html",      "www.example.test/cgi/find-q-a-b-c",
    "www.example.test/notes.txt",         "img.example.test/photos/cat.jpg",
    "img.example.test/gallery/sky.png",   "img.example.test/gallery/index.html",
    "shop.example.test-8080/index.html",  "shop.example.test-8080/catalog/index.html",
    "shop.example.test-8080/img/cart.gif",
};

TEST_F(SampleHarvestTest, TwoRunsMirrorTheCacheKeepOldVersionsAndHistory) {
  ASSERT_EQ(Run(Stage("state1")), 0) << Output();
  // Every 200 answer is saved under host/path/name; the 404 is not.
  EXPECT_EQ(Saved_Files(log), kRound1) << Output();
  std::vector<std::string> list1 = Lines(Read_File(log + "/log_index_new.lst"));
  ASSERT_FALSE(list1.empty());
  EXPECT_EQ(list1[0], "# New List Format ver.3.02");
  EXPECT_EQ(list1.size(), kRound1.size() + 1);
  for (size_t i = 1; i < list1.size(); ++i) {
    const std::string& l = list1[i];
    ASSERT_GE(l.size(), 20u);
    EXPECT_EQ(l[l.size() - 20], ' ') << l;
    std::string path = l.substr(0, l.size() - 20);
    for (char& c : path)
      if (c == '\\') c = '/';
    EXPECT_TRUE(kRound1.count(path)) << l;
  }
  EXPECT_FALSE(Exists(tmp + "/CVN_index.txt"));
  EXPECT_FALSE(Exists(log + "/log_index_new.lst_old"));
  // Saved files, rewritten pages included, keep the cache file's time.
  for (const char* f : {"www.example.test/index.html", "www.example.test/img/logo.gif"}) {
    EXPECT_LT(Mtime(log + "/" + f), Sample_Split_Time()) << f;
    EXPECT_GT(Mtime(log + "/" + f), Sample_Split_Time() - 600) << f;
  }
  EXPECT_NE(Read_File(log + "/www.example.test/index.html").find("<TITLE>[20"), std::string::npos);

  Date_Previous_Run();
  ASSERT_EQ(Run(Stage("state2")), 0) << Output();
  std::set<std::string> files = Saved_Files(log);
  std::set<std::string> added;
  for (const auto& f : files)
    if (!kRound1.count(f)) added.insert(f);
  // The two changed files keep their older version under an OLD name; the
  // home page and the photo were fetched again unchanged and leave none.
  std::vector<std::string> old_files;
  for (const auto& f : added)
    if (f.find("-OLD") != std::string::npos) old_files.push_back(f);
  ASSERT_EQ(old_files.size(), 2u) << Output();
  EXPECT_EQ(old_files[0].rfind("www.example.test/img/logo-OLD", 0), 0u) << old_files[0];
  EXPECT_EQ(old_files[1].rfind("www.example.test/news/today-OLD", 0), 0u) << old_files[1];
  EXPECT_TRUE(added.count("www.example.test/news/tomorrow.html"));
  EXPECT_TRUE(added.count("www.example.test/missing.html"));
  EXPECT_TRUE(added.count("www.example.test/cgi/find-q-zz"));

  // The history now holds the first run's list, as the index build left
  // it: entries of files moved aside name their OLD files, entries of files
  // saved again unchanged the new time. The new list holds the second run's.
  std::vector<std::string> old_list = Lines(Read_File(log + "/log_index_old.lst"));
  std::vector<std::string> list2 = Lines(Read_File(log + "/log_index_new.lst"));
  ASSERT_FALSE(old_list.empty());
  EXPECT_EQ(old_list[0], "# Old List Format ver.3.02");
  ASSERT_EQ(old_list.size(), list1.size());
  for (size_t i = 1; i < list1.size(); ++i) {
    std::string path = list1[i].substr(0, list1[i].size() - 20);
    std::string slash = path;
    for (char& c : slash)
      if (c == '\\') c = '/';
    std::string want = list1[i];
    for (const auto& f : old_files) {
      std::string base = f.substr(0, f.find("-OLD")) + f.substr(f.rfind('.'));
      if (base == slash) {
        std::string old_path = f;
        for (char& c : old_path)
          if (c == '/') c = '\\';
        want = old_path + list1[i].substr(list1[i].size() - 20);
      }
    }
    for (const auto& l : list2)
      if ((path == "www.example.test\\index.html" || path == "img.example.test\\photos\\cat.jpg") &&
          l.compare(0, path.size() + 1, path + " ") == 0)
        want = l;
    EXPECT_EQ(old_list[i], want);
  }
  std::string joined;
  for (const auto& l : list2) joined += l + "\n";
  EXPECT_NE(joined.find("www.example.test\\news\\tomorrow.html "), std::string::npos) << joined;
  EXPECT_EQ(joined.find("www.example.test\\img\\banner.png "), std::string::npos) << joined;

  // A third run over the same cache copies nothing: nothing is newer.
  std::set<std::string> before = Saved_Files(log);
  ASSERT_EQ(Run(work.Sub("cache-state2")), 0) << Output();
  EXPECT_EQ(Saved_Files(log), before);
  EXPECT_EQ(Lines(Read_File(log + "/log_index_new.lst")).size(), 1u);
}

TEST_F(SampleHarvestTest, OptionLettersChangeTheRun) {
  std::string cache1 = Stage("state1");
  // M: index only; nothing is harvested.
  ASSERT_EQ(Run(cache1, "CJM"), 0) << Output();
  EXPECT_TRUE(Saved_Files(log).empty());
  EXPECT_NE(Output().find("... Making index !!"), std::string::npos);

  ASSERT_EQ(Run(cache1), 0) << Output();
  Date_Previous_Run();
  // D: the changed files are simply replaced, no OLD file.
  std::string cache2 = Stage("state2");
  ASSERT_EQ(Run(cache2, "CJD"), 0) << Output();
  EXPECT_NE(Output().find("... Old file delete mode !"), std::string::npos);
  for (const auto& f : Saved_Files(log)) EXPECT_EQ(f.find("-OLD"), std::string::npos) << f;

  // I: every cache file counts as new again; equal copies leave no OLD file.
  ASSERT_EQ(Run(cache2, "CJI"), 0) << Output();
  for (const auto& f : Saved_Files(log)) EXPECT_EQ(f.find("-OLD"), std::string::npos) << f;
  EXPECT_EQ(Lines(Read_File(log + "/log_index_new.lst")).size(), 1 + kRound1.size() + 3);

  // Modes and their lines.
  ASSERT_EQ(Run(cache2, "SGRE"), 0);
  std::string out = Output();
  for (const char* line : {"... Your Internet Explorer version = ", "... English mode", "... Only standard file mode !",
                           "... Only JPG file mode !", "... Rapid mode !"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("check off"), std::string::npos);
}

TEST_F(SampleHarvestTest, SettingsErrorsAndMissingIndex) {
  EXPECT_EQ(Run(work.Sub("no-such-cache")), 2);
  EXPECT_NE(Output().find("cache directory"), std::string::npos);
  Make_Dirs(work.Sub("empty-cache"));
  EXPECT_EQ(Run(work.Sub("empty-cache")), 1);
  EXPECT_NE(Output().find("... Error index.dat not found !!"), std::string::npos);
  EXPECT_NE(Output().find("... Error index.txt not found !!"), std::string::npos);
  EXPECT_EQ(Run_Cli("frobnicate > /dev/null 2>&1"), 2);
  EXPECT_EQ(Run_Cli("--version | grep -q 'Corvane ver.3.73'"), 0);
}

TEST_F(SampleHarvestTest, ListingCommandPrintsTheCacheListing) {
  std::string cache = Stage("state2");
  ASSERT_EQ(Run_Cli("listing " + Q(cache + "/index.dat") + " > " + Q(work.Sub("listing.txt"))), 0);
  std::string listing = Read_File(work.Sub("listing.txt"));
  EXPECT_NE(listing.find("dir# = "), std::string::npos);
  EXPECT_NE(listing.find("http://www.example.test/news/tomorrow.html"), std::string::npos);
  EXPECT_NE(listing.find("\r\n"), std::string::npos);
  ASSERT_EQ(Run_Cli("listing --folders " + Q(cache + "/index.dat") + " > " + Q(work.Sub("f.txt"))), 0);
  std::string folders = Read_File(work.Sub("f.txt"));
  for (const char* name : {"5EQQ2TCC", "9M445C8Y", "DUIH9W3J", "H2WUCFZ4"})
    EXPECT_NE(folders.find(name), std::string::npos) << folders;
}

// Stop in the middle of the copy: what was copied stays, the list comes back
// from its backup, the run reports 0 with the abort state 1.
int g_html_lines = 0;
TEST_F(SampleHarvestTest, StopDuringTheCopyRestoresTheList) {
  std::string cache1 = Stage("state1");
  ASSERT_EQ(Run(cache1), 0) << Output();
  std::string list_before = Read_File(log + "/log_index_new.lst");
  Date_Previous_Run();
  std::string cache2 = Stage("state2");

  Log_Reset();
  g_html_lines = 0;
  Set_Pump_Hook([] {
    // The display copy of a saved page is logged before its rewrite: stop
    // right after the first one.
    int last = (g_log.write_pos + kLogRingSize - 1) % kLogRingSize;
    if (g_log.ring[last].find("example.test") != std::string::npos && ++g_html_lines == 1) g_abort_state = 1;
  });
  Run_Settings s{log, tmp, cache2, "CJ"};
  int result = Run_Pipeline(s);
  Set_Pump_Hook(nullptr);
  Fs_Set_Roots({});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_abort_state, 1);
  EXPECT_EQ(Read_File(log + "/log_index_new.lst"), list_before);
  EXPECT_FALSE(Exists(log + "/log_index_new.lst_old"));
  EXPECT_GE(Saved_Files(log).size(), kRound1.size());  // the files copied so far stay
  g_abort_state = 0;
}

}  // namespace
