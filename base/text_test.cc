/*
 * Checks the helpers of base/text.h, by fixed cases and, for Str_Find, against a second
 * implementation. Hand-picked texts pin down the blank and folding rules first. Then pseudo-random
 * texts go through both Str_Find and a plain bytewise search, which must agree on every position.
 * The remaining tests cover Mem_Find and the small parsing, copying and double-byte helpers.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(StrFindTest, FoldsAsciiLettersAndBlanksMatchRuns) {
  struct Case {
    const char* text;
    const char* pattern;
    long pos;
  } cases[] = {
      {"ab", "a b", 0},
      {"a   b", "a b", 0},
      {"a-b", "a b", kNotFound},
      {"x content-type:text/html", "Content-type: text/html", 2},
      {"Content-Type:   text/html", "Content-type: text/html", 0},
      {"<title>", "<TITLE>", 0},
      {"<titl", "<TITLE>", kNotFound},
      {"hhttp://", "http://", 1},
      {"a ", "a ", 0},
      {"", "a", kNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(Str_Find(c.text, c.pattern), c.pos) << c.text << " / " << c.pattern;
}

// The search as it was written byte by byte; the one in use passes the
// bytes that cannot begin a match in blocks and must find the same.
long Str_Find_Bytewise(std::string_view text, std::string_view pattern) {
  size_t n = text.find('\0');
  if (n == std::string_view::npos) n = text.size();
  size_t m = pattern.size();
  if (m == 0) return kNotFound;
  size_t s = 0, i = 0, j = 0;
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (;;) {
    if (i >= n) return kNotFound;
    char tc = fold(text[i]);
    char pc = fold(pattern[j]);
    if (pc == ' ') {
      if (tc == ' ') {
        ++i;
        // The text may end inside the run that the pattern's last blank matches: "a " in "a "
        // leaves i at 2 with j still 1, and the check at the top of the loop would otherwise
        // report no match.
        if (i >= n && j + 1 >= m) return static_cast<long>(s);
      } else {
        // The blank is given up without using a text byte, which is how "a b" matches "ab".
        ++j;
        if (j >= m) return static_cast<long>(s);
      }
    } else if (tc == pc) {
      ++i;
      ++j;
      if (j >= m) return static_cast<long>(s);
    } else {
      ++s;
      char p0 = fold(pattern[0]);
      if (p0 != ' ')
        while (s < n && fold(text[s]) != p0) ++s;
      i = s;
      j = 0;
    }
  }
}

TEST(StrFindTest, FindsWhatTheBytewiseSearchFinds) {
  // Letters in both cases, the bytes one bit away from them (@, [, `, {),
  // blanks, a NUL, Shift_JIS bytes; texts across the block sizes.
  const char kBytes[] = {'h', 'H', 't', 'T', 'p', ':', '/', ' ', ' ', 'c', 'C', '@', '[', '`', '{', '\x81',
                         '\xE0', '\x88', '\0', 'x'};
  const char* kPatterns[] = {"http://", "h", "H t", "c", " c", "tt", "@", "[", "`p", "Content-type: text/html",
                             "\x81\x88", ":/", "x"};
  uint32_t seed = 12345;
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 20000; ++round) {
    std::string text(next() % 70, ' ');
    // Every third round draws from all the bytes; the others leave out the last two, NUL and x, so
    // that no NUL cuts the text short.
    for (char& c : text) c = kBytes[next() % (sizeof kBytes - (round % 3 == 0 ? 0 : 2))];
    for (const char* p : kPatterns)
      ASSERT_EQ(Str_Find(text, p), Str_Find_Bytewise(text, p)) << "round " << round << " pattern " << p;
  }
}

TEST(MemFindTest, PassesOverNulBytesAndStaysWithinTheCount) {
  const unsigned char bytes[] = {'x', 0, 'H', 'T', 't', 'p', ':', '/', '/', 'a'};
  EXPECT_EQ(Mem_Find(bytes, "http://", sizeof bytes), 2);
  // The match at 2 needs seven bytes, up to 9, one more than the count allows.
  EXPECT_EQ(Mem_Find(bytes, "http://", 8), kNotFound);
}

TEST(TextHelpersTest, NumParseCopyChopAndCut) {
  EXPECT_EQ(Num_Parse("  0x1F"), 31);
  EXPECT_EQ(Num_Parse("3\x1F" "5"), 3);  // a control character ends the number
  EXPECT_EQ(Num_Parse("12,5"), 12);
  EXPECT_EQ(Num_Parse("007"), 7);
  EXPECT_EQ(Num_Parse(" 0x1F"), 31);
  EXPECT_EQ(Num_Parse("12345678901"), 1234567890);  // positions 0..9 only
  EXPECT_EQ(Num_Parse(""), 0);
  std::string s;
  Str_Copy_N(&s, std::string(300, 'q'), 256);
  EXPECT_EQ(s.size(), 255u);
  std::string line = "abc";  // a piece cut by the read bound: a real character goes
  Line_Chop(&line);
  EXPECT_EQ(line, "ab");
  std::string p = "C:\\LOG\\";
  Bslash_Cut(&p);
  EXPECT_EQ(p, "C:\\LOG");
  // 0x5C after the lead byte 0x83 is the second half of a character, so only the backslash
  // standing alone is replaced.
  std::string t = "a\x83\x5C\\b";
  EXPECT_EQ(Char_Replace(&t, '\\', '/'), 1);
  EXPECT_EQ(t, "a\x83\x5C/b");
  EXPECT_EQ(Mb_Find_Last("x\x83\x5C", '\\'), kNotFound);
  const unsigned char le[] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(Get_U32(le), 0x12345678u);
}

}  // namespace
