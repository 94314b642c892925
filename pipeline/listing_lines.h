// The cache listing read in bulk. A listing holds a line end for every NUL
// byte of the index, so most of its millions of lines are empty: reading
// them a character at a time cost a fixed share of every run. The pieces
// are those a bounded line read gives: up to and including the next "\n",
// at most `max_chars` characters (a longer line comes in pieces), the text
// translation of the file applied. The bytes are read as they are and a
// text file's CR LF pairs are taken as LF where a piece is cut, which spares
// moving the whole listing down over its CRs.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/fs.h"

class Listing_Lines {
 public:
  explicit Listing_Lines(Fs_File* f);
  // The next piece, valid until the next call; false at the end of the
  // input with nothing read.
  bool Next(std::string_view* piece, size_t max_chars);
  // Passes over up to `max` empty lines ("\n" alone) in one go; the count.
  size_t Skip_Empty(size_t max);

 private:
  bool Fill();  // false when nothing more could be read

  Fs_File* file_;
  bool fold_;  // a text-mode file: CR LF reads as LF
  std::vector<char> buf_;
  size_t beg_ = 0, end_ = 0;
  bool eof_ = false;
};
