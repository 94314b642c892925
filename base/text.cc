#include "base/text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/codepage.h"

namespace {

// The first position from s on, before n, whose byte folds to p0 (a folded
// byte, not a blank); n when there is none. A search restarts there; most
// of a long line is passed here, sixteen bytes at a time. For a letter, a
// byte folds to it exactly when the byte with its 0x20 bit set equals it.
size_t Next_Folded(const char* t, size_t s, size_t n, char p0) {
  if (s >= n) return n;
  if (p0 < 'a' || p0 > 'z') {
    const void* hit = std::memchr(t + s, p0, n - s);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - t) : n;
  }
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi8(p0), bit = _mm_set1_epi8(0x20);
  for (; s + 16 <= n; s += 16) {
    __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + s)), bit);
    if (int m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, want))) return s + static_cast<size_t>(__builtin_ctz(m));
  }
#endif
  while (s < n && (t[s] | 0x20) != p0) ++s;
  return s;
}

}  // namespace

long Str_Find(std::string_view text, std::string_view pattern) {
  size_t n = text.find('\0');
  if (n == std::string_view::npos) n = text.size();
  size_t m = pattern.size();
  if (m == 0) return kNotFound;
  const char p0 = Fold(pattern[0]);
  // No match can start before the first byte that matches the pattern's.
  size_t s = p0 == ' ' ? 0 : Next_Folded(text.data(), 0, n, p0), i = s, j = 0;
  for (;;) {
    if (i >= n) return kNotFound;
    char tc = Fold(text[i]);
    char pc = Fold(pattern[j]);
    if (pc == ' ') {
      if (tc == ' ') {
        ++i;
        if (i >= n && j + 1 >= m) return static_cast<long>(s);
      } else {
        ++j;
        if (j >= m) return static_cast<long>(s);
      }
    } else if (tc == pc) {
      ++i;
      ++j;
      if (j >= m) return static_cast<long>(s);
    } else {
      // Restart at the next position whose byte can begin a match.
      ++s;
      if (p0 != ' ') s = Next_Folded(text.data(), s, n, p0);
      i = s;
      j = 0;
    }
  }
}

long Mem_Find(const unsigned char* bytes, std::string_view pattern, size_t count) {
  size_t m = pattern.size();
  if (m == 0 || m > count) return kNotFound;
  for (size_t s = 0; s + m <= count; ++s) {
    size_t k = 0;
    while (k < m && Fold(static_cast<char>(bytes[s + k])) == Fold(pattern[k])) ++k;
    if (k == m) return static_cast<long>(s);
  }
  return kNotFound;
}

void Str_Copy_N(std::string* dst, std::string_view src, size_t n) {
  if (n == 0) {
    dst->clear();
    return;
  }
  size_t z = src.find('\0');
  if (z != std::string_view::npos) src = src.substr(0, z);
  dst->assign(src.substr(0, n - 1));
}

int Char_Replace(std::string* text, char c, char replacement) {
  int count = 0;
  for (size_t i = 0; i < text->size(); ++i) {
    unsigned char b = static_cast<unsigned char>((*text)[i]);
    if (Is_Lead_Byte(b) && i + 1 < text->size()) {
      ++i;
      continue;
    }
    if ((*text)[i] == c) {
      (*text)[i] = replacement;
      ++count;
    }
  }
  return count;
}

int Num_Parse(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool hex = false;
  uint32_t value = 0;
  for (; i < 10 && i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\0' || c == ' ' || c == ',' || c < 0x20) break;
    if (c == 'x' || c == 'X') {
      hex = true;
      continue;
    }
    uint32_t d = c <= 0x40 ? (c & 0x0F) : (c & 0x0F) + 9u;
    value = hex ? value * 16u + d : value * 10u + d;
  }
  return static_cast<int>(value);
}

uint32_t Get_U32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void Line_Chop(std::string* text) {
  if (!text->empty()) text->pop_back();
}

void Bslash_Cut(std::string* text) {
  if (!text->empty() && text->back() == '\\') text->pop_back();
}

namespace {

// Does text[p] start a character when characters start at `from`? Lead
// bytes pair with the byte after them, and after any byte that is no lead
// byte a character starts: only the run of lead bytes right before p
// decides, an odd one making text[p] a second byte.
bool Starts_Char(std::string_view text, size_t from, size_t p) {
  size_t k = 0;
  while (p - k > from && Is_Lead_Byte(static_cast<unsigned char>(text[p - 1 - k]))) ++k;
  return (k & 1) == 0;
}

// The byte-by-byte search, for a c that is itself a lead byte (found only
// as an unpaired last byte).
size_t Mb_Find_Slow(std::string_view text, size_t from, char c, bool last) {
  size_t found = std::string_view::npos;
  for (size_t i = from; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (Is_Lead_Byte(b) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (text[i] == c) {
      found = i;
      if (!last) break;
    }
  }
  return found;
}

}  // namespace

size_t Mb_Find_From(std::string_view text, size_t from, char c) {
  if (Is_Lead_Byte(static_cast<unsigned char>(c))) return Mb_Find_Slow(text, from, c, false);
  for (size_t i = from; i < text.size();) {
    const void* hit = std::memchr(text.data() + i, c, text.size() - i);
    if (!hit) break;
    size_t p = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    if (Starts_Char(text, from, p)) return p;
    i = p + 1;
  }
  return std::string_view::npos;
}

long Mb_Find(std::string_view text, char c) {
  size_t p = Mb_Find_From(text, 0, c);
  return p == std::string_view::npos ? kNotFound : static_cast<long>(p);
}

long Mb_Find_Last(std::string_view text, char c) {
  if (Is_Lead_Byte(static_cast<unsigned char>(c))) {
    size_t p = Mb_Find_Slow(text, 0, c, true);
    return p == std::string_view::npos ? kNotFound : static_cast<long>(p);
  }
  for (size_t p = text.size(); p-- > 0;)
    if (text[p] == c && Starts_Char(text, 0, p)) return static_cast<long>(p);
  return kNotFound;
}
