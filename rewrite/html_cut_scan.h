// The vector cut scan, in a header so that the token loop built for AVX2
// takes the 32-byte scan inline; html_cut.cc holds the rest of the cut.
// Only the cut and the token loop include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rewrite/html_scan.h"
#include "rewrite/html_token.h"

namespace cut_scan {

inline unsigned char Bits(unsigned b) { return static_cast<unsigned char>(b & kTokenBits); }

#if defined(__SSE2__)

// Is the byte at `at` the second byte of a double-byte character? Scanning
// from the start pairs every lead byte with the byte after it; after any
// byte that is no lead byte a character starts, so only the run of lead
// bytes right before `at` decides: an odd run leaves `at` its trail byte.
inline bool Is_Trail(const char* c, size_t at) {
  size_t k = 0;
  while (k < at && Lead(c[at - 1 - k])) ++k;
  return (k & 1) != 0;
}

// The masks of one vector of the carry from i: where it may cut (">", "}"
// or ")"; a quote before a blank; "<" when it cuts) and where the token
// bits are, "=" and ":" as one (the steps ask for either).
struct Cut_Masks {
  uint32_t lt, end, quote, ref, dash;
};

// The token bits of the places of m below `below`.
__attribute__((always_inline)) inline unsigned Masks_Bits(const Cut_Masks& m, uint32_t below) {
  return ((m.ref & below) ? kBitEq | kBitColon : 0) | ((m.dash & below) ? kBitDash : 0) |
         ((m.lt & below) ? kBitLt : 0);
}

// The first place among m that cuts, when there is one; otherwise the
// vector's token bits join `seen` (those of the vectors before). Only the
// cut and the byte before it are looked at, whatever stop bytes the token
// passes.
__attribute__((always_inline)) inline bool Cut_Pick(const char* c, size_t i, const Cut_Masks& m, uint32_t lt_cut,
                                                    unsigned* seen, Html_Cut* cut) {
  for (uint32_t cuts = m.end | m.quote | (m.lt & lt_cut); cuts; cuts &= cuts - 1) {
    unsigned p = static_cast<unsigned>(__builtin_ctz(cuts));
    size_t at = i + p;
    if (at > 0 && Lead(c[at - 1]) && Is_Trail(c, at)) continue;
    // After ">", "}" or ")" one byte, after a quote and its blank two.
    unsigned add = ((m.end >> p) & 1u) + 2u * ((m.quote >> p) & 1u);
    auto below = static_cast<uint32_t>((uint64_t{1} << (p + add)) - 1);
    *cut = {at + add, true, Bits(*seen | Masks_Bits(m, below))};
    return true;
  }
  *seen |= Masks_Bits(m, ~uint32_t{0});
  return false;
}

// Nothing cuts: the token ends before the first "<" from lt_from on that is
// no trail byte, or the carry is written as it is (html_cut.cc).
Html_Cut No_Cut(const char* c, size_t n, bool lt_cuts, size_t lt_from);

#endif

#if defined(CVN_WIDE_SCAN)

// What the wide cut compares with, filled as the program starts
// (html_cut.cc): read by the compares themselves, not made again in every
// call (which the compiler does with constants it knows). The byte sets
// are looked up as the quiet scan's are (Fill_Byte_Set).
enum { kLt, kEnd, kQuote, kBlank, kRef, kDash, kCutRows };
extern unsigned char g_cut_bytes[kCutRows][32];

CVN_TARGET_32 inline __m256i Cut_Row(int k) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(g_cut_bytes[k])); }
CVN_TARGET_32 inline uint32_t mask(__m256i x) { return static_cast<uint32_t>(_mm256_movemask_epi8(x)); }
CVN_TARGET_32 inline __m256i In_Row(__m256i v, int k) { return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(Cut_Row(k), v), v); }

// The masks of the 32 bytes at p (and the one after them, for the quote).
CVN_TARGET_32 __attribute__((always_inline)) inline Cut_Masks Masks_32(const char* p) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  Cut_Masks m;
  m.lt = mask(_mm256_cmpeq_epi8(v, Cut_Row(kLt)));
  m.end = mask(In_Row(v, kEnd));
  m.quote = mask(_mm256_and_si256(In_Row(v, kQuote), _mm256_cmpeq_epi8(next, Cut_Row(kBlank))));
  m.ref = mask(In_Row(v, kRef));
  m.dash = mask(_mm256_cmpeq_epi8(v, Cut_Row(kDash)));
  return m;
}

// The last vector, with zeros after the carry: no zero cuts, and no quote
// at its end has a blank after it. Out of line (html_cut.cc), so that its
// buffer does not weigh on every call of the scan.
CVN_TARGET_32 __attribute__((noinline)) Cut_Masks Tail_Masks_32(const char* p, size_t k);

// Of each including file its own copy, so that the compiler sees the one
// call there and takes the scan inline.
namespace {

// A vector at a time; the byte loop (html_cut.cc) is the reference. A "<"
// that cuts nothing matters only when nothing cuts, and is then looked
// for again. Tokens are short: vectors of 32 bytes at most.
CVN_TARGET_32 inline Html_Cut Cut_Scan_32(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  const uint32_t lt_cut = lt_cuts ? ~uint32_t{0} : 0;
  unsigned seen = 0;
  Html_Cut cut;
  for (size_t i = 0; i < n; i += 32) {
    Cut_Masks m = n - i > 32 ? Masks_32(c + i) : Tail_Masks_32(c + i, n - i);
    if (Cut_Pick(c, i, m, lt_cut, &seen, &cut)) return cut;
  }
  return No_Cut(c, n, lt_cuts, lt_from);
}

}  // namespace

#endif

}  // namespace cut_scan
