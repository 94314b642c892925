// The cut of a page into tokens, with its fast scan sixteen or thirty-two
// bytes at a time (SSE2, or AVX2 where the machine has it; the byte loop is
// the reference it is tested against). The token loops that drive it are
// in html_loop.cc; the vector scan is in html_cut_scan.h.
#include "rewrite/html_token.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/cpu.h"
#include "rewrite/html_cut_scan.h"
#include "rewrite/html_scan.h"

namespace {

constexpr size_t npos = std::string::npos;

using cut_scan::Bits;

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

}  // namespace

#if defined(__SSE2__)

namespace cut_scan {

// Nothing cuts: the token ends before the first "<" from lt_from on that is
// no trail byte, or the carry is written as it is.
Html_Cut No_Cut(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  for (size_t at = lt_cuts ? n : lt_from; at < n; ++at) {
    const void* hit = std::memchr(c + at, '<', n - at);
    if (!hit) break;
    at = static_cast<size_t>(static_cast<const char*>(hit) - c);
    if (at > 0 && Lead(c[at - 1]) && Is_Trail(c, at)) continue;
    return {at, true, kTokenBits, true};
  }
  return {n, false, kTokenBits};
}


#if defined(CVN_WIDE_SCAN)

alignas(32) unsigned char g_cut_bytes[kCutRows][32];
const bool g_cut_bytes_made = [] {
  std::memset(g_cut_bytes[kLt], '<', 32);
  Fill_Byte_Set(g_cut_bytes[kEnd], {'>', '}', ')'});
  Fill_Byte_Set(g_cut_bytes[kQuote], {'"', '\''});
  std::memset(g_cut_bytes[kBlank], ' ', 32);
  Fill_Byte_Set(g_cut_bytes[kRef], {'=', ':'});
  std::memset(g_cut_bytes[kDash], '-', 32);
  return true;
}();

CVN_TARGET_32 Cut_Masks Tail_Masks_32(const char* p, size_t k) {
  alignas(32) char tail[64] = {};
  std::memcpy(tail, p, k);
  return Masks_32(tail);
}

#endif

}  // namespace cut_scan

namespace {

using namespace cut_scan;

Html_Cut Cut_Scan_16(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  auto eq = [](__m128i v, char x) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(x)); };
  auto mask = [](__m128i v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); };
  const uint32_t lt_cut = lt_cuts ? ~uint32_t{0} : 0;
  unsigned seen = 0;
  Html_Cut cut;
  for (size_t i = 0; i < n; i += 16) {
    __m128i v, next;
    if (n - i > 16) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
      next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i + 1));
    } else {
      // The last vector, with zeros after the carry: no zero cuts, and no
      // quote at its end has a blank after it.
      alignas(16) char tail[32] = {};
      std::memcpy(tail, c + i, n - i);
      v = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
      next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + 1));
    }
    Cut_Masks m;
    m.lt = mask(eq(v, '<'));
    m.end = mask(_mm_or_si128(_mm_or_si128(eq(v, '>'), eq(v, '}')), eq(v, ')')));
    m.quote = mask(_mm_and_si128(_mm_or_si128(eq(v, '"'), eq(v, '\'')), eq(next, ' ')));
    m.ref = mask(_mm_or_si128(eq(v, '='), eq(v, ':')));
    m.dash = mask(eq(v, '-'));
    if (Cut_Pick(c, i, m, lt_cut, &seen, &cut)) return cut;
  }
  return No_Cut(c, n, lt_cuts, lt_from);
}

#if defined(CVN_WIDE_SCAN)
const size_t g_machine_width = Cpu_Vector_Bytes();
#endif

}  // namespace

#endif

// Set as the program starts (zero before that: the narrow scans).
#if defined(CVN_WIDE_SCAN)
size_t g_scan_width = g_machine_width;
void Html_Limit_Scan_Width(size_t bytes) { g_scan_width = std::min(g_machine_width, bytes); }
#else
size_t g_scan_width = 16;
void Html_Limit_Scan_Width(size_t) {}
#endif

#if defined(__SSE2__)

Html_Cut Cut_Scan(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
#if defined(CVN_WIDE_SCAN)
  if (Scan_Width() >= 32) return cut_scan::Cut_Scan_32(c, n, lt_cuts, lt_from);
#endif
  return Cut_Scan_16(c, n, lt_cuts, lt_from);
}

#else

Html_Cut Cut_Scan(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  return Cut_Scan_Plain(c, n, lt_cuts, lt_from);
}

#endif

Html_Cut Html_Cut_Carry(const char* c, size_t n) { return Cut_Scan(c, n, n > 0 && c[0] != '<', 1); }
Html_Cut Html_Cut_Carry_Plain(const char* c, size_t n) { return Cut_Scan_Plain(c, n, n > 0 && c[0] != '<', 1); }
