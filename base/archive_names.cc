#include "base/archive_names.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "platform/codepage.h"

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

#if defined(__SSE2__)
// The k < 16 bytes at c in the low places of a vector, the others zero,
// read without a byte past them: two loads that overlap, as wide as k
// allows.
__m128i Load_Short(const char* c, size_t k) {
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

// The mapping at `out` (see Archive_Map_Into), with `sep` for every slash
// that stays one. The output is never longer than the address.
char* Map_Into(std::string_view r, Address_Text form, char sep, char* const out, Map_Slashes* slashes) {
  *slashes = Map_Slashes();
  const size_t n = r.size();
  char* p = out;
  bool flat = false;
#if defined(__SSE2__)
  // Sixteen bytes at a time. A chunk without bytes of 0x80 or above (lead
  // bytes among them) and without the doubled slash that turns the slashes
  // into "-" is mapped in the vector registers; any other is stored as it
  // is and its marked bytes are written over one by one. Only "&amp;"
  // shortens the output; such a chunk ends after it. A chunk is stored
  // whole, also past the output's end (into the slack).
  constexpr size_t kChunk = 16;
  static_assert(kMapSlack >= kChunk);
  const char* s = r.data();
  const __m128i dash = _mm_set1_epi8('-'), sep_v = _mm_set1_epi8(sep);
  size_t i = 0;
  while (i < n) {
    size_t take = n - i < kChunk ? n - i : kChunk;
    const char* c = s + i;
    // The bytes past the end of a short chunk are zero: none is marked.
    __m128i v = take == kChunk ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)) : Load_Short(c, take);
    auto eq = [&](char x) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(x)); };
    __m128i other = _mm_or_si128(_mm_or_si128(_mm_or_si128(eq('?'), eq(':')), _mm_or_si128(eq(';'), eq('|'))),
                                 _mm_or_si128(_mm_or_si128(eq('='), eq('%')), eq(',')));
    __m128i slash = eq('/'), amp = eq('&');
    unsigned sl = static_cast<unsigned>(_mm_movemask_epi8(slash));
    unsigned am = static_cast<unsigned>(_mm_movemask_epi8(amp));
    unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
    bool doubles = !flat && ((sl & (sl >> 1)) != 0 || ((sl >> (take - 1)) & 1 && i + take < n && s[i + take] == '/'));
    if (high == 0 && !doubles) {
      // Every "&" becomes "-"; the chunk ends after the first that begins
      // "&amp;" or "&#38;" in a page.
      size_t used = take, made = take;
      if (am != 0 && form == Address_Text::kPage) {
        for (unsigned a = am; a; a &= a - 1) {
          unsigned j = static_cast<unsigned>(__builtin_ctz(a));
          if (Entity_At(r, i + j)) {
            used = j + 5;
            made = j + 1;
            break;
          }
        }
      }
      __m128i to_dash = _mm_or_si128(other, amp);
      if (flat) to_dash = _mm_or_si128(to_dash, slash);
      __m128i w = _mm_or_si128(_mm_andnot_si128(to_dash, v), _mm_and_si128(to_dash, dash));
      if (!flat && sep != '/') w = _mm_or_si128(_mm_andnot_si128(slash, w), _mm_and_si128(slash, sep_v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), w);
      unsigned sl_made = sl & ((2u << (made - 1)) - 1);  // the slashes written
      if (sl_made != 0) {
        slashes->any = true;
        if (!flat) slashes->last = static_cast<size_t>(p - out) + (31 - static_cast<unsigned>(__builtin_clz(sl_made)));
      }
      i += used;
      p += made;
      continue;
    }
    unsigned odd = am | high;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(other)) | sl | odd;
    size_t used = take, made = take;  // address bytes taken, output bytes written
    for (; marks; marks &= marks - 1) {
      unsigned j = static_cast<unsigned>(__builtin_ctz(marks));
      unsigned char kind = kMap.c[static_cast<unsigned char>(c[j])];
      if (kind == kKeep) continue;
      if (kind == kLeadByte) {
        // The byte after it passes as it is, in this chunk or the next.
        if (j + 1 < take) {
          marks &= ~(2u << j);
        } else if (i + j + 1 < n) {
          p[j + 1] = s[i + j + 1];
          used = made = j + 2;
        }
        continue;
      }
      size_t k = Map_One(r, i + j, form, sep, &flat, out, p + j, slashes);
      if (k > 1) {
        used = j + k;
        made = j + 1;
        break;
      }
    }
    i += used;
    p += made;
  }
#else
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
#endif
  return p;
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
