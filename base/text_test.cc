#include "base/text.h"

#include <gtest/gtest.h>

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

TEST(MemFindTest, PassesOverNulBytesAndStaysWithinTheCount) {
  const unsigned char bytes[] = {'x', 0, 'H', 'T', 't', 'p', ':', '/', '/', 'a'};
  EXPECT_EQ(Mem_Find(bytes, "http://", sizeof bytes), 2);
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
  std::string t = "a\x83\x5C\\b";
  EXPECT_EQ(Char_Replace(&t, '\\', '/'), 1);
  EXPECT_EQ(t, "a\x83\x5C/b");
  EXPECT_EQ(Mb_Find_Last("x\x83\x5C", '\\'), kNotFound);
  const unsigned char le[] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(Get_U32(le), 0x12345678u);
}

}  // namespace
