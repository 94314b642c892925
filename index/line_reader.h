// Bounded line reads in bulk: the lines of a file opened through the file
// layer, each at most max_chars characters (a longer line comes in pieces,
// its line end with the last one), as the layer's one-character-at-a-time
// reads give them, but a block at a time.
#pragma once

#include <cstddef>
#include <string>

#include "platform/fs.h"

class Line_Reader {
 public:
  explicit Line_Reader(Fs_File* f) : f_(f) {}
  // A file opened raw ("rb") read with the text mode's line ends (CR LF
  // reads as LF, a lone CR stays), keeping its first head_max raw bytes.
  Line_Reader(Fs_File* f, size_t head_max) : f_(f), translate_(true), head_max_(head_max) {}
  // false at the end of the file with nothing read.
  bool Next(std::string* line, size_t max_chars);
  // Nothing left to read.
  bool At_End() { return pos_ >= len_ && !Fill(); }
  // The raw head (translating readers): filled by the first read.
  const std::string& Raw_Head() {
    if (!started_) Fill();
    return head_;
  }

 private:
  bool Fill();
  Fs_File* f_;
  bool translate_ = false;
  size_t head_max_ = 0;
  std::string head_;
  bool started_ = false;
  bool carry_cr_ = false;  // a CR at the end of the last block, not yet given out
  char buf_[1 << 16];
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};
