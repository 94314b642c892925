#include "pipeline/listing_lines.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr size_t kChunk = 65536;
}  // namespace

Listing_Lines::Listing_Lines(Fs_File* f) : file_(f), fold_(f && Fs_Is_Text(f)), buf_(2 * kChunk) {}

bool Listing_Lines::Fill() {
  if (eof_ || !file_) return false;
  if (beg_ > 0) {
    std::memmove(buf_.data(), buf_.data() + beg_, end_ - beg_);
    end_ -= beg_;
    beg_ = 0;
  }
  if (buf_.size() - end_ < kChunk) buf_.resize(end_ + kChunk);
  size_t n = Fs_Read_Raw(file_, buf_.data() + end_, buf_.size() - end_);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

bool Listing_Lines::Next(std::string_view* piece, size_t max_chars) {
  if (max_chars == 0) return false;
  // A piece of max_chars characters takes one byte more when it ends in
  // CR LF, which reads as its LF alone.
  const size_t window = fold_ ? max_chars + 1 : max_chars;
  for (;;) {
    size_t avail = end_ - beg_;
    size_t look = avail < window ? avail : window;
    char* p = buf_.data() + beg_;
    const void* nl = std::memchr(p, '\n', look);
    size_t len = 0, used = 0;
    if (nl) {
      size_t k = static_cast<size_t>(static_cast<const char*>(nl) - p);
      if (fold_ && k > 0 && p[k - 1] == '\r') {
        // CR LF: the CR goes, which leaves k characters.
        if (k <= max_chars) {
          p[k - 1] = '\n';
          len = k;
          used = k + 1;
        } else {
          len = used = max_chars;
        }
      } else if (k < max_chars) {
        len = used = k + 1;
      } else {
        len = used = max_chars;
      }
    } else if (avail >= window) {
      // No line end within reach: the bytes before it hold no CR LF.
      len = used = max_chars;
    } else if (Fill()) {
      continue;
    } else {
      len = used = end_ - beg_;  // the last line, without its end
    }
    if (len == 0) return false;
    p = buf_.data() + beg_;  // a refill that read nothing may still have moved the bytes
    *piece = std::string_view(p, len);
    beg_ += used;
    return true;
  }
}

size_t Listing_Lines::Skip_Empty(size_t max) {
  size_t skipped = 0;
  while (skipped < max) {
    // A CR at the end of the bytes read needs the next one to tell.
    if ((beg_ == end_ || (fold_ && end_ - beg_ == 1 && buf_[beg_] == '\r')) && !Fill()) break;
    const char* p = buf_.data() + beg_;
    size_t n = end_ - beg_;
    size_t i = 0;
    constexpr uint64_t kLines = 0x0A0A0A0A0A0A0A0AULL;
    uint64_t crlf;
    std::memcpy(&crlf, "\r\n\r\n\r\n\r\n", 8);
    while (i < n && skipped < max) {
      // Four words at a time through the long runs of a listing's NULs.
      if (fold_ && i + 32 <= n && max - skipped >= 16) {
        uint64_t w[4];
        std::memcpy(w, p + i, 32);
        if (((w[0] ^ crlf) | (w[1] ^ crlf) | (w[2] ^ crlf) | (w[3] ^ crlf)) == 0) {
          i += 32;
          skipped += 16;
          continue;
        }
      }
      if (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w == kLines && max - skipped >= 8) {
          i += 8;
          skipped += 8;
          continue;
        }
        if (fold_ && w == crlf && max - skipped >= 4) {
          i += 8;
          skipped += 4;
          continue;
        }
      }
      if (p[i] == '\n') {
        ++i;
      } else if (fold_ && p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') {
        i += 2;
      } else {
        break;
      }
      ++skipped;
    }
    beg_ += i;
    // Stop at a line with text, at the count, or at a CR whose next byte
    // is not read yet (the next round reads it).
    if (skipped == max || (beg_ < end_ && !(fold_ && end_ - beg_ == 1 && buf_[beg_] == '\r'))) break;
  }
  return skipped;
}
