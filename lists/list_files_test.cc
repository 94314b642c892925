#include "lists/list_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {


// Fails the n-th open of one archive path ("open"), or every write to it
// while that open is in use ("write").
struct Fault {
  std::string op, path;
  int nth = 0;
  int opens = 0;
};
Fault g_fault;
int Fault_Hook(const char* op, std::string_view path) {
  if (path != g_fault.path) return 0;
  std::string_view o(op);
  if (o == "open") ++g_fault.opens;
  if (g_fault.opens != g_fault.nth) return 0;
  return o == g_fault.op ? 1 : 0;
}

std::string Join_Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::vector<std::string> Split_Crlf(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t e = text.find("\r\n", at);
    if (e == std::string::npos) {
      out.push_back(text.substr(at) + "<no line end>");
      break;
    }
    out.push_back(text.substr(at, e - at));
    at = e + 2;
  }
  return out;
}

class ListFilesTest : public Run_Fixture {
 protected:
  std::string list = log + "\\list.txt";
  std::string list_native = log_dir.Sub("list.txt");
  std::string tmpf_native = tmp_dir.Sub("CVN_File_Sort.txt");

  void SetUp() override {
    Run_Fixture::SetUp();
    Count_Pumps();
    g_fault = Fault{};
  }
  std::vector<std::string> Sorted(const std::vector<std::string>& lines) {
    Write_File(list_native, Join_Crlf(lines));
    File_Sort(list);
    return Split_Crlf(Read_File(list_native));
  }
};

TEST_F(ListFilesTest, SortPutsListsInArchiveOrderAndNamesBackInWrittenForm) {
  // Each case: lines in the wanted order; the sort gets them reversed.
  const std::vector<std::vector<std::string>> cases = {
      // Pages before pictures in a folder, both before a subfolder.
      {"hostA\\dir\\page.html 2003-01-01 00:00:00", "hostA\\dir\\pic.gif 2003-01-01 00:00:00",
       "hostA\\dir\\sub\\a.html 2003-01-01 00:00:00"},
      // dir2 sorts before the entries directly in dir; '_' after '\' and
      // before letters.
      {"hostA\\dir2\\x.html 2003-01-01 00:00:00", "hostA\\dir\\y.html 2003-01-01 00:00:00",
       "hostA\\dir\\sub\\b.html 2003-01-01 00:00:00", "hostA\\dir_x\\a.html 2003-01-01 00:00:00",
       "hostA\\dirx\\a.html 2003-01-01 00:00:00"},
      // OLD names before their file, -old before -OLD, 199x before 20xx.
      {"hostA\\top-old030101000000.html 2003-01-01 00:00:00", "hostA\\top-OLD991231235959.html 1999-12-31 23:59:59",
       "hostA\\top-OLD030101000000.html 2003-01-01 00:00:00", "hostA\\top.html 2003-02-01 00:00:00",
       "hostA\\top2.html 2003-01-01 00:00:00"},
      // Case does not count; only the exact image forms do (.Gif is none);
      // bytes from 0x80 on after all ASCII.
      {"hostA\\a.html 2003-01-01 00:00:00", "hostA\\B.Gif 2003-01-01 00:00:00", "hostA\\c.html 2003-01-01 00:00:00",
       "hostA\\z.html 2003-01-01 00:00:00", "hostA\\\x83\x5C.html 2003-01-01 00:00:00",
       "hostA\\a.gif 2003-01-01 00:00:00"},
  };
  for (const auto& want : cases) {
    std::vector<std::string> in(want.rbegin(), want.rend());
    EXPECT_EQ(Sorted(in), want);
    EXPECT_FALSE(Exists(tmpf_native));
  }
}

TEST_F(ListFilesTest, SortKeyRoundTripsAndMarksOldNames) {
  const char* lines[] = {
      "hostA\\dir\\page.html 2003-01-01 00:00:00",
      "hostA\\dir\\pic.jpeg 2003-01-01 00:00:00",
      "hostA\\top-OLD991231235959.html 1999-12-31 23:59:59",
      "hostA\\top-old030204011301.gif 2003-02-04 01:13:01",
      "hostA\\top-OLD03020401.html 2003-02-04 01:13:01",  // too few digits: no marker
      "hostA\\top-OLDxx0204011301.html 2003-02-04 01:13:01",
      "hostA\\\x83\x5C.html 2003-01-01 00:00:00",          // trail byte 0x5C is no separator
      "log_index_new.lst 0000-00-00 00:00:00",
      "",
      "-OLD",
  };
  for (const char* l : lines) {
    std::string key, back;
    Sort_Key_Make(l, &key);
    EXPECT_EQ(key.size(), std::string(l).size());
    Sort_Key_Undo(key, &back);
    EXPECT_EQ(back, l);
  }
  std::string key;
  Sort_Key_Make("hostA\\top-OLD991231235959.html 1999-12-31 23:59:59", &key);
  EXPECT_EQ(key, "hostA<top *BB 91231235959.html 1999-12-31 23:59:59");
  Sort_Key_Make("hostA\\d\\top-old030204011301.gif 2003-02-04 01:13:01", &key);
  EXPECT_EQ(key, "hostA\\d>top *AA030204011301.gif 2003-02-04 01:13:01");
  Sort_Key_Make("hostA\\\x83\x5C.html 2003-01-01 00:00:00", &key);
  EXPECT_EQ(key, "hostA<\x83\x5C.html 2003-01-01 00:00:00");
  // Only the exact picture forms, followed by the blank, count.
  const std::pair<const char*, char> forms[] = {
      {"h\\a.jpeg 2003-01-01 00:00:00", '>'},      {"h\\a.b.PNG 2003-01-01 00:00:00", '>'},
      {"h\\a.pjpeg 2003-01-01 00:00:00", '>'},     {"h.gif x\\a.html 2003-01-01 00:00:00", '>'},
      {"h\\a.jpeg.html 2003-01-01 00:00:00", '<'}, {"h\\a.Png 2003-01-01 00:00:00", '<'},
      {"h\\a.gifx 2003-01-01 00:00:00", '<'},      {"h\\a.gif", '<'},
  };
  for (const auto& [line, sep] : forms) {
    Sort_Key_Make(line, &key);
    EXPECT_EQ(key[std::string(line).rfind('\\')], sep) << line;
  }
  // A marker written -Old comes back as -OLD.
  std::string back;
  Sort_Key_Make("h\\a-Old030204011301.html 2003-02-04 01:13:01", &key);
  Sort_Key_Undo(key, &back);
  EXPECT_EQ(back, "h\\a-OLD030204011301.html 2003-02-04 01:13:01");
  // A damaged key with a '*' at its very start is left as it stands.
  Sort_Key_Undo("*B", &back);
  EXPECT_EQ(back, "*B");
}

TEST_F(ListFilesTest, ComparisonsFoldOnlyAsciiLettersAndCompareUnsignedBytes) {
  EXPECT_EQ(Line_Compare("Host\\A.html", "host\\a.HTML"), 0);
  EXPECT_LT(Line_Compare("a\\", "a_"), 0);
  EXPECT_LT(Line_Compare("a_", "aa"), 0);
  EXPECT_LT(Line_Compare("aZ", "a\x80"), 0);
  EXPECT_LT(Line_Compare("ab", "abc"), 0);
  EXPECT_GT(Line_Compare_Desc("ab", "abc"), 0);
  EXPECT_LT(Line_Compare_Desc("b", "a"), 0);
  EXPECT_LT(Sort_Key_Compare("h\\page.html 2003-01-01 00:00:00", "h\\pic.gif 2003-01-01 00:00:00"), 0);
  EXPECT_LT(Sort_Key_Compare("h\\dir2\\x.html 2003-01-01 00:00:00", "h\\dir\\y.html 2003-01-01 00:00:00"), 0);
  EXPECT_LT(Sort_Key_Compare("h\\a-OLD030101000000.html 2003-01-01 00:00:00", "h\\a.html 2003-01-01 00:00:00"), 0);
  EXPECT_EQ(Sort_Key_Compare("H\\A.html 2003-01-01 00:00:00", "h\\a.html 2003-01-01 00:00:00"), 0);
}

// A list line of number i whose names sort in the order of i; every 7th is
// a picture and every 11th an OLD name, so the key form matters.
std::string Big_Line(int i) {
  char buf[128];
  const char* ext = i % 7 == 0 ? "gif" : "html";
  const char* old = i % 11 == 0 ? "-OLD990101000000" : "";
  std::snprintf(buf, sizeof buf, "hostA\\d%03d\\f%06d%s.%s 2003-01-01 10:00:00", i / 1000, i, old, ext);
  return buf;
}

TEST_F(ListFilesTest, SortOfChunkBoundariesAndWorstOrdersComesOutComplete) {
  struct Case {
    int lines;
    bool shuffled;
    int passes;
  };
  const Case cases[] = {
      {0, false, 2},      {1, false, 2},     {19999, false, 2}, {20000, false, 4},
      {20001, false, 4},  {35000, false, 6}, {40000, false, 6}, {59999, true, 8},
  };
  for (const Case& c : cases) {
    std::vector<std::string> in;
    for (int i = c.lines - 1; i >= 0; --i) in.push_back(Big_Line(i));
    if (c.shuffled) std::shuffle(in.begin(), in.end(), std::mt19937(7));
    // The order File_Sort must give: Sort_Key_Compare's.
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const auto& l : in) {
      std::string k;
      Sort_Key_Make(l, &k);
      keyed.emplace_back(std::move(k), l);
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return Line_Compare(a.first, b.first) < 0; });
    std::vector<std::string> want;
    for (auto& kl : keyed) want.push_back(std::move(kl.second));
    pumps = 0;
    std::vector<std::string> got = Sorted(in);
    EXPECT_EQ(pumps, c.passes) << c.lines;
    ASSERT_EQ(got.size(), want.size()) << c.lines;
    EXPECT_TRUE(got == want) << c.lines;
    EXPECT_FALSE(Exists(tmpf_native));
  }
}

TEST_F(ListFilesTest, SortKeepsEveryByteOfOddLinesAndWritesCrLf) {
  // LF-only and CR LF line ends, a lone CR, an empty line, a last line
  // without a line end (its last character stays), and a line of 1200
  // characters, which comes back as lines of 511, 511 and 178 characters.
  std::string longline(1200, 'q');
  std::string in = "b\n" "a\r\n" "c\rx\r\n" "\r\n" + longline + "\r\n" "d";
  Write_File(list_native, in);
  File_Sort(list);
  std::vector<std::string> want = {"", "a", "b", "c\rx", "d", std::string(178, 'q'), std::string(511, 'q'),
                                   std::string(511, 'q')};
  EXPECT_EQ(Split_Crlf(Read_File(list_native)), want);
  // A line of exactly 511 characters stays whole.
  Write_File(list_native, std::string(511, 'z') + "\r\n" + "y\r\n");
  File_Sort(list);
  EXPECT_EQ(Read_File(list_native), "y\r\n" + std::string(511, 'z') + "\r\n");
}

TEST_F(ListFilesTest, SortFailuresLogTheirLineAndLeaveTheDocumentedState) {
  const std::vector<std::string> in = {"h\\b.html 2003-01-01 00:00:00", "h\\a.html 2003-01-01 00:00:00"};
  const std::string orig = Join_Crlf(in);
  const std::string keys_sorted = "h<a.html 2003-01-01 00:00:00\r\nh<b.html 2003-01-01 00:00:00\r\n";
  const std::string keys_unsorted = "h<b.html 2003-01-01 00:00:00\r\nh<a.html 2003-01-01 00:00:00\r\n";
  std::string tmpf = tmp + "\\CVN_File_Sort.txt";
  struct Case {
    const char* op;
    bool on_tmp;
    int nth;
    const char* line;  // null: no line at all
    std::string list_after;
    const char* tmpf_after;  // null: no TmpF
  };
  // Opens of the list: key pass, pass 1 (write), pass 2 (read), undo
  // (write); of TmpF: key pass (write), pass 1 (read), pass 2 (write), undo
  // (read). A side that fails to be written in place keeps its bytes.
  const Case cases[] = {
      {"open", false, 1, nullptr, orig, nullptr},
      {"open", true, 1, "... Error TmpF file not open !!  @ File_Sort", orig, nullptr},
      {"open", true, 2, "... Error Read_Side file not found !!  @ File_Sort", orig, keys_unsorted.c_str()},
      {"open", false, 2, "... Error Write_Side file not open !!  @ File_Sort", orig, keys_unsorted.c_str()},
      {"open", true, 4, "... Error TmpF file not found !!  @ File_Sort", keys_sorted, keys_sorted.c_str()},
      {"open", false, 4, "... Error SrcDst file not open !!  @ File_Sort", keys_sorted, keys_sorted.c_str()},
      {"write", true, 1, "... Error TmpF file not written !!  @ File_Sort", orig, nullptr},
      {"write", false, 2, "... Error Write_Side file not written !!  @ File_Sort", orig, keys_unsorted.c_str()},
      {"write", false, 4, "... Error SrcDst file not written !!  @ File_Sort", keys_sorted, keys_sorted.c_str()},
  };
  Fs_Set_Fault_Hook(Fault_Hook);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + (c.on_tmp ? " tmp #" : " list #") + std::to_string(c.nth));
    Fs_Delete(tmpf);
    Write_File(list_native, orig);
    Log_Reset();
    g_fault = Fault{c.op, c.on_tmp ? tmpf : list, c.nth, 0};
    File_Sort(list);
    if (c.line) {
      EXPECT_TRUE(Logged(c.line));
    } else {
      EXPECT_EQ(g_log.write_pos, 0);
    }
    EXPECT_EQ(Read_File(list_native), c.list_after);
    if (c.tmpf_after) {
      EXPECT_EQ(Read_File(tmpf_native), c.tmpf_after);
    } else {
      EXPECT_FALSE(Exists(tmpf_native));
    }
  }
}

TEST_F(ListFilesTest, DupliChkKeepsTheLastLineOfEachExactPath) {
  struct Case {
    std::vector<std::string> in, want;
  };
  const Case cases[] = {
      {{"a\\b.html 2003-01-01 10:00:00", "a\\b.html 2003-02-01 10:00:00"}, {"a\\b.html 2003-02-01 10:00:00"}},
      {{"a\\b.html 2003-01-01 10:00:00", "a\\B.html 2003-01-01 10:00:00"},
       {"a\\b.html 2003-01-01 10:00:00", "a\\B.html 2003-01-01 10:00:00"}},
      {{"a\\b.html 2003-01-01 10:00:00", "a\\b.html 2003-02-01 10:00:00", "a\\b.html 2003-03-01 10:00:00",
        "a\\c.html 2003-01-01 10:00:00"},
       {"a\\b.html 2003-03-01 10:00:00", "a\\c.html 2003-01-01 10:00:00"}},
      // Same length, different path.
      {{"a\\b.html 2003-01-01 10:00:00", "a\\c.html 2003-01-01 10:00:00"},
       {"a\\b.html 2003-01-01 10:00:00", "a\\c.html 2003-01-01 10:00:00"}},
      // Short lines count only when identical.
      {{"x", "x", "y"}, {"x", "y"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Write_File(list_native, Join_Crlf(c.in));
    File_Dupli_Chk(list);
    EXPECT_EQ(Read_File(list_native), Join_Crlf(c.want));
    EXPECT_FALSE(Exists(tmp_dir.Sub("CVN_File_Dupli_Chk.txt")));
  }
  // A missing list is no error; a TmpF that cannot be made leaves the list.
  File_Dupli_Chk(log + "\\none.txt");
  EXPECT_EQ(g_log.write_pos, 0);
  Write_File(list_native, Join_Crlf(cases[0].in));
  Fs_Set_Fault_Hook(Fault_Hook);
  g_fault = Fault{"open", tmp + "\\CVN_File_Dupli_Chk.txt", 1, 0};
  File_Dupli_Chk(list);
  EXPECT_TRUE(Logged("... Error TmpF file not open !!  @ File_Dupli_Chk"));
  EXPECT_EQ(Read_File(list_native), Join_Crlf(cases[0].in));
  g_fault = Fault{"write", tmp + "\\CVN_File_Dupli_Chk.txt", 1, 0};
  File_Dupli_Chk(list);
  EXPECT_TRUE(Logged("... Error TmpF file not written !!  @ File_Dupli_Chk"));
  EXPECT_EQ(Read_File(list_native), Join_Crlf(cases[0].in));
}

}  // namespace
