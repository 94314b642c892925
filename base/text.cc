#include "base/text.h"

#include "platform/codepage.h"

long Str_Find(std::string_view text, std::string_view pattern) {
  size_t n = text.find('\0');
  if (n == std::string_view::npos) n = text.size();
  size_t m = pattern.size();
  if (m == 0) return kNotFound;
  size_t s = 0, i = 0, j = 0;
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
      char p0 = Fold(pattern[0]);
      if (p0 != ' ')
        while (s < n && Fold(text[s]) != p0) ++s;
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

long Mb_Find(std::string_view text, char c) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (Is_Lead_Byte(b) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (text[i] == c) return static_cast<long>(i);
  }
  return kNotFound;
}

long Mb_Find_Last(std::string_view text, char c) {
  long last = kNotFound;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (Is_Lead_Byte(b) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (text[i] == c) last = static_cast<long>(i);
  }
  return last;
}
