#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace {

// Runs one conversion, never failing on bad input.
template <typename OnBad>
std::string Convert(const char* to, const char* from, std::string_view in, OnBad on_bad) {
  // on_bad(out, position, bytes left) appends a replacement and returns the
  // number of input bytes to skip.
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
