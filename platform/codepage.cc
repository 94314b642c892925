#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

// Runs one conversion, never failing on bad input.
template <typename OnBad>
std::string Convert(const char* to, const char* from, std::string_view in, OnBad on_bad) {
  // on_bad(out, position, bytes left) appends a replacement and returns the
  // number of input bytes to skip.
  // ASCII is the same in both encodings; most texts (addresses, log lines)
  // are nothing else, and opening a converter costs more than the text.
  if (std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(in);
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: pass ASCII through, replace the rest. Never abort.
    for (unsigned char c : in) {
      if (c < 0x80) out.push_back(static_cast<char>(c)); else out.push_back('?');
    }
    return out;
  }
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[1024];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ, or EINVAL for a cut character at the end.
      size_t skip = on_bad(out, src, left);
      src += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, static_cast<size_t>(dst - buf));
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Utf8_To_Cp932(std::string_view utf8) {
  // A character CP932 lacks, or an invalid byte, becomes one '?': the whole
  // UTF-8 sequence is skipped, not just its first byte.
  return Convert("CP932", "UTF-8", utf8, [](std::string& o, const char* at, size_t left) {
    o.push_back('?');
    unsigned char c = static_cast<unsigned char>(*at);
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t k = 1;
    while (k < n && k < left && (static_cast<unsigned char>(at[k]) & 0xC0) == 0x80) ++k;
    return k;
  });
}

namespace {

// The code point of the UTF-8 sequence at the start of s and its length, or
// a length of 0 for an invalid sequence.
size_t Utf8_Decode(std::string_view s, uint32_t* cp) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  size_t n;
  uint32_t v;
  if (c < 0x80) { *cp = c; return 1; }
  if (c >= 0xC2 && c <= 0xDF) { n = 2; v = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; v = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; v = c & 0x07; }
  else return 0;
  if (s.size() < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[k]);
    if ((t & 0xC0) != 0x80) return 0;
    v = (v << 6) | (t & 0x3F);
  }
  if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  *cp = v;
  return n;
}

}  // namespace

std::string Utf8_To_Cp932_Refs(std::string_view utf8, bool kana_as_refs) {
  std::string out;
  size_t run = 0;  // start of the run of characters iconv is given
  auto flush = [&](size_t end) {
    if (end > run) {
      out += Convert("CP932", "UTF-8", utf8.substr(run, end - run), [](std::string& o, const char* at, size_t left) {
        uint32_t cp = 0;
        size_t n = Utf8_Decode(std::string_view(at, left), &cp);
        if (n == 0) {
          o.push_back('?');
          return size_t{1};
        }
        o += "&#" + std::to_string(cp) + ";";
        return n;
      });
    }
  };
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp = 0;
    size_t n = Utf8_Decode(utf8.substr(i), &cp);
    if (n == 0) {
      n = 1;
    } else if (kana_as_refs && cp >= 0xFF61 && cp <= 0xFF9F) {
      flush(i);
      out += "&#" + std::to_string(cp) + ";";
      run = i + n;
    }
    i += n;
  }
  flush(utf8.size());
  return out;
}

std::string Cp932_To_Utf8(std::string_view cp932) {
  return Convert("UTF-8", "CP932", cp932, [](std::string& o, const char*, size_t) {
    o += "\xEF\xBF\xBD";
    return size_t{1};
  });
}

const std::string& Sjis(const char* utf8_literal) {
  static std::mutex mu;
  static std::map<const char*, std::string> cache;
  std::lock_guard<std::mutex> lock(mu);
  auto it = cache.find(utf8_literal);
  if (it == cache.end()) it = cache.emplace(utf8_literal, Utf8_To_Cp932(utf8_literal)).first;
  return it->second;
}
