#include "platform/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/fs_internal.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

std::string Hex(std::string_view s) {
  std::string h;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x ", c);
    h += b;
  }
  return h;
}

class FsTest : public ::testing::Test {
 protected:
  // The folder's UTF-8 name ends in "ミ", whose last byte 0x9F is a CP932
  // lead byte: the root must never be scanned as CP932.
  Temp_Dir dir{"logミ"};
  std::string root = dir.path();
  void SetUp() override { Fs_Set_Roots({root}); }
  void TearDown() override {
    Fs_Set_Roots({});
    Fs_Set_Fault_Hook(nullptr);
    Fs_Limit_Text_Width(32);
  }
};

TEST_F(FsTest, RelativePartBecomesNativeBelowARootWhoseNameEndsInALeadByte) {
  std::string native;
  ASSERT_TRUE(Fs_Native(root + "\\host\\dir\\a.html", &native));
  EXPECT_EQ(native, root + "/host/dir/a.html");
  // A trail byte 0x5C belongs to its character and stays in the name.
  std::string so = Utf8_To_Cp932("ソ");  // 0x83 0x5C
  ASSERT_EQ(so, "\x83\x5C");
  ASSERT_TRUE(Fs_Native(root + "\\host\\" + so + ".html", &native));
  EXPECT_EQ(native, root + "/host/" + so + ".html");
  EXPECT_EQ(Fs_Root_Length(root + "\\x"), root.size());
  EXPECT_EQ(Fs_Root_Length(root + "x\\y"), 0u);
}

TEST_F(FsTest, RefusesNamesWindowsRefusesAndComponentsLeavingTheRoot) {
  std::string native;
  for (const char* rel : {"\\a*b", "\\a?b", "\\a\"b", "\\a<b", "\\a>b", "\\a|b", "\\a:b", "\\a/b",
                          "\\a\x01" "b", "\\..\\x", "\\a\\.\\b", "\\a\\\\b", "\\a\\", "\\x\\..",
                          "\\\x83/x"}) {
    EXPECT_FALSE(Fs_Native(root + rel, &native)) << rel;
  }
  EXPECT_EQ(Fs_Open(root + "\\..\\escape.txt", "wt"), nullptr);
  EXPECT_FALSE(Exists(dir.path() + "/../escape.txt"));
}

// The conversion checks and joins in one pass; the split into components
// and the check of each one, done apart, say what it must give.
TEST_F(FsTest, OnePassConversionAgreesWithSplitAndCheckOnRandomPaths) {
  const char kBytes[] = {'a', '.', '\\', '\\', '/', ':', '*', '\x01', ' ', '\x83', '\x9f', '\x5c', '\x3f', '\x40', '\xe0', 'Z'};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string rel;
    for (size_t n = next() % 12; n > 0; --n) rel.push_back(kBytes[next() % sizeof kBytes]);
    std::string expected;
    bool ok = true;
    for (std::string_view c : Fs_Split_Rel(rel)) {
      ok = ok && Fs_Component_Ok(c);
      expected += '/';
      expected += c;
    }
    std::string native;
    ASSERT_EQ(Fs_Native(root + "\\" + rel, &native), ok) << Hex(rel);
    if (ok) {
      ASSERT_EQ(native, root + expected) << Hex(rel);
    }
    Fs_At at;
    Fs_Hold_Roots();
    bool held = Fs_Native_At(root + "\\" + rel, &at);
    Fs_Release_Roots();
    ASSERT_EQ(held, ok) << Hex(rel);
    if (ok) {
      ASSERT_EQ("/" + at.path, expected) << Hex(rel);
    }
  }
}

TEST_F(FsTest, TextModeTranslatesLineEndsBothWaysAndKeepsLoneCrAnd1A) {
  std::string p = root + "\\t.txt";
  Fs_File* f = Fs_Open(p, "wt");
  ASSERT_NE(f, nullptr);
  Fs_Puts(f, "one\ntwo\r\n");
  Fs_Close(f);
  EXPECT_EQ(Read_File(root + "/t.txt"), "one\r\ntwo\r\r\n");

  Write_File(root + "/r.txt", std::string("a\r\nb\rc\x1A" "d\nlonglonglong\n", 22));
  f = Fs_Open(root + "\\r.txt", "rt");
  ASSERT_NE(f, nullptr);
  std::string line;
  ASSERT_TRUE(Fs_Gets(f, &line, 100));
  EXPECT_EQ(line, "a\n");
  ASSERT_TRUE(Fs_Gets(f, &line, 100));
  EXPECT_EQ(line, std::string("b\rc\x1A" "d\n"));
  // A bound shorter than the line gives it in pieces.
  ASSERT_TRUE(Fs_Gets(f, &line, 4));
  EXPECT_EQ(line, "long");
  ASSERT_TRUE(Fs_Gets(f, &line, 100));
  EXPECT_EQ(line, "longlong\n");
  EXPECT_FALSE(Fs_Gets(f, &line, 100));
  Fs_Close(f);

  f = Fs_Open(root + "\\r.txt", "rb");
  char buf[64];
  EXPECT_EQ(Fs_Read(f, buf, sizeof buf), 22u);
  Fs_Close(f);
}

TEST_F(FsTest, BulkTextReadsAndWritesMatchTheByteRuleAtEveryBoundary) {
  // Random text rich in CR and LF, larger than the write chunk; read back in
  // odd sizes so that CR LF pairs straddle the reads.
  std::string text;
  uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    unsigned r = (seed >> 16) % 10;
    text.push_back(r == 0 ? '\r' : r == 1 ? '\n' : static_cast<char>('a' + r));
  }
  std::string want_raw;
  for (char c : text) {
    if (c == '\n') want_raw += '\r';
    want_raw += c;
  }
  Fs_File* f = Fs_Open(root + "\\w.txt", "wt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Fs_Write(f, text.data(), text.size()), text.size());
  Fs_Close(f);
  EXPECT_EQ(Read_File(root + "/w.txt"), want_raw);

  std::string want_read;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    want_read += text[i];
  }
  Write_File(root + "/r.txt", text);
  for (size_t piece : {1u, 7u, 1024u, 65537u}) {
    f = Fs_Open(root + "\\r.txt", "rt");
    ASSERT_NE(f, nullptr);
    std::string got, buf(piece, '\0');
    size_t n;
    while ((n = Fs_Read(f, buf.data(), piece)) > 0) got.append(buf, 0, n);
    Fs_Close(f);
    EXPECT_EQ(got, want_read) << piece;
  }
}

TEST_F(FsTest, TextModeMatchesTheByteRuleWhereLineEndsMeetWordAndBufferEdges) {
  // Line ends at every place of a 64-byte block (the widest the translation
  // takes at once) and at the edges of the stream's 64 KB buffer and of the
  // reads, lone and final CRs, NUL bytes; at every vector width.
  std::vector<std::string> cases = {"", "\r", "\n", "a\r", "\r\n", "\r\r\n", "\n\r", "\r\n\r",
                                    std::string("a\0\r\n\0\r\0", 7), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r"};
  for (size_t at = 0; at < 72; ++at) {
    for (const char* end : {"\r\n", "\r", "\n", "\r\r\n\n"}) {
      std::string s(at, 'x');
      s += end;
      for (int k = 0; k < 4; ++k) s += "0123456789abcdefghij0123456789abcdefghij";
      cases.push_back(s);
      cases.push_back(s.substr(0, at + std::strlen(end)));
    }
  }
  // Line ends one to twenty bytes apart: none, one or several in a block.
  for (size_t gap = 1; gap <= 20; ++gap) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
      std::string s;
      while (s.size() < 200) s += std::string(gap, '\0') + end;
      cases.push_back(s);
    }
  }
  for (size_t at : {65534u, 65535u, 65536u}) {
    for (const char* end : {"\r\n", "\r", "\r\r", "\r\nz"}) cases.push_back(std::string(at, '\0') + end);
  }
  // One NUL at every place of a block, in text that has no other: a read
  // that gives it must say so.
  for (size_t at = 0; at < 72; ++at) cases.push_back(std::string(at, 'x') + '\0' + std::string(150, 'y') + "\r\n");
  for (size_t c = 0; c < 2 * cases.size(); ++c) {
    const std::string& text = cases[c % cases.size()];
    Fs_Limit_Text_Width(c < cases.size() ? 16 : 32);
    std::string want_read, want_raw;
    for (size_t i = 0; i < text.size(); ++i) {
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) want_read += text[i];
      if (text[i] == '\n') want_raw += '\r';
      want_raw += text[i];
    }
    Write_File(root + "/r.txt", text);
    for (size_t piece : {1u, 3u, 8u, 1024u, 65536u, 65537u}) {
      Fs_File* f = Fs_Open(root + "\\r.txt", "rt");
      ASSERT_NE(f, nullptr);
      std::string got, buf(piece, '\0');
      size_t n;
      while ((n = Fs_Read(f, buf.data(), piece)) > 0) {
        if (std::memchr(buf.data(), '\0', n)) EXPECT_TRUE(Fs_Read_Nul(f)) << "case " << c << " read " << piece;
        got.append(buf, 0, n);
      }
      Fs_Close(f);
      EXPECT_EQ(got, want_read) << "case " << c << " read " << piece;
    }
    for (size_t piece : {1u, 7u, 4096u, 40000u}) {
      Fs_File* f = Fs_Open(root + "\\w.txt", "wt");
      ASSERT_NE(f, nullptr);
      for (size_t i = 0; i < text.size(); i += piece) {
        size_t k = std::min(piece, text.size() - i);
        EXPECT_EQ(Fs_Write(f, text.data() + i, k), k);
      }
      EXPECT_EQ(Fs_Close(f), 1);
      EXPECT_EQ(Read_File(root + "/w.txt"), want_raw) << "case " << c << " write " << piece;
    }
  }
}

// The text mode's byte rule (CR LF read as LF, LF written as CR LF).
std::string Folded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}
std::string Expanded(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST_F(FsTest, LargeTextReadsAndWritesKeepTheByteRuleAcrossTheirBulkBuffers) {
  // Over 2 MB, with the same line end pattern across every 64 KB mark at
  // the same place, for every pattern and place: wherever a bulk read of
  // the file stops, each way of straddling it comes once.
  std::string text;
  for (std::string_view end : {"\r\n", "\r", "\r\r\n", "\r\n\r\n", "\n"}) {
    for (size_t j = 1; j <= end.size(); ++j) {
      Fs_Limit_Text_Width(j % 2 ? 32 : 16);
      text.clear();
      for (size_t mark = 1; mark <= 34; ++mark) {
        text.resize(mark * 65536 - j, static_cast<char>('a' + mark % 26));
        text += end;
      }
      text += "end\r";
      std::string want = Folded(text);
      Write_File(root + "/big.txt", text);
      for (size_t piece : {16384u, 65537u, 3000000u}) {
        Fs_Handle f(Fs_Open(root + "\\big.txt", "rt"));
        ASSERT_TRUE(f);
        std::string got, buf(piece, '\0');
        size_t n;
        while ((n = Fs_Read(f.get(), buf.data(), piece)) > 0) got.append(buf, 0, n);
        EXPECT_EQ(got, want) << piece << " " << j;
        EXPECT_TRUE(Fs_Eof(f.get()));
        EXPECT_FALSE(Fs_Error(f.get()));
      }
    }
  }
  // Written in pieces, text and raw mixed and flushed on the way, the bytes
  // come out in order.
  std::string want_raw;
  Fs_File* w = Fs_Open(root + "\\big_out.txt", "wt");
  ASSERT_NE(w, nullptr);
  for (size_t i = 0, k = 0; i < text.size(); ++k) {
    size_t piece = std::min(text.size() - i, std::vector<size_t>{1, 4095, 70000, 300000}[k % 4]);
    std::string_view part(text.data() + i, piece);
    if (k % 3 == 2) {
      EXPECT_EQ(Fs_Write_Raw(w, part.data(), part.size()), part.size());
      want_raw += part;
    } else {
      EXPECT_EQ(Fs_Write(w, part.data(), part.size()), part.size());
      want_raw += Expanded(part);
    }
    if (k % 5 == 4) {
      EXPECT_EQ(Fs_Flush(w), 1);
    }
    i += piece;
  }
  EXPECT_EQ(Fs_Close(w), 1);
  EXPECT_EQ(Read_File(root + "/big_out.txt"), want_raw);
}

TEST_F(FsTest, TextPutInFrontOnlyWhileNothingWasWrittenOut) {
  // In front of what is still buffered, with the text mode's line ends.
  for (const char* mode : {"wt", "wb"}) {
    Fs_File* f = Fs_Open(root + "\\front.txt", mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Fs_Puts(f, "body\n"), 1);
    EXPECT_EQ(Fs_Put_Front(f, "head\n"), 1);
    EXPECT_EQ(Fs_Close(f), 1);
    EXPECT_EQ(Read_File(root + "/front.txt"), mode[1] == 't' ? "head\r\nbody\r\n" : "head\nbody\n");
  }
  // Once bytes went to the file, or where the file had some, nothing is put.
  Fs_File* f = Fs_Open(root + "\\front.txt", "wt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Fs_Puts(f, "body\n"), 1);
  EXPECT_EQ(Fs_Flush(f), 1);
  EXPECT_EQ(Fs_Puts(f, "more\n"), 1);
  EXPECT_EQ(Fs_Put_Front(f, "head\n"), 0);
  EXPECT_EQ(Fs_Close(f), 1);
  EXPECT_EQ(Read_File(root + "/front.txt"), "body\r\nmore\r\n");
  f = Fs_Open(root + "\\front.txt", "at");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Fs_Put_Front(f, "head\n"), 0);
  EXPECT_EQ(Fs_Close(f), 1);
  EXPECT_EQ(Read_File(root + "/front.txt"), "body\r\nmore\r\n");
}

TEST_F(FsTest, BulkTextReadSeesAFileThatGrewAfterItsOpeningAndMixesWithOtherReads) {
  // The length seen at opening is no limit: what was appended since is read too.
  Write_File(root + "/g.txt", "first\r\n");
  Fs_Handle f(Fs_Open(root + "\\g.txt", "rt"));
  ASSERT_TRUE(f);
  std::string more = std::string(100000, 'x') + "\r\nlast line\r\n";
  {
    Fs_Handle a(Fs_Open(root + "\\g.txt", "ab"));
    ASSERT_TRUE(a);
    ASSERT_EQ(Fs_Write_Raw(a.get(), more.data(), more.size()), more.size());
  }
  std::string buf(65536, '\0');
  std::string got(buf.data(), Fs_Read(f.get(), buf.data(), buf.size()));
  EXPECT_EQ(got.size(), buf.size());
  // After a bulk read, character, line and raw reads go on where it stopped.
  int c = Fs_Getc(f.get());
  got += static_cast<char>(c);
  std::string line;
  ASSERT_TRUE(Fs_Gets(f.get(), &line, 1000000));
  got += line;
  char raw[5];
  ASSERT_EQ(Fs_Read_Raw(f.get(), raw, sizeof raw), sizeof raw);
  got.append(raw, sizeof raw);
  while (size_t n = Fs_Read(f.get(), buf.data(), buf.size())) got.append(buf, 0, n);
  EXPECT_EQ(got, Folded("first\r\n" + more));
  EXPECT_EQ(Fs_Getc(f.get()), -1);
  EXPECT_TRUE(Fs_Eof(f.get()));
}

TEST_F(FsTest, CopyKeepsWriteTimeAndMoveRefusesAnExistingDestination) {
  Write_File(root + "/a", "first");
  Set_Mtime(root + "/a", 1046873229);
  ASSERT_EQ(Fs_Copy(root + "\\a", root + "\\b"), 1);
  EXPECT_EQ(Read_File(root + "/b"), "first");
  EXPECT_EQ(Mtime(root + "/b"), 1046873229);
  Write_File(root + "/c", "other");
  EXPECT_EQ(Fs_Move(root + "\\a", root + "\\c"), 0);
  EXPECT_EQ(Read_File(root + "/c"), "other");
  EXPECT_EQ(Fs_Move(root + "\\a", root + "\\d"), 1);
  EXPECT_EQ(Mtime(root + "/d"), 1046873229);
  EXPECT_EQ(Fs_Mkdir(root + "\\sub"), 0);
  EXPECT_EQ(Fs_Mkdir(root + "\\sub"), -1);
}

// The names in a folder, sorted.
std::string Names_In(const std::string& folder) {
  std::vector<std::string> names;
  Fs_Search* s = Fs_Find_First(folder + "\\*.*");
  Fs_Entry e;
  while (s && Fs_Find_Next(s, &e)) names.push_back(e.name);
  if (s) Fs_Find_Close(s);
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += n + " ";
  return all;
}

// A new file has no name until it is whole, and never takes one that is
// in use; closed unnamed, it leaves nothing.
TEST_F(FsTest, NewFilesGetTheirNameOnlyWhenWholeAndNeverAnotherFilesName) {
  ASSERT_TRUE(Fs_Unnamed_Files());  // the test folders' file system has them
  Write_File(root + "/a", "first");
  Set_Mtime(root + "/a", 1046873229);
  Write_File(root + "/taken", "other");
  EXPECT_EQ(Fs_Copy_New(root + "\\a", root + "\\b"), kFs_New_Done);
  EXPECT_EQ(Read_File(root + "/b"), "first");
  EXPECT_EQ(Mtime(root + "/b"), 1046873229);
  EXPECT_EQ(Fs_Copy_New(root + "\\a", root + "\\taken"), kFs_New_Taken);
  EXPECT_EQ(Fs_Copy_New(root + "\\gone", root + "\\c"), kFs_New_Failed);
  EXPECT_EQ(Fs_Copy_New(root + "\\a", root + "\\no folder\\c"), kFs_New_Failed);
  EXPECT_EQ(Read_File(root + "/taken"), "other");
  EXPECT_EQ(Names_In(root), "a b taken ");

  Fs_New_Result why;
  Fs_File* f = Fs_Open_Unnamed(root + "\\u.txt", "wt", &why);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(why, kFs_New_Done);
  Fs_Puts(f, "line\n");
  EXPECT_EQ(Names_In(root), "a b taken ");
  Fs_Times t;
  t.atime_sec = t.mtime_sec = 1100000000;
  EXPECT_EQ(Fs_Set_Times_Of(f, t), 1);
  EXPECT_EQ(Fs_Name_File(f, root + "\\taken"), kFs_New_Taken);
  EXPECT_EQ(Fs_Name_File(f, root + "\\u.txt"), kFs_New_Done);
  EXPECT_EQ(Fs_Close(f), 1);
  EXPECT_EQ(Read_File(root + "/u.txt"), "line\r\n");
  EXPECT_EQ(Mtime(root + "/u.txt"), 1100000000);
  f = Fs_Open_Unnamed(root + "\\v.txt", "wb", &why);
  ASSERT_NE(f, nullptr);
  Fs_Puts(f, "dropped");
  Fs_Close(f);
  EXPECT_EQ(Names_In(root), "a b taken u.txt ");

  Fs_Set_Unnamed_Files(false);
  EXPECT_FALSE(Fs_Unnamed_Files());
  EXPECT_EQ(Fs_Open_Unnamed(root + "\\w.txt", "wt", &why), nullptr);
  EXPECT_EQ(why, kFs_New_Unsupported);
  EXPECT_EQ(Fs_Copy_New(root + "\\a", root + "\\w"), kFs_New_Unsupported);
  Fs_Set_Unnamed_Files(true);
  EXPECT_EQ(Names_In(root), "a b taken u.txt ");
}

// The same file steps, with the roots held and without: every result, name,
// content and time is the same, and names leaving the root stay refused.
TEST_F(FsTest, HeldRootsChangeNoResultAndStillRefuseEveryEscape) {
  auto steps = [&](const std::string& tag) {
    std::string d = root + "\\" + tag, t;
    auto note = [&t](long v) { t += std::to_string(v) + " "; };
    note(Fs_Mkdir(d));
    note(Fs_Mkdir(d + "\\sub"));
    note(Fs_Mkdir(d));
    Fs_File* f = Fs_Open(d + "\\sub\\a.txt", "wt");
    note(f != nullptr);
    if (f) {
      Fs_Puts(f, "one\n");
      Fs_Close(f);
    }
    f = Fs_Open(d + "\\sub\\a.txt", "at");
    if (f) {
      Fs_Puts(f, "two\n");
      Fs_Close(f);
    }
    note(Fs_Open(d + "\\sub", "rt") != nullptr);  // a folder is no file
    Fs_Times tm;
    tm.atime_sec = tm.mtime_sec = 1046873229;
    note(Fs_Set_Times(d + "\\sub\\a.txt", tm));
    Fs_Info info;
    note(Fs_Stat(d + "\\sub\\a.txt", &info) ? info.size : -1);
    note(Fs_Stat(d + "\\sub", &info) && info.is_dir);
    note(Fs_Copy(d + "\\sub\\a.txt", d + "\\b.txt"));
    note(Fs_Copy_New(d + "\\sub\\a.txt", d + "\\c.txt"));
    note(Fs_Copy_New(d + "\\sub\\a.txt", d + "\\c.txt"));
    note(Fs_Move(d + "\\b.txt", d + "\\c.txt"));
    note(Fs_Move(d + "\\b.txt", d + "\\sub\\b.txt"));
    note(Fs_Rename_Over(d + "\\sub\\b.txt", d + "\\c.txt"));
    note(Fs_Link(d + "\\c.txt", d + "\\l.txt"));
    note(Fs_Delete(d + "\\l.txt"));
    note(Fs_Delete(d + "\\l.txt"));
    Fs_New_Result why;
    f = Fs_Open_Unnamed(d + "\\sub\\u.txt", "wt", &why);
    note(why);
    if (f) {
      Fs_Puts(f, "u\n");
      note(Fs_Name_File(f, d + "\\sub\\u.txt"));
      Fs_Close(f);
    }
    int64_t size = 0;
    Fs_Open_Fail fail;
    f = Fs_Open_Regular(d + "\\c.txt", &size, &fail);
    note(size);
    if (f) Fs_Close(f);
    Fs_Times got;
    note(Fs_Get_Times(d + "\\c.txt", &got) ? got.mtime_sec : -1);
    for (const char* rel : {"\\..\\escape.txt", "\\sub\\..\\..\\escape.txt", "\\a/..\\..\\escape.txt"}) {
      f = Fs_Open(d + rel, "wt");
      note(f != nullptr);
      if (f) Fs_Close(f);
      note(Fs_Mkdir(d + rel));
    }
    t += "| " + Names_In(d) + "| " + Names_In(d + "\\sub") + "| " + Read_File(dir.path() + "/" + tag + "/c.txt");
    return t;
  };
  std::string plain = steps("plain");
  Fs_Hold_Roots();
  Fs_Hold_Roots();
  Fs_Release_Roots();  // holds nest: still held
  std::string held = steps("held");
  EXPECT_EQ(held, plain);
  EXPECT_NE(plain.find("| c.txt sub | a.txt u.txt | one\r\ntwo\r\n"), std::string::npos) << plain;
  EXPECT_FALSE(Exists(dir.path() + "/escape.txt"));
  EXPECT_FALSE(Exists(dir.path() + "/../escape.txt"));

  // Held, a root is its folder, wherever that goes: the calls really work
  // from the descriptor (the copy loop keeps its roots in place meanwhile).
  std::string moved = dir.path() + "-moved";
  ASSERT_EQ(std::rename(dir.path().c_str(), moved.c_str()), 0);
  Fs_File* f = Fs_Open(root + "\\held\\z.txt", "wt");
  EXPECT_NE(f, nullptr);
  if (f) Fs_Close(f);
  EXPECT_TRUE(Exists(moved + "/held/z.txt"));
  Fs_Release_Roots();
  EXPECT_EQ(Fs_Open(root + "\\held\\y.txt", "wt"), nullptr);  // by name again: the folder is gone
  ASSERT_EQ(std::rename(moved.c_str(), dir.path().c_str()), 0);
}

TEST_F(FsTest, WritingOverAnExistingFileEndsItWhereTheWriteEnds) {
  // Shorter, longer and empty new contents over a file in text mode.
  for (std::string_view text : {"ab\n", "a much longer line\nand another\n", ""}) {
    Write_File(root + "/o.txt", "old content that is fairly long\r\n");
    Fs_File* f = Fs_Open(root + "\\o.txt", "r+t");
    ASSERT_NE(f, nullptr);
    Fs_Puts(f, text);
    EXPECT_EQ(Fs_Truncate_Here(f), 1);
    EXPECT_EQ(Fs_Close(f), 1);
    std::string want;
    for (char c : text) want += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(Read_File(root + "/o.txt"), want);
  }
  // "r+" never makes a file.
  EXPECT_EQ(Fs_Open(root + "\\none.txt", "r+t"), nullptr);
}

TEST_F(FsTest, SearchUsesWindowsWildcardsAndSkipsDotEntries) {
  Write_File(root + "/log_index__new001.html", "x");
  Write_File(root + "/log_index__new001.js", "x");
  Write_File(root + "/log_index_top.html", "x");
  Write_File(root + "/noext", "x");
  Make_Dirs(root + "/sub");
  auto names = [&](const std::string& pattern) {
    std::string all;
    Fs_Search* s = Fs_Find_First(root + "\\" + pattern);
    Fs_Entry e;
    int n = 0;
    while (s && Fs_Find_Next(s, &e)) {
      ++n;
      if (e.name == "sub") {
        EXPECT_TRUE(e.is_dir);
      }
      all += e.name + ";";
    }
    Fs_Find_Close(s);
    return n;
  };
  EXPECT_EQ(names("*.*"), 5);
  EXPECT_EQ(names("log_index__??????.html"), 1);
  EXPECT_EQ(names("log_index__??????.js"), 1);
  EXPECT_TRUE(Fs_Wildcard_Match("*.*", "noext"));
  EXPECT_FALSE(Fs_Wildcard_Match("log_index__??????.html", "log_index__new01.html"));
}

TEST_F(FsTest, FaultHookMakesWritesFail) {
  Scoped_Fault full([](const char* op, std::string_view) { return op[0] == 'w' ? 1 : 0; });
  Fs_File* f = Fs_Open(root + "\\x.txt", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Fs_Puts(f, "data"), 0);
  EXPECT_EQ(Fs_Close(f), 0);
}

TEST_F(FsTest, HandleClosesOnEveryExitAndReportsAFailedFlush) {
  {
    Fs_Handle h(Fs_Open(root + "\\a.txt", "wt"));
    ASSERT_TRUE(h);
    Fs_Puts(h.get(), "x\n");
  }  // closed here: the bytes are on disk
  EXPECT_EQ(Read_File(root + "/a.txt"), "x\r\n");

  Fs_Handle moved;
  {
    Fs_Handle h(Fs_Open(root + "\\a.txt", "rb"));
    moved = std::move(h);
    EXPECT_FALSE(h);
  }
  ASSERT_TRUE(moved);
  char c = 0;
  EXPECT_EQ(Fs_Read(moved.get(), &c, 1), 1u);
  EXPECT_EQ(moved.Close(), 1);
  EXPECT_EQ(moved.Close(), 1);  // nothing open any more

  Scoped_Fault full([](const char* op, std::string_view) { return op[0] == 'w' ? 1 : 0; });
  Fs_Handle w(Fs_Open(root + "\\b.txt", "wb"));
  Fs_Puts(w.get(), "data");
  EXPECT_EQ(w.Close(), 0);

  Fs_Handle r(Fs_Open(root + "\\a.txt", "rb"));
  Fs_File* f = r.Release();
  EXPECT_FALSE(r);
  EXPECT_EQ(Fs_Close(f), 1);  // released, so still open
}

TEST(CodepageTest, ConvertsBothWaysAndNeverFails) {
  // U+FF5E and U+FF0D exist only in CP932, not in strict Shift_JIS.
  EXPECT_EQ(Utf8_To_Cp932("～－"), "\x81\x60\x81\x7C");
  EXPECT_EQ(Cp932_To_Utf8("\x83\x5C"), "ソ");
  EXPECT_EQ(Cp932_To_Utf8("a\xA0" "b\x81"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(Utf8_To_Cp932("a\xF0\x9F\x98\x80" "b"), "a?b");
  EXPECT_EQ(&Sjis("表"), &Sjis("表"));
}

}  // namespace
