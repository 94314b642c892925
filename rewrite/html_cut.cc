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

unsigned char Bits(unsigned b) { return static_cast<unsigned char>(b & kTokenBits); }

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
        if (lt_cuts) return {i, true, Bits(bits)};  // the token ends with the byte before it
        if (i >= lt_from && first_lt == npos) first_lt = i;
        break;
      case '"':
      case '\'':
        if (i + 1 < n && c[i + 1] == ' ') return {i + 2, true, Bits(bits)};
        break;
      default:  // > } )
        return {i + 1, true, Bits(bits)};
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

// Sixteen bytes at a time; the byte loop above is the reference. The
// places that cut are masks (">", "}" or ")"; a quote before a blank; "<"
// when it cuts), so a token costs a branch on its cut and one on the byte
// before it, whatever stops it passes; a "<" that cuts nothing matters only
// when nothing cuts, and is then looked for again.
Html_Cut Cut_Scan(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  auto eq = [](__m128i v, char x) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(x)); };
  auto mask = [](__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); };
  const unsigned lt_cut = lt_cuts ? 0xFFFFu : 0;
  unsigned seen = 0;  // the token bits of the sixteens before
  for (size_t i = 0; i < n; i += 16) {
    __m128i v, next;
    if (n - i > 16) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
      next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i + 1));
    } else {
      // The last sixteen, with zeros after the carry: no zero cuts, and no
      // quote at its end has a blank after it.
      alignas(16) char tail[32] = {};
      std::memcpy(tail, c + i, n - i);
      v = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
      next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + 1));
    }
    unsigned m_lt = mask(eq(v, '<'));
    unsigned m_end = mask(_mm_or_si128(_mm_or_si128(eq(v, '>'), eq(v, '}')), eq(v, ')')));
    unsigned m_quote = mask(_mm_and_si128(_mm_or_si128(eq(v, '"'), eq(v, '\'')), eq(next, ' ')));
    unsigned cuts = m_end | m_quote | (m_lt & lt_cut);
    unsigned m_eq = mask(eq(v, '=')), m_colon = mask(eq(v, ':')), m_dash = mask(eq(v, '-'));
    for (; cuts; cuts &= cuts - 1) {
      unsigned p = static_cast<unsigned>(__builtin_ctz(cuts));
      size_t at = i + p;
      if (at > 0 && Lead(c[at - 1]) && Is_Trail(c, at)) continue;
      // After ">", "}" or ")" one byte, after a quote and its blank two.
      unsigned add = ((m_end >> p) & 1u) + 2u * ((m_quote >> p) & 1u);
      unsigned below = p + add >= 16 ? 0xFFFFu : (1u << (p + add)) - 1;
      unsigned bits = seen | (m_eq & below ? kBitEq : 0) | (m_colon & below ? kBitColon : 0) |
                      (m_dash & below ? kBitDash : 0) | (m_lt & below ? kBitLt : 0);
      return {at + add, true, Bits(bits)};
    }
    seen |= (m_eq ? kBitEq : 0) | (m_colon ? kBitColon : 0) | (m_dash ? kBitDash : 0) | (m_lt ? kBitLt : 0);
  }
  // Nothing cuts: the first "<" from lt_from on that is no trail byte.
  for (size_t at = lt_cuts ? n : lt_from; at < n; ++at) {
    const void* hit = std::memchr(c + at, '<', n - at);
    if (!hit) break;
    at = static_cast<size_t>(static_cast<const char*>(hit) - c);
    if (at > 0 && Lead(c[at - 1]) && Is_Trail(c, at)) continue;
    return {at, true, kTokenBits, true};
  }
  return {n, false, kTokenBits};
}

#else

Html_Cut Cut_Scan(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  return Cut_Scan_Plain(c, n, lt_cuts, lt_from);
}

#endif

Html_Cut Html_Cut_Carry(const char* c, size_t n) { return Cut_Scan(c, n, n > 0 && c[0] != '<', 1); }
Html_Cut Html_Cut_Carry_Plain(const char* c, size_t n) { return Cut_Scan_Plain(c, n, n > 0 && c[0] != '<', 1); }
