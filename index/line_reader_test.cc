#include "index/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/test_archive.h"

namespace {

// The lines the file layer's own text-mode reads give, against the bulk
// reader's, raw with its own line ends and in text mode.
std::vector<std::string> Slow(const std::string& path, size_t max) {
  std::vector<std::string> out;
  Fs_File* f = Fs_Open(path, "rt");
  std::string line;
  while (Fs_Gets(f, &line, max)) out.push_back(line);
  Fs_Close(f);
  return out;
}

std::vector<std::string> Fast(const std::string& path, size_t max, bool raw, std::string* head = nullptr) {
  std::vector<std::string> out;
  Fs_File* f = Fs_Open(path, raw ? "rb" : "rt");
  Line_Reader r = raw ? Line_Reader(f, 10) : Line_Reader(f);
  if (head) *head = r.Raw_Head();
  std::string line;
  while (r.Next(&line, max)) out.push_back(line);
  Fs_Close(f);
  return out;
}

TEST(LineReaderTest, SameLinesAsTheFileLayer) {
  Test_Archive ar;
  std::string block(65535, 'a');
  const std::string cases[] = {
      "",
      "one\r\ntwo\r\n",
      "lone\rcr\r\r\nend",
      "cr at the end\r",
      block + "\r\n" + "after the block",  // CR LF across the read block
      block + "\r\r\n",
      std::string(3000, 'x') + "\r\n" + std::string(10, 'y'),  // pieces of max characters
      std::string("nul\0byte\r\n", 10),
  };
  for (const std::string& c : cases) {
    ar.Put("f.txt", c);
    std::string path = ar.Log() + "\\f.txt";
    for (size_t max : {size_t{1023}, size_t{7}}) {
      EXPECT_EQ(Fast(path, max, false), Slow(path, max)) << c.substr(0, 20);
      EXPECT_EQ(Fast(path, max, true), Slow(path, max)) << c.substr(0, 20);
    }
    std::string head;
    Fast(path, 1023, true, &head);
    EXPECT_EQ(head, c.substr(0, 10));
  }
}

}  // namespace
