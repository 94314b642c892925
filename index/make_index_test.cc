#include "index/make_index.h"

#include <gtest/gtest.h>

#include <string>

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

// A saved page with a title, listed in the new list.
void Put_Page(Test_Archive* ar, const std::string& path, const std::string& title, std::string* list) {
  ar->Put(path, Page(title));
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
  EXPECT_EQ(ar.Log_Lines()[1], "... Making index !!");
  bool walked = false;
  for (const auto& l : ar.Log_Lines()) walked |= l == "... Wait a minute, please ! ( making new file list )";
  EXPECT_TRUE(walked);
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
  EXPECT_NE(all.find("]<TT> <FONT COLOR=\"#F030A0\">" + Sjis("★") +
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
