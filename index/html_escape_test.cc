/*
 * Runs one table of inputs through the five escape functions and compares each result byte for
 * byte with the form wanted in that context.
 */
#include "index/html_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

TEST(HtmlEscapeTest, EachContextAndTheSecondBytesOfShiftJis) {
  const std::string so = Sjis("ソ");  // 0x83 0x5C: its second byte is no backslash
  // Each row gives the input, then the five results in the order the loop calls the functions. The
  // last row holds the double-byte case, which must come through all five unchanged.
  struct Case {
    std::string in, angles, attr, js, js2, www;
  } cases[] = {
      {"plain/path.html", "plain/path.html", "plain/path.html", "plain/path.html", "plain/path.html",
       "plain/path.html"},
      {"a<b>&c", "a&lt;b&gt;&c", "a&lt;b&gt;&amp;c", "a\\x3Cb>&c", "a<b>&c", "a&lt;b&gt;&amp;c"},
      {"q\"u'o\\te", "q\"u'o\\te", "q&quot;u'o\\te", "q\\\"u\\'o\\\\te", "q\\\\\\\"u'o\\\\\\\\te",
       "q&quot;u\\'o\\\\te"},
      {"</SCRIPT>", "&lt;/SCRIPT&gt;", "&lt;/SCRIPT&gt;", "\\x3C/SCRIPT>", "<\\\\/SCRIPT>", "&lt;/SCRIPT&gt;"},
      {"cr\rlf\n", "cr\rlf\n", "cr\rlf\n", "cr\\x0Dlf\\x0A", "cr lf ", "cr\\x0Dlf\\x0A"},
      {so + "x", so + "x", so + "x", so + "x", so + "x", so + "x"},
  };
  // The input is printed on a mismatch, which tells the rows apart.
  for (const Case& c : cases) {
    EXPECT_EQ(Html_Angles(c.in), c.angles) << c.in;
    EXPECT_EQ(Html_Attr(c.in), c.attr) << c.in;
    EXPECT_EQ(Js_Str(c.in), c.js) << c.in;
    EXPECT_EQ(Js_Str2(c.in), c.js2) << c.in;
    EXPECT_EQ(Js_Html_Str1(c.in), c.www) << c.in;
  }
}

}  // namespace
