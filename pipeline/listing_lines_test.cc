#include "pipeline/listing_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "tests/support/test_util.h"

namespace {

// Every piece of the file through the bulk reader and through the bounded
// line read it stands in for, in the given mode. With `skip`, runs of up to
// that many empty lines are passed over in bulk before each piece.
void Expect_Same_Pieces(const std::string& bytes, const char* mode, size_t bound, size_t skip) {
  Temp_Dir tmp;
  std::string path = tmp.Sub("listing.txt");
  Write_File(path, bytes);
  Fs_File* a = Fs_Open(path, mode);
  Fs_File* b = Fs_Open(path, mode);
  ASSERT_TRUE(a && b);
  Listing_Lines lines(a);
  std::string_view piece;
  std::string want;
  for (size_t count = 0;; ++count) {
    if (skip > 0) {
      size_t k = lines.Skip_Empty(skip);
      EXPECT_LE(k, skip);
      for (size_t j = 0; j < k; ++j) {
        if (!Fs_Gets(b, &want, bound) || want != "\n") {
          ADD_FAILURE() << "piece " << count << ": an empty line skipped where \"" << want << "\" is";
          k = 0;
          break;
        }
      }
      if (k == skip) continue;
    }
    bool got = lines.Next(&piece, bound);
    bool want_got = Fs_Gets(b, &want, bound);
    EXPECT_EQ(got, want_got) << "piece " << count;
    if (!got || !want_got) break;
    if (piece != want) {
      ADD_FAILURE() << "piece " << count << ": \"" << piece << "\" instead of \"" << want << "\"";
      break;
    }
  }
  Fs_Close(a);
  Fs_Close(b);
}

TEST(ListingLinesTest, PiecesAsTheBoundedLineReadGivesThem) {
  std::string big;
  // Runs of empty lines, lines around the bound, CRs at every offset, so
  // that the refills meet CR LF pairs and long lines at their edges.
  for (int i = 0; i < 12000; ++i) {
    switch (i % 7) {
      case 0: big += std::string(i % 1500, '\n') + "\r\n\r\n\r\n"; break;
      case 1: big += "dir# = 3\r\n"; break;
      case 2: big += std::string(1020 + i % 9, 'x') + "\r\n"; break;
      case 3: big += "lone\rcr\r\n"; break;
      case 4: big += std::string(i % 3000, 'y') + "\n"; break;
      case 5: big += "\r"; break;
      default: big += "http://host/a b\r\n"; break;
    }
  }
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"empty file", ""},
      {"no line end at the end", "a\r\nlast"},
      {"a CR as the last byte", "a\r"},
      {"exactly the bound", std::string(1023, 'z') + "\r\n"},
      {"one over the bound", std::string(1024, 'z') + "\r\nq"},
      {"CRs before a CR LF", "a\r\r\nb\r\r\r\n\r\r\n\r"},
      {"a CR LF cut by the first read", std::string(131071, '\n') + "\r\n" + std::string(65535, 'q') + "\r\n\r"},
      {"mixed, across many refills", big},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (size_t skip : {0, 1, 7, 1000}) {
      Expect_Same_Pieces(c.bytes, "rt", 1023, skip);
      Expect_Same_Pieces(c.bytes, "rb", 1023, skip);
    }
    // Small bounds cut lines next to their CR LF.
    for (size_t bound : {1, 2, 4}) {
      if (c.bytes.size() > 300000) continue;
      Expect_Same_Pieces(c.bytes, "rt", bound, 3);
      Expect_Same_Pieces(c.bytes, "rb", bound, 0);
    }
  }
}

}  // namespace
