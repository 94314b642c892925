/*
 * Hands out lines from a 64 KB block that Fill reloads when it is used up. For raw files Fill also
 * turns CR LF into LF in place, holding back a CR at the block's end until the next byte is known.
 */
#include "index/line_reader.h"

#include <cstring>

bool Line_Reader::Fill() {
  if (eof_ || !f_) return false;
  pos_ = 0;
  if (!translate_) {
    len_ = Fs_Read(f_, buf_, sizeof buf_);
    if (len_ == 0) eof_ = true;
    return len_ > 0;
  }
  size_t at = 0;
  // The held CR goes before the new bytes, so a pair split across two reads is seen whole.
  if (carry_cr_) buf_[at++] = '\r';
  size_t got = Fs_Read(f_, buf_ + at, sizeof buf_ - at);
  if (!started_) {
    started_ = true;
    // Taken before the line ends are changed, as the head must be raw.
    head_.assign(buf_, got < head_max_ ? got : head_max_);
  }
  size_t n = at + got;
  bool end = got == 0;
  carry_cr_ = false;
  // CR LF becomes LF; a CR that ends the block waits for the next byte.
  size_t w = 0, r = 0;
  while (r < n) {
    const char* cr = static_cast<const char*>(std::memchr(buf_ + r, '\r', n - r));
    size_t stop = cr ? static_cast<size_t>(cr - buf_) : n;
    if (w != r) std::memmove(buf_ + w, buf_ + r, stop - r);
    w += stop - r;
    r = stop;
    if (r == n) break;
    if (r + 1 < n) {
      // In CR CR LF the first CR is kept and the second dropped.
      if (buf_[r + 1] != '\n') buf_[w++] = '\r';
      ++r;  // the LF after a dropped CR is copied with the next run
    } else if (!end) {
      carry_cr_ = true;
      ++r;
    } else {
      buf_[w++] = '\r';
      ++r;
    }
  }
  len_ = w;
  if (end && len_ == 0) {
    eof_ = true;
    return false;
  }
  // A read of a single CR gives nothing yet but is not the end.
  if (len_ == 0) return Fill();  // only the carried CR so far
  return true;
}

bool Line_Reader::Next(std::string* line, size_t max_chars) {
  line->clear();
  while (line->size() < max_chars) {
    if (pos_ >= len_ && !Fill()) break;
    size_t room = max_chars - line->size();
    size_t avail = len_ - pos_;
    size_t take = avail < room ? avail : room;
    const char* start = buf_ + pos_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', take));
    if (nl) {
      size_t n = static_cast<size_t>(nl - start) + 1;
      line->append(start, n);
      pos_ += n;
      return true;
    }
    line->append(start, take);
    pos_ += take;
  }
  return !line->empty();
}
