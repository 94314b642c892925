/*
 * Checks the steps that turn the start of a saved document into the one-line label of a listing.
 * Tables of input and wanted output drive the label, the Shift_JIS conversion and the page title
 * separately, with no files involved. The last test then puts real files into a test archive and
 * goes through the title lookup, so that file reading, text titles and the count of the title
 * cache are checked together. Names and Label build the entry that the calls need from a single
 * saved path.
 */
#include "index/titles.h"

#include <gtest/gtest.h>

#include <string>

#include "index/index_tables.h"
#include "index/test_archive.h"
#include "index/title_cache.h"
#include "platform/codepage.h"

namespace {

// Derives the four forms of a path as an entry holds them: "h\dir\a.cgi" gives the slash path
// "h/dir/a.cgi" and the page path "dir/a.cgi". The default time only fills up the key.
Entry_Names Names(const std::string& saved_path, const std::string& time = "2003-05-01 12:00:00") {
  Entry_Names e;
  e.saved_path = saved_path;
  e.key = saved_path + " " + time;
  e.slash_path = saved_path;
  for (char& c : e.slash_path)
    if (c == '\\') c = '/';
  // Without a slash, find gives npos and npos + 1 wraps to 0, so the whole path becomes the page
  // path.
  e.page_path = e.slash_path.substr(e.slash_path.find('/') + 1);
  return e;
}

std::string Label(const std::string& title, const std::string& path, bool japanese, int* titled = nullptr) {
  // -1 is neither of the two wanted values, so a Make_Label that leaves the flag unset fails the
  // comparison.
  int t = -1;
  std::string l = Make_Label(title, Names(path), japanese, &t);
  if (titled) *titled = t;
  return l;
}

TEST(MakeLabelTest, WorkedExamples) {
  // 74 bytes is exactly kLabelMax and must pass without dots; the 75th byte "z" forces the cut and
  // the "...". The 80 letters of long_path show that a name standing in for a missing title is cut
  // at the same length, with the bracketed extension not counted.
  std::string t74(74, 'x'), t75 = std::string(74, 'y') + "z";
  std::string long_path = "host\\" + std::string(80, 'd') + ".cgi";
  struct Case {
    std::string title, path;
    bool japanese;
    std::string want;
    int titled;
  } cases[] = {
      {"[2003-02-04 01:13] Daily news", "h\\a.html", false, "Daily news", 1},
      {"[2003-02-04 01:13] Daily news", "h\\a.html", true, "Daily news", 1},
      {"[short] x", "h\\a.html", false, "[short] x", 1},
      {"   padded", "h\\a.html", false, "padded", 1},
      {t74, "h\\a.html", false, t74, 1},
      {t75, "h\\a.html", false, std::string(74, 'y') + "...", 1},
      {t75, "h\\a.html", true, std::string(74, 'y') + "...", 1},
      {"", "h\\dir\\index.html", false, "(NoTitle) dir/index", 0},
      {"", "h\\dir\\page.HTM", false, "(NoTitle) dir/page", 0},
      {"", "h\\dir\\file", false, "[<B>??" "?</B>] dir/file", 0},
      {"", "h\\dir\\a.cgi", false, "[<B>cgi</B>] dir/a", 0},
      {"", "h\\dir.x\\file", false, "[<B>??" "?</B>] dir.x/file", 0},  // the dot of a folder is no extension
      {"", "h\\a.verylongext", false, "[<B>??" "?</B>] a.verylongext", 0},
      {"", long_path, false, "[<B>cgi</B>] " + std::string(74, 'd') + "...", 0},
      // A title that is only the date tag: the page path stands in.
      {"[2003-02-04 01:13] ", "h\\dir\\index.html", false, "(NoTitle) dir/index", 1},
  };
  // The flag tells whether a title was given, not whether its text was used: the title holding
  // only a date tag wants 1, though the label comes from the page path. "[short] x" keeps its
  // bracket because it doesn't have the form of a date tag.
  for (const Case& c : cases) {
    int titled = -1;
    EXPECT_EQ(Label(c.title, c.path, c.japanese, &titled), c.want) << c.title << " | " << c.path;
    EXPECT_EQ(titled, c.titled) << c.title;
  }
}

TEST(MakeLabelTest, TheCutNeverSplitsACharacterOrAReference) {
  // 73 ASCII bytes, then a double-byte character across the cut.
  std::string title = std::string(73, 'a') + Sjis("漢字");
  // The first kanji takes bytes 73 and 74, so a cut at 74 would fall between its halves; the label
  // steps back to 73.
  EXPECT_EQ(Label(title, "h\\a.html", false), std::string(73, 'a') + "...");
  // Japanese mode keeps the character's second byte (75 bytes then).
  EXPECT_EQ(Label(title, "h\\a.html", true), std::string(73, 'a') + Sjis("漢") + "...");
  // A reference across the cut is left out whole.
  std::string refs = std::string(70, 'b') + "&#12345;tail";
  // The reference is 8 bytes long and fills bytes 70 to 77. A cut at 74 would leave "&#12" behind,
  // so both modes go back to 70.
  EXPECT_EQ(Label(refs, "h\\a.html", false), std::string(70, 'b') + "...");
  EXPECT_EQ(Label(refs, "h\\a.html", true), std::string(70, 'b') + "...");
  std::string named = std::string(72, 'c') + "&amp;x";
  // "&amp;" fills bytes 72 to 76 and the text is 78 bytes long, so the cut at 74 moves back to 72.
  EXPECT_EQ(Label(named, "h\\a.html", false), std::string(72, 'c') + "...");
}

// The limit counts bytes of input, not of output. With limit 3, "ab" and the lead byte 0x82 use it
// up, and 0xA0 still follows, which gives four bytes. The same kanji in JIS, 0x34 0x41, must come
// out as 0x8A 0xBF, with the escapes themselves leaving nothing in the result.
TEST(SjisConvertTest, WorkedExamples) {
  struct Case {
    std::string in;
    size_t limit;
    std::string want;
  } cases[] = {
      {"\xA4\xA2", 74, "\x82\xA0"},                                      // EUC-JP
      {"\x1B$B\x34\x41\x1B(B", 74, "\x8A\xBF"},                          // JIS
      {Sjis("ソフト表示"), 74, Sjis("ソフト表示")},                      // Shift_JIS passes
      {"ab\r\ncd", 74, "ab\ncd"},                                        // CR dropped
      {"x\xE0\x40", 74, "x\xE0\x40"},                                    // an E0-EF pair is kept
      {"x\x82", 74, "x"},                                                // a lead byte before the end is dropped
      {"abcdef", 3, "abc"},                                              // cut after limit bytes
      {"ab\x82\xA0z", 3, "ab\x82\xA0"},                                  // a character keeps its second byte
      {"\x1B$B\x34\x41\x34\x41\x1B(Bok", 74, "\x8A\xBF\x8A\xBF" "ok"},   // back to ASCII
      {std::string("a\0b", 3), 74, "a"},                                 // the terminator ends the text
  };
  for (const Case& c : cases) {
    // The conversion changes its string in place, so it works on a copy and the input stays intact
    // for the failure message.
    std::string t = c.in;
    SJIS_Convert(&t, c.limit);
    EXPECT_EQ(t, c.want) << c.in;
  }
}

// CR and LF each turn into one blank, which is why "a\r\nb" wants two blanks but "b\nc" one. Tags
// inside a title are escaped as text, except BR, which becomes a blank. In the last case the title
// starts at offset 4095, just behind the bytes that count.
TEST(HtmlTitleTest, TitlesFromThePageStart) {
  struct Case {
    std::string page;
    std::string want;
  } cases[] = {
      {"<html><head><title>lower case</title></head>", "lower case"},
      {"<TITLE lang=en>attrs</TITLE>", ""},
      {"<TITLE>one<BR>two<br>three</TITLE>", "one two three"},
      {"<TITLE>a\r\nb\nc</TITLE>", "a  b c"},
      {"<TITLE>x <b>bold</b> &amp; y</TITLE>", "x &lt;b&gt;bold&lt;/b&gt; &amp; y"},
      {"<!-- [2003-05-01 12:00] NO TITLE !! -->\n<html>", "(NoTitle) dir/p.html"},
      {"no title here", ""},
      {"<TITLE>open only", ""},
      {"", ""},
      {std::string(4095, ' ') + "<TITLE>beyond</TITLE>", ""},
  };
  // The page path is passed in each case, but only the page with the no-title marker may show it.
  for (const Case& c : cases) EXPECT_EQ(Html_Title_Of(c.page, "dir/p.html"), c.want) << c.page;
}

// Characters that can't be carried over become decimal references: F0 9F 98 80 is U+1F600, hence
// &#128512;, and EF BD B1 is U+FF71, hence &#65393;. References already in the page must not be
// escaped a second time. A META whose name is "charset" is no declaration, so its title bytes stay
// as they are.
TEST(HtmlTitleTest, PagesDeclaringUtf8GetShiftJisTitles) {
  std::string jp = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語 in UTF-8
  struct Case {
    std::string page;
    std::string want;
  } cases[] = {
      {"<meta charset=\"utf-8\"><title>" + jp + "</title>", Sjis("日本語")},
      {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\"><TITLE>" + jp + "</TITLE>",
       Sjis("日本語")},
      {"\xEF\xBB\xBF<title>" + jp + "</title>", Sjis("日本語")},
      {"<meta charset=utf8><title>a \xF0\x9F\x98\x80 b</title>", "a &#128512; b"},  // CP932 lacks it
      {"<meta charset=utf-8><title>\xEF\xBD\xB1</title>", "&#65393;"},              // half-width katakana
      {"<meta charset=utf-8><title>&amp; &#9731;</title>", "&amp; &#9731;"},      // references stay
      {"<meta charset=utf-8><title>bad \xFF byte</title>", "bad ? byte"},
      // Without the declaration the bytes stay for the Japanese-mode rules.
      {"<title>\xA4\xA2</title>", "\xA4\xA2"},
      {"<meta name=charset content=utf-8><title>\xA4\xA2</title>", "\xA4\xA2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Html_Title_Of(c.page, "p.html"), c.want) << c.page;
  // The converted title's label: the conversion leaves Shift_JIS untouched.
  EXPECT_EQ(Label("[2003-05-01 12:00] " + Sjis("日本語"), "h\\a.html", true), Sjis("日本語"));
}

// The cases share one cache and the closing count sums them up, so a title lookup added here also
// has to be reflected in that number.
TEST(GetTitleTest, TextFilesAndTheCache) {
  Test_Archive ar;
  Cache_Load();
  std::string text = "==========\r\n2003/05/01\r\n  hello <tag> ***\r\nlater\r\n";
  ar.Put("h\\notes.TXT", text);
  int found = -1;
  std::string t = Get_Title(Names("h\\notes.TXT"), Section::New, &found);
  EXPECT_EQ(found, 1);
  // The line of "=" and the line with only a date are passed over, the trailing asterisks go, and
  // the tag is escaped. The extension keeps the case it has in the file name.
  EXPECT_EQ(t, "[YYYY-mm-dd HH:MM] [<B>TXT</B>] hello &lt;tag&gt;");
  // The placeholder time has the shape of a date tag, so the label drops it and keeps the
  // extension mark.
  EXPECT_EQ(Label(t, "h\\notes.TXT", false), "[<B>TXT</B>] hello &lt;tag&gt;");
  ar.Put("h\\rules.txt", Sjis("┌──┐\r\n│　　ruled box　│\r\n"));
  EXPECT_EQ(Get_Title(Names("h\\rules.txt"), Section::All, &found), "[YYYY-mm-dd HH:MM] [<B>txt</B>] ruled box");
  ar.Put("h\\empty.txt", "\r\n   \r\n1999/01/01\r\n");
  // An empty title has two meanings that only found tells apart: 1 for a file without a usable
  // line, 0 for a file that doesn't open. Neither adds to the cache count.
  EXPECT_EQ(Get_Title(Names("h\\empty.txt"), Section::All, &found), "");
  EXPECT_EQ(found, 1);
  EXPECT_EQ(Get_Title(Names("h\\missing.html"), Section::All, &found), "");
  EXPECT_EQ(found, 0);
  ar.Put("h\\p.html", "<TITLE>Page</TITLE>");
  EXPECT_EQ(Get_Title(Names("h\\p.html"), Section::New, &found), "Page");
  EXPECT_EQ(Cache_Added_Count(), 3);  // two text titles and the page
}

}  // namespace
