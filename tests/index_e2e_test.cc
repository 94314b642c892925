// End to end: the bundled Wine cache harvested twice by the command line,
// then its index checked against the archive it lists; a third run over
// the same cache, in this process, must take everything from the title
// cache and open no saved page or picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/log_console.h"
#include "base/run_state.h"
#include "index/make_index.h"
#include "index/test_archive.h"
#include "pipeline/run_driver.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"
#include "viewer/viewer_shell.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = CVN_SOURCE_DIR;
const std::string kCli = CVN_CLI_PATH;

// One listing page together with its script data. The .html and .js files share the base name kept
// here, so failure messages and file lookups both work from it.
struct Listing_Page {
  std::string name;  // log_index__all001
  std::string html;
  Page_Records records;
};

class SampleIndexTest : public Sample_Fixture {
 protected:
  // Every numbered listing page with its script data.
  std::vector<Listing_Page> Pages() {
    // The pattern must match the whole file name: three characters of any kind, then three digits,
    // as in log_index__all001.html. Pages such as log_index_top.html and log_index_www.html
    // therefore stay out. The names go through a set because directory order is unspecified, and
    // the last five characters (".html") are cut off.
    std::vector<Listing_Page> pages;
    std::regex name(R"(log_index__.{3}\d{3}\.html)");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(log)) {
      std::string n = e.path().filename().string();
      if (std::regex_match(n, name)) names.insert(n.substr(0, n.size() - 5));
    }
    for (const auto& n : names) {
      Listing_Page p;
      p.name = n;
      p.html = Read_File(log + "/" + n + ".html");
      // A page without a .js file is still read, with empty script data.
      std::string js = Exists(log + "/" + n + ".js") ? Read_File(log + "/" + n + ".js") : std::string();
      p.records = Read_Records(p.html, js);
      pages.push_back(p);
    }
    return pages;
  }

  // Files the all listing names (page items and pictures).
  std::multiset<std::string> All_Listed() {
    // A multiset, so that an entry listed twice differs from one listed once when the runs before
    // and after are compared.
    std::multiset<std::string> out;
    for (const auto& p : Pages()) {
      if (p.name.compare(0, 14, "log_index__all") != 0) continue;
      for (const char* a : {"E1", "D1"})
        if (p.records.arrays.count(a))
          for (const auto& [n, v] : p.records.arrays.at(a)) out.insert(v);
    }
    return out;
  }
};

// The saved page's title without its date tag, as the listing shows it.
std::string Saved_Title(const std::string& page, const std::string& page_path) {
  // An untitled page is expected under its path below the host folder: "a/b.html" gives "(NoTitle)
  // a/b.html".
  if (page.rfind("<!-- ", 0) == 0 && page.find("NO TITLE !! -->") != std::string::npos)
    return "(NoTitle) " + page_path;
  std::smatch m;
  // The bracketed tag and the space after it are dropped: "<title>[tag] Home</title>" gives
  // "Home". A page without such a title gives "?", which then shows up as a label mismatch.
  if (!std::regex_search(page, m, std::regex("<title>\\[[^\\]]*\\] ([^<]*)</title>", std::regex::icase))) return "?";
  return m[1];
}

// Width and height by path below the log directory. The test stops at a listed picture that has no
// entry here, so a picture added to the sample cache must be added here too.
const std::map<std::string, std::pair<int, int>> kPictureSizes = {
    {"img.example.test/gallery/sky.png", {16, 16}},   {"img.example.test/photos/cat.jpg", {16, 16}},
    {"shop.example.test-8080/img/cart.gif", {16, 16}}, {"www.example.test/img/banner.png", {32, 8}},
    {"www.example.test/img/logo.gif", {16, 16}},
};

// Labels are escaped twice in the script data, once for each time they are parsed. A backslash
// arrives as four backslashes, and a quote as three backslashes and the quote. Each match uses
// four characters: three skipped here and one by the loop.
std::string Unescape_Label(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 4, "\\\\\\\\") == 0) {
      out += '\\';
      i += 3;
    } else if (s.compare(i, 4, "\\\\\\\"") == 0) {
      out += '"';
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Counts opens of saved files below the host folders, text files aside.
std::string g_log_root;
// Holds copies of the paths, relative to the log directory, so that a failure prints which files
// were opened.
std::vector<std::string> g_opened;
int Count_Opens(const char* op, std::string_view path) {
  // Paths reach the hook with a backslash after the root, so the prefix is compared in that form.
  if (std::string_view(op) != "open" || path.compare(0, g_log_root.size() + 1, g_log_root + "\\") != 0) return 0;
  std::string_view rel = path.substr(g_log_root.size() + 1);
  if (rel.find('\\') != std::string_view::npos && !(rel.size() > 4 && rel.substr(rel.size() - 4) == ".txt"))
    g_opened.emplace_back(rel);
  return 0;
}

TEST_F(SampleIndexTest, TheIndexListsTheArchiveAndARunWithNothingNewReadsNoSavedFile) {
  ASSERT_EQ(Run(Stage("state1")), 0) << Output();
  Date_Previous_Run();
  ASSERT_EQ(Run(Stage("state2")), 0) << Output();
  ASSERT_TRUE(Exists(log + "/log_index_top.html")) << Output();

  std::vector<Listing_Page> pages = Pages();
  ASSERT_GE(pages.size(), 3u);
  // A set of paths, so a page found in several listings counts once towards the minimum checked
  // below.
  std::set<std::string> titled_checked;
  for (const auto& p : pages) {
    Expect_Records_Match(p.records, p.name);
    const auto& arr = p.records.arrays;
    if (arr.count("E1")) {
      for (const auto& [n, path] : arr.at("E1")) {
        EXPECT_TRUE(Exists(log + "/" + path)) << p.name << " E1[" << n << "] " << path;
        if (path.size() < 5 || path.substr(path.size() - 5) != ".html") continue;
        std::string page_path = path.substr(path.find('/') + 1);
        std::string want = Saved_Title(Read_File(log + "/" + path), page_path);
        // For these two pages the expected label is spelled out instead of being read from the
        // saved file. Several characters of the second title have a backslash as their second
        // Shift-JIS byte, so it also exercises the label escaping.
        if (path == "www.example.test/jp/euc.html") want = Sjis("日本語のページ（EUC-JP）");
        if (path == "www.example.test/jp/sjis.html") want = Sjis("ソフト表示の機能は十分");
        EXPECT_EQ(Unescape_Label(arr.at("E3").at(n)), want) << p.name << " " << path;
        EXPECT_EQ(arr.at("E4").at(n), "1") << path;
        titled_checked.insert(path);
      }
    }
    if (arr.count("D1")) {
      for (const auto& [n, path] : arr.at("D1")) {
        EXPECT_TRUE(Exists(log + "/" + path)) << p.name << " D1[" << n << "] " << path;
        // An older version is listed under its own name but has the size of the picture it came
        // from: "cat-OLD200305011200.jpg" is looked up as "cat.jpg".
        std::string base = std::regex_replace(path, std::regex("-OLD\\d{12}"), "");
        ASSERT_TRUE(kPictureSizes.count(base)) << path;
        EXPECT_EQ(arr.at("D2").at(n), std::to_string(kPictureSizes.at(base).first)) << path;
        EXPECT_EQ(arr.at("D3").at(n), std::to_string(kPictureSizes.at(base).second)) << path;
        const std::string& link = arr.at("D5").at(n);
        // An empty link is accepted; only a link that is given must lead to an existing file.
        if (!link.empty()) {
          EXPECT_TRUE(Exists(log + "/" + link)) << path << " shown by " << link;
        }
      }
    }
  }
  // Keeps the checks above from passing merely because the listings held few or no pages.
  EXPECT_GE(titled_checked.size(), 12u);

  // The www page: one cell per host of the all listing, naming the page and
  // the position of the host's first entry there.
  std::string www = Read_File(log + "/log_index_www.html");
  // The cells sit inside a script string, hence the escaped quotes and slash. The groups are the
  // listing page's number, the anchor name, the link position and the host.
  std::regex cell(R"re(set_www_focus\(\\'(\d{3})\\', \\'(\d+)\\', (\d+)\)" onFocus="FC\(this\)">([^<]*)<\\/A>)re");
  std::set<std::string> hosts;
  for (auto it = std::sregex_iterator(www.begin(), www.end(), cell); it != std::sregex_iterator(); ++it) {
    std::string host = (*it)[4];
    EXPECT_TRUE(hosts.insert(host).second) << host;
    std::string all = Read_File(log + "/log_index__all" + std::string((*it)[1]) + ".html");
    size_t anchor = all.find("<A NAME=\"" + std::string((*it)[2]) + "\"></A>\r\n<DIV CLASS=\"W1\">" + host + "</DIV>");
    ASSERT_NE(anchor, std::string::npos) << host;
    std::regex link(R"(javascript:(HTM|IMG)\((\d+)\))");
    // Counts the links before the anchor, which is the zero-based position of the first link after
    // it: with two links before it, the cell must say 2.
    int position = 0;
    std::string first_after;
    for (auto l = std::sregex_iterator(all.begin(), all.end(), link); l != std::sregex_iterator(); ++l) {
      if (static_cast<size_t>(l->position()) > anchor) {
        first_after = (*l)[1].str() + (*l)[2].str();
        break;
      }
      ++position;
    }
    EXPECT_EQ(std::stoi((*it)[3]), position) << host;
    Page_Records r = Read_Records(all, Read_File(log + "/log_index__all" + std::string((*it)[1]) + ".js"));
    // "HTM12" leads to E1[12] and "IMG4" to D1[4].
    std::string first_path = r.arrays[first_after[0] == 'H' ? "E1" : "D1"][std::stoi(first_after.substr(3))];
    // The slash is part of the comparison, so a host whose name merely begins with this one does
    // not pass.
    EXPECT_EQ(first_path.compare(0, host.size() + 1, host + "/"), 0) << host << " " << first_path;
  }
  EXPECT_EQ(hosts, (std::set<std::string>{"img.example.test", "shop.example.test-8080", "www.example.test"}));

  // An index-only build from the command line: no cache folder, the
  // options of run, the update-host prefix.
  ASSERT_EQ(Shell(Q(kCli) + " index --settings " + Q(work.Sub("none.ini")) + " --log " + Q(log) + " --tmp " + Q(tmp) +
                  " --options CJ --update-host www.example. > " + Q(work.Sub("out.txt")) + " 2>&1"),
            0)
      << Output();
  EXPECT_NE(Output().find("... Making index !!"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("Cache Directory"), std::string::npos) << Output();
  for (const auto& p : Pages()) {
    if (!p.records.arrays.count("E1")) continue;
    // The same pages had "1" after the harvest; those under the given host prefix must now have
    // "0".
    for (const auto& [n, path] : p.records.arrays.at("E1"))
      if (path.rfind("www.example.test/", 0) == 0) EXPECT_EQ(p.records.arrays.at("E4").at(n), "0") << path;
  }

  // A third run: nothing is new, the title cache and the merge carry it.
  std::multiset<std::string> listed = All_Listed();
  Run_Settings s{log, tmp, work.Sub("cache-state2"), "CJ"};
  // The pipeline runs inside the test process here, so the index, picture and viewer writers have
  // to be registered first. They are global and are cleared again after the run, so that no later
  // test inherits them.
  Set_Index_Builder(Make_Index);
  Set_Back_Gif_Writer(Gen_Back_Gif);
  Set_Viewer_Shell_Writer(Write_Viewer_Shell);
  g_log_root = log;
  g_opened.clear();
  Log_Reset();
  // Installed just around the run, because the checks before and after it read saved files
  // themselves.
  Fs_Set_Fault_Hook(Count_Opens);
  int result = Run_Pipeline(s);
  Fs_Set_Fault_Hook(nullptr);
  Set_Index_Builder(nullptr);
  Set_Back_Gif_Writer(nullptr);
  Set_Viewer_Shell_Writer(nullptr);
  Fs_Set_Roots({});
  // Success is 1 from the pipeline call, but exit status 0 from the command line.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(g_opened, std::vector<std::string>());
  EXPECT_EQ(All_Listed(), listed);
  for (const auto& p : Pages()) Expect_Records_Match(p.records, "third run " + p.name);
}

}  // namespace
