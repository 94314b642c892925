// Short stretches of bytes read into a vector register without a byte past
// them, for the scans over addresses and tokens (a few dozen bytes, where a
// library call costs more than the scan).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

// The k < 16 bytes at c in the low places of a vector, the others zero:
// two loads that overlap, as wide as k allows.
__attribute__((always_inline)) inline __m128i Load_Short(const char* c, size_t k) {
  uint64_t lo = 0, hi = 0;
  if (k > 8) {
    std::memcpy(&lo, c, 8);
    std::memcpy(&hi, c + k - 8, 8);
    hi >>= 8 * (16 - k);
  } else if (k == 8) {
    std::memcpy(&lo, c, 8);
  } else if (k >= 4) {
    uint32_t a, b;
    std::memcpy(&a, c, 4);
    std::memcpy(&b, c + k - 4, 4);
    lo = a | (uint64_t{b} << (8 * (k - 4)));
  } else if (k > 0) {
    auto at = [&](size_t x) { return uint64_t{static_cast<unsigned char>(c[x])} << (8 * x); };
    lo = at(0) | at(k / 2) | at(k - 1);
  }
  return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}

#endif

// Where the first c lies in the n bytes at p, from `from` on; n when there is
// none. Sixteen bytes at a time, the last few in one short load, no call.
__attribute__((always_inline)) inline size_t Find_Byte(const char* p, size_t n, size_t from, char c) {
#if defined(__SSE2__)
  const __m128i cv = _mm_set1_epi8(c);
  size_t i = from;
  for (; i + 16 <= n; i += 16) {
    unsigned m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), cv)));
    if (m != 0) return i + static_cast<unsigned>(__builtin_ctz(m));
  }
  if (i < n) {
    unsigned m;
    if (n >= 16) {
      // The last sixteen bytes, those before i shifted out: one load, the
      // same whatever the rest's length.
      m = static_cast<unsigned>(_mm_movemask_epi8(
              _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)), cv))) >>
          (i + 16 - n);
    } else {
      // The zeros past the end are no match, even for a NUL.
      unsigned live = (1u << (n - i)) - 1;
      m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Load_Short(p + i, n - i), cv))) & live;
    }
    if (m != 0) return i + static_cast<unsigned>(__builtin_ctz(m));
  }
  return n;
#else
  const void* hit = from < n ? std::memchr(p + from, c, n - from) : nullptr;
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - p) : n;
#endif
}
