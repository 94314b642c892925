#include "index/pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

std::vector<unsigned char> Fixture(const std::string& name) {
  std::string b = Read_File(std::string(CVN_SOURCE_DIR) + "/tests/fixtures/pictures/" + name);
  return std::vector<unsigned char>(b.begin(), b.end());
}

TEST(ThumbSizeTest, WorkedExamples) {
  struct Case {
    int w, h, s, tw, th;
  } cases[] = {
      {640, 480, 64, 73, 55},  {2000, 100, 64, 128, 6}, {100, 1000, 64, 9, 96}, {50, 40, 64, 50, 40},
      {64, 64, 64, 64, 64},    {640, 480, 32, 36, 27},
      // Never a side of 0.
      {70000, 20, 64, 128, 1}, {20, 99999, 64, 1, 96},  {0, 0, 64, 1, 1},
      {99999, 99999, 64, 64, 64},
  };
  for (const Case& c : cases) {
    Thumb t = Thumb_Size(c.w, c.h, c.s);
    EXPECT_EQ(t.width, c.tw) << c.w << "x" << c.h << " s " << c.s;
    EXPECT_EQ(t.height, c.th) << c.w << "x" << c.h << " s " << c.s;
  }
}

TEST(PictureSizeTest, RealFilesOfEveryKind) {
  struct Case {
    const char* file;
    Pic_Kind kind;
    int w, h;
  } cases[] = {
      {"small.gif", Pic_Kind::Gif, 41, 29},        {"small.jpg", Pic_Kind::Jpeg, 41, 29},
      {"progressive.jpg", Pic_Kind::Jpeg, 77, 66}, {"small.bmp", Pic_Kind::Bmp, 41, 29},
      {"small.png", Pic_Kind::Png, 41, 29},        {"small.webp", Pic_Kind::Webp, 41, 29},
      {"lossless.webp", Pic_Kind::Webp, 41, 29},   {"alpha.webp", Pic_Kind::Webp, 300, 200},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> b = Fixture(c.file);
    ASSERT_FALSE(b.empty()) << c.file;
    size_t n = b.size() < Picture_Header_Bytes(c.kind) ? b.size() : Picture_Header_Bytes(c.kind);
    int w = 0, h = 0;
    EXPECT_TRUE(Picture_Size(c.kind, b.data(), n, &w, &h)) << c.file;
    EXPECT_EQ(w, c.w) << c.file;
    EXPECT_EQ(h, c.h) << c.file;
    // Every truncation: never a read past the bytes there are (an exact-size
    // copy, so the sanitizer sees any), and never a size from bytes that
    // are not there.
    for (size_t cut = 0; cut < n; ++cut) {
      std::vector<unsigned char> part(b.begin(), b.begin() + static_cast<long>(cut));
      int pw = -1, ph = -1;
      if (Picture_Size(c.kind, part.data(), part.size(), &pw, &ph)) {
        EXPECT_GE(pw, 0) << c.file << " cut " << cut;
        EXPECT_LE(pw, kPictureSideMax);
      }
    }
  }
}

// A JPEG start with a frame header of the given size, padded to at least
// `at` bytes before it.
void Append_Frame(std::vector<unsigned char>* b, int w, int h) {
  unsigned char sof[] = {0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<unsigned char>(h >> 8),
                         static_cast<unsigned char>(h), static_cast<unsigned char>(w >> 8),
                         static_cast<unsigned char>(w), 0x03};
  b->insert(b->end(), sof, sof + sizeof sof);
}

TEST(PictureSizeTest, JpegPreviewAndMainFrame) {
  std::vector<unsigned char> b = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x40};
  Append_Frame(&b, 160, 120);  // the preview inside the header
  b.resize(b.size() + 100, 0x20);
  Append_Frame(&b, 640, 480);  // the main frame
  b.resize(b.size() + 50, 0x20);
  int w = 0, h = 0;
  ASSERT_TRUE(Picture_Size(Pic_Kind::Jpeg, b.data(), b.size(), &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // The main frame beyond the 64 KB read: the preview's size.
  std::vector<unsigned char> far = {0xFF, 0xD8};
  Append_Frame(&far, 160, 120);
  far.resize(70000, 0x20);
  Append_Frame(&far, 640, 480);
  ASSERT_TRUE(Picture_Size(Pic_Kind::Jpeg, far.data(), Picture_Header_Bytes(Pic_Kind::Jpeg), &w, &h));
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
}

TEST(PictureSizeTest, JpegSegmentsLeadToTheMainFrame) {
  // SOI, an APP1 segment holding a preview with its own frame header, the
  // main frame header, the scan, the end; then a second picture after the
  // end (as cameras append one): the main frame is the file's size.
  std::vector<unsigned char> b = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x20};
  Append_Frame(&b, 160, 120);
  b.resize(4 + 0x20, 0x00);
  Append_Frame(&b, 640, 480);
  b.resize(b.size() + 7, 0x00);  // the rest of the frame header
  unsigned char scan[] = {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD9};
  b.insert(b.end(), scan, scan + sizeof scan);
  b.push_back(0xFF);
  b.push_back(0xD8);
  Append_Frame(&b, 100, 75);
  b.resize(b.size() + 20, 0x00);
  int w = 0, h = 0;
  ASSERT_TRUE(Picture_Size(Pic_Kind::Jpeg, b.data(), b.size(), &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST(PictureSizeTest, LargeSidesAreReadWholeAndClamped) {
  // PNG 70000 x 20: the full 32-bit width, clamped at 99999 only beyond it.
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0x00, 0x01, 0x11, 0x70, 0, 0, 0, 20};
  int w = 0, h = 0;
  ASSERT_TRUE(Picture_Size(Pic_Kind::Png, png.data(), png.size(), &w, &h));
  EXPECT_EQ(w, 70000);
  EXPECT_EQ(h, 20);
  png[16] = 0x7F;  // 2 billion
  ASSERT_TRUE(Picture_Size(Pic_Kind::Png, png.data(), png.size(), &w, &h));
  EXPECT_EQ(w, kPictureSideMax);
  // BMP 70000 x -20 (a top-down picture).
  std::vector<unsigned char> bmp(54, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 40;
  bmp[18] = 0x70;
  bmp[19] = 0x11;
  bmp[20] = 0x01;
  bmp[22] = 0xEC;
  bmp[23] = bmp[24] = bmp[25] = 0xFF;
  ASSERT_TRUE(Picture_Size(Pic_Kind::Bmp, bmp.data(), bmp.size(), &w, &h));
  EXPECT_EQ(w, 70000);
  EXPECT_EQ(h, 20);
}

}  // namespace
