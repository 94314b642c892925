#include "rewrite/html_rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "rewrite/html_token.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

constexpr const char* kStamp = "2003-02-04 01:13:55 1234";
constexpr const char* kTag = "[2003-02-04 01:13]";

// Turns CR LF into LF so that expectations read like the page text; the
// tests that check line ends look at the raw bytes.
std::string Unix(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) r += s[i];
  return r;
}

// The log root's UTF-8 name ends in a CP932 lead byte; it is never scanned.
class HtmlRewriteTest : public Run_Fixture {
 protected:

  // Native path of dir part + name (CP932 bytes are the native bytes).
  std::string Native(const std::string& d, const std::string& name) {
    std::string p = log + "/";
    for (size_t i = 0; i < d.size(); ++i) {
      if (Is_Lead_Byte(static_cast<unsigned char>(d[i])) && i + 1 < d.size()) {
        p += d.substr(i++, 2);
        continue;
      }
      p += d[i] == '\\' ? '/' : d[i];
    }
    return p + "/" + name;
  }

  // Saves `bytes` as the page, rewrites it, gives the page's bytes.
  std::string Rewrite(const std::string& bytes, const std::string& d = "hostA\\news\\2003",
                      const std::string& name = "top.html", bool special = false) {
    Write_File(Native(d, name), bytes);
    Html_Rewrite(d, name, kStamp, special);
    EXPECT_FALSE(Exists(Native(d, name + "_new")));
    return Read_File(Native(d, name));
  }
};

// A page with a title, so that no NO TITLE line joins the expectation.
std::string Titled(const std::string& body) { return "<TITLE>t</TITLE>\n" + body; }
std::string Titled_Out(const std::string& body) {
  return std::string("<TITLE>") + kTag + " t</TITLE>\n" + body;
}

struct Ref_Case {
  const char* base;  // BASE address, or nullptr
  const char* in;
  const char* out;
};

// The worked example of the page hostA\news\2003\top.html.
TEST_F(HtmlRewriteTest, WorkedExampleOfAPageThreeLevelsDown) {
  const Ref_Case cases[] = {
      {nullptr, "http://hostA/news/index.htm", "../index.html"},
      {nullptr, "/img/logo.gif", "../../img/logo.gif"},
      {nullptr, "http://hostB/cgi/view?id=5&amp;p=2", "../../../hostB/cgi/view-id-5-p-2"},
      {nullptr, "http://hostA/news/", "../index.html"},
      {nullptr, "photos/a.jpg", "photos/a.jpg"},
      {"http://hostA/news/2004/", "photos/a.jpg", "../2004/photos/a.jpg"},
      {nullptr, "#top", "#top"},
      {nullptr, "mailto:me@hostA", "mailto:me@hostA"},
      {"http://hostA/news/2004/", "mailto:me@hostA", "mailto:me@hostA"},
      {nullptr, "JavaScript:top.go(1)", "JavaScript:top.go(1)"},
  };
  for (const auto& c : cases) {
    std::string base_in, base_out;
    if (c.base) {
      base_in = std::string("<BASE HREF=\"") + c.base + "\">\n";
      base_out = std::string("<BASExHREF=\"") + c.base + "\">\n";
    }
    std::string page = Titled(base_in + "<A HREF=\"" + c.in + "\">x</A>\n");
    std::string want = Titled_Out(base_out + "<A HREF=\"" + c.out + "\">x</A>\n");
    EXPECT_EQ(Unix(Rewrite(page)), want) << c.in;
  }
  EXPECT_EQ(Unix(Rewrite("<html><head><title>Daily news</title></head>")),
            std::string("<html><head><title>") + kTag + " Daily news</title></head>");
}

TEST_F(HtmlRewriteTest, ReferenceForms) {
  const Ref_Case cases[] = {
      // Own folder: every level shared, no climb; its folder address is its index.html.
      {nullptr, "\"http://hostA/news/2003/x.html\"", "\"x.html\""},
      {nullptr, "\"http://hostA/news/2003/\"", "\"index.html\""},
      {nullptr, "\"http://hostA/news/2003x/y.html\"", "\"../2003x/y.html\""},
      {nullptr, "\"HTTPS://hostA/news/a.gif\"", "\"../a.gif\""},
      {nullptr, "\"ftp://hostF/pub/a.zip\"", "\"../../../hostF/pub/a.zip\""},
      // Index names as the copy loop stores them.
      {nullptr, "\"myindex.htm\"", "\"myindex.htm\""},
      {nullptr, "\"Index.HTM\"", "\"index.html\""},
      {nullptr, "\"MYINDEX.HTML\"", "\"MYINDEX.HTML\""},
      {nullptr, "\"sub/INDEX.HTML\"", "\"sub/index.html\""},
      {nullptr, "\"sub/Index.html\"", "\"sub/Index.html\""},
      {nullptr, "\"sub/\"", "\"sub/index.html\""},
      // Unquoted values; script text stays.
      {nullptr, "/a.html", "../../a.html"},
      {nullptr, "a;b.html", "a;b.html"},
      {nullptr, "\"'+u+'\"", "\"'+u+'\""},
      // A quote escaped inside a script string.
      {nullptr, "\\\"http://hostB/d/\\\"", "\\\"../../../hostB/d/index.html\\\""},
      // Queries: both forms of an escaped ampersand are one "-".
      {nullptr, "\"a.cgi?x=1&amp;y=2&#38;z=3&AMP;w&q,r%20|s:t\"", "\"a.cgi-x-1-y-2-z-3-w-q-r-20-s-t\""},
      // From a doubled slash on, slashes are flattened, as in the saved name.
      {nullptr, "\"http://hostA/news//x/y\"", "\"../../news--x-y\""},
      {nullptr, "\"/go?u=http://hostB/p\"", "\"../../go-u-http---hostB-p\""},
      // A bare host is stored as its index.html.
      {nullptr, "\"http://hostB\"", "\"../../../hostB/index.html\""},
      {nullptr, "\"http://hostB:8080\"", "\"../../../hostB-8080/index.html\""},
      // Base: "../" groups stop at the host; "/" keeps only scheme and host.
      {"http://hostA/news/2004/", "\"../a.html\"", "\"../a.html\""},
      {"http://hostA/news/2004/", "\"../../../../a.html\"", "\"../../a.html\""},
      {"http://hostA/news/2004/", "\"/a.html\"", "\"../../a.html\""},
      {"http://hostB/x/", "\"/a.html\"", "\"../../../hostB/a.html\""},
      {"http://hostB/x/", "\"http://hostA/a.html\"", "\"../../a.html\""},
  };
  for (const auto& c : cases) {
    std::string base_in, base_out;
    if (c.base) {
      base_in = std::string("<BASE HREF=\"") + c.base + "\">";
      base_out = std::string("<BASExHREF=\"") + c.base + "\">";
    }
    std::string page = Titled(base_in + "<A HREF=" + c.in + ">x</A>");
    std::string want = Titled_Out(base_out + "<A HREF=" + c.out + ">x</A>");
    EXPECT_EQ(Unix(Rewrite(page)), want) << c.in;
  }
}

TEST_F(HtmlRewriteTest, OnePatternPerTokenAndTokensCutAtTheFirstBracket) {
  // An anchor and an image in a row: two tokens, both rewritten.
  EXPECT_EQ(Unix(Rewrite(Titled("<A HREF=\"/a.html\"><IMG SRC=\"/b.gif\"></A>"))),
            Titled_Out("<A HREF=\"../../a.html\"><IMG SRC=\"../../b.gif\"></A>"));
  // Two quoted attributes without a blank: one token, only the first pattern.
  EXPECT_EQ(Unix(Rewrite(Titled("<A HREF=\"/a.html\"TITLE=\"http://hostB/\">"))),
            Titled_Out("<A HREF=\"../../a.html\"TITLE=\"http://hostB/\">"));
  // With a blank they are two tokens and both are rewritten.
  EXPECT_EQ(Unix(Rewrite(Titled("<A HREF=\"/a.html\" TITLE=\"http://hostB/\">"))),
            Titled_Out("<A HREF=\"../../a.html\" TITLE=\"../../../hostB/index.html\">"));
  // Pattern order, not position: href before a bare address earlier in the token.
  EXPECT_EQ(Unix(Rewrite(Titled("<A TITLE=\"http://hostB/x\"HREF=\"/a.html\">"))),
            Titled_Out("<A TITLE=\"http://hostB/x\"HREF=\"../../a.html\">"));
  // Blanks around "=" and letter case do not matter to the patterns.
  EXPECT_EQ(Unix(Rewrite(Titled("<body BackGround  =  \"/bg.gif\">"))),
            Titled_Out("<body BackGround  =  \"../../bg.gif\">"));
}

TEST_F(HtmlRewriteTest, RedirectsReplaceTheAddressAndEntriesWithoutTargetArePassedOver) {
  g_run.redirects = {{"http://hostA/old.html", "http://hostC/new.html"},
                     {"http://hostA/x.html", ""},
                     {"http://hostA/x.html", "http://hostA/news/y.html"},
                     {"http://hostA/z.html", ""}};
  EXPECT_EQ(Unix(Rewrite(Titled("<A HREF=\"/old.html\"><A HREF=\"/x.html\"><A HREF=\"/z.html\">"))),
            Titled_Out("<A HREF=\"../../../hostC/new.html\"><A HREF=\"../y.html\"><A HREF=\"../../z.html\">"));
  // Exact, with case.
  EXPECT_EQ(Unix(Rewrite(Titled("<A HREF=\"/OLD.html\">"))), Titled_Out("<A HREF=\"../../OLD.html\">"));
}

// The lookup of the redirects is made once for many pages: every way the
// table changes must reach the next link, also a table of the same size.
TEST_F(HtmlRewriteTest, EveryChangeOfTheRedirectTableReachesTheNextLink) {
  auto link = [](const char* address) {
    Html_Scan s;
    Html_Scan_Init(&s, "hostA", kStamp);
    std::string token = std::string("<A HREF=\"") + address + "\">";
    Html_Reference(&s, &token);
    return token;
  };
  g_run.redirects = {{"http://hostA/r.html", "http://hostB/one.html"}};
  EXPECT_EQ(link("/r.html"), "<A HREF=\"../hostB/one.html\">");
  g_run.redirects = {{"http://hostA/r.html", "http://hostB/two.html"}};
  EXPECT_EQ(link("/r.html"), "<A HREF=\"../hostB/two.html\">");
  g_run.redirects.push_back({"http://hostA/q.html", "http://hostC/three.html"});
  EXPECT_EQ(link("http://hostA/q.html"), "<A HREF=\"../hostC/three.html\">");
  g_run.redirects.clear();
  EXPECT_EQ(link("/r.html"), "<A HREF=\"r.html\">");
  Redirect_Table other;
  other = std::vector<Redirect_Entry>{{"http://hostA/r.html", "http://hostD/four.html"}};
  g_run.redirects = other;
  EXPECT_EQ(link("/r.html"), "<A HREF=\"../hostD/four.html\">");
  Run_State_Reset();
  EXPECT_EQ(link("/r.html"), "<A HREF=\"r.html\">");
}

// A large table, where the look-up passes over many other sources on the
// way to the one it wants: every source is found, written whole and from
// the root, and of sources given twice the first holds.
TEST_F(HtmlRewriteTest, EverySourceOfALargeRedirectTableIsFound) {
  const int kSources = 3000;
  std::vector<Redirect_Entry> table;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kSources; ++i)
      table.push_back({"http://hostA/p" + std::to_string(i) + ".html",
                       "http://hostB/" + std::string(round == 0 ? "t" : "second") + std::to_string(i) + ".html"});
  g_run.redirects = table;
  for (int i = 0; i < kSources + 10; ++i) {
    std::string name = "p" + std::to_string(i) + ".html";
    std::string want = i < kSources ? "<A HREF=\"../hostB/t" + std::to_string(i) + ".html\">" : "<A HREF=\"" + name + "\">";
    for (const std::string& link : {"http://hostA/" + name, "/" + name}) {
      Html_Scan s;
      Html_Scan_Init(&s, "hostA", kStamp);
      std::string token = "<A HREF=\"" + link + "\">";
      Html_Reference(&s, &token);
      ASSERT_EQ(token, want) << link;
    }
  }
  Run_State_Reset();
}

// A link from the root is mapped from its own bytes where the page's host
// is a level it shares; a host that is none, and a redirect (also one that
// reaches into the host, or that only the first 255 bytes equal), make the
// address whole first.
TEST_F(HtmlRewriteTest, LinksFromTheRootUnderEveryKindOfHost) {
  g_run.redirects = {{"http://hostA/r", "http://hostB/one.html"},
                     {"http://hostA/" + std::string(242, 'x'), "http://hostC/long"}};
  struct Case {
    const char* dir;
    std::string in, out;
  };
  const Case cases[] = {
      {"hostA", "/a.html", "a.html"},
      {"hostA", "/", "index.html"},
      {"hostA", "//hostB/x", "../hostA--hostB-x"},
      {"hostA\\news\\2003", "/news/2003/", "index.html"},
      {"hostA\\news\\2003", "/news/x", "../x"},
      {"hostA\\news\\", "/news/2003/", "../2003/index.html"},
      {"hostA\\news\\2003", "/r", "../../../hostB/one.html"},
      {"hostA", "/rr", "rr"},
      {"hostA", "/" + std::string(300, 'x'), "../hostC/long" + std::string(58, 'x')},
      // The host ends in a trail byte of 0x80 or above: no shared level.
      {"h\x82\xa0\\d", "/d/x.html", "../../h\x82\xa0/d/x.html"},
      // A trail byte 0x5C in the host is no separator.
      {"h\x81\x5c\\d", "/d/x.html", "x.html"},
  };
  for (const Case& c : cases) {
    Html_Scan s;
    Html_Scan_Init(&s, c.dir, kStamp);
    std::string token = "<A HREF=\"" + c.in + "\">";
    Html_Reference(&s, &token);
    EXPECT_EQ(token, "<A HREF=\"" + c.out + "\">") << c.dir << " " << c.in;
  }
  Run_State_Reset();
}

TEST_F(HtmlRewriteTest, BaseIsTakenOnceOutsideCommentsAndDisabled) {
  // Inside a comment: not taken, but its address is rewritten like any reference.
  EXPECT_EQ(Unix(Rewrite(Titled("<!-- <BASE HREF=\"http://hostB/x/\"> --><A HREF=\"a.html\">"))),
            Titled_Out("<!-- <BASE HREF=\"../../../hostB/x/index.html\"> --><A HREF=\"a.html\">"));
  // Unquoted: the address ends at the last ">"; the second BASE is a plain reference.
  EXPECT_EQ(Unix(Rewrite(Titled("<base href=http://hostB/x><BASE HREF=\"http://hostA/q/\"><A HREF=\"a.html\">"))),
            Titled_Out("<basexhref=http://hostB/x><BASE HREF=\"../../q/index.html\"><A HREF=\"../../../hostB/x/a.html\">"));
  // No http address: written unchanged and not taken.
  EXPECT_EQ(Unix(Rewrite(Titled("<BASE HREF=\"/x/\"><A HREF=\"a.html\">"))),
            Titled_Out("<BASE HREF=\"/x/\"><A HREF=\"a.html\">"));
  // A BASE cut after its quoted address keeps the rest as its own token.
  EXPECT_EQ(Unix(Rewrite(Titled("<BASE HREF=\"http://hostA/news/2004/\" TARGET=\"_top\"><IMG SRC=\"p.gif\">"))),
            Titled_Out("<BASExHREF=\"http://hostA/news/2004/\" TARGET=\"_top\"><IMG SRC=\"../2004/p.gif\">"));
}

TEST_F(HtmlRewriteTest, CommentFlagAndTheFirstTitleOutsideComments) {
  // "<!--" and "-->" in one token leave the flag clear: the title is stamped.
  EXPECT_EQ(Unix(Rewrite("<!-- a --><TITLE>x</TITLE>")),
            std::string("<!-- a --><TITLE>") + kTag + " x</TITLE>");
  // A title in an open comment is not stamped; the next one is, once only.
  EXPECT_EQ(Unix(Rewrite("<!-- <TITLE>a</TITLE> -->\n<Title>b</Title><TITLE>c</TITLE>")),
            std::string("<!-- <TITLE>a</TITLE> -->\n<Title>") + kTag + " b</Title><TITLE>c</TITLE>");
  // Marks at either edge of a token, cut short, or sharing their dashes.
  const struct {
    const char* token;
    bool before, after;
  } cases[] = {
      {"<!--", false, true},  {"x <!--", false, true}, {"<!-", false, false}, {"<!- -", false, false},
      {"-->", true, false},   {"a -->", true, false},  {"--", true, true},    {"-- >", true, true},
      {"<!-->", false, false}, {"--><!--", false, false}, {"<!---->", true, false}, {"---", true, true},
  };
  for (const auto& c : cases) {
    Html_Scan scan;
    Html_Scan_Init(&scan, "hostA", kStamp);
    scan.title_done = true;
    scan.in_comment = c.before;
    std::string token = c.token;
    Html_Token(&scan, &token);
    EXPECT_EQ(scan.in_comment, c.after) << c.token;
    EXPECT_EQ(token, c.token);
  }
}

TEST_F(HtmlRewriteTest, NoTitleLineOnlyForUntitledHtmlNames) {
  struct {
    const char* name;
    bool gets_line;
  } cases[] = {{"x.HTM", true}, {"x.html", true}, {"y.Html", true}, {".htm", true},
               {"x.asp", false}, {"x.html-", false}, {"htm", false}, {"x.js", false}};
  for (const auto& c : cases) {
    std::string out = Rewrite("<p>no title</p>\n", "hostA", c.name);
    std::string want = std::string(c.gets_line ? std::string("<!-- ") + kTag + " NO TITLE !! -->\r\n" : "") +
                       "<p>no title</p>\r\n";
    EXPECT_EQ(out, want) << c.name;
  }
  // A page with a title never gets the line.
  EXPECT_EQ(Rewrite("<title>a</title>", "hostA", "x.htm"), std::string("<title>") + kTag + " a</title>");
}

TEST_F(HtmlRewriteTest, AnchorListGetsAnHtmlLineFirst) {
  struct {
    const char* in;
    bool gets_line;
  } cases[] = {{"<a href=\"x\">", true}, {"<A NAME=x>", true}, {"<abbr>", false}, {" <a x>", false},
               {"<a", false}};
  for (const auto& c : cases) {
    std::string out = Rewrite(c.in, "hostA", "list.asp");
    EXPECT_EQ(out.substr(0, 8) == "<HTML>\r\n", c.gets_line) << c.in;
    EXPECT_EQ(out.substr(c.gets_line ? 8 : 0), c.in) << c.in;
  }
}

TEST_F(HtmlRewriteTest, ShiftJisTrailBytesAreNoCutsSeparatorsOrQueryCharacters) {
  // ソ 表 能 十 end in 0x5C, ポ in 0x7C, ± in 0x7D (a "}").
  const std::string& so = Sjis("ソ");
  const std::string& hyo = Sjis("表");
  const std::string& no = Sjis("能");
  const std::string& ju = Sjis("十");
  const std::string& po = Sjis("ポ");
  const std::string& pm = Sjis("±");
  ASSERT_EQ(po, "\x83\x7C");
  ASSERT_EQ(pm, "\x81\x7D");
  std::string d = "hostA\\" + so;  // one real backslash: two levels
  std::string page = "<TITLE>" + hyo + so + ")" + no + "}</TITLE>\n" +
                     "<P>" + ju + ">" + hyo + "\"" + so + "'</P>\n" +
                     "<A HREF=\"http://hostA/" + so + "/" + no + ".html\">" + so + "</A>\n" +
                     "<A HREF=\"http://hostA/" + so + "/" + pm + "/\">" + pm + "</A>\n" +
                     "<A HREF=/a" + pm + ".html>" + ju + "</A>\n" +
                     "<IMG ALT=\"" + ju + "\" SRC=\"http://hostB/" + po + "|.gif\">\n";
  std::string want = "<TITLE>" + std::string(kTag) + " " + hyo + so + ")" + no + "}</TITLE>\n" +
                     "<P>" + ju + ">" + hyo + "\"" + so + "'</P>\n" +
                     "<A HREF=\"" + no + ".html\">" + so + "</A>\n" +
                     "<A HREF=\"" + pm + "/index.html\">" + pm + "</A>\n" +
                     "<A HREF=../a" + pm + ".html>" + ju + "</A>\n" +
                     "<IMG ALT=\"" + ju + "\" SRC=\"../../hostB/" + po + "-.gif\">\n";
  EXPECT_EQ(Unix(Rewrite(page, d, "p.html")), want);
}

TEST_F(HtmlRewriteTest, CutRules) {
  struct {
    const char* carry;
    size_t len;
    bool process;
  } cases[] = {
      {"<a href=x>rest", 10, true},
      {"text<b>", 4, true},            // up to the byte before "<"
      {"f(x) + g", 4, true},
      {"a}b", 2, true},
      {"<img src=\"a\" w=1>", 13, true},  // the blank after the quote
      {"<x y='a' z>", 9, true},
      {"<x y=\"a\"z>", 10, true},      // a quote without a blank does not cut
      {"<no cut here <b", 13, true},   // no cut: everything before the next "<"
      {"<no cut at all", 14, false},   // written as it is
      {"plain text", 10, false},
      {"\x81}x>", 4, true},           // "}" as a trail byte is no cut
      {"\x81", 1, false},
  };
  for (const auto& c : cases) {
    Html_Cut cut = Html_Cut_Carry(c.carry, std::strlen(c.carry));
    EXPECT_EQ(cut.len, c.len) << c.carry;
    EXPECT_EQ(cut.process, c.process) << c.carry;
  }
}

// A memory page for the token loop: counts what it hands out.
struct Mem_Page {
  std::string in;
  size_t pos = 0;
  std::string out;
  size_t max_write = 0;
};
size_t Mem_Read(void* ctx, char* buf, size_t n) {
  auto* p = static_cast<Mem_Page*>(ctx);
  size_t k = std::min(n, p->in.size() - p->pos);
  std::memcpy(buf, p->in.data() + p->pos, k);
  p->pos += k;
  return k;
}
void Mem_Write(void* ctx, const char* s, size_t n) {
  auto* p = static_cast<Mem_Page*>(ctx);
  p->out.append(s, n);
  p->max_write = std::max(p->max_write, n);
}

// Random carries and pages over the bytes that matter: cut characters,
// blanks, "<", lead bytes, trail bytes that look like ASCII, pattern pieces.
std::string Random_Bytes(uint32_t* seed, size_t n) {
  static const std::string alphabet[] = {">", "}", ")", "\"", "'", " ", "<", "=", ":", "-", "a",
                                         "\x81", "\x83", "\xE0", "\x5C", "\x7D", "<a href=\"",
                                         "http://hostA/", "src='", "<!--", "-->", "<TITLE>",
                                         "<BASE HREF=\"http://hostB/x/\">", "../", "&amp;"};
  std::string out;
  while (out.size() < n) {
    *seed = *seed * 1103515245u + 12345u;
    out += alphabet[(*seed >> 16) % std::size(alphabet)];
  }
  out.resize(n);
  return out;
}

TEST_F(HtmlRewriteTest, FastCutScanAgreesWithTheByteLoop) {
  const char* fixed[] = {"\x81\x81>", "\x81>", "\x81\x81\x81>", "0123456789abcde\"", "0123456789abcde\" ",
                         "0123456789abcdef\x81>x>", "<0123456789abcdef<", "\x81\x5C\x81}\x81\x81}"};
  for (const char* c : fixed) {
    Html_Cut fast = Html_Cut_Carry(c, std::strlen(c)), plain = Html_Cut_Carry_Plain(c, std::strlen(c));
    EXPECT_EQ(fast.len, plain.len) << c;
    EXPECT_EQ(fast.process, plain.process) << c;
  }
  // Every vector width the scan may use on this machine, the narrowest too.
  uint32_t seed = 7;
  for (int i = 0; i < 40000; ++i) {
    Html_Limit_Scan_Width(i % 2 ? 16 : 32);
    std::string c = Random_Bytes(&seed, 1 + i % 97);
    Html_Cut fast = Html_Cut_Carry(c.data(), c.size()), plain = Html_Cut_Carry_Plain(c.data(), c.size());
    ASSERT_EQ(fast.len, plain.len) << c;
    ASSERT_EQ(fast.process, plain.process) << c;
    ASSERT_EQ(fast.at_lt, plain.at_lt) << c;
  }
  Html_Limit_Scan_Width(32);
}

// Pages with the shape of real ones, over everything that decides where a
// token ends and whether a step acts: tags with and without references,
// comments, titles, BASE tags, double-byte text whose trail bytes look like
// cut bytes, long stretches without a cut point or without a ">", quotes
// before blanks, NUL bytes, and lead bytes that meet the next block.
std::string Random_Page(uint32_t* seed, size_t n) {
  static const std::string pieces[] = {
      "<A HREF=\"/a/b.html\">", "<a href = 'http://hostA/news/x.htm' target=\"_top\">", "</A>\n",
      "<IMG SRC=\"p.gif\" width=\"1\">", "<BODY background=\"/bg.gif\">", "<LI>", "</LI>\r\n",
      "<!-- ", " -->", "<!--x-->", "--", "->", "<TITLE>t</TITLE>", "<title>", "<BASE HREF=\"http://hostB/x/\">",
      "<base href=http://hostC/>", "\"http://hostA/r.html\" ", "'ftp://f/' ", "url(http://hostA/i.gif)",
      "\x95\x5C\x8E\xA6", "\x83\x7C", "\x81\x7D", "\x81)", "\x81>", "\xE0>", "\x81\x81>", "\x81",
      "\" ", "' ", "\"", "=", " = ", "src", "href", "HrEf  =\"x\"", "background", ":", "//", "<", ">", "}", ")",
      std::string(1, '\0'), "text ", "\n", "function f(x) { return x; }", "a=b;", "<P>",
      "<SCRIPT>document.write('<a href=\"'+u+'\">');</SCRIPT>",
      // Values the reference step leaves alone, and near misses of them.
      "<A href=\"javascript:go('x')\">", "href = 'MailTo:a@b'", "src=JavaScript:x ", "href=\\\"javascript:y\\\"",
      "background=  \"mailto:m\"", "href=\" javascript:z\"", "href=\"javascrip\"", "href='mailto'", "href=  x.html "};
  std::string out;
  while (out.size() < n) {
    *seed = *seed * 1103515245u + 12345u;
    uint32_t r = *seed >> 8;
    switch (r % 23) {
      case 0:  // a long stretch without any cut byte
        out.append(200 + r % 5000, static_cast<char>('a' + r % 26));
        break;
      case 1:  // a long stretch of double-byte text, no ">"
        for (uint32_t k = 0, m = 100 + r % 900; k < m; ++k) out += "\x93\xFA\x96\x7B";
        break;
      case 2:  // a long tag
        out += "<A HREF=\"" + std::string(100 + r % 4000, 'u') + "\">";
        break;
      default:
        out += pieces[r % std::size(pieces)];
    }
  }
  out.resize(n);
  return out;
}

TEST_F(HtmlRewriteTest, FastTokenLoopAgreesWithTheByteLoop) {
  std::vector<std::string> pages = {
      "",
      "x",
      "<a b>",
      // A carry without cut points whose later bytes bring one: the token
      // runs to it, not to the next "<" of the first scan.
      "<T\xF1\xB1ITLI<BASE HREF=\"http://ho<-AT/news/85html\">x\" ?.html\"ftp://ho587\xCA\">",
      std::string(5000, '<') + "a>" + std::string(3000, '<'),
      "<" + std::string(3000, 'x') + "<a href=\"/a.html\">" + std::string(2000, '\x81') + "\">",
      // No "<" at all, and no cut byte at all.
      std::string(200000, 'z'),
      std::string(70000, '>') + "<a href=\"/a.html\">",
      std::string(100000, '\0') + "<TITLE>",
      // A script address that the page's end cuts short, or just holds.
      std::string(3000, '>') + "<a href=\"javascript", std::string(3000, '>') + "<a href=\"javascript:",
      // A comment open over many blocks, a reference inside and after it.
      "<!--" + std::string(9000, 'c') + "<a href=\"/in.html\">" + std::string(5000, '>') + "-->" +
          "<a href=\"/out.html\">",
  };
  // Lead bytes, quotes and references at every place around block edges.
  for (size_t edge : {kHtmlBlock, 2 * kHtmlBlock, 3 * kHtmlBlock, kHtmlLargeRead})
    for (size_t back = 0; back < 6; ++back)
      for (const char* tail : {"\x81>x<a href=\"/e.html\">", "\" <a href=/e.html>", "http://hostB/>", "<!-- --><TITLE>",
                               "<a href=\"javascript:x\" src=\"/j.gif\">"}) {
        std::string p(edge - back, '>');
        for (size_t k = 1; k < 4 && k <= p.size(); ++k) p[p.size() - k] = '\x81';
        pages.push_back(p + tail + std::string(back * 300, '>'));
      }
  // A reference in a token whose cut point lies further than the carry
  // reaches (then it is written unchanged) or just within it, after a quiet
  // stretch that ends at every place around block ends, and after
  // stretches of tokens near and above a block long.
  for (size_t edge : {size_t{1}, kHtmlBlock - 1, kHtmlBlock, kHtmlBlock + 1, 3 * kHtmlBlock, 5 * kHtmlBlock + 2})
    for (size_t far : {size_t{1000}, size_t{2020}, size_t{2040}, size_t{2500}, size_t{3100}})
      pages.push_back(std::string(edge, '>') + "<a href=\"/x.html\"" + std::string(far, 'u') + ">" + "<a href=\"/y.html\">");
  for (size_t gap : {size_t{1000}, kHtmlBlock - 1, kHtmlBlock, kHtmlBlock + 1, size_t{1500}, size_t{2047}, size_t{2100}})
    for (size_t far : {size_t{1000}, size_t{2020}, size_t{2500}, size_t{3100}}) {
      std::string p(4000, '>');
      for (int k = 0; k < 6; ++k) p += std::string(gap, 'g') + ">";
      pages.push_back(p + "<a href=\"/x.html\"" + std::string(far, 'u') + ">");
    }
  uint32_t seed = 11;
  for (int i = 0; i < 300; ++i) pages.push_back(Random_Bytes(&seed, 100 + (i * 131) % 9000));
  for (int i = 0; i < 120; ++i) pages.push_back(Random_Page(&seed, (i * 7919u) % (i % 4 == 0 ? 300000 : 12000)));
  g_run.redirects = {{"http://hostA/", "http://hostB/y/"}};
  struct Chunked {
    Mem_Page page;
    size_t chunk;
  };
  auto rd = [](void* ctx, char* buf, size_t n) {
    auto* c = static_cast<Chunked*>(ctx);
    return Mem_Read(&c->page, buf, std::min(n, c->chunk));
  };
  auto wr = [](void* ctx, const char* p, size_t n) { Mem_Write(&static_cast<Chunked*>(ctx)->page, p, n); };
  auto run = [&](const std::string& page, size_t chunk, bool plain, size_t read_size, bool* title) {
    Chunked io{{page, 0, {}, 0}, chunk};
    Html_Scan s;
    Html_Scan_Init(&s, "hostA\\news", kStamp);
    Html_Token_Loop(&s, rd, &io, wr, &io, plain, read_size);
    EXPECT_LE(io.page.max_write, kHtmlBuf);
    *title = s.title_done;
    return io.page.out;
  };
  for (const std::string& page : pages) {
    // Reads of one block, of odd sizes, and large reads (of any size) of a
    // reader that fills them, as the files are: those must give what blocks
    // give, at every vector width of the scans.
    for (size_t chunk : {size_t{1}, size_t{38}, kHtmlBlock, size_t{5000}, kHtmlLargeRead}) {
      if (chunk == 1 && page.size() > 20000) continue;
      bool plain_title = false;
      std::string plain = run(page, std::min(chunk, kHtmlBlock), true, kHtmlBlock, &plain_title);
      for (size_t width : {16, 32}) {
        Html_Limit_Scan_Width(width);
        bool fast_title = false;
        std::string fast = run(page, chunk, false, std::max(chunk, kHtmlBlock), &fast_title);
        ASSERT_TRUE(plain == fast) << "chunk " << chunk << " width " << width << " size " << page.size()
                                   << " page " << page.substr(0, 200);
        ASSERT_EQ(plain_title, fast_title);
      }
    }
  }
}

// The page files are read in large pieces; what the rewrite leaves must be
// what the byte-loop reference makes of the page's text in blocks.
TEST_F(HtmlRewriteTest, PageFilesGiveWhatTheReferenceGivesInBlocks) {
  g_run.redirects = {{"http://hostA/", "http://hostB/y/"}};
  uint32_t seed = 5;
  for (size_t size : {size_t{3000}, size_t{70000}, size_t{400000}}) {
    std::string text = Random_Page(&seed, size);
    // On disk with CR LF line ends; the text read gives LF again.
    std::string disk, folded;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      folded += text[i];
      disk += text[i] == '\n' ? "\r\n" : std::string(1, text[i]);
    }
    Mem_Page mem{folded, 0, {}, 0};
    Html_Scan s;
    Html_Scan_Init(&s, "hostA\\news", kStamp);
    Html_Token_Loop(&s, Mem_Read, &mem, Mem_Write, &mem, true);
    std::string want;
    for (char c : mem.out) want += c == '\n' ? "\r\n" : std::string(1, c);
    ASSERT_TRUE(Rewrite(disk, "hostA\\news", "p.asp") == want) << size;
  }
}

TEST_F(HtmlRewriteTest, NulBytesBecomeBlanksAndLineEndsSurvive) {
  std::string nuls(3000, '\0');
  EXPECT_EQ(Rewrite(nuls, "hostA", "x.asp"), std::string(3000, ' '));
  // CR LF stays CR LF, a lone CR stays, 0x1A does not end the page.
  EXPECT_EQ(Rewrite("a\r\nb\rc\x1A" "d\n", "hostA", "x.asp"), "a\r\nb\rc\x1A" "d\r\n");
}

TEST_F(HtmlRewriteTest, PagesStreamInPiecesOfTheCarry) {
  // 10 MB without one cut character.
  Mem_Page big;
  for (int i = 0; i < 10 * 1024 * 1024 / 64; ++i)
    big.in += "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\n";
  Html_Scan s;
  Html_Scan_Init(&s, "hostA\\news", kStamp);
  Html_Token_Loop(&s, Mem_Read, &big, Mem_Write, &big);
  EXPECT_TRUE(big.out == big.in);
  EXPECT_LE(big.max_write, kHtmlBuf);

  // Only "<": every token is one byte; nothing is lost.
  Mem_Page lts;
  lts.in.assign(100000, '<');
  Html_Scan_Init(&s, "hostA", kStamp);
  Html_Token_Loop(&s, Mem_Read, &lts, Mem_Write, &lts);
  EXPECT_TRUE(lts.out == lts.in);

  // The same through the files: a big page of NUL bytes.
  std::string out = Rewrite(std::string(3 * 1024 * 1024 + 7, '\0'), "hostA", "n.asp");
  EXPECT_TRUE(out == std::string(3 * 1024 * 1024 + 7, ' '));
}

TEST_F(HtmlRewriteTest, TokenThatWouldOutgrowItsBufferStaysAsItWas) {
  Html_Scan s;
  Html_Scan_Init(&s, "hostA\\news\\2003", kStamp);
  std::string host(2500, 'h');
  std::string base_tag = "<BASE HREF=\"http://" + host + "/\">";
  Html_Token(&s, &base_tag);
  ASSERT_TRUE(s.base_found);
  EXPECT_EQ(s.base, "http://" + host + "/");
  // 9 + 9 + 2501 + 1400 + 2 bytes: fits.
  std::string fits = "<A HREF=\"" + std::string(1400, 'a') + "\">";
  Html_Token(&s, &fits);
  EXPECT_EQ(fits, "<A HREF=\"../../../" + host + "/" + std::string(1400, 'a') + "\">");
  // 1700 instead: 4221 bytes would not fit the token buffer.
  std::string too_long = "<A HREF=\"" + std::string(1700, 'a') + "\">";
  std::string before = too_long;
  Html_Token(&s, &too_long);
  EXPECT_EQ(too_long, before);
}

TEST_F(HtmlRewriteTest, RedirectStubIsSixLinesWithCrLf) {
  std::string out = Rewrite("<TITLE>gone</TITLE><A HREF=\"/a.html\">", "hostS\\d", "p.html-", true);
  EXPECT_EQ(out,
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
            "<HTML lang=\"ja\">\r\n"
            "<SCRIPT TYPE=\"text/javascript\">\r\n"
            "location.replace(location.href.replace(/.html-$/, \".htm\")) ;\r\n"
            "</SCRIPT>\r\n"
            "</HTML>\r\n");
}

TEST_F(HtmlRewriteTest, PageTimesAreRestored) {
  for (bool special : {false, true}) {
    for (const char* name : {"t.html", "u.html", "v.asp"}) {
      std::string native = Native("hostA", name);
      Write_File(native, std::string(name) == "t.html" ? "<title>x</title>" : "no title");
      struct timespec ts[2] = {{1000000000, 123456789}, {1044321180, 987654321}};
      ASSERT_EQ(utimensat(AT_FDCWD, native.c_str(), ts, 0), 0);
      Html_Rewrite("hostA", name, kStamp, special);
      struct stat st;
      ASSERT_EQ(stat(native.c_str(), &st), 0);
      EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << name;
      EXPECT_EQ(st.st_atim.tv_nsec, 123456789) << name;
      EXPECT_EQ(st.st_mtim.tv_sec, 1044321180) << name;
      EXPECT_EQ(st.st_mtim.tv_nsec, 987654321) << name;
    }
  }
}

std::string g_fail_suffix;
int g_fail_skip = 0;
int Fail_Open(const char* op, std::string_view path) {
  if (std::string_view(op) != "open" || path.size() < g_fail_suffix.size() ||
      path.substr(path.size() - g_fail_suffix.size()) != g_fail_suffix)
    return 0;
  return g_fail_skip-- > 0 ? 0 : 1;
}

TEST_F(HtmlRewriteTest, FailuresLeaveThePageWhole) {
  // No page.
  Html_Rewrite("hostA", "gone.html", kStamp, false);
  EXPECT_TRUE(Logged("... Error input file not found !!"));
  EXPECT_FALSE(Exists(Native("hostA", "gone.html_new")));

  const std::string old_page = "<p>old <a href=\"/a.html\">a</a></p>\n";
  std::string native = Native("hostA", "p.html");

  // The HTML_New file cannot be created.
  Log_Reset();
  Write_File(native, old_page);
  g_fail_suffix = "p.html_new";
  g_fail_skip = 0;
  Fs_Set_Fault_Hook(Fail_Open);
  Html_Rewrite("hostA", "p.html", kStamp, false);
  EXPECT_TRUE(Logged("... Error HTML_New file not open !!"));
  EXPECT_EQ(Read_File(native), old_page);

  // The head of an untitled page too long to be held whole before it is
  // written goes in front through a second file. When that cannot be
  // made, the page keeps its old content; else it gets the line.
  Log_Reset();
  const std::string long_page = old_page + std::string(300000, ' ') + "\n";
  Write_File(native, long_page);
  g_fail_suffix = "p.html_new_";
  g_fail_skip = 0;
  Html_Rewrite("hostA", "p.html", kStamp, false);
  EXPECT_TRUE(Logged("... Error HTML_Name file not open !!"));
  EXPECT_EQ(Read_File(native), long_page);
  EXPECT_FALSE(Exists(native + "_new"));
  EXPECT_FALSE(Exists(native + "_new_"));
  Fs_Set_Fault_Hook(nullptr);
  Html_Rewrite("hostA", "p.html", kStamp, false);
  EXPECT_EQ(Read_File(native), std::string("<!-- ") + kTag + " NO TITLE !! -->\r\n<p>old <a href=\"a.html\">a</a></p>\r\n" +
                                   std::string(300000, ' ') + "\r\n");
  Write_File(native, old_page);

  // The HTML_New file cannot be written (a full disk): the page stays.
  Log_Reset();
  {
    Scoped_Fault full("write", "_new");
    Html_Rewrite("hostA", "p.html", kStamp, false);
  }
  EXPECT_TRUE(Logged("... Error HTML_New file not written !!"));
  EXPECT_EQ(Read_File(native), old_page);
  EXPECT_FALSE(Exists(native + "_new"));

  // Without faults the same page is rewritten with its NO TITLE line.
  Html_Rewrite("hostA", "p.html", kStamp, false);
  EXPECT_EQ(Read_File(native),
            std::string("<!-- ") + kTag + " NO TITLE !! -->\r\n<p>old <a href=\"a.html\">a</a></p>\r\n");
}

TEST_F(HtmlRewriteTest, OverlongPagePathIsNotCutShort) {
  std::string d = "hostA\\" + std::string(250, 'd') + "\\" + std::string(250, 'e');
  Html_Rewrite(d, "p.html", kStamp, false);
  EXPECT_TRUE(Logged("... Error input file not found !!"));
}

}  // namespace
