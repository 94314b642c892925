// The cut of a page into tokens, with its fast scan sixteen or thirty-two
// bytes at a time (SSE2, or AVX2 where the machine has it; the byte loop is
// the reference it is tested against). The token loops that drive it are
// in html_loop.cc.
#include "rewrite/html_token.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cpu.h"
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

#endif

#if defined(CVN_WIDE_SCAN)

// What the wide cut compares with, filled as the program starts: read by
// the compares themselves, not made again in every call (which the
// compiler does with constants it knows). The byte sets are looked up as
// the quiet scan's are (Fill_Byte_Set).
enum { kLt, kEnd, kQuote, kBlank, kRef, kDash, kCutRows };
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
// at its end has a blank after it. Out of line, so that its buffer does not
// weigh on every call of the scan.
CVN_TARGET_32 __attribute__((noinline)) Cut_Masks Tail_Masks_32(const char* p, size_t k) {
  alignas(32) char tail[64] = {};
  std::memcpy(tail, p, k);
  return Masks_32(tail);
}

CVN_TARGET_32 Html_Cut Cut_Scan_32(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  const uint32_t lt_cut = lt_cuts ? ~uint32_t{0} : 0;
  unsigned seen = 0;
  Html_Cut cut;
  for (size_t i = 0; i < n; i += 32) {
    Cut_Masks m = n - i > 32 ? Masks_32(c + i) : Tail_Masks_32(c + i, n - i);
    if (Cut_Pick(c, i, m, lt_cut, &seen, &cut)) return cut;
  }
  return No_Cut(c, n, lt_cuts, lt_from);
}

const size_t g_machine_width = Cpu_Vector_Bytes();

#endif

}  // namespace

// Set as the program starts (zero before that: the narrow scans).
#if defined(CVN_WIDE_SCAN)
size_t g_scan_width = g_machine_width;
void Html_Limit_Scan_Width(size_t bytes) { g_scan_width = std::min(g_machine_width, bytes); }
#else
size_t g_scan_width = 16;
void Html_Limit_Scan_Width(size_t) {}
#endif

#if defined(__SSE2__)

// A vector at a time; the byte loop above is the reference. A "<" that
// cuts nothing matters only when nothing cuts, and is then looked for
// again. Tokens are short: vectors of 32 bytes at most.
Html_Cut Cut_Scan(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
#if defined(CVN_WIDE_SCAN)
  if (Scan_Width() >= 32) return Cut_Scan_32(c, n, lt_cuts, lt_from);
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
