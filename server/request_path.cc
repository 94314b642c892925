/*
 * Turns a raw request target into the decoded name parts of an archive file, or refuses it.
 * Parse_Target drops the query, compares the token, then splits at slashes and decodes and checks
 * each segment. Utf8_Parts_To_Cp932 offers a second spelling of such parts for names sent as
 * UTF-8, and Saved_Path joins parts for display.
 */
#include "server/request_path.h"

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/fs.h"

namespace {

// Compares in time independent of where the texts differ.
bool Same_Token(std::string_view a, std::string_view b) {
  // An empty token matches nothing, not even another empty one. The length is compared openly; the
  // loop then visits every byte, collecting differences in diff instead of stopping at the first.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool Valid_Utf8(std::string_view s, bool* non_ascii) {
  *non_ascii = false;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4, and a
    // stray continuation byte gives 0. C0 and C1 could only start overlong forms of ASCII.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    if (n > 1) *non_ascii = true;
    i += n;
  }
  return true;
}

}  // namespace

bool Percent_Decode(std::string_view in, std::string* out) {
  out->clear();
  out->reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out->push_back(in[i]);
      continue;
    }
    // An escape cut off by the end of the input, such as a final %2, leaves a digit at -1 and
    // fails. On failure out holds what was decoded so far.
    int hi = i + 1 < in.size() ? Hex_Digit(in[i + 1]) : -1;
    int lo = i + 2 < in.size() ? Hex_Digit(in[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

Target_Kind Parse_Target(std::string_view raw, std::string_view token, std::vector<std::string>* parts) {
  parts->clear();
  size_t end = raw.find_first_of("?#");
  if (end != std::string_view::npos) raw = raw.substr(0, end);
  if (raw.empty() || raw[0] != '/') return kTargetRefused;
  raw.remove_prefix(1);
  size_t slash = raw.find('/');
  if (slash == std::string_view::npos || !Same_Token(raw.substr(0, slash), token)) return kTargetRefused;
  raw.remove_prefix(slash + 1);
  // Every segment must decode to a name the file layer accepts.
  for (;;) {
    size_t cut = raw.find('/');
    std::string part;
    // Splitting comes before decoding, so an encoded slash ends up inside a part, where the
    // component check refuses it, and cannot create another folder level.
    if (!Percent_Decode(raw.substr(0, cut), &part) || !Fs_Component_Ok(part)) {
      parts->clear();
      return kTargetRefused;
    }
    parts->push_back(std::move(part));
    if (cut == std::string_view::npos) break;
    raw.remove_prefix(cut + 1);
  }
  // The loop has stored at least one part by now. Only the two exact two-part names are served
  // below this folder; anything else in it is refused and never looked up as an archive file.
  if ((*parts)[0] == kOwnFolder) {
    Target_Kind kind = kTargetRefused;
    if (parts->size() == 2 && (*parts)[1] == "manual.html") kind = kTargetManual;
    if (parts->size() == 2 && (*parts)[1] == "alive") kind = kTargetAlive;
    if (kind == kTargetRefused) parts->clear();
    return kind;
  }
  if (parts->back().back() == '_') {
    parts->clear();
    return kTargetRefused;
  }
  return kTargetArchive;
}

bool Utf8_Parts_To_Cp932(const std::vector<std::string>& parts, std::vector<std::string>* cp932) {
  cp932->clear();
  bool any = false;
  for (const auto& p : parts) {
    bool non_ascii = false;
    if (!Valid_Utf8(p, &non_ascii)) return false;
    if (!non_ascii) {
      cp932->push_back(p);
      continue;
    }
    std::string c = Utf8_To_Cp932(p);
    // A character CP932 lacks comes back as '?', which no saved name holds.
    if (!Fs_Component_Ok(c)) return false;
    cp932->push_back(std::move(c));
    any = true;
  }
  // False for pure ASCII parts, whose CP932 form would be the same name again. The content of
  // cp932 counts only when the result is true.
  return any;
}

std::string Saved_Path(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s.push_back('\\');
    s += parts[i];
  }
  return s;
}
