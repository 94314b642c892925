#include "index/make_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/file_helpers.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "index/index_tables.h"
#include "index/listings.h"
#include "index/test_archive.h"
#include "platform/codepage.h"

namespace {

const std::string kNewHead = "# New List Format ver.3.02\r\n";
const std::string kOldHead = "# Old List Format ver.3.02\r\n";
const std::string kDiv = "## DIV of log_index_old.lst\r\n";
const std::string kT1 = "2003-05-01 12:00:00", kT2 = "2003-06-01 09:30:00";

std::string Page(const std::string& title) { return "<HTML><HEAD><TITLE>" + title + "</TITLE></HEAD></HTML>\r\n"; }

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The epoch of a list time (local time).
int64_t Epoch(const std::string& t) {
  std::tm tm = {};
  std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec);
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

// A saved page with a title, saved at kT1 and listed in the new list.
void Put_Page(Test_Archive* ar, const std::string& path, const std::string& title, std::string* list) {
  ar->Put(path, Page(title), Epoch(kT1));
  if (list) *list += List_Line(path, kT1);
}

TEST(MergeTest, LatestTimeWinsAndOldNamesTakeTheirPlace) {
  Test_Archive ar;
  ar.Put("log_index_new.lst", kNewHead + List_Line("h\\a.html", kT2) + List_Line("h\\c.html", kT2));
  ar.Put("log_index_cache.txt", "# Title Cache Format ver.3.00 ( file = 40 ) < con =  >\r\n" +
                                    List_Line("h\\a.html", kT1) + "# A\r\n" + List_Line("h\\b.html", kT1) +
                                    "# B\r\n" + List_Line("h\\c.html", kT1) + "# C\r\n");
  // c.html was saved again unchanged, b.html was moved to its OLD name.
  g_run.old_map.push_back({"h\\c.html " + kT1, "h\\c.html " + kT2, 0});
  g_run.old_map.push_back({"h\\b.html " + kT1, "h\\b-OLD030501120000.html " + kT1, 1});
  g_run.saved_count = 2;
  Old_Map_Sort();
  Merge_File_List(ar.Tmp() + "\\merged.txt");
  EXPECT_EQ(g_run.saved_count, 42);
  EXPECT_EQ(Read_File(ar.Tmp() + "/merged.txt"),
            "#\r\n"
            "h\\a.html " + kT1 + "?\r\n"
            "h\\a.html " + kT2 + "\r\n"
            "h\\b-OLD030501120000.html " + kT1 + "\r\n"
            "\r\n"
            "h\\c.html " + kT2 + "\r\n"  // the unchanged file: once
            "\r\n");
  std::string mapped;
  EXPECT_EQ(Old_Map_Lookup("H\\B.HTML " + kT1, &mapped), 1);  // any letter case
  EXPECT_EQ(mapped, "h\\b-OLD030501120000.html " + kT1);
  EXPECT_EQ(Old_Map_Lookup("h\\x.html " + kT1, &mapped), 0);
  EXPECT_EQ(mapped, "h\\x.html " + kT1);
}

class BuildTest : public ::testing::Test {
 protected:
  Test_Archive ar;
  std::string new_list = kNewHead, old_list = kOldHead;
  void Build(int want = 1) {
    ar.Put("log_index_new.lst", new_list);
    ar.Put("log_index_old.lst", old_list);
    EXPECT_EQ(Make_Index(), want);
  }
  std::string Page_Of(const std::string& name) { return ar.Get(name); }
  Page_Records Records(const std::string& base, int p) {
    char num[16];
    std::snprintf(num, sizeof num, "%03d", p);
    std::string html = ar.Get(base + num + ".html");
    std::string js = ar.Has(base + num + ".js") ? ar.Get(base + num + ".js") : std::string();
    return Read_Records(html, js);
  }
};

TEST_F(BuildTest, AFirstBuildWalksTheDiskAndWritesEveryListing) {
  Put_Page(&ar, "h1\\index.html", "[2003-05-01 12:00] Home", &new_list);
  Put_Page(&ar, "h1\\dir\\page.html", "Page \"quoted\" \\ back", &new_list);
  Put_Page(&ar, "h2\\a.html", "Second host", nullptr);
  ar.Put("log_index_con.txt", "A h2/");  // no final line end
  Build();
  EXPECT_TRUE(Logged("... Making index !!"));
  EXPECT_TRUE(Logged("... Wait a minute, please ! ( making new file list )"));
  EXPECT_TRUE(Logged("... 3 file"));
  EXPECT_TRUE(Logged("... 3 title  ( 50000 max )")) << Log_Text();
  for (const char* name : {"log_index__new001.html", "log_index__new001.js", "log_index__old001.html",
                           "log_index__old001.js", "log_index__all001.html", "log_index__all001.js",
                           "log_index____A001.html", "log_index____A001.js", "log_index_www.html",
                           "log_index_cache.txt"})
    EXPECT_TRUE(ar.Has(name)) << name;
  // No raw or temporary file is left behind.
  for (const char* name : {"log_index__new.htm_", "log_index__new.j_", "log_index_www.htm_", "log_index_www.j_",
                           "log_index__all001.htm_"})
    EXPECT_FALSE(ar.Has(name)) << name;
  EXPECT_FALSE(Exists(ar.Tmp() + "/CVN_Index_Lst.txt"));
  EXPECT_FALSE(Exists(ar.Tmp() + "/CVN_File_Find.txt"));
  std::string all = ar.Get("log_index__all001.html");
  EXPECT_NE(all.find("<A NAME=\"1\"></A>\r\n<DIV CLASS=\"W1\">h1</DIV>\r\n<DIV CLASS=\"W2\">\r\n"), std::string::npos);
  EXPECT_NE(all.find("[2003-05-01 12:00]<TT> <FONT COLOR=\"#F030A0\">" + Sjis("★") +
                     "</FONT> </TT><A HREF=\"javascript:HTM(1)\" onFocus=\"FC(this)\">Home</A><BR>\r\n"),
            std::string::npos);
  Page_Records r = Records("log_index__all", 1);
  Expect_Records_Match(r, "all");
  EXPECT_EQ(r.page_len, 1);
  EXPECT_EQ(r.arrays["E1"][2], "h1/dir/page.html");
  EXPECT_EQ(r.arrays["E3"][2], "Page \\\\\\\"quoted\\\\\\\" \\\\\\\\ back");
  EXPECT_EQ(r.arrays["E4"][2], "1");
  std::string a = ar.Get("log_index____A001.html");
  EXPECT_NE(a.find("Second host"), std::string::npos);
  EXPECT_EQ(a.find("Home"), std::string::npos);
  EXPECT_EQ(ar.Get("log_index_cache.txt").find("# Title Cache Format ver.3.00 ( file = 3 ) < con = " +
                                               Log_File_Stamp("log_index_con.txt") + " >\r\n"),
            0u);
}

TEST_F(BuildTest, PagesOfOneThreeAndTwoHundredFiftyAndTheirNavigation) {
  std::string con = "$ 0 2\r\n$ 1 3\r\n";  // the all listing: 10 page items a page; new: 15
  for (int i = 0; i < 2500; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "h\\p%04d.html", i);
    Put_Page(&ar, name, std::string("T") + name, i < 45 ? &new_list : nullptr);
  }
  ar.Put("log_index_con.txt", con);
  Build();
  EXPECT_EQ(g_index.listings[kListingAll].page_count, 250);
  EXPECT_TRUE(ar.Has("log_index__all250.html"));
  EXPECT_FALSE(ar.Has("log_index__all251.html"));
  std::string p1 = ar.Get("log_index__all001.html");
  EXPECT_EQ(Count(p1, "<OPTION>"), 2 * 201);  // above and below: the empty one and 1 .. 200
  EXPECT_NE(p1.find("<OPTION>200</OPTION>\r\n</SELECT>"), std::string::npos);
  // The new listing's three pages.
  std::string n1 = ar.Get("log_index__new001.html"), n2 = ar.Get("log_index__new002.html"),
              n3 = ar.Get("log_index__new003.html");
  EXPECT_FALSE(ar.Has("log_index__new004.html"));
  std::string off = "\" CLASS=\"OFF\">";
  EXPECT_NE(n1.find("VALUE=\"BEGIN\" TITLE=\"" + Sjis("最初のページ(B)") + off), std::string::npos);
  EXPECT_NE(n1.find("<SPAN ID=\"MOJI_sample\" CLASS=\"PN\">1 / 3</SPAN>"), std::string::npos);
  EXPECT_NE(n1.find("onClick=\"page('log_index__new002.html', 2)\""), std::string::npos);
  EXPECT_NE(n1.find("<SPAN ID=\"xOJI_sample\" CLASS=\"PN\">1 / 3</SPAN>"), std::string::npos);
  EXPECT_EQ(Count(n2, "CLASS=\"OFF\""), 0);
  EXPECT_NE(n2.find("onClick=\"page('log_index__new001.html', 1)\""), std::string::npos);
  EXPECT_NE(n3.find("VALUE=\" END \" TITLE=\"" + Sjis("最後のページ(E)") + off), std::string::npos);
  EXPECT_NE(n3.find("onClick=\"page('log_index__new001.html', 2)\""), std::string::npos);
  for (int p = 1; p <= 3; ++p) {
    Page_Records r = Records("log_index__new", p);
    Expect_Records_Match(r, "new page " + std::to_string(p));
    EXPECT_EQ(r.htm.size(), 15u);
    EXPECT_EQ(r.page_len, 3);
  }
  // A single page: the single-page forms.
  std::string old1 = ar.Get("log_index__old001.html");
  EXPECT_NE(old1.find("CLASS=\"OFF\">\r\n" + Sjis("　　") + "\r\n<INPUT TYPE=\"button\" VALUE=\"" + Sjis("　▲　")),
            std::string::npos);
  EXPECT_NE(old1.find("1 / 1"), std::string::npos);
}

// The host header's limit is 80% of the capacity in whole numbers, so with
// a capacity of 0 or 1 it is 0: a break there must not leave the listing's
// first page empty (a no-data page without navigation, and for the new
// listing the "new listing is empty" start of the viewer).
TEST(PageBreakTest, SmallCapacitiesNeverLeaveTheFirstPageEmpty) {
  struct Case {
    const char* con;
    int all_pages;  // two hosts of two pages each
  } cases[] = {
      {"$ 0 1\r\n$ 1 1\r\n", 2},  // a host and its entries on one page; a new page per host
      {"$ 0 0\r\n$ 1 0\r\n", 6},  // every host header and every entry on a page of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.con);
    Test_Archive ar;
    std::string new_list = kNewHead;
    Put_Page(&ar, "h1\\a.html", "A", &new_list);
    Put_Page(&ar, "h1\\b.html", "B", &new_list);
    Put_Page(&ar, "h2\\c.html", "C", &new_list);
    Put_Page(&ar, "h2\\d.html", "D", &new_list);
    ar.Put("log_index_con.txt", c.con);
    ar.Put("log_index_new.lst", new_list);
    ar.Put("log_index_old.lst", kOldHead);
    ASSERT_EQ(Make_Index(), 1);
    EXPECT_EQ(g_index.listings[kListingAll].page_count, c.all_pages);
    EXPECT_FALSE(g_index.new_list_empty);
    for (const char* first : {"log_index__all001.html", "log_index__new001.html"}) {
      std::string p1 = ar.Get(first);
      EXPECT_EQ(p1.find("No_Data_Flag"), std::string::npos) << first;
      EXPECT_NE(p1.find("<DIV CLASS=\"W1\">h1</DIV>"), std::string::npos) << first;
      EXPECT_NE(p1.find("MOJI_sample"), std::string::npos) << first;  // navigation to the next pages
    }
  }
}

TEST_F(BuildTest, AnEmptyNewListingAndOldGroups) {
  Put_Page(&ar, "h\\a.html", "A", nullptr);
  Put_Page(&ar, "h\\b.html", "B", nullptr);
  Put_Page(&ar, "x\\c.html", "C", nullptr);
  ar.Put("log_index_con.txt", "1 x/\r\n");  // keeps x out of the old listing
  ar.Put("log_index_cache.txt", "# Title Cache Format ver.3.00 ( file = 3 ) < con =  >\r\n");
  old_list += List_Line("h\\a.html", "2003-05-02 00:00:00") + List_Line("h\\b.html", "2003-05-01 08:00:00") + kDiv +
              List_Line("h\\a.html", "2003-04-01 10:00:00") + kDiv + List_Line("x\\c.html", "2003-03-01 10:00:00") +
              kDiv + List_Line("x\\c.html", "2003-02-01 10:00:00");
  for (const char* f : {"h\\a.html", "h\\b.html", "x\\c.html"}) ar.Put(f, Page("T"));
  g_exist_check = 1;
  Build();
  std::string n1 = ar.Get("log_index__new001.html");
  EXPECT_NE(n1.find("No_Data_Flag = 1 ;"), std::string::npos);
  EXPECT_FALSE(ar.Has("log_index__new001.js"));
  EXPECT_TRUE(g_index.new_list_empty);
  // Group 1 (two entries) and group 2; group 3 is empty and gets a no-data
  // page; group 4, the last, is empty too and gets neither page nor data.
  std::string o1 = ar.Get("log_index__old001.html"), o2 = ar.Get("log_index__old002.html"),
              o3 = ar.Get("log_index__old003.html");
  EXPECT_FALSE(ar.Has("log_index__old004.html"));
  EXPECT_FALSE(ar.Has("log_index__old004.js"));
  EXPECT_NE(o1.find("&gt;&gt;&gt;" + Sjis("　　") + "2003-05-01 08:00" + Sjis("　　") + "&lt;&lt;&lt;"),
            std::string::npos);
  EXPECT_NE(o2.find("2003-04-01 10:00"), std::string::npos);
  EXPECT_NE(o1.find("<HR COLOR=\"#FFA060\">"), std::string::npos);
  // Every group starts with its host's header, also when the host repeats.
  EXPECT_NE(o2.find("<DIV CLASS=\"W1\">h</DIV>"), std::string::npos);
  EXPECT_NE(o3.find(Sjis("　　No　Data　　")), std::string::npos);
  EXPECT_NE(o3.find("MOJI_sample"), std::string::npos);  // with navigation
  EXPECT_EQ(ar.Get("log_index__old003.js"), "PAGE_LEN=3;\r\n");
  EXPECT_NE(o1.find("1 / 3"), std::string::npos);
}

TEST_F(BuildTest, MarksClassesAndDisplayKinds) {
  g_run.japanese = 0;
  Put_Page(&ar, "h\\home.htm", "Home", &new_list);
  Put_Page(&ar, "h\\home-OLD030405120000.htm", "Old home", &new_list);
  Put_Page(&ar, "h\\news\\a-OLDx-OLD030406120000.html", "Twice old", &new_list);
  Put_Page(&ar, "h\\rule.html", "Marked", &new_list);
  ar.Put("h\\movie.MPG", "x");
  ar.Put("h\\script.js", "x");
  ar.Put("h\\untitled.html", "<p>none</p>");
  ar.Put("windowsupdate.example\\page.html", Page("Update"));
  for (const char* f : {"h\\movie.MPG", "h\\script.js", "h\\untitled.html", "windowsupdate.example\\page.html"})
    new_list += List_Line(f, kT1);
  ar.Put("log_index_con.txt", "! h/rule\r\n");
  Build();
  std::string n = ar.Get("log_index__new001.html");
  auto line_of = [&](const std::string& label) {
    size_t at = n.find(">" + label + "</A>");
    if (at == std::string::npos) return std::string("(none)");
    size_t start = n.rfind("\r\n", at) + 2;
    return n.substr(start, n.find("\r\n", at) - start);
  };
  const std::string d = "[2003-05-01 12:00]<TT> ";
  auto item = [](const std::string& cls) { return "onFocus=\"FC(this)\"" + cls + ">"; };
  EXPECT_EQ(line_of("Home").find(d + "<FONT COLOR=\"#F030A0\">**</FONT> </TT><A HREF="), 0u);
  EXPECT_EQ(line_of("Old home").find(d + "<FONT COLOR=\"#F030A0\">**</FONT> </TT><A HREF="), 0u);
  EXPECT_NE(line_of("Old home").find(item(" CLASS=\"OLD\"")), std::string::npos);
  EXPECT_EQ(line_of("Marked").find(d + "<FONT COLOR=\"#F030A0\">++</FONT> </TT><A HREF="), 0u);
  EXPECT_EQ(line_of("[<B>js</B>] script").find(d + ".. </TT><A HREF="), 0u);
  EXPECT_EQ(line_of("Twice old").find(d + ".. - </TT><A HREF="), 0u);
  EXPECT_NE(line_of("Twice old").find(item(" CLASS=\"OLD\"")), std::string::npos);
  EXPECT_NE(line_of("Home").find(item("")), std::string::npos);
  Page_Records r = Records("log_index__new", 1);
  Expect_Records_Match(r, "new");
  auto kind_of = [&](const std::string& path) {
    for (auto& [k, v] : r.arrays["E1"])
      if (v == path) return r.arrays["E4"][k] + "|" + r.arrays["E3"][k];
    return std::string("?");
  };
  EXPECT_EQ(kind_of("h/movie.MPG"), "2|");
  EXPECT_EQ(kind_of("h/script.js"), "0|");
  EXPECT_EQ(kind_of("h/untitled.html"), "1|(NoTitle) untitled");
  EXPECT_EQ(kind_of("windowsupdate.example/page.html"), "0|");
  Set_Update_Host("none.");
  Build();
  r = Records("log_index__new", 1);
  EXPECT_EQ(kind_of("windowsupdate.example/page.html"), "1|Update");
  Set_Update_Host(kUpdateHostDefault);
}

}  // namespace

namespace {

TEST_F(BuildTest, TheWwwTable) {
  // No saved file: the head, two rules, no table.
  Build();
  std::string empty = ar.Get("log_index_www.html");
  EXPECT_EQ(empty.find("var X = 1 ;"), std::string::npos);
  EXPECT_EQ(Count(empty, "<HR>\r\n"), 2);
  EXPECT_NE(empty.find("<HR>\r\n</BODY>\r\n</HTML>\r\n"), std::string::npos);

  Put_Page(&ar, "a\\x.html", "A", nullptr);
  Put_Page(&ar, "b\\x.html", "B1", nullptr);
  Put_Page(&ar, "b\\y.html", "B2", nullptr);
  Put_Page(&ar, "c\\x.html", "C", nullptr);
  Put_Page(&ar, "hidden\\x.html", "H", nullptr);
  ar.Put("log_index_con.txt", "0 hidden/\r\n$ 0 1\r\n");  // every host header on a page of its own
  Log_Delete("log_index_cache.txt");
  Build();
  std::string www = ar.Get("log_index_www.html");
  EXPECT_NE(www.find("document.write('<TD><A HREF=\"javascript:set_www_focus(\\'001\\', \\'1\\', 0)\" "
                     "onFocus=\"FC(this)\">a<\\/A><\\/TD>') ;\r\ntr_tr() ;\r\n"),
            std::string::npos);
  EXPECT_NE(www.find("set_www_focus(\\'002\\', \\'2\\', 0)\" onFocus=\"FC(this)\">b<"), std::string::npos);
  EXPECT_NE(www.find("set_www_focus(\\'003\\', \\'3\\', 0)\" onFocus=\"FC(this)\">c<"), std::string::npos);
  EXPECT_EQ(www.find(">hidden<"), std::string::npos);
  EXPECT_NE(www.find("document.write('<\\/TR>') ;\r\ndocument.write('<\\/TABLE>') ;\r\n</SCRIPT>\r\n<HR>\r\n"),
            std::string::npos);
  // Host b's block starts page 2 of the all listing with anchor 2.
  EXPECT_NE(ar.Get("log_index__all002.html").find("<A NAME=\"2\"></A>\r\n<DIV CLASS=\"W1\">b</DIV>"),
            std::string::npos);
}

TEST_F(BuildTest, PicturesWeighByTheirAreaAndKeepTheirSizeInTheCache) {
  // 640 x 480 GIFs weigh about 5.54: 37 share a page.
  std::string gif = "GIF89a";
  gif += std::string("\x80\x02\xE0\x01", 4);
  gif += std::string(22, '\0');
  for (int i = 0; i < 40; ++i) ar.Put("h\\p" + std::to_string(100 + i) + ".gif", gif);
  ar.Put("h\\zodd.png", "not a picture at all");
  ar.Put("h\\small.gif", std::string("GIF89a\x20\x00\xF4\x01", 10) + std::string(22, '\0'));  // 32 x 500
  ar.Put("h\\page.html", Page("P <IMG SRC=\"p100.gif\">") + "<IMG SRC=\"p101.gif\">");
  Build();
  Page_Records r1 = Records("log_index__all", 1), r2 = Records("log_index__all", 2);
  Expect_Records_Match(r1, "all 1");
  Expect_Records_Match(r2, "all 2");
  EXPECT_EQ(r1.img.size(), 37u);
  EXPECT_EQ(r2.img.size(), 5u);  // the rest, the unknown one and the small one
  std::string p1 = ar.Get("log_index__all001.html");
  EXPECT_NE(p1.find("<IMG SRC=\"h/p100.gif\" WIDTH=\"73\" HEIGHT=\"55\" ALT=\""), std::string::npos);
  EXPECT_NE(p1.find("CLASS=\"LL\"></A>"), std::string::npos);  // shown by the page
  EXPECT_NE(p1.find("CLASS=\"NL\"></A>"), std::string::npos);
  EXPECT_EQ(r1.arrays["D5"][2], "h/page.html");
  // The unrecognised header: no WIDTH and HEIGHT, the thumbnail size as its
  // size; the next build takes that from the cache and writes it.
  std::string p2 = ar.Get("log_index__all002.html");
  EXPECT_NE(p2.find("<IMG SRC=\"h/zodd.png\" ALT=\""), std::string::npos);
  EXPECT_NE(ar.Get("log_index_cache.txt").find("#    64,    64, \r\n"), std::string::npos);
  Build();
  EXPECT_NE(ar.Get("log_index__all002.html").find("<IMG SRC=\"h/zodd.png\" WIDTH=\"64\" HEIGHT=\"64\""),
            std::string::npos);
  // Only standard file mode: the 32 x 500 picture is left out and not
  // cached; the others stay.
  Log_Delete("log_index_cache.txt");
  g_run.only_standard = 1;
  Build();
  g_run.only_standard = 0;
  EXPECT_EQ(ar.Get("log_index__all002.html").find("small.gif"), std::string::npos);
  EXPECT_EQ(ar.Get("log_index_cache.txt").find("small.gif"), std::string::npos);
  EXPECT_NE(ar.Get("log_index_cache.txt").find("@OSF"), std::string::npos);
}

TEST_F(BuildTest, AnIndexOnlyRunChecksTheTitleCacheHeader) {
  Put_Page(&ar, "h\\a.html", "A", &new_list);
  ar.Put("log_index_cache.txt", "# Title Cache Format ver.3.00 ( file = 1 ) < con =  > @OSF\r\n");
  g_run.options = "M";
  Build();
  EXPECT_TRUE(Logged("... File existence check mode !")) << Log_Text();
  EXPECT_EQ(g_exist_check, 1);
}

TEST_F(BuildTest, ABuildWritesOverThePreviousPagesAndRemovesThoseThatDoNotComeBack) {
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "h\\p%04d.html", i);
    Put_Page(&ar, name, "Title " + std::to_string(i), &new_list);
  }
  ar.Put("log_index_con.txt", "$ 0 2\r\n$ 1 3\r\n");  // several pages per listing
  Build();
  std::vector<std::string> pages;
  std::map<std::string, std::string> first;
  for (const auto& e : std::filesystem::directory_iterator(ar.Log())) {
    std::string n = e.path().filename().string();
    if (n.compare(0, 11, "log_index__") == 0) first[n] = ar.Get(n);
  }
  ASSERT_TRUE(first.count("log_index__all004.html") && first.count("log_index__new003.js"));
  // Every page left longer than its next version will be, a page and a data
  // file no listing writes, and a temporary file of a broken-off build.
  for (const auto& [name, text] : first) ar.Put(name, text + std::string(70000, 'x') + "\r\n");
  ar.Put("log_index__new099.html", "stale\r\n");
  ar.Put("log_index__all098.js", "stale\r\n");
  ar.Put("log_index__all001.htm_", std::string(70000, 'y'));
  Build();
  std::map<std::string, std::string> second;
  for (const auto& e : std::filesystem::directory_iterator(ar.Log())) {
    std::string n = e.path().filename().string();
    if (n.compare(0, 11, "log_index__") == 0) second[n] = ar.Get(n);
  }
  // The same pages, byte for byte, and nothing else: no stale page, no
  // temporary file.
  EXPECT_EQ(second.size(), first.size());
  for (const auto& [name, text] : first) EXPECT_TRUE(second.count(name) && second[name] == text) << name;
  for (const auto& [name, text] : second) EXPECT_TRUE(first.count(name)) << name;
}

// Stop pressed while the entry loop is halfway through.
void Stop_After_Some_Pumps() {
  if (g_log.progress_count > 150) g_abort_state = 1;
}

TEST_F(BuildTest, StopDuringTheEntryLoop) {
  std::string cache = "# Title Cache Format ver.3.00 ( file = 400 ) < con =  >\r\n";
  for (int i = 0; i < 400; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "h\\p%04d.html", i);
    Put_Page(&ar, name, "T", nullptr);
    cache += List_Line(name, kT1) + "# T\r\n";
  }
  ar.Put("log_index_cache.txt", cache);
  new_list += List_Line("h\\p0000.html", kT1);
  // Pages of a build before, and a temporary file of a broken-off one.
  for (const char* name : {"log_index__new001.html", "log_index__all002.js", "log_index__old001.htm_"})
    ar.Put(name, "earlier\r\n");
  Set_Pump_Hook(Stop_After_Some_Pumps);
  Build(0);
  Set_Pump_Hook(nullptr);
  g_abort_state = 0;
  // No page of this build, no raw or temporary file; the title cache is
  // saved, with the entries the loop did not reach.
  for (const auto& e : std::filesystem::directory_iterator(ar.Log())) {
    std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "log_index_cache.txt" || n == "log_index_new.lst" || n == "log_index_old.lst" || n == "h")
        << n;
  }
  EXPECT_EQ(Count(ar.Get("log_index_cache.txt"), "\r\n# T\r\n"), 400);
}

}  // namespace
