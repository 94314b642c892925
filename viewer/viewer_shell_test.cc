/*
 * Runs Write_Viewer_Shell and Gen_Back_Gif in a temporary directory and compares the bytes they
 * leave there with expected texts. The fixture rebuilds the global run state, index tables and log
 * before each test; a test then alters those globals, calls the writer and reads the files back,
 * so its settings must be in place before the call. Failures come from a hook on the file layer,
 * steered by two strings that a test sets. The last test needs none of this and checks the script
 * line writer on its own.
 */
#include "viewer/viewer_shell.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "base/log_console.h"
#include "base/run_state.h"
#include "index/index_tables.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"
#include "viewer/back_gif.h"
#include "viewer/script_writer.h"

namespace {

// The text files that every successful run leaves behind. The background tile is absent because it
// is binary and Gen_Back_Gif writes it, not Write_Viewer_Shell.
const char* const kWritten[] = {
    "log_index_top.html", "log_index_act.html", "log_index_rcv.js",   "log_index_sel.html",
    "log_index_ctl.html", "log_index_jsl.html", "log_index_skp.html", "log_index_sty.css",
    "log_index_hed.js",
};

// Fails the operation `g_fail_op` on archive paths ending in `g_fail_suffix`.
std::string g_fail_suffix, g_fail_op;
// File hook: 1 makes the operation fail, 0 lets it through. An empty suffix must be tested for
// separately, since every path ends with the empty string and a leftover g_fail_op would otherwise
// hit all files.
int Fault(const char* op, std::string_view path) {
  return !g_fail_suffix.empty() && g_fail_op == op && path.ends_with(g_fail_suffix) ? 1 : 0;
}

class ViewerShellTest : public ::testing::Test {
 protected:
  Temp_Dir dir;
  void SetUp() override {
    Fs_Set_Roots({dir.path()});
    // The reset comes before log_dir is set, so that it cannot undo that setting.
    Run_State_Reset();
    g_run.log_dir = dir.path();
    // A fresh table drops the letter listings, selector width and flags that an earlier test left
    // in the global.
    g_index = Index_Tables();
    // The four fixed listings fill the first slots, so Add_Letter appends from slot 4. Their page
    // counts all differ (3, 2, 7, 1), which lets a test tell from a number alone which listing the
    // selector took it from.
    g_index.listing_count = 4;
    g_index.listings[kListingNew] = {"log_index__new.html", 3};
    g_index.listings[kListingOld] = {"log_index__old.html", 2};
    g_index.listings[kListingAll] = {"log_index__all.html", 7};
    g_index.listings[kListingWww] = {"log_index_www.html", 1};
    Log_Reset();
    // Installed for every test, but without effect until a test sets g_fail_suffix.
    Fs_Set_Fault_Hook(Fault);
  }
  void TearDown() override {
    Fs_Set_Fault_Hook(nullptr);
    // A test may end with its failure still armed, as the background tile test does; clearing the
    // suffix here keeps it out of the next one.
    g_fail_suffix.clear();
    Fs_Set_Roots({});
  }
  std::string Read(const char* name) { return Read_File(dir.Sub(name)); }
  // Appends a listing in call order but stores its name by letter: 'C' goes to category_names[2]
  // whatever slot the listing gets. The letter must be a capital from A to Z, and listings needs a
  // free slot.
  void Add_Letter(char letter, int pages, const char* name_utf8) {
    Listing& l = g_index.listings[g_index.listing_count++];
    l.base_name = std::string("log_index____") + letter + ".html";
    l.page_count = pages;
    g_index.category_names[letter - 'A'] = Utf8_To_Cp932(name_utf8);
  }
};

// Every line of a generated text file ends in CR LF.
bool All_Crlf(const std::string& s) {
  // Empty text fails too, so a file created without content does not pass as well formed.
  if (s.empty() || s.back() != '\n') return false;
  // Looks at the byte before each LF; "a\nb\r\n" fails at index 1. The i == 0 test keeps s[i - 1]
  // inside the string when the text starts with LF.
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  return true;
}

TEST_F(ViewerShellTest, WritesEveryFileThroughItsTemporaryNameAndDeletesTheObsoleteOnes) {
  // The obsolete files are planted first; otherwise their absence afterwards would prove nothing.
  for (const char* obsolete : {"log_index_toq.html", "log_index_rcv.html", "log_index_not.html"})
    Write_File(dir.Sub(obsolete), "old");
  Write_File(dir.Sub("log_index__new001.html"), "page");
  // The new page has to replace an existing file. This text has no line end, so the All_Crlf check
  // below also fails if the earlier file is still there.
  Write_File(dir.Sub("log_index_top.html"), "earlier build");
  Write_Viewer_Shell();
  for (const char* name : kWritten) {
    SCOPED_TRACE(name);
    std::string text = Read(name);
    EXPECT_TRUE(All_Crlf(text));
    std::string temp = name;
    // Same rule as the writer's temporary name: log_index_rcv.js gives log_index_rcv.j_. A
    // leftover means the file was not moved to its final name.
    temp.back() = '_';
    EXPECT_FALSE(Exists(dir.Sub(temp)));
  }
  for (const char* obsolete : {"log_index_toq.html", "log_index_rcv.html", "log_index_not.html"})
    EXPECT_FALSE(Exists(dir.Sub(obsolete))) << obsolete;
  // Only a run without a cache drops the first new and old pages.
  EXPECT_TRUE(Exists(dir.Sub("log_index__new001.html")));
  // SetUp reset the log, so position 0 means that not one line was logged during the run.
  EXPECT_EQ(g_log.write_pos, 0) << "the writer reports no success lines";
}

TEST_F(ViewerShellTest, WithoutACacheTheFirstNewAndOldPagesGoAndTheWwwPageComesFirst) {
  g_run.no_cache = 1;
  Write_File(dir.Sub("log_index__new001.html"), "page");
  Write_File(dir.Sub("log_index__old001.html"), "page");
  Write_Viewer_Shell();
  EXPECT_FALSE(Exists(dir.Sub("log_index__new001.html")));
  EXPECT_FALSE(Exists(dir.Sub("log_index__old001.html")));
  std::string sel = Read("log_index_sel.html");
  // With the new link gone, the second frame starts on the www page, which has a single unnumbered
  // address.
  EXPECT_NE(sel.find("F2_INIT = \"log_index_www.html\" ;\r\n"), std::string::npos);
  EXPECT_EQ(sel.find("log_index__new001.html\""), std::string::npos);
  EXPECT_NE(Read("log_index_ctl.html").find("<INPUT TYPE=\"hidden\" NAME=\"varFS\" VALUE=0   >\r\n"),
            std::string::npos);
}

TEST_F(ViewerShellTest, TheTitleCarriesTheBuildTimeToTheMinute) {
  // Two builds within one minute give the same title.
  time_t before = std::time(nullptr);
  Write_Viewer_Shell();
  // Read before the second run, which overwrites the same file.
  std::string first = Read("log_index_top.html");
  Write_Viewer_Shell();
  std::string second = Read("log_index_top.html");
  time_t after = std::time(nullptr);
  std::string want = "<TITLE>[" + Fs_Format_Local(before, "%Y-%m-%d %H:%M") + "] INDEX by CVN ver.3.73</TITLE>\r\n";
  // The clock is sampled on both sides of the two builds. If the minute turned in between, say
  // from 10:59 to 11:00, either title may carry the later time, so nothing is compared.
  if (Fs_Format_Local(before, "%H:%M") == Fs_Format_Local(after, "%H:%M")) {
    EXPECT_NE(first.find(want), std::string::npos) << first.substr(0, 400);
    EXPECT_EQ(first, second);
  }
}

TEST_F(ViewerShellTest, QuotedLinesStandAsTheyAre) {
  // A width of 120 goes unchanged into the frameset, as COLS="120, *"; the .WL rule expected with
  // it is 100px wide.
  g_index.selector_width = 120;
  Write_Viewer_Shell();
  // Each line is a fragment that must occur byte for byte. The files are read back with their CR
  // LF ends, so fragments spanning several lines also fix the order of those lines and that
  // nothing stands between them.
  struct Case {
    const char* file;
    const char* line;
  } cases[] = {
      {"log_index_top.html", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\">\r\n<HTML lang=\"ja\">\r\n<HEAD>\r\n"
                             "<META http-equiv=\"Content-Type\"        content=\"text/html; charset=Shift_JIS\">\r\n"
                             "<META http-equiv=\"Content-Style-Type\"  content=\"text/css\">\r\n"
                             "<META http-equiv=\"Content-Script-Type\" content=\"text/javascript\">\r\n<TITLE>["},
      {"log_index_top.html", "if (document.cookie.indexOf(\"NG:\") != -1) CVN_RCV = 1 ;\r\n"},
      {"log_index_top.html", "<FRAMESET COLS=\"0, *\" BORDER=0>\r\n<FRAMESET ROWS=\"50%, 50%, 0\" BORDER=0>\r\n"},
      {"log_index_top.html", "<SCRIPT TYPE=\"text/javascript\" SRC=\"log_index_rcv.js\">\r\n</SCRIPT>\r\n</HEAD>\r\n"},
      {"log_index_act.html", "<TITLE>log_index_act.html</TITLE>\r\n"},
      {"log_index_act.html", "</HEAD>\r\n<FRAMESET COLS=\"120, *\" BORDER=0>\r\n"
                             "<FRAME SRC=\"log_index_sel.html\" NAME=\"frame1\" SCROLLING=\"NO\">\r\n"
                             "<FRAME NAME=\"frame2\" SCROLLING=\"YES\">\r\n</FRAMESET>\r\n</HTML>\r\n"},
      {"log_index_rcv.js", "document.write(\"<BODY onLoad='location.href=\\\"log_index_top.html\\\"'>\") ;\r\n"},
      {"log_index_sty.css", ".WL {width:100px; overflow:hidden}\r\n"},
      {"log_index_sty.css", "BODY   {color:#000000; background-color:#CCFFCC; background-image:url(log_index_back.gif);\r\n"
                            "        margin:8px 5px 8px 5px}\r\nFORM   {margin:0px}\r\n"},
      {"log_index_ctl.html", "<TITLE>log_index_ctl.html</TITLE>\r\n"},
      {"log_index_ctl.html", "</SCRIPT>\r\n</HEAD>\r\n\r\n<BODY>\r\n<FORM NAME=\"v\">\r\n"
                             "<INPUT TYPE=\"hidden\" NAME=\"var_0\" VALUE=0   >\r\n"
                             "<INPUT TYPE=\"hidden\" NAME=\"var_1\" VALUE=\"\">\r\n"},
      {"log_index_ctl.html", "<INPUT TYPE=\"hidden\" NAME=\"varFS\" VALUE=2   >\r\n"},
      {"log_index_ctl.html", "<INPUT TYPE=\"hidden\" NAME=\"varMH\" VALUE=32  >\r\n</FORM>\r\n</BODY>\r\n</HTML>\r\n"},
      {"log_index_jsl.html", "<TITLE>CVN javascript loader</TITLE>\r\n"},
      {"log_index_sel.html", "<BASE TARGET=\"frame2\">\r\n</HEAD>\r\n\r\n<BODY STYLE=\"margin:0px\">\r\n"},
      {"log_index_sel.html", "onClick=\"parent.parent.location.href='_corvane/manual.html'\""},
  };
  for (const Case& c : cases) EXPECT_NE(Read(c.file).find(c.line), std::string::npos) << c.file << ": " << c.line;
  // Short enough to compare whole, so anything added to this page fails the test, unlike the
  // fragments above.
  EXPECT_EQ(Read("log_index_skp.html"),
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<HTML lang=\"ja\">\r\n<HEAD>\r\n"
            "<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
            "<TITLE>log_index_skp.html</TITLE>\r\n</HEAD>\r\n<BODY TEXT=\"#000000\" BGCOLOR=\"#FFFFBB\">\r\n"
            "</BODY>\r\n</HTML>\r\n");
  // The state form: 35 fields.
  std::string ctl = Read("log_index_ctl.html");
  size_t fields = 0;
  // Searching again from at + 1 steps past the match just counted; from at it would find the same
  // field forever.
  for (size_t at = ctl.find("<INPUT TYPE=\"hidden\""); at != std::string::npos; at = ctl.find("<INPUT TYPE=\"hidden\"", at + 1))
    ++fields;
  EXPECT_EQ(fields, 35u);
  // Japanese texts are Shift_JIS.
  EXPECT_NE(ctl.find(Sjis("TITLE=\\\"インデックス画面に戻る(E)\\\"")), std::string::npos);
  EXPECT_NE(Read("log_index_hed.js").find(Sjis("\"   Enter: 項目の選択\\n\"")), std::string::npos);
}

// The selector's links, in order, as "address label" pairs, and its tests.
std::vector<std::string> Links(const std::string& sel) {
  // A link is taken from its opening tag to the end of its line, without the CR LF, so attributes,
  // padding and label are all compared. File order is kept, because the position of a link is also
  // the number passed to FC.
  std::vector<std::string> out;
  for (size_t at = sel.find("<A HREF=\""); at != std::string::npos; at = sel.find("<A HREF=\"", at + 1)) {
    size_t end = sel.find("\r\n", at);
    out.push_back(sel.substr(at, end - at));
  }
  return out;
}

TEST_F(ViewerShellTest, SelectorLinksFollowTheModesAndTheLetterListings) {
  // C is added before A on purpose: the links must come out in letter order, A as 4 and C as 5.
  // The empty name of A must give the label "#A", while C shows its own name.
  Add_Letter('C', 4, "ニュース");
  Add_Letter('A', 2, "");
  Write_Viewer_Shell();
  std::string sel = Read("log_index_sel.html");
  std::vector<std::string> want = {
      "<A HREF=\"log_index_www.html\"     onBlur=\"BL()\" onFocus=\"FC(this, 0)\">www</A><BR>",
      "<A HREF=\"log_index__all001.html\" onBlur=\"BL()\" onFocus=\"FC(this, 1)\">all</A><BR>",
      "<A HREF=\"log_index__new001.html\" onBlur=\"BL()\" onFocus=\"FC(this, 2)\">new</A><BR>",
      "<A HREF=\"log_index__old001.html\" onBlur=\"BL()\" onFocus=\"FC(this, 3)\">old</A><BR>",
      "<A HREF=\"log_index____A001.html\" onBlur=\"BL()\" onFocus=\"FC(this, 4)\">#A</A><BR>",
      "<A HREF=\"log_index____C001.html\" onBlur=\"BL()\" onFocus=\"FC(this, 5)\">" + Sjis("ニュース") + "</A><BR>",
  };
  EXPECT_EQ(Links(sel), want);
  // In each test P is the page count of the listing and Y its link label: all has 7 pages, A has 2
  // and C has 4. Only the first branch is a plain if.
  for (const std::string& test :
       {std::string("    if      (X.indexOf(\"_www\") != -1) { P = 1 ; Y = \"www\" ; }"),
        std::string("    else if (X.indexOf(\"__all\") != -1) { P = 7 ; Y = \"all\" ; }"),
        std::string("    else if (X.indexOf(\"____A\") != -1) { P = 2 ; Y = \"#A\" ; }"),
        "    else if (X.indexOf(\"____C\") != -1) { P = 4 ; Y = \"" + Sjis("ニュース") + "\" ; }"})
    EXPECT_NE(sel.find(test + "\r\n"), std::string::npos) << test;
  EXPECT_NE(sel.find("F2_INIT = \"log_index__new001.html\" ;\r\n"), std::string::npos);

  // Rapid mode drops www and all; an empty new listing starts on the old one.
  g_run.rapid = 1;
  // Only the start page moves to the old listing; the new link stays in the selector as number 0.
  g_index.new_list_empty = true;
  Write_Viewer_Shell();
  sel = Read("log_index_sel.html");
  // The links left are new, old, A and C. ASSERT stops here on a wrong count, before element 0 is
  // read from a list that might be empty.
  ASSERT_EQ(Links(sel).size(), 4u);
  // Reuses the expected new link up to its FC call and renumbers it from 2 to 0, since www and all
  // no longer stand before it.
  EXPECT_EQ(Links(sel)[0], want[2].substr(0, want[2].find("FC(")) + "FC(this, 0)\">new</A><BR>");
  EXPECT_NE(sel.find("F2_INIT = \"log_index__old001.html\" ;\r\n"), std::string::npos);
  // The L key and a no-data page then start on the new link.
  EXPECT_NE(Read("log_index_ctl.html").find("<INPUT TYPE=\"hidden\" NAME=\"varFS\" VALUE=0   >\r\n"),
            std::string::npos);
}

TEST_F(ViewerShellTest, ACategoryNameCannotBreakTheSelectorScript) {
  // A double quote and a backslash of the user's own name are escaped in the
  // script; the second byte 0x5C of a double-byte character is not.
  Add_Letter('B', 1, "a\"b\\cソ");
  g_index.listing_count = 5;
  Write_Viewer_Shell();
  std::string sel = Read("log_index_sel.html");
  // In the script the quote and the single backslash each gain a backslash, while the two bytes of
  // the last character stay together. The link label checked next is HTML text, where neither sign
  // is special, so the name appears there unchanged.
  EXPECT_NE(sel.find("Y = \"a\\\"b\\\\c" + Sjis("ソ") + "\" ;"), std::string::npos);
  EXPECT_NE(sel.find(">a\"b\\c" + Sjis("ソ") + "</A><BR>"), std::string::npos);
}

TEST_F(ViewerShellTest, FewerThanFiveListingsWriteNoLetterLinks) {
  // A letter listing's name in the table without the table reaching five
  // entries: no letter link, no letter test.
  g_index.listings[4] = {"log_index____A.html", 1};
  // listing_count is still 4 here, so slot 4 is filled but lies beyond the count.
  Write_Viewer_Shell();
  std::string sel = Read("log_index_sel.html");
  EXPECT_EQ(Links(sel).size(), 4u);
  EXPECT_EQ(sel.find("____A"), std::string::npos);
}

TEST_F(ViewerShellTest, FailuresAreLoggedAndKeepTheEarlierFile) {
  // A suffix ending in "_" hits only the temporary file, so the final one is never touched. The
  // stylesheet is written directly: a failed open leaves the earlier text, but a failed write
  // comes after "wt" has already emptied the file, hence the one false in earlier_kept.
  struct Case {
    const char* op;
    const char* path_suffix;
    const char* file;
    const char* line;
    bool earlier_kept;
  } cases[] = {
      {"open", "log_index_sel.htm_", "log_index_sel.html", "... Error log_index_sel.html not open !!", true},
      {"write", "log_index_hed.j_", "log_index_hed.js", "... Error log_index_hed.js not written !!", true},
      {"open", "log_index_sty.css", "log_index_sty.css", "... Error log_index_sty.css not open !!", true},
      {"write", "log_index_sty.css", "log_index_sty.css", "... Error log_index_sty.css not written !!", false},
      {"open", "log_index_top.htm_", "log_index_top.html", "... Error log_index_top.html not open !!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Reset on every pass, so that the count of one below covers this case alone.
    Log_Reset();
    Write_File(dir.Sub(c.file), "earlier");
    g_fail_op = c.op;
    g_fail_suffix = c.path_suffix;
    Write_Viewer_Shell();
    // Disarmed before the checks and before the next pass plants its own earlier file through the
    // same file layer.
    g_fail_suffix.clear();
    EXPECT_TRUE(Logged(c.line));
    // One failing file must neither stop the run nor cause further messages.
    EXPECT_EQ(g_log.write_pos, 1) << "one line, the others written";
    if (c.earlier_kept) {
      EXPECT_EQ(Read(c.file), "earlier");
    }
    std::string temp = c.file;
    temp.back() = '_';
    if (temp != c.file) {
      EXPECT_FALSE(Exists(dir.Sub(temp)));
    }
    EXPECT_TRUE(All_Crlf(Read("log_index_skp.html")));
  }
}

TEST_F(ViewerShellTest, TheBackgroundTileIsWrittenOnlyWhenMissingOrEmpty) {
  const std::string gif = dir.Sub("log_index_back.gif");
  Gen_Back_Gif();
  std::string bytes = Read_File(gif);
  EXPECT_EQ(bytes, Hex_Decode(kBackGifHex));
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a") << "a graphic control extension needs the 89a header";
  // An empty file counts as missing, because reading its first byte fails at once.
  Write_File(gif, "");
  Gen_Back_Gif();
  EXPECT_EQ(Read_File(gif), bytes);
  // A single byte is enough for the file to be kept, even though it is no image.
  Write_File(gif, "x");
  Gen_Back_Gif();
  EXPECT_EQ(Read_File(gif), "x");

  Write_File(gif, "");
  // The hook fails the reading open as well. That is taken silently as a missing file, and the
  // writing open that follows logs the line.
  g_fail_op = "open";
  g_fail_suffix = "log_index_back.gif";
  Gen_Back_Gif();
  EXPECT_TRUE(Logged("... Error file not open !!  @ Gen_Back_Gif"));
}

TEST_F(ViewerShellTest, TheBackgroundTileDecodesWithAnImageLibrary) {
  Gen_Back_Gif();
  const std::string gif = dir.Sub("log_index_back.gif");
  // The palette and the share of each colour, as the decoder sees them.
  const std::string script = dir.Sub("check.py");
  // Palette entry i from 2 to 34 is (205 - i, 255, 205 - i), so 13 is (192, 255, 192) and 34 is
  // (171, 255, 171). Entry 1, used by most pixels, equals the stylesheet's #CCFFCC. The counts 890
  // + 123 + 11 make 1024, all of the 32 by 32 pixels, so no other index occurs.
  Write_File(script,
             "import sys\n"
             "from PIL import Image\n"
             "im = Image.open(sys.argv[1])\n"
             "im.load()\n"
             "assert im.format == 'GIF' and im.size == (32, 32), (im.format, im.size)\n"
             "assert im.info['version'] == b'GIF89a'\n"
             "p = im.getpalette()\n"
             "assert p[0:3] == [255, 255, 255] and p[3:6] == [204, 255, 204]\n"
             "assert all(p[3*i:3*i+3] == [204-i+1, 255, 204-i+1] for i in range(2, 35))\n"
             "assert all(p[3*i:3*i+3] == [0, 0, 0] for i in range(35, 256))\n"
             "d = list(im.getdata())\n"
             "counts = {c: d.count(c) for c in set(d)}\n"
             "assert counts == {1: 890, 34: 123, 13: 11}, counts\n");
  // A failed assert ends Python with a non-zero status. The test therefore needs python3 at this
  // path with Pillow installed.
  EXPECT_EQ(Shell("/usr/bin/python3 " + Q(script) + " " + Q(gif)), 0);
  // A second, independent decoder.
  EXPECT_EQ(Shell("identify -format '%m %w %h %k' " + Q(gif) + " | grep -qx 'GIF 32 32 3'"), 0);
}

// Text between @{ and }@ is spliced in as an expression, in parentheses so that it is evaluated
// before joining: with a = 1, "" + (a + 1) gives "2", not "11". A line starting with % passes
// through as code, and an unclosed @{ stays plain text. "</" becomes "<\/" because an HTML parser
// would end the script element at a literal closing script tag.
TEST(ScriptWriterTest, LinesBecomeWritelnCallsWithSplicedExpressions) {
  struct Case {
    const char* tmpl;
    const char* want;
  } cases[] = {
      {"<A HREF=\"x\">a\\b</A>", "  D.writeln(\"<A HREF=\\\"x\\\">a\\\\b<\\/A>\") ;\n"},
      {"var N = @{v.n.value}@ ;", "  D.writeln(\"var N = \" + (v.n.value) + \" ;\") ;\n"},
      {"@{a + 1}@@{b}@", "  D.writeln(\"\" + (a + 1) + \"\" + (b) + \"\") ;\n"},
      {"%if (x) {\n<BR>\n%}", "  if (x) {\n  D.writeln(\"<BR>\") ;\n  }\n"},
      {"open @{ only", "  D.writeln(\"open @{ only\") ;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Writeln_Lines("D", c.tmpl, "  "), c.want) << c.tmpl;
}

}  // namespace
