#include "pipeline/listing_lines.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr size_t kChunk = 65536;
}  // namespace

Listing_Lines::Listing_Lines(Fs_File* f) : file_(f), buf_(2 * kChunk) {}

bool Listing_Lines::Fill() {
  if (eof_ || !file_) return false;
  if (beg_ > 0) {
    std::memmove(buf_.data(), buf_.data() + beg_, end_ - beg_);
    end_ -= beg_;
    beg_ = 0;
  }
  if (buf_.size() - end_ < kChunk) buf_.resize(end_ + kChunk);
  size_t n = Fs_Read(file_, buf_.data() + end_, buf_.size() - end_);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

bool Listing_Lines::Next(std::string_view* piece, size_t max_chars) {
  if (max_chars == 0) return false;
  for (;;) {
    size_t avail = end_ - beg_;
    size_t look = avail < max_chars ? avail : max_chars;
    const char* p = buf_.data() + beg_;
    const void* nl = std::memchr(p, '\n', look);
    size_t len = 0;
    if (nl) len = static_cast<size_t>(static_cast<const char*>(nl) - p) + 1;
    else if (avail >= max_chars) len = max_chars;
    else if (Fill()) continue;
    else len = end_ - beg_;  // the last line, without its end
    if (len == 0) return false;
    p = buf_.data() + beg_;  // a refill may have moved the bytes
    *piece = std::string_view(p, len);
    beg_ += len;
    return true;
  }
}

size_t Listing_Lines::Skip_Empty(size_t max) {
  size_t skipped = 0;
  while (skipped < max) {
    if (beg_ == end_ && !Fill()) break;
    const char* p = buf_.data() + beg_;
    size_t n = end_ - beg_;
    if (n > max - skipped) n = max - skipped;
    size_t i = 0;
    constexpr uint64_t kLines = 0x0A0A0A0A0A0A0A0AULL;
    for (uint64_t w; i + 8 <= n && (std::memcpy(&w, p + i, 8), w == kLines);) i += 8;
    while (i < n && p[i] == '\n') ++i;
    beg_ += i;
    skipped += i;
    if (beg_ < end_) break;  // a line with text comes next
  }
  return skipped;
}
