/*
 * Checks how Parse_Target sorts a raw request target into archive file, manual, alive probe or
 * refusal, and how Utf8_Parts_To_Cp932 re-encodes names. The parts of an accepted archive target
 * are joined with Saved_Path and compared with the expected bytes, so splitting and decoding are
 * tested together. No folder or server is set up: each verdict has to come from the target's text
 * and the token.
 */
#include "server/request_path.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace {

// 32 lowercase hex digits, the form Token_Ok takes from a state file. Refused rows below change
// its last digit, cut it to 31 digits or extend it to 33.
const char kToken[] = "0123456789abcdef0123456789abcdef";

struct Target_Case {
  const char* target;
  Target_Kind kind;
  const char* saved;  // parts joined by backslashes when not refused
};

TEST(ParseTarget, TokenTraversalAndTemporaryNames) {
  // Targets stand as sent, escapes undecoded. In the a%20b/c+d row %20 becomes a space, the plus
  // stays and the slash divides, giving "a b" and "c+d"; in the row before the last part, ?x=1#f
  // is dropped. %5C passes as the second byte of %95%5C but is refused after "..", where it is a
  // backslash of its own.
  const Target_Case cases[] = {
      {"/0123456789abcdef0123456789abcdef/log_index_top.html", kTargetArchive, "log_index_top.html"},
      {"/0123456789abcdef0123456789abcdef/www.a.test/d/p.html?x=1#f", kTargetArchive, "www.a.test\\d\\p.html"},
      {"/0123456789abcdef0123456789abcdef/find-q-a", kTargetArchive, "find-q-a"},
      {"/0123456789abcdef0123456789abcdef/a%20b/c+d", kTargetArchive, "a b\\c+d"},
      // a CP932 name whose second byte is a backslash: one character, allowed
      {"/0123456789abcdef0123456789abcdef/%95%5C.html", kTargetArchive, "\x95\x5C.html"},
      {"/0123456789abcdef0123456789abcdef/_corvane/manual.html", kTargetManual, ""},
      {"/0123456789abcdef0123456789abcdef/_corvane/alive", kTargetAlive, ""},
      // token: wrong, shorter, longer, missing, not first
      {"/0123456789abcdef0123456789abcdee/log_index_top.html", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcde/log_index_top.html", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef0/log_index_top.html", kTargetRefused, ""},
      {"/log_index_top.html", kTargetRefused, ""},
      {"/x/0123456789abcdef0123456789abcdef/log_index_top.html", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef", kTargetRefused, ""},
      {"http://127.0.0.1/0123456789abcdef0123456789abcdef/a.html", kTargetRefused, ""},
      {"*", kTargetRefused, ""},
      // leaving the folder, however spelt
      {"/0123456789abcdef0123456789abcdef/../secret", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/a/../../secret", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/%2e%2e/secret", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/%2E%2e/secret", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/.%2e/secret", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/./log_index_top.html", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/a%2f..%2f..%2fsecret", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/%2Fetc%2Fpasswd", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/..%5csecret", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef//etc/passwd", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/C:%5cwindows", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/a%00.html", kTargetRefused, ""},
      // folders are not listed
      {"/0123456789abcdef0123456789abcdef/", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/www.a.test/", kTargetRefused, ""},
      // bad escapes
      {"/0123456789abcdef0123456789abcdef/a%zz.html", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/a%4", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/a%", kTargetRefused, ""},
      // a writer's temporary files
      {"/0123456789abcdef0123456789abcdef/log_index_top.htm_", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/log_index__new001.j_", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/log_index_old.lst_", kTargetRefused, ""},
      // the server's own folder holds nothing else
      {"/0123456789abcdef0123456789abcdef/_corvane/other.html", kTargetRefused, ""},
      {"/0123456789abcdef0123456789abcdef/_corvane/manual.html/x", kTargetRefused, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> parts;
    EXPECT_EQ(Parse_Target(c.target, kToken, &parts), c.kind) << c.target;
    if (c.kind == kTargetArchive) {
      EXPECT_EQ(Saved_Path(parts), c.saved) << c.target;
    }
    // A refusal must leave no partly decoded parts behind, even when it comes late, as after the
    // valid "a" in /a/../../secret.
    if (c.kind == kTargetRefused) {
      EXPECT_TRUE(parts.empty()) << c.target;
    }
  }
}

// "//a.html" has an empty first segment, which a plain comparison would find equal to the empty
// token. It has to be refused all the same, or an empty token would open the archive.
TEST(ParseTarget, NoTokenMatchesAnEmptyOne) {
  std::vector<std::string> parts;
  EXPECT_EQ(Parse_Target("//a.html", "", &parts), kTargetRefused);
}

TEST(Utf8PartsToCp932, BrowserFormOfAShiftJisName) {
  std::vector<std::string> out;
  // "表示" as a browser sends it from a Shift_JIS page's link: UTF-8
  ASSERT_TRUE(Utf8_Parts_To_Cp932({"www.a.test", "\xE8\xA1\xA8\xE7\xA4\xBA.html"}, &out));
  // E8 A1 A8 becomes 95 5C and E7 A4 BA becomes 8E A6. The first backslash joins the parts; the 5C
  // after 95 belongs to the character.
  EXPECT_EQ(Saved_Path(out), "www.a.test\\\x95\x5C\x8E\xA6.html");
  // nothing to convert, not UTF-8 (already CP932), or a character CP932 lacks
  EXPECT_FALSE(Utf8_Parts_To_Cp932({"www.a.test", "p.html"}, &out));
  // 95 is a UTF-8 continuation byte and cannot begin a character. On false Serve_Archive skips its
  // second lookup.
  EXPECT_FALSE(Utf8_Parts_To_Cp932({"\x95\x5C.html"}, &out));
  EXPECT_FALSE(Utf8_Parts_To_Cp932({"\xF0\x9F\x98\x80.html"}, &out));
}

}  // namespace
