// The text mode's line ends translated a block at a time, over a vector
// width given as a lane type: fs_stream.cc instantiates it with SSE2's 16
// bytes, fs_text_wide.cc (built for AVX2, called only where the machine has
// it) with 32. Everything here has internal linkage, so that the two builds
// of it never stand in for each other at link time; it uses nothing of the
// standard library for the same reason.
//
// A block with at most one line end is moved with two overlapping stores
// and no branch that depends on where the line end is (lines are a few
// blocks, so such a branch would be guessed wrong at every line). Every
// store is a whole block; the bytes it puts past the end of what is done
// are written again by the next one, so the output needs room beyond it
// (see the loop conditions).
#pragma once

#include <cstddef>
#include <cstdint>

namespace {

// Lane: a type V, a constant kBytes, and static Load(p), Store(p, v),
// Eq(v, c) (bit i: byte i of v is c), Min(a, b) (bytewise, unsigned) and
// Ones() (every bit set).
template <class Lane, size_t kLanes>
struct Text_Block {
  static constexpr size_t kWidth = Lane::kBytes * kLanes;
  static_assert(kWidth <= 64, "one bit of a 64-bit mask per byte");
  typename Lane::V lane[kLanes];
  static Text_Block Load(const char* p) {
    Text_Block b;
    for (size_t k = 0; k < kLanes; ++k) b.lane[k] = Lane::Load(p + Lane::kBytes * k);
    return b;
  }
  void Store(char* p) const {
    for (size_t k = 0; k < kLanes; ++k) Lane::Store(p + Lane::kBytes * k, lane[k]);
  }
  // Bit i: byte i is c, and byte i of `also` is d.
  uint64_t Is(char c, const Text_Block& also, char d) const {
    uint64_t m = 0;
    for (size_t k = 0; k < kLanes; ++k)
      m |= static_cast<uint64_t>(Lane::Eq(lane[k], c) & Lane::Eq(also.lane[k], d)) << (Lane::kBytes * k);
    return m;
  }
  uint64_t Is(char c) const {
    uint64_t m = 0;
    for (size_t k = 0; k < kLanes; ++k) m |= static_cast<uint64_t>(Lane::Eq(lane[k], c)) << (Lane::kBytes * k);
    return m;
  }
  // The bytewise least of this and v: a NUL anywhere stays, one
  // instruction a lane.
  static Text_Block Ones() {
    Text_Block b;
    for (size_t k = 0; k < kLanes; ++k) b.lane[k] = Lane::Ones();
    return b;
  }
  void Keep_Min(const Text_Block& v) {
    for (size_t k = 0; k < kLanes; ++k) lane[k] = Lane::Min(lane[k], v.lane[k]);
  }
  // The lowest bit set in m, kWidth when none is.
  static size_t First(uint64_t m) {
    if constexpr (kWidth < 64) {
      return static_cast<size_t>(__builtin_ctzll(m | (uint64_t{1} << kWidth)));
    } else {
      return m ? static_cast<size_t>(__builtin_ctzll(m)) : kWidth;
    }
  }
};

// Folds CR LF into LF from src[*rp] and dst[w] on, while the loads (two
// blocks and a byte on) and the stores (two blocks on, w <= r) stay inside
// n. Gives the new w; *rp: where the blocks stopped. *nul: set when a block
// held a NUL byte (a reader that must look for them then need not).
template <class Lane, size_t kLanes>
size_t Fold_Blocks(const char* src, size_t n, char* dst, size_t* rp, size_t w, bool* nul) {
  using B = Text_Block<Lane, kLanes>;
  constexpr size_t kW = B::kWidth;
  size_t r = *rp;
  B least = B::Ones();
  while (r + 2 * kW + 1 <= n) {
    B v = B::Load(src + r);
    least.Keep_Min(v);
    // Bit i: src[r + i] is a CR before an LF.
    uint64_t m = v.Is('\r', B::Load(src + r + 1), '\n');
    if (m & (m - 1)) {
      // Two or more (empty or short lines): the runs between them one by one.
      size_t from = 0;
      for (; m; m &= m - 1) {
        size_t i = B::First(m);
        B::Load(src + r + from).Store(dst + w);
        w += i - from;
        from = i + 1;
      }
      B::Load(src + r + from).Store(dst + w);
      w += kW - from;
      r += kW;
      continue;
    }
    // None: the block as it is (the second store lands past it). One at i:
    // the bytes after the CR stored over it.
    size_t i = B::First(m);
    v.Store(dst + w);
    B::Load(src + r + i + 1).Store(dst + w + i);
    w += kW - (m != 0);
    r += kW;
  }
  *rp = r;
  if (least.Is('\0') != 0) *nul = true;
  return w;
}

// Makes every LF CR LF from p[*ip] and out[o] on, while the loads (two
// blocks on) and the stores (three blocks past o <= 2i) stay inside n and 2n.
template <class Lane, size_t kLanes>
size_t Expand_Blocks(const char* p, size_t n, char* out, size_t* ip, size_t o) {
  using B = Text_Block<Lane, kLanes>;
  constexpr size_t kW = B::kWidth;
  size_t i = *ip;
  while (i + 2 * kW <= n) {
    B v = B::Load(p + i);
    uint64_t m = v.Is('\n');
    if (m & (m - 1)) {
      // Two or more LFs: a CR in front of each, run by run.
      size_t from = 0;
      for (; m; m &= m - 1) {
        size_t j = B::First(m);
        B::Load(p + i + from).Store(out + o);
        o += j - from;
        out[o++] = '\r';
        from = j;  // the LF leads the next run
      }
      B::Load(p + i + from).Store(out + o);
      o += kW - from;
      i += kW;
      continue;
    }
    // None: the block as it is. One at j: a CR there, the rest after it.
    size_t j = B::First(m);
    v.Store(out + o);
    out[o + j] = '\r';
    B::Load(p + i + j).Store(out + o + j + 1);
    o += kW + (m != 0);
    i += kW;
  }
  *ip = i;
  return o;
}

}  // namespace

// The same steps over 32-byte vectors (fs_text_wide.cc): blocks of 64 and
// then 32 bytes, the caller's narrower steps going on where they stop.
// Only on an x86-64 machine with AVX2.
size_t Fs_Fold_Wide(const char* src, size_t n, char* dst, size_t* rp, size_t w, bool* nul);
size_t Fs_Expand_Wide(const char* p, size_t n, char* out, size_t* ip, size_t o);
