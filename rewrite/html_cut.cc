// The cut of a page into tokens, with its fast scan sixteen bytes at a time
// where the machine has SSE2 (the byte loop is the reference it is tested
// against). The token loops that drive it are in html_loop.cc.
#include "rewrite/html_token.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rewrite/html_scan.h"

namespace {

constexpr size_t npos = std::string::npos;

// The cut scan, byte by byte. A "<" at lt_from or later that cuts nothing
// is remembered as first_lt.
Html_Cut Cut_Scan_Plain(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  size_t first_lt = npos;
  unsigned bits = 0;  // may say more than the token holds, never less
  for (size_t i = 0; i < n; ++i) {
    unsigned char cls = kByte.c[static_cast<unsigned char>(c[i])];
    bits |= cls;
    if (!(cls & (kLead | kStop))) continue;
    if (cls & kLead) {
      if (i + 1 < n) bits |= kByte.c[static_cast<unsigned char>(c[++i])];
      continue;
    }
    switch (c[i]) {
      case '<':
        if (lt_cuts) return {i, true, bits & kTokenBits};  // the token ends with the byte before it
        if (i >= lt_from && first_lt == npos) first_lt = i;
        break;
      case '"':
      case '\'':
        if (i + 1 < n && c[i + 1] == ' ') return {i + 2, true, bits & kTokenBits};
        break;
      default:  // > } )
        return {i + 1, true, bits & kTokenBits};
    }
  }
  if (first_lt != npos) return {first_lt, true, kTokenBits, true};
  return {n, false, kTokenBits};
}

#if defined(__SSE2__)

// Is the byte at `at` the second byte of a double-byte character? Scanning
// from the start pairs every lead byte with the byte after it; after any
// byte that is no lead byte a character starts, so only the run of lead
// bytes right before `at` decides: an odd run leaves `at` its trail byte.
bool Is_Trail(const char* c, size_t at) {
  size_t k = 0;
  while (k < at && Lead(c[at - 1 - k])) ++k;
  return (k & 1) != 0;
}

#endif

}  // namespace

#if defined(__SSE2__)

// Sixteen bytes at a time; the byte loop above is the reference. A "<" at
// lt_from or later that cuts nothing is remembered as first_lt.
Html_Cut Cut_Scan(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  size_t first_lt = npos;
  unsigned bits = 0;
  auto eq = [](__m128i v, char x) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(x)); };
  for (size_t i = 0; i < n; i += 16) {
    size_t len = n - i < 16 ? n - i : 16;
    __m128i v;
    if (len == 16) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    } else {
      alignas(16) char tail[16] = {};
      std::memcpy(tail, c + i, len);
      v = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
    }
    unsigned live = len == 16 ? 0xFFFFu : (1u << len) - 1;
    __m128i stops = _mm_or_si128(_mm_or_si128(eq(v, '>'), eq(v, '}')),
                                 _mm_or_si128(_mm_or_si128(eq(v, ')'), eq(v, '"')),
                                              _mm_or_si128(eq(v, '\''), eq(v, '<'))));
    unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(stops)) & live;
    unsigned m_eq = static_cast<unsigned>(_mm_movemask_epi8(eq(v, '=')));
    unsigned m_colon = static_cast<unsigned>(_mm_movemask_epi8(eq(v, ':')));
    unsigned m_dash = static_cast<unsigned>(_mm_movemask_epi8(eq(v, '-')));
    unsigned m_lt = static_cast<unsigned>(_mm_movemask_epi8(eq(v, '<')));
    auto bits_below = [&](unsigned p) {
      unsigned below = p >= 16 ? 0xFFFFu : (1u << p) - 1;
      unsigned b = 0;
      if (m_eq & below) b |= kBitEq;
      if (m_colon & below) b |= kBitColon;
      if (m_dash & below) b |= kBitDash;
      if (m_lt & below) b |= kBitLt;
      return bits | b;
    };
    for (; stop; stop &= stop - 1) {
      unsigned p = static_cast<unsigned>(__builtin_ctz(stop));
      size_t at = i + p;
      if (at > 0 && Lead(c[at - 1]) && Is_Trail(c, at)) continue;
      switch (c[at]) {
        case '<':
          if (lt_cuts) return {at, true, bits_below(p)};
          if (at >= lt_from && first_lt == npos) first_lt = at;
          break;
        case '"':
        case '\'':
          if (at + 1 < n && c[at + 1] == ' ') return {at + 2, true, bits_below(p + 1)};
          break;
        default:  // > } )
          return {at + 1, true, bits_below(p + 1)};
      }
    }
    bits = bits_below(16);
  }
  if (first_lt != npos) return {first_lt, true, kTokenBits, true};
  return {n, false, kTokenBits};
}

#else

Html_Cut Cut_Scan(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  return Cut_Scan_Plain(c, n, lt_cuts, lt_from);
}

#endif

Html_Cut Html_Cut_Carry(const char* c, size_t n) { return Cut_Scan(c, n, n > 0 && c[0] != '<', 1); }
Html_Cut Html_Cut_Carry_Plain(const char* c, size_t n) { return Cut_Scan_Plain(c, n, n > 0 && c[0] != '<', 1); }
