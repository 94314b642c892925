// The steps on one token: comments, the first title, the BASE tag, and the
// reference mapper that points a link at the local copy of its address.
#include "rewrite/html_token.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/archive_names.h"
#include "base/run_state.h"
#include "base/text.h"
#include "base/vector_load.h"
#include "platform/ascii.h"
#include "rewrite/html_scan.h"

namespace {

constexpr size_t npos = std::string::npos;
constexpr size_t kRedirectCompare = 255;  // bytes of a reference compared with a redirect source
constexpr std::string_view kHttp = "http://";

// The bytes of t from `at` on (n of them), where the caller knows they are
// there: a view without the library's range check.
inline std::string_view Piece(std::string_view t, size_t at, size_t n) { return std::string_view(t.data() + at, n); }
inline std::string_view After(std::string_view t, size_t at) { return Piece(t, at, t.size() - at); }

// Is c the letter `lower` (a-z) in either case? Only those two bytes are.
bool Letter_Is(char c, char lower) { return (c | 0x20) == lower; }

// Do the W bytes at p spell the letters at `lower` in any case? One word
// compare with the case bits set: of all bytes only a letter's two cases
// meet its small letter so.
template <typename W>
bool Word_Letters(const char* p, const char* lower) {
  W a, b, bits;
  std::memcpy(&a, p, sizeof(W));
  std::memcpy(&b, lower, sizeof(W));
  std::memset(&bits, 0x20, sizeof(W));
  return (a | bits) == b;
}

// Do the bytes at p spell `lower` (letters a-z only) in any case? In words
// of eight, four, two bytes and one, no loop; the caller has checked that
// the bytes are there.
template <size_t N, size_t At = 0>
__attribute__((always_inline)) inline bool Letters_At(const char* p, const char (&lower)[N]) {
  constexpr size_t left = N - 1 - At;
  if constexpr (left == 0) {
    return true;
  } else if constexpr (left >= 8) {
    return Word_Letters<uint64_t>(p + At, lower + At) && Letters_At<N, At + 8>(p, lower);
  } else if constexpr (left >= 4) {
    return Word_Letters<uint32_t>(p + At, lower + At) && Letters_At<N, At + 4>(p, lower);
  } else if constexpr (left >= 2) {
    return Word_Letters<uint16_t>(p + At, lower + At) && Letters_At<N, At + 2>(p, lower);
  } else {
    return Letter_Is(p[At], lower[At]);
  }
}

// Length of a leading http://, https:// or ftp://; 0 when there is none.
__attribute__((always_inline)) inline size_t Scheme_Len(std::string_view r) {
  const char* p = r.data();
  size_t n = r.size();
  if (n >= 7 && Letters_At(p, "http")) {
    if (p[4] == ':' && p[5] == '/' && p[6] == '/') return 7;
    if (n >= 8 && Letter_Is(p[4], 's') && p[5] == ':' && p[6] == '/' && p[7] == '/') return 8;
    return 0;
  }
  if (n >= 6 && Letters_At(p, "ftp") && p[3] == ':' &&
      p[4] == '/' && p[5] == '/')
    return 6;
  return 0;
}

// The n bytes (from W's size to twice that) at `from` written at p, as
// the two words that begin and end them.
template <typename W>
__attribute__((always_inline)) inline void Put_Ends(char* p, const char* from, size_t n) {
  W a, b;
  std::memcpy(&a, from, sizeof(W));
  std::memcpy(&b, from + n - sizeof(W), sizeof(W));
  std::memcpy(p, &a, sizeof(W));
  std::memcpy(p + n - sizeof(W), &b, sizeof(W));
}

// Copies n bytes to p (apart from them) and gives the end. The pieces of a
// token around its reference are short: up to 16 bytes go in two loads and
// two stores, without a call.
__attribute__((always_inline)) inline char* Put(char* p, const char* from, size_t n) {
  if (n > 16) {
    std::memcpy(p, from, n);
  } else if (n >= 8) {
    Put_Ends<uint64_t>(p, from, n);
  } else if (n >= 4) {
    Put_Ends<uint32_t>(p, from, n);
  } else if (n > 0) {
    p[0] = from[0];
    p[n / 2] = from[n / 2];
    p[n - 1] = from[n - 1];
  }
  return p + n;
}

// The climb to the log directory ("../" repeated) at p, whose room goes on
// for 16 bytes past it at least. A short one is a prefix of one constant,
// stored whole: its length, which differs from link to link, picks no
// branch.
inline char* Put_Climb(char* p, std::string_view climb) {
  static constexpr char kDots[17] = "../../../../../.";
  if (climb.size() > 15) return Put(p, climb.data(), climb.size());
  std::memcpy(p, kDots, 16);
  return p + climb.size();
}

// ---- base ----------------------------------------------------------------

// The first <BASE HREF outside comments: its address becomes the base and
// the tag is disabled as <BASExHREF, so the browser keeps to the local copies.
bool Base_Take(Html_Scan* s, std::string* token) {
  std::string& t = *token;
  long found = Str_Find(t, "http://");
  if (found == kNotFound || found == 0) return false;
  size_t h = static_cast<size_t>(found);
  char opener = t[h - 1];
  long end = opener == '=' ? Mb_Find_Last(t, '>') : Mb_Find_Last(t, opener);
  if (end == kNotFound || static_cast<size_t>(end) <= h) return false;
  size_t len = static_cast<size_t>(end) - h;
  if (len >= kHtmlBuf) return false;
  s->base.assign(t, h, len);
  if (s->base.back() != '/') s->base += '/';
  s->base_found = true;
  t[5] = 'x';
  return true;
}

// A relative reference made absolute against the base. "../" groups never
// cut into the scheme: they stop at the host.
void Base_Combine(const std::string& base, std::string* ref) {
  std::string& r = *ref;
  if (r.compare(0, 3, "../") == 0) {
    size_t k = 0;
    while (r.compare(3 * k, 3, "../") == 0) ++k;
    size_t scheme = base.find("://");
    size_t floor = scheme == npos ? 0 : scheme + 3;
    std::string b = base;
    for (size_t cut = 0; cut < k + 1; ++cut) {
      long p = Mb_Find_Last(b, '/');
      if (p == kNotFound || static_cast<size_t>(p) < floor) break;
      b.resize(static_cast<size_t>(p));
    }
    b += '/';
    b.append(r, 3 * k, npos);
    r.swap(b);
  } else if (!r.empty() && r[0] == '/') {
    size_t scheme = base.find("://");
    if (scheme == npos) return;
    size_t host_end = base.find('/', scheme + 3);
    if (host_end == npos) return;
    r.insert(0, base, 0, host_end);
  } else {
    r.insert(0, base);
  }
}

// ---- reference step pieces -------------------------------------------------

// The key of a text from its size and its last eight bytes (all of it when
// shorter, in the low bytes).
inline uint64_t Key_Of(size_t size, uint64_t tail) {
  uint64_t h = (tail ^ (size * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 33);
}

__attribute__((always_inline)) inline uint64_t Redirect_Key(std::string_view text) {
  uint64_t tail = 0;
  if (text.size() >= 8) {
    std::memcpy(&tail, text.data() + text.size() - 8, 8);  // a fixed size: one load
  } else if (!text.empty()) {
    std::memcpy(&tail, text.data(), text.size());
  }
  return Key_Of(text.size(), tail);
}

// The redirect table, looked up by its sources: open addressing over the
// table positions. A slot holds the position + 1 (0: free) in its low half
// and the high half of its source's key in its high half, so that a probe
// passes over other sources without reading them. Equal sources share a
// probe sequence in table order, so the first one found is the first in
// the table. In front of it a bit per key class (the key's top bits) says
// whether any source is of that class: nearly every address of a page is
// no source, and a bit in a small, hot map tells so without a probe into
// the slots, half of which are taken. Made once per thread for every state
// of the table (its stamp), not per page.
constexpr unsigned kFilterBits = 13;
struct Redirect_Index {
  uint64_t stamp = 0;  // of the table it was made from; no table has 0
  uint64_t filter[(size_t{1} << kFilterBits) / 64] = {};
  std::vector<uint64_t> slots;
};

uint64_t Slot_Tag(uint64_t key) { return key >> 32; }
uint64_t Filter_Bit(uint64_t key) { return key >> (64 - kFilterBits); }

const Redirect_Index& Redirect_Lookup() {
  static thread_local Redirect_Index index;
  const Redirect_Table& table = g_run.redirects;
  if (index.stamp == table.stamp()) return index;
  size_t size = 16;
  while (size < 2 * table.size()) size *= 2;
  index.slots.assign(size, 0);
  std::fill(std::begin(index.filter), std::end(index.filter), 0);
  size_t mask = size - 1;
  for (size_t i = 0; i < table.size(); ++i) {
    const Redirect_Entry& e = table[i];
    // No target: applying it would erase the link. Longer than the compared
    // part: it can equal nothing.
    if (e.target.empty() || e.source.size() > kRedirectCompare) continue;
    uint64_t key = Redirect_Key(e.source);
    size_t slot = key & mask;
    while (index.slots[slot] != 0) slot = (slot + 1) & mask;
    index.slots[slot] = Slot_Tag(key) << 32 | (i + 1);
    index.filter[Filter_Bit(key) / 64] |= uint64_t{1} << (Filter_Bit(key) % 64);
  }
  index.stamp = table.stamp();
  return index;
}

// The first redirect whose key is `key` and whose source `equal` accepts;
// null when there is none.
template <typename Equal>
__attribute__((always_inline)) inline const Redirect_Entry* Find_Redirect(uint64_t key, Equal equal) {
  const Redirect_Index& index = Redirect_Lookup();
  if ((index.filter[Filter_Bit(key) / 64] >> (Filter_Bit(key) % 64) & 1) == 0) return nullptr;
  const std::vector<uint64_t>& slots = index.slots;
  size_t mask = slots.size() - 1;
  uint64_t tag = Slot_Tag(key);
  for (size_t slot = key & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
    uint64_t v = slots[slot];
    if (v >> 32 != tag) continue;
    const Redirect_Entry& e = g_run.redirects[static_cast<uint32_t>(v) - 1];
    if (equal(e.source)) return &e;
  }
  return nullptr;
}

// The first redirect whose source equals the address's first 255 bytes.
// The address is a view of the token or of s->ref; the redirected address
// is made in s->ref, so an address left as it is is never copied. True
// when *addr was redirected.
bool Redirect(Html_Scan* s, std::string_view* addr) {
  if (g_run.redirects.empty()) return false;
  std::string_view part = addr->substr(0, kRedirectCompare);
  const Redirect_Entry* e = Find_Redirect(Redirect_Key(part), [&](const std::string& source) { return source == part; });
  if (e == nullptr) return false;
  std::string& r = s->ref;
  if (addr->data() != r.data()) r.assign(*addr);
  r.replace(0, part.size(), e->target);
  *addr = r;
  return true;
}

// Does a redirect apply to the address head + tail, not made whole? `head`
// is shorter than the compared part, and head and tail hold 8 bytes or more.
bool Redirect_Applies(std::string_view head, std::string_view tail) {
  if (g_run.redirects.empty()) return false;
  size_t size = std::min(head.size() + tail.size(), kRedirectCompare);
  size_t in_tail = size - head.size();  // the compared bytes of tail
  uint64_t last = 0;
  if (in_tail >= 8) {
    std::memcpy(&last, tail.data() + in_tail - 8, 8);
  } else {
    size_t k = 8 - in_tail;  // from the end of head
    char b[8];
    std::memcpy(b, head.data() + head.size() - k, k);
    std::memcpy(b + k, tail.data(), in_tail);
    std::memcpy(&last, b, 8);
  }
  return Find_Redirect(Key_Of(size, last), [&](const std::string& source) {
           return source.size() == size && std::memcmp(source.data(), head.data(), head.size()) == 0 &&
                  std::memcmp(source.data() + head.size(), tail.data(), in_tail) == 0;
         }) != nullptr;
}

// Levels that a scheme reference shares with the page's folder, and where
// the reference goes on after the last shared separator. A "/" that the
// naming rules flatten to "-" (one directly followed by another "/") and one
// after a byte of 0x80 or above are no separators.
int Shared_Levels(std::string_view rest, std::string_view dir, size_t* after) {
  int shared = 0;
  *after = 0;
  auto separator = [&](size_t i) {
    if (rest[i] != '/') return false;
    if (i > 0 && static_cast<unsigned char>(rest[i - 1]) >= 0x80) return false;
    return !(i + 1 < rest.size() && rest[i + 1] == '/');
  };
  const size_t n = std::min(rest.size(), dir.size());
  size_t i = 0;
  for (;; ++i) {
    for (uint64_t a, b; i + 8 <= n; i += 8) {  // eight bytes at a time while they agree
      std::memcpy(&a, rest.data() + i, 8);
      std::memcpy(&b, dir.data() + i, 8);
      if (a != b) break;
    }
    while (i < n && rest[i] == dir[i]) ++i;
    if (i == n) break;
    if (rest[i] != '/' || dir[i] != '\\') return shared;
    if (!separator(i) || (i > 0 && static_cast<unsigned char>(dir[i - 1]) >= 0x80)) return shared;
    ++shared;
    *after = i + 1;
  }
  // The folder ends: so must its last level in the reference.
  if (i == dir.size() && i < rest.size() && separator(i)) {
    ++shared;
    *after = i + 1;
  }
  return shared;
}

// The levels that a reference from the root (orig, beginning with "/")
// shares with the page's folder, as Shared_Levels finds them on the
// address "http://" host orig, without making it: the host is the folder's
// first level, so what follows it is orig's own bytes. *skip: the bytes of
// orig before what the reference goes on with. False where the address
// must be made whole: the host is no shared level (a doubled slash after
// it, a last byte of 0x80 or above) or a redirect applies.
bool Root_Levels(const Html_Scan* s, std::string_view orig, int* shared, size_t* skip) {
  std::string_view dir = s->dir_part;
  size_t h = s->origin.size() - kHttp.size();  // the host's length
  if (h > 0 && static_cast<unsigned char>(dir[h - 1]) >= 0x80) return false;
  if (orig.size() > 1 && orig[1] == '/') return false;
  if (s->origin.size() >= kRedirectCompare || Redirect_Applies(s->origin, orig)) return false;
  size_t after = 0;
  *shared = 1;
  if (h < dir.size()) *shared += Shared_Levels(After(orig, 1), After(dir, h + 1), &after);
  *skip = 1 + after;
  return true;
}

// Index names as the copy side stores them, on the rewritten reference
// [ref, end), with room for kIndexHtml and one byte more after it; the new
// end. `slash`: where its last "/" is (from ref; npos: none);
// `shared_slash`: the reference went on right after a shared separator that
// the output no longer shows (all levels shared).
char* Index_Names(char* ref, char* end, size_t slash, bool shared_slash) {
  size_t len = static_cast<size_t>(end - ref);
  size_t seg = slash == npos ? 0 : slash + 1;
  std::string_view last(ref + seg, len - seg);
  // Only the empty name and names of 9 or 10 bytes that begin with "i"
  // are index names.
  if ((last.size() == 9 || last.size() == 10) && Letter_Is(last[0], 'i') && Archive_Index_Name(last)) {
    std::memcpy(ref + seg, kIndexHtml.data(), kIndexHtml.size());
    return ref + seg + kIndexHtml.size();
  }
  bool ends_slash = (slash != npos && slash + 1 == len) || (len == 0 && shared_slash);
  if (ends_slash) {
    std::memcpy(end, kIndexHtml.data(), kIndexHtml.size());
    return end + kIndexHtml.size();
  }
  bool ends_escaped = len > 0 && end[-1] == '\\' &&
                      ((slash != npos && slash + 2 == len) || (len == 1 && shared_slash));
  if (ends_escaped) {
    // index.html goes before the backslash.
    std::memcpy(end - 1, kIndexHtml.data(), kIndexHtml.size());
    end[kIndexHtml.size() - 1] = '\\';
    return end + kIndexHtml.size();
  }
  return end;
}

// The reference patterns, first found first taken: an attribute name, blanks
// and "="; a quote, a scheme and "://".
constexpr std::string_view kRefNames[] = {"href", "src", "background"};
constexpr std::string_view kRefOpeners[] = {"\"http", "'http", "\"https", "'https", "\"ftp", "'ftp"};
constexpr size_t kAttrPatterns = std::size(kRefNames);
constexpr size_t kPatterns = kAttrPatterns + std::size(kRefOpeners);

struct Ref_Pattern {
  size_t at = npos;  // where it begins, as a search for it from the start would find it
  size_t which = 0;  // its place in the order above
  size_t eq = npos;  // an attribute's "="
};

// The first pattern (in the order above) that the token holds. Every match
// of one pattern has its own "=" or "://", in the same order as the
// matches, so those are looked at instead of every place. Text after a NUL
// is no part of the token; the token loops give none (a NUL they read is
// a blank), so only a token from elsewhere is searched for one.
Ref_Pattern Find_Ref_Pattern(std::string_view t, bool nul_free) {
  if (!nul_free) t = t.substr(0, t.find('\0'));
  Ref_Pattern m;
  // One pass over the "=" signs: the first match of the first name in order
  // that has one wins ("href" ends the pass at once).
  m.which = kAttrPatterns;
  for (size_t e = Find_Byte(t.data(), t.size(), 0, '='); e < t.size(); e = Find_Byte(t.data(), t.size(), e + 1, '=')) {
    size_t b = e;
    while (b > 0 && t[b - 1] == ' ') --b;
    if (b == 0) continue;
    // The names end in distinct letters.
    size_t k = 0, len = 0;
    const char* p = t.data() + b;
    switch (t[b - 1] | 0x20) {
      case 'f':
        k = 0, len = 4;
        if (b < len || !Letters_At(p - len, "href")) continue;
        break;
      case 'c':
        k = 1, len = 3;
        if (b < len || !Letters_At(p - len, "src")) continue;
        break;
      case 'd':
        k = 2, len = 10;
        if (b < len || !Letters_At(p - len, "background")) continue;
        break;
      default:
        continue;
    }
    if (k < m.which) {
      m.at = b - len;
      m.which = k;
      m.eq = e;
      if (k == 0) break;
    }
  }
  if (m.which < kAttrPatterns) return m;
  // One pass over the "://": at each, the first opener in order that ends
  // there; the first opener in order with a match wins, at its first match.
  m.which = kPatterns;
  for (size_t c = t.find("://"); c != npos && m.which > kAttrPatterns; c = t.find("://", c + 1)) {
    for (size_t k = kAttrPatterns; k < m.which; ++k) {
      std::string_view opener = kRefOpeners[k - kAttrPatterns];
      if (c >= opener.size() && Str_Equal_Ci(t.substr(c - opener.size(), opener.size()), opener)) {
        m.which = k;
        m.at = c - opener.size();
        break;
      }
    }
  }
  return m;
}

// Where the value that begins at `from` ends: the first `close` that
// starts a character (Mb_Find_From), looked for by one search when the
// byte before the first `close` is no lead byte, as it nearly always is.
// The value is a few dozen bytes: searched inline, not by a library call.
size_t Close_At(std::string_view t, size_t from, char close) {
  size_t at = Find_Byte(t.data(), t.size(), from, close);
  if (at == t.size()) return npos;
  if (at == from || !Lead(t[at - 1])) return at;
  return Mb_Find_From(t, from, close);
}

// How an unquoted value ends (`rest`: from the value to the token's end):
// at its first blank or ">", whichever comes first. One with ; } ( or [
// anywhere is script text and left alone, as is one with neither end.
bool Unquoted_Close(std::string_view rest, char* close) {
  size_t blank = npos, gt = npos;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (Lead(c) && i + 1 < rest.size()) {
      ++i;
      continue;
    }
    switch (c) {
      case ';':
      case '}':
      case '(':
      case '[':
        return false;
      case ' ':
        if (blank == npos) blank = i;
        break;
      case '>':
        if (gt == npos) gt = i;
        break;
      default:
        break;
    }
  }
  if (blank == npos && gt == npos) return false;
  *close = (gt == npos || (blank != npos && blank < gt)) ? ' ' : '>';
  return true;
}

}  // namespace

// ---- per page --------------------------------------------------------------

void Html_Scan_Init(Html_Scan* s, std::string_view dir_part, std::string_view stamp) {
  s->dir_part.assign(dir_part);
  long bs = Mb_Find(dir_part, '\\');
  s->origin.assign(kHttp);
  s->origin.append(dir_part.substr(0, bs == kNotFound ? dir_part.size() : static_cast<size_t>(bs)));
  s->climb.assign("../");
  for (size_t i = 0; i < dir_part.size(); ++i) {
    if (Lead(dir_part[i]) && i + 1 < dir_part.size()) {
      ++i;
      continue;
    }
    if (dir_part[i] == '\\') s->climb += "../";
  }
  size_t z = stamp.find('\0');
  std::string_view st = stamp.substr(0, std::min({z, stamp.size(), kStampMinuteWidth}));
  s->date_tag.clear();
  s->date_tag.push_back('[');
  s->date_tag.append(st);
  s->date_tag += ']';
  s->in_comment = s->title_done = s->base_found = false;
  s->base.clear();
  s->ref.reserve(kHtmlBuf);
}

namespace {

// The reference step on the token t: the rewritten token is made in *out,
// which must not hold t. False when t stays as it is (*out then holds
// nothing of use).
bool Map_Reference(Html_Scan* s, std::string_view t, Token_Out* out, bool nul_free) {
  Ref_Pattern m = Find_Ref_Pattern(t, nul_free);
  if (m.at == npos) return false;

  size_t ref;
  char close;
  if (m.which >= kAttrPatterns) {
    close = t[m.at];
    ref = m.at + 1;
  } else {
    size_t v = m.eq + 1;
    char c = v < t.size() ? t[v] : '\0';
    if (c == '"' || c == '\'' || c == ' ' || c == '\\') {
      // Quoted; a quote next to the other kind is a script building a tag.
      size_t i = v;
      if (c == ' ' || c == '\\') {
        while (i < t.size() && t[i] == ' ') ++i;
        if (i < t.size() && t[i] == '\\') ++i;
      }
      char q = i < t.size() ? t[i] : '\0';
      char next = i + 1 < t.size() ? t[i + 1] : '\0';
      if (!((q == '"' && next != '\'') || (q == '\'' && next != '"'))) return false;
      close = q;
      ref = i + 1;
    } else {
      // Unquoted; script text is left alone.
      if (!Unquoted_Close(After(t, v), &close)) return false;
      ref = v;
    }
  }
  size_t end = Close_At(t, ref, close);
  if (end == npos) end = t.size();
  std::string_view orig = Piece(t, ref, end - ref);
  if ((orig.size() >= 7 && Letters_At(orig.data(), "mailto") && orig[6] == ':') ||
      (orig.size() >= 11 && Letter_Is(orig[0], 'j') && Letters_At(orig.data(), "javascript") && orig[10] == ':'))
    return false;

  // The address is copied only when the base, a redirect or a host that
  // is no shared level changes it.
  std::string_view r = orig;
  size_t scheme = Scheme_Len(orig);
  std::string& made = s->ref;
  std::string_view rest;
  int shared = 0;
  size_t after = 0;  // of the address after its scheme: where the reference goes on
  bool rooted = false;
  if (s->base_found && scheme == 0) {
    made.assign(orig);
    Base_Combine(s->base, &made);
    if (!made.empty() && made[0] == '/') made.insert(0, s->origin);
    r = made;
    scheme = Scheme_Len(r);
  } else if (!orig.empty() && orig[0] == '/') {
    // From the root: "http://" and the page's host before it.
    size_t skip;
    scheme = kHttp.size();
    rooted = Root_Levels(s, orig, &shared, &skip);
    if (rooted) {
      rest = After(orig, skip);
      after = s->origin.size() - kHttp.size() + skip;
    } else {
      made.assign(s->origin);
      made.append(orig);
      r = made;
    }
  }
  if (!rooted) {
    if (Redirect(s, &r)) scheme = Scheme_Len(r);
    rest = r;
    if (scheme > 0) {
      shared = Shared_Levels(After(rest, scheme), s->dir_part, &after);
      rest = After(rest, scheme + after);
    }
  }
  std::string_view climb(s->climb.data(), 0);
  if (scheme > 0)
    climb = After(s->climb, std::min(s->climb.size(), 3 * static_cast<size_t>(shared)));
  bool shared_slash = shared > 0;
  std::string_view tail = After(t, end);

  // The new token is made in place: room for the most it can become (the
  // index names add at most 10 bytes, a bare host 11), cut to what it is.
  constexpr std::string_view kBareHost = "/index.html";
  char* const b =
      out->Take(ref + climb.size() + rest.size() + kMapSlack + kIndexHtml.size() + kBareHost.size() + tail.size());
  char* p = Put(b, t.data(), ref);
  p = Put_Climb(p, climb);
  Map_Slashes slashes;
  char* mapped = p;
  p = Archive_Map_Into(rest, Address_Text::kPage, p, &slashes);
  // Where the reference's last "/" is: in the mapped part, else the one
  // every climb ends with.
  size_t slash = slashes.last != npos  ? static_cast<size_t>(mapped - (b + ref)) + slashes.last
                 : climb.empty()       ? npos
                                       : climb.size() - 1;
  p = Index_Names(b + ref, p, slash, shared_slash);
  // An address that is a bare host ("http://hostB") is stored as that
  // host's index.html: a reference with a scheme and no "/" after it (a
  // shared level has one).
  if (scheme > 0 && after == 0 && !slashes.any) {
    std::memcpy(p, kBareHost.data(), kBareHost.size());
    p += kBareHost.size();
  }
  p = Put(p, tail.data(), tail.size());
  out->size = static_cast<size_t>(p - b);
  // The rewritten token must fit the token buffer; a longer one stays as it was.
  return out->size < kHtmlBuf;
}

// The same on a token that holds the text it works on.
bool Reference_In_Place(Html_Scan* s, std::string* token, bool nul_free) {
  Token_Out made;
  made.spill = &s->out;
  if (!Map_Reference(s, *token, &made, nul_free)) return false;
  s->out.resize(made.size);
  token->swap(s->out);
  return true;
}

// Could the token open or close a comment, be the first title, or the BASE
// tag? Few are; the steps for them are out of line, so that the reference
// step is all the others take.
__attribute__((always_inline)) inline bool Rare_Token(const Html_Scan* s, std::string_view piece, unsigned bits) {
  if (bits & kBitDash) return true;
  if (s->in_comment) return false;
  if (!s->title_done && (bits & kBitLt)) return true;
  return !s->base_found && piece.size() >= 5 && piece[0] == '<' && Letters_At(piece.data() + 1, "base");
}

// Does the piece hold "<!--" (*open) and "-->" (*close)? Both hold a "-",
// so one pass over the dashes finds every one of them (most pieces with a
// dash are addresses such as "/cgi-bin/...", with no mark at all).
void Comment_Marks(std::string_view piece, bool* open, bool* close) {
  const char* p = piece.data();
  const size_t n = piece.size();
  for (size_t d = Find_Byte(p, n, 0, '-'); d < n; d = Find_Byte(p, n, d + 1, '-')) {
    if (d >= 2 && d + 1 < n && p[d - 2] == '<' && p[d - 1] == '!' && p[d + 1] == '-') *open = true;
    if (d + 2 < n && p[d + 1] == '-' && p[d + 2] == '>') *close = true;
  }
}

__attribute__((noinline)) bool Rare_Steps(Html_Scan* s, std::string_view piece, unsigned bits, Token_Out* out,
                                          bool nul_free) {
  if (bits & kBitDash) {
    bool open = false, close = false;
    Comment_Marks(piece, &open, &close);
    if (open) s->in_comment = true;
    if (close) s->in_comment = false;
  }
  long title = kNotFound;
  if (!s->title_done && !s->in_comment && (bits & kBitLt)) title = Str_Find(piece, "<TITLE>");
  bool base = !s->base_found && !s->in_comment && piece.size() >= 5 && piece[0] == '<' &&
              Letters_At(piece.data() + 1, "base") && Str_Find(piece, "<BASE HREF") != kNotFound;
  // Neither title nor BASE tag: the reference step reads the piece and
  // writes the token.
  if (title == kNotFound && !base) return (bits & (kBitEq | kBitColon)) && Map_Reference(s, piece, out, nul_free);
  std::string* token = out->spill;
  if (title != kNotFound) {
    // The date tag and a blank go right after "<TITLE>".
    size_t at = static_cast<size_t>(title) + 7;
    token->assign(piece.substr(0, at));
    token->append(s->date_tag);
    token->push_back(' ');
    token->append(piece.substr(at));
    s->title_done = true;
  } else {
    token->assign(piece);
  }
  bool changed = (base ? Base_Take(s, token) : Reference_In_Place(s, token, nul_free)) || title != kNotFound;
  out->data = token->data();
  out->size = token->size();
  return changed;
}

}  // namespace

bool Token_Steps(Html_Scan* s, std::string_view piece, unsigned bits, Token_Out* out, bool nul_free) {
  if (Rare_Token(s, piece, bits)) return Rare_Steps(s, piece, bits, out, nul_free);
  // No pattern is without an "=" or a ":".
  return (bits & (kBitEq | kBitColon)) && Map_Reference(s, piece, out, nul_free);
}

void Html_Reference(Html_Scan* s, std::string* token) { Reference_In_Place(s, token, false); }

void Html_Token(Html_Scan* s, std::string* token) {
  // The steps write a token apart from the piece and may leave it half made
  // when they change nothing.
  std::string changed;
  Token_Out out;
  out.spill = &changed;
  if (Token_Steps(s, *token, Token_Bits(*token), &out, false)) {
    changed.resize(out.size);
    token->swap(changed);
  }
}
