#include "base/archive_names.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "base/text.h"
#include "base/vector_load.h"
#include "platform/codepage.h"
#include "platform/cpu.h"

namespace {

// What a byte of an address is to the mapping: kept, a lead byte (kept
// with the byte after it), or mapped.
enum : unsigned char { kKeep = 0, kLeadByte = 1, kMapped = 2 };
struct Map_Table {
  unsigned char c[256];
  constexpr Map_Table() : c() {
    for (int b = 0x81; b <= 0x9F; ++b) c[b] = kLeadByte;
    for (int b = 0xE0; b <= 0xFC; ++b) c[b] = kLeadByte;
    for (char x : {'?', ':', ';', '|', '=', '%', ',', '&', '/'}) c[static_cast<unsigned char>(x)] = kMapped;
  }
};
constexpr Map_Table kMap;

// Is the "&" at r[at] one of "&amp;" (in any case) and "&#38;", that a
// page writes for "&"? Four bytes after it, compared as one word: the
// letters with their case bit set.
bool Entity_At(std::string_view r, size_t at) {
  if (r.size() - at < 5) return false;
  static constexpr char kCaseBits[4] = {0x20, 0x20, 0x20, 0};
  uint32_t w, bits, amp, num;
  std::memcpy(&w, r.data() + at + 1, 4);
  std::memcpy(&bits, kCaseBits, 4);
  std::memcpy(&amp, "amp;", 4);
  std::memcpy(&num, "#38;", 4);
  return (w | bits) == amp || w == num;
}

// One mapped byte (not a lead byte) at r[i], written at *p; the bytes of
// the address it takes (more than one for "&amp;" and "&#38;" in a page).
size_t Map_One(std::string_view r, size_t i, Address_Text form, char sep, bool* flat, char* base, char* p,
               Map_Slashes* slashes) {
  switch (r[i]) {
    case '&':
      *p = '-';
      if (form == Address_Text::kPage && Entity_At(r, i)) return 5;
      return 1;
    case '/':
      slashes->any = true;
      if (!*flat && i + 1 < r.size() && r[i + 1] == '/') *flat = true;
      if (*flat) {
        *p = '-';
      } else {
        slashes->last = static_cast<size_t>(p - base);
        *p = sep;
      }
      return 1;
    default:  // ? : ; | = % ,
      *p = '-';
      return 1;
  }
}

// The mapping byte by byte: the reference the vector forms are tested
// against, and the form where the machine has no vectors.
char* Map_Bytes(std::string_view r, Address_Text form, char sep, char* const out, Map_Slashes* slashes) {
  const size_t n = r.size();
  char* p = out;
  bool flat = false;
  for (size_t i = 0; i < n;) {
    char c = r[i];
    unsigned char kind = kMap.c[static_cast<unsigned char>(c)];
    if (kind == kMapped) {
      i += Map_One(r, i, form, sep, &flat, out, p++, slashes);
      continue;
    }
    *p++ = c;
    ++i;
    if (kind == kLeadByte && i < n) *p++ = r[i++];  // with the byte after it, whatever that is
  }
  return p;
}

#if defined(__SSE2__)

// The vector forms, sixteen or thirty-two bytes at a time. A chunk without
// bytes of 0x80 or above (lead bytes among them) and without the doubled
// slash that turns the slashes into "-" is mapped in the vector registers;
// any other is stored as it is and its marked bytes are written over one
// by one. Only "&amp;" shortens the output; such a chunk ends after it. A
// chunk is stored whole, also past the output's end (into the slack). What
// follows is the part both widths share, on the chunk's masks (bit j: the
// chunk's byte j).
struct Chunk_Masks {
  uint32_t other;  // ? : ; | = % ,
  uint32_t slash, amp, high;
};

// Does the chunk of `take` bytes at r[i] hold, or end in, the doubled
// slash that flattens every slash from there on?
__attribute__((always_inline)) inline bool Doubles(std::string_view r, size_t i, size_t take, uint32_t sl) {
  return (sl & (sl >> 1)) != 0 || ((sl >> (take - 1)) & 1 && i + take < r.size() && r[i + take] == '/');
}

// After a chunk mapped in the vector registers: how many address bytes it
// used (*made: output bytes), and the slashes it wrote.
__attribute__((always_inline)) inline size_t Vector_Done(std::string_view r, size_t i, size_t take, Address_Text form,
                                                         const Chunk_Masks& m, bool flat, size_t at,
                                                         Map_Slashes* slashes, size_t* made) {
  // Every "&" became "-"; the chunk ends after the first that begins
  // "&amp;" or "&#38;" in a page.
  size_t used = take;
  *made = take;
  if (m.amp != 0 && form == Address_Text::kPage) {
    for (uint32_t a = m.amp; a; a &= a - 1) {
      unsigned j = static_cast<unsigned>(__builtin_ctz(a));
      if (Entity_At(r, i + j)) {
        used = j + 5;
        *made = j + 1;
        break;
      }
    }
  }
  uint32_t sl_made = m.slash & static_cast<uint32_t>((uint64_t{2} << (*made - 1)) - 1);  // the slashes written
  if (sl_made != 0) {
    slashes->any = true;
    if (!flat) slashes->last = at + (31 - static_cast<unsigned>(__builtin_clz(sl_made)));
  }
  return used;
}

// After a chunk stored as it is: its marked bytes written over at p (the
// chunk's place in the output, `out` the output's start). How many address
// bytes it used and output bytes it made, and whether the slashes are
// flat after it. Out of line: the vector loops keep their registers.
struct Bytes_Step {
  size_t used, made;
  bool flat;
};
__attribute__((noinline)) Bytes_Step Bytes_Done(std::string_view r, size_t i, size_t take, Address_Text form, char sep,
                                                 Chunk_Masks m, bool flat, char* out, char* p, Map_Slashes* slashes) {
  const char* c = r.data() + i;
  uint32_t marks = m.other | m.slash | m.amp | m.high;
  Bytes_Step step = {take, take, flat};
  for (; marks; marks &= marks - 1) {
    unsigned j = static_cast<unsigned>(__builtin_ctz(marks));
    unsigned char kind = kMap.c[static_cast<unsigned char>(c[j])];
    if (kind == kKeep) continue;
    if (kind == kLeadByte) {
      // The byte after it passes as it is, in this chunk or the next.
      if (j + 1 < take) {
        marks &= ~(uint32_t{2} << j);
      } else if (i + j + 1 < r.size()) {
        p[j + 1] = c[j + 1];
        step.used = step.made = j + 2;
      }
      continue;
    }
    size_t k = Map_One(r, i + j, form, sep, &step.flat, out, p + j, slashes);
    if (k > 1) {
      step.used = j + k;
      step.made = j + 1;
      break;
    }
  }
  return step;
}

// From r[i] on, written at p (`out`: where the output began; the slashes
// from there on not flat yet).
__attribute__((noinline)) char* Map_16(std::string_view r, size_t i, Address_Text form, char sep, char* const out, char* p,
             Map_Slashes* slashes) {
  constexpr size_t kChunk = 16;
  static_assert(kMapSlack >= kChunk);
  const size_t n = r.size();
  const char* s = r.data();
  bool flat = false;
  const __m128i dash = _mm_set1_epi8('-'), sep_v = _mm_set1_epi8(sep);
  while (i < n) {
    size_t take = n - i < kChunk ? n - i : kChunk;
    // The bytes past the end of a short chunk are zero: none is marked.
    __m128i v = take == kChunk ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)) : Load_Short(s + i, take);
    auto eq = [&](char x) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(x)); };
    __m128i other = _mm_or_si128(_mm_or_si128(_mm_or_si128(eq('?'), eq(':')), _mm_or_si128(eq(';'), eq('|'))),
                                 _mm_or_si128(_mm_or_si128(eq('='), eq('%')), eq(',')));
    __m128i slash = eq('/'), amp = eq('&');
    Chunk_Masks m;
    m.slash = static_cast<uint32_t>(_mm_movemask_epi8(slash));
    m.amp = static_cast<uint32_t>(_mm_movemask_epi8(amp));
    m.high = static_cast<uint32_t>(_mm_movemask_epi8(v));
    size_t used, made;
    if (m.high == 0 && (flat || !Doubles(r, i, take, m.slash))) {
      __m128i to_dash = _mm_or_si128(other, amp);
      if (flat) to_dash = _mm_or_si128(to_dash, slash);
      __m128i w = _mm_or_si128(_mm_andnot_si128(to_dash, v), _mm_and_si128(to_dash, dash));
      if (!flat && sep != '/') w = _mm_or_si128(_mm_andnot_si128(slash, w), _mm_and_si128(slash, sep_v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), w);
      used = Vector_Done(r, i, take, form, m, flat, static_cast<size_t>(p - out), slashes, &made);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
      m.other = static_cast<uint32_t>(_mm_movemask_epi8(other));
      Bytes_Step step = Bytes_Done(r, i, take, form, sep, m, flat, out, p, slashes);
      used = step.used, made = step.made, flat = step.flat;
    }
    i += used;
    p += made;
  }
  return p;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define CVN_MAP_32 1
#define CVN_TARGET_32 __attribute__((target("avx2")))

// The byte classes of the wide form, told by two table look-ups, one by
// each half of a byte (a byte is in a class when both of its halves are):
// the mapped characters of the first half-row 2 (% , and & /, apart), of
// half-row 3 (: ; = ?) and of half-row 7 (|). A byte of 0x80 or above is in
// none (the look-up by the low half gives zero for it).
enum : unsigned char { kRow2 = 1, kRow3 = 2, kRow7 = 4, kAmpBit = 8, kSlashBit = 16 };
struct Class_Tables {
  alignas(32) unsigned char low[32], high[32], shift[32];
  constexpr Class_Tables() : low(), high(), shift() {
    for (int half = 0; half < 32; half += 16) {
      low[half + 0x5] = kRow2;               // %
      low[half + 0xC] = kRow2 | kRow7;       // , |
      low[half + 0x6] = kAmpBit;             // &
      low[half + 0xF] = kSlashBit | kRow3;   // / ?
      low[half + 0xA] = low[half + 0xB] = low[half + 0xD] = kRow3;  // : ; =
      high[half + 2] = kRow2 | kAmpBit | kSlashBit;
      high[half + 3] = kRow3;
      high[half + 7] = kRow7;
    }
    // From offset d: the byte places d, d+1, ... 15 and zeros after them.
    for (int x = 0; x < 32; ++x) shift[x] = x < 16 ? static_cast<unsigned char>(x) : 0x80;
  }
};
constexpr Class_Tables kClass;

// The last k <= 16 bytes that end at c + k, moved to the low places (the
// others zero); the 16 bytes before c + k must be there to read.
CVN_TARGET_32 inline __m128i Load_Ending(const char* c, size_t k) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k - 16));
  return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kClass.shift + 16 - k)));
}

// The k < 32 bytes at s + i (of an address of n bytes) in the low places of
// a vector, the others zero, read without a byte outside the address.
CVN_TARGET_32 inline __m256i Load_Short_32(const char* s, size_t i, size_t k, size_t n) {
  const char* c = s + i;
  if (k > 16) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    return _mm256_set_m128i(Load_Ending(c + 16, k - 16), lo);
  }
  if (n >= 16) return _mm256_zextsi128_si256(Load_Ending(c, k));
  return _mm256_zextsi128_si256(Load_Short(c, k));
}

CVN_TARGET_32 inline __m256i Row_32(const unsigned char* row) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(row));
}

// The wide form keeps no state: a chunk with double-byte text or a doubled
// slash, and all after it, is left to the narrow form, which has the byte
// step for them.
struct Wide_Step {
  bool narrow;  // left to the narrow form from the chunk on
  size_t used, made;
};

// The chunk of `take` bytes at r[i], written at p (`out`: where the output
// began).
CVN_TARGET_32 __attribute__((always_inline)) inline Wide_Step Map_Chunk_32(std::string_view r, size_t i, size_t take,
                                                                             Address_Text form, char sep,
                                                                             char* const out, char* p,
                                                                             Map_Slashes* slashes) {
  const __m256i low = Row_32(kClass.low), high = Row_32(kClass.high), nibble = _mm256_set1_epi8(0x0F);
  const __m256i slash_v = _mm256_set1_epi8(kSlashBit), amp_v = _mm256_set1_epi8(kAmpBit);
  const __m256i dash = _mm256_set1_epi8('-'), sep_v = _mm256_set1_epi8(sep), zero = _mm256_setzero_si256();
  const __m256i dashed = _mm256_set1_epi8(kRow2 | kRow3 | kRow7 | kAmpBit);  // the classes that become "-"
  const char* s = r.data();
  __m256i v = take == 32 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i))
                         : Load_Short_32(s, i, take, r.size());
  __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(low, v),
                                 _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
  __m256i slash = _mm256_cmpeq_epi8(cls, slash_v);
  Chunk_Masks m;
  m.slash = static_cast<uint32_t>(_mm256_movemask_epi8(slash));
  m.amp = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(cls, amp_v)));
  m.high = static_cast<uint32_t>(_mm256_movemask_epi8(v));
  if (m.high != 0 || Doubles(r, i, take, m.slash)) return {true, 0, 0};
  __m256i w = _mm256_blendv_epi8(dash, v, _mm256_cmpeq_epi8(_mm256_and_si256(cls, dashed), zero));
  if (sep != '/') w = _mm256_blendv_epi8(w, sep_v, slash);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), w);
  Wide_Step step = {false, 0, 0};
  step.used = Vector_Done(r, i, take, form, m, false, static_cast<size_t>(p - out), slashes, &step.made);
  return step;
}

// From r[i] on, written at p.
CVN_TARGET_32 char* Map_32_From(std::string_view r, size_t i, Address_Text form, char sep, char* const out, char* p,
                                Map_Slashes* slashes) {
  constexpr size_t kChunk = 32;
  static_assert(kMapSlack >= kChunk);
  const size_t n = r.size();
  while (i < n) {
    Wide_Step step = Map_Chunk_32(r, i, n - i < kChunk ? n - i : kChunk, form, sep, out, p, slashes);
    if (step.narrow) return Map_16(r, i, form, sep, out, p, slashes);
    i += step.used;
    p += step.made;
  }
  return p;
}

// An address of one chunk at most, as most links are: the same step
// without the loop around it, in a frame of its own that needs fewer
// registers saved.
CVN_TARGET_32 char* Map_32_One(std::string_view r, Address_Text form, char sep, char* const out,
                               Map_Slashes* slashes) {
  if (r.empty()) return out;
  Wide_Step step = Map_Chunk_32(r, 0, r.size(), form, sep, out, out, slashes);
  if (step.narrow) return Map_16(r, 0, form, sep, out, out, slashes);
  // A chunk ends early after "&amp;".
  if (step.used < r.size()) return Map_32_From(r, step.used, form, sep, out, out + step.made, slashes);
  return out + step.made;
}

const size_t g_machine_map_width = Cpu_Vector_Bytes();
#else
const size_t g_machine_map_width = 16;
#endif

#else
const size_t g_machine_map_width = 1;
#endif  // __SSE2__

// Set as the program starts (zero before that: the byte form).
size_t g_map_width = g_machine_map_width;

// The mapping at `out` (see Archive_Map_Into), with `sep` for every slash
// that stays one, in the widest form the machine and the width limit
// allow. The output is never longer than the address.
__attribute__((always_inline)) inline char* Map_Into(std::string_view r, Address_Text form, char sep, char* const out,
                                                     Map_Slashes* slashes) {
  *slashes = Map_Slashes();
#if defined(CVN_MAP_32)
  if (g_map_width >= 32)
    return r.size() <= 32 ? Map_32_One(r, form, sep, out, slashes) : Map_32_From(r, 0, form, sep, out, out, slashes);
#endif
#if defined(__SSE2__)
  if (g_map_width >= 16) return Map_16(r, 0, form, sep, out, out, slashes);
#endif
  return Map_Bytes(r, form, sep, out, slashes);
}

// The mapping appended to *out.
void Map_Append(std::string_view r, Address_Text form, char sep, std::string* out, Map_Slashes* slashes) {
  size_t at = out->size();
  out->resize(at + r.size() + kMapSlack);
  char* end = Map_Into(r, form, sep, out->data() + at, slashes);
  out->resize(static_cast<size_t>(end - out->data()));
}

}  // namespace

void Archive_Map_Chars(std::string_view r, Address_Text form, std::string* out) {
  Map_Slashes unused;
  Map_Append(r, form, '/', out, &unused);
}

char* Archive_Map_Into(std::string_view r, Address_Text form, char* out, Map_Slashes* slashes) {
  return Map_Into(r, form, '/', out, slashes);
}

void Archive_Limit_Map_Width(size_t bytes) { g_map_width = bytes < g_machine_map_width ? bytes : g_machine_map_width; }

bool Archive_Index_Name(std::string_view last) {
  if (last.size() == 9) {
    // index.htm in any case: letters compared with their case bit set, the
    // first eight bytes as one word ("." is compared as it is).
    static constexpr char kCaseBits[8] = {0x20, 0x20, 0x20, 0x20, 0x20, 0, 0x20, 0x20};
    uint64_t w, bits, name;
    std::memcpy(&w, last.data(), 8);
    std::memcpy(&bits, kCaseBits, 8);
    std::memcpy(&name, "index.ht", 8);
    return (w | bits) == name && (last[8] | 0x20) == 'm';
  }
  return last.empty() || last == "INDEX.HTML";
}

void Archive_Saved_Path(std::string_view address, std::string* dir, std::string* name) {
  // The folders are joined by backslashes as they are mapped; the last
  // slash that stays divides them from the file.
  dir->clear();
  Map_Slashes slashes;
  Map_Append(address, Address_Text::kRaw, '\\', dir, &slashes);
  if (slashes.last == std::string::npos) {
    name->clear();  // a bare host
  } else {
    name->assign(*dir, slashes.last + 1);
    dir->resize(slashes.last);
  }
  if (Archive_Index_Name(*name)) name->assign(kIndexHtml);
}
