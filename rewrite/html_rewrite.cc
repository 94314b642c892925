#include "rewrite/html_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "base/text.h"
#include "platform/codepage.h"
#include "rewrite/html_token.h"

namespace {

constexpr size_t npos = std::string::npos;
constexpr size_t kRedirectCompare = 255;  // bytes of a reference compared with a redirect source

bool Lead(char c) { return Is_Lead_Byte(static_cast<unsigned char>(c)); }

// Double-byte aware search for c from `from`, which must start a character.
size_t Mb_Find_From(std::string_view t, size_t from, char c) {
  for (size_t i = from; i < t.size(); ++i) {
    if (Lead(t[i]) && i + 1 < t.size()) {
      ++i;
      continue;
    }
    if (t[i] == c) return i;
  }
  return npos;
}

// Length of a leading http://, https:// or ftp://; 0 when there is none.
size_t Scheme_Len(std::string_view r) {
  if (Str_Starts_Ci(r, "http://")) return 7;
  if (Str_Starts_Ci(r, "https://")) return 8;
  if (Str_Starts_Ci(r, "ftp://")) return 6;
  return 0;
}


// Byte classes. The low bits mark what the per-token steps look for, so
// that a token without those bytes skips their searches; kLead and kStop
// drive the cut scan.
enum : unsigned char {
  kBitEq = 1, kBitColon = 2, kBitDash = 4, kBitLt = 8, kTokenBits = 15,
  kLead = 16, kStop = 32
};
struct Byte_Table {
  unsigned char c[256];
  constexpr Byte_Table() : c() {
    for (int b = 0x81; b <= 0x9F; ++b) c[b] = kLead;
    for (int b = 0xE0; b <= 0xFC; ++b) c[b] = kLead;
    c[static_cast<unsigned char>('=')] = kBitEq;
    c[static_cast<unsigned char>(':')] = kBitColon;
    c[static_cast<unsigned char>('-')] = kBitDash;
    c[static_cast<unsigned char>('<')] = kBitLt | kStop;
    for (char x : {'>', '}', ')', '"', '\''}) c[static_cast<unsigned char>(x)] = kStop;
  }
};
constexpr Byte_Table kByte;

unsigned Token_Bits(std::string_view t) {
  unsigned m = 0;
  for (char c : t) m |= kByte.c[static_cast<unsigned char>(c)];
  return m & kTokenBits;
}

// Could any reference pattern match? Every attribute pattern is its name,
// blanks and "="; every bare address holds "://".
bool Ref_Candidate(std::string_view t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == ':') {
      if (t.compare(i, 3, "://") == 0) return true;
    } else if (t[i] == '=') {
      size_t k = i;
      while (k > 0 && t[k - 1] == ' ') --k;
      std::string_view name = t.substr(0, k);
      if (Str_Ends_Ci(name, "href") || Str_Ends_Ci(name, "src") || Str_Ends_Ci(name, "background")) return true;
    }
  }
  return false;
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

uint64_t Redirect_Key(std::string_view text) {
  uint64_t tail = 0;
  size_t k = std::min<size_t>(8, text.size());
  std::memcpy(&tail, text.data() + text.size() - k, k);
  uint64_t h = (tail ^ (text.size() * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 33);
}

// The redirect table, looked up by its sources: open addressing over the
// table positions (+1; 0 is free), made at the page's first lookup. Equal
// sources share a probe sequence in table order, so the first one found is
// the first in the table.
void Redirect_Index(Html_Scan* s) {
  s->redirect_index_made = true;
  const auto& table = g_run.redirects;
  size_t size = 16;
  while (size < 2 * table.size()) size *= 2;
  s->redirect_slots.assign(size, 0);
  size_t mask = size - 1;
  for (size_t i = 0; i < table.size(); ++i) {
    const Redirect_Entry& e = table[i];
    // No target: applying it would erase the link. Longer than the compared
    // part: it can equal nothing.
    if (e.target.empty() || e.source.size() > kRedirectCompare) continue;
    size_t slot = Redirect_Key(e.source) & mask;
    while (s->redirect_slots[slot] != 0) slot = (slot + 1) & mask;
    s->redirect_slots[slot] = static_cast<uint32_t>(i + 1);
  }
}

// The first redirect whose source equals the reference's first 255 bytes.
void Redirect(Html_Scan* s, std::string* ref) {
  if (g_run.redirects.empty()) return;
  if (!s->redirect_index_made) Redirect_Index(s);
  std::string_view part = std::string_view(*ref).substr(0, kRedirectCompare);
  size_t mask = s->redirect_slots.size() - 1;
  for (size_t slot = Redirect_Key(part) & mask; s->redirect_slots[slot] != 0; slot = (slot + 1) & mask) {
    const Redirect_Entry& e = g_run.redirects[s->redirect_slots[slot] - 1];
    if (e.source != part) continue;
    ref->replace(0, part.size(), e.target);
    return;
  }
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
  for (size_t i = 0;; ++i) {
    if (i == dir.size()) {
      if (i < rest.size() && separator(i)) {
        ++shared;
        *after = i + 1;
      }
      break;
    }
    if (i == rest.size()) break;
    if (rest[i] == '/' && dir[i] == '\\') {
      if (!separator(i) || (i > 0 && static_cast<unsigned char>(dir[i - 1]) >= 0x80)) break;
      ++shared;
      *after = i + 1;
      continue;
    }
    if (rest[i] != dir[i]) break;
  }
  return shared;
}

// Index names as the copy side stores them. `from` is where the rewritten
// reference begins in out; `shared_slash`: the reference went on right after
// a shared separator that the output no longer shows (all levels shared).
void Index_Names(std::string* out, size_t from, bool shared_slash) {
  std::string_view r(*out);
  r = r.substr(from);
  long slash = Mb_Find_Last(r, '/');
  size_t seg = slash == kNotFound ? 0 : static_cast<size_t>(slash) + 1;
  std::string_view last = r.substr(seg);
  if (!last.empty() && Archive_Index_Name(last)) {
    out->replace(from + seg, npos, kIndexHtml);
    return;
  }
  bool ends_slash = (slash != kNotFound && static_cast<size_t>(slash) + 1 == r.size()) ||
                    (r.empty() && shared_slash);
  if (ends_slash) {
    out->append(kIndexHtml);
    return;
  }
  bool ends_escaped = !r.empty() && r.back() == '\\' &&
                      ((slash != kNotFound && static_cast<size_t>(slash) + 2 == r.size()) ||
                       (r.size() == 1 && shared_slash));
  if (ends_escaped) {
    out->pop_back();
    out->append(kIndexHtml);
    out->push_back('\\');
  }
}

const char* const kRefPatterns[] = {"href =",      "src =",       "background =",
                                    "\"http://",   "'http://",    "\"https://",
                                    "'https://",   "\"ftp://",    "'ftp://"};
constexpr size_t kAttrPatterns = 3;

}  // namespace

// ---- per page --------------------------------------------------------------

void Html_Scan_Init(Html_Scan* s, std::string_view dir_part, std::string_view stamp) {
  s->dir_part.assign(dir_part);
  long bs = Mb_Find(dir_part, '\\');
  s->host.assign(dir_part.substr(0, bs == kNotFound ? dir_part.size() : static_cast<size_t>(bs)));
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
  s->redirect_index_made = false;
  s->ref.reserve(kHtmlBuf);
  s->out.reserve(2 * kHtmlBuf);
}

namespace {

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
        if (lt_cuts) return {i, true, bits & kTokenBits};  // the token ends with the byte before it
        if (i >= lt_from && first_lt == npos) first_lt = i;
        break;
      case '"':
      case '\'':
        if (i + 1 < n && c[i + 1] == ' ') return {i + 2, true, bits & kTokenBits};
        break;
      default:  // > } )
        return {i + 1, true, bits & kTokenBits};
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

// Sixteen bytes at a time; the byte loop above is the reference. A "<" at
// lt_from or later that cuts nothing is remembered as first_lt.
Html_Cut Cut_Scan(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  size_t first_lt = npos;
  unsigned bits = 0;
  auto eq = [](__m128i v, char x) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(x)); };
  for (size_t i = 0; i < n; i += 16) {
    size_t len = n - i < 16 ? n - i : 16;
    __m128i v;
    if (len == 16) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    } else {
      alignas(16) char tail[16] = {};
      std::memcpy(tail, c + i, len);
      v = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
    }
    unsigned live = len == 16 ? 0xFFFFu : (1u << len) - 1;
    __m128i stops = _mm_or_si128(_mm_or_si128(eq(v, '>'), eq(v, '}')),
                                 _mm_or_si128(_mm_or_si128(eq(v, ')'), eq(v, '"')),
                                              _mm_or_si128(eq(v, '\''), eq(v, '<'))));
    unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(stops)) & live;
    unsigned m_eq = static_cast<unsigned>(_mm_movemask_epi8(eq(v, '=')));
    unsigned m_colon = static_cast<unsigned>(_mm_movemask_epi8(eq(v, ':')));
    unsigned m_dash = static_cast<unsigned>(_mm_movemask_epi8(eq(v, '-')));
    unsigned m_lt = static_cast<unsigned>(_mm_movemask_epi8(eq(v, '<')));
    auto bits_below = [&](unsigned p) {
      unsigned below = p >= 16 ? 0xFFFFu : (1u << p) - 1;
      unsigned b = 0;
      if (m_eq & below) b |= kBitEq;
      if (m_colon & below) b |= kBitColon;
      if (m_dash & below) b |= kBitDash;
      if (m_lt & below) b |= kBitLt;
      return bits | b;
    };
    for (; stop; stop &= stop - 1) {
      unsigned p = static_cast<unsigned>(__builtin_ctz(stop));
      size_t at = i + p;
      if (at > 0 && Lead(c[at - 1]) && Is_Trail(c, at)) continue;
      switch (c[at]) {
        case '<':
          if (lt_cuts) return {at, true, bits_below(p)};
          if (at >= lt_from && first_lt == npos) first_lt = at;
          break;
        case '"':
        case '\'':
          if (at + 1 < n && c[at + 1] == ' ') return {at + 2, true, bits_below(p + 1)};
          break;
        default:  // > } )
          return {at + 1, true, bits_below(p + 1)};
      }
    }
    bits = bits_below(16);
  }
  if (first_lt != npos) return {first_lt, true, kTokenBits, true};
  return {n, false, kTokenBits};
}

#else

Html_Cut Cut_Scan(const char* c, size_t n, bool lt_cuts, size_t lt_from) {
  return Cut_Scan_Plain(c, n, lt_cuts, lt_from);
}

#endif

}  // namespace

Html_Cut Html_Cut_Carry(const char* c, size_t n) { return Cut_Scan(c, n, n > 0 && c[0] != '<', 1); }
Html_Cut Html_Cut_Carry_Plain(const char* c, size_t n) { return Cut_Scan_Plain(c, n, n > 0 && c[0] != '<', 1); }

namespace {

bool Reference_Step(Html_Scan* s, std::string* token) {
  std::string& t = *token;
  long match = kNotFound;
  size_t k = 0;
  for (; k < std::size(kRefPatterns); ++k) {
    match = Str_Find(t, kRefPatterns[k]);
    if (match != kNotFound) break;
  }
  if (match == kNotFound) return false;
  size_t at = static_cast<size_t>(match);

  size_t ref;
  char close;
  if (k >= kAttrPatterns) {
    close = t[at];
    ref = at + 1;
  } else {
    size_t eq = Mb_Find_From(t, at, '=');
    if (eq == npos) return false;
    size_t v = eq + 1;
    char c = v < t.size() ? t[v] : '\0';
    if (c == '"' || c == '\'' || c == ' ' || c == '\\') {
      // Quoted; a quote next to the other kind is a script building a tag.
      size_t i = v;
      while (i < t.size() && t[i] == ' ') ++i;
      if (i < t.size() && t[i] == '\\') ++i;
      char q = i < t.size() ? t[i] : '\0';
      char next = i + 1 < t.size() ? t[i + 1] : '\0';
      if (!((q == '"' && next != '\'') || (q == '\'' && next != '"'))) return false;
      close = q;
      ref = i + 1;
    } else {
      // Unquoted; script text is left alone.
      std::string_view rest = std::string_view(t).substr(v);
      for (char bad : {';', '}', '(', '['})
        if (Mb_Find(rest, bad) != kNotFound) return false;
      long blank = Mb_Find(rest, ' ');
      long gt = Mb_Find(rest, '>');
      if (blank == kNotFound && gt == kNotFound) return false;
      close = (gt == kNotFound || (blank != kNotFound && blank < gt)) ? ' ' : '>';
      ref = v;
    }
  }
  size_t end = Mb_Find_From(t, ref, close);
  if (end == npos) end = t.size();
  std::string_view orig = std::string_view(t).substr(ref, end - ref);
  if (Str_Starts_Ci(orig, "mailto:") || Str_Starts_Ci(orig, "javascript:")) return false;

  std::string& r = s->ref;
  r.assign(orig);
  if (s->base_found && Scheme_Len(r) == 0) Base_Combine(s->base, &r);
  if (!r.empty() && r[0] == '/') {
    r.insert(0, s->host);
    r.insert(0, "http://");
  }
  Redirect(s, &r);

  std::string& o = s->out;
  o.assign(t, 0, ref);
  std::string_view rest(r);
  bool shared_slash = false;
  // An address that is a bare host ("http://hostB") is stored as that
  // host's index.html.
  size_t scheme = Scheme_Len(r);
  bool bare_host = scheme > 0 && Mb_Find(rest.substr(scheme), '/') == kNotFound;
  if (size_t sl = scheme) {
    size_t after = 0;
    int shared = Shared_Levels(rest.substr(sl), s->dir_part, &after);
    o.append(s->climb, std::min(s->climb.size(), 3 * static_cast<size_t>(shared)), npos);
    rest = rest.substr(sl + after);
    shared_slash = shared > 0;
  }
  Archive_Map_Chars(rest, Address_Text::kPage, &o);
  Index_Names(&o, ref, shared_slash);
  if (bare_host) o.append("/index.html");
  o.append(t, end, npos);
  // The rewritten token must fit the token buffer; a longer one stays as it was.
  if (o.size() >= kHtmlBuf) return false;
  t.swap(o);
  return true;
}

// The steps after the cut, looking at the piece of the carry first and
// copying it into the token only when it changes; `bits` as the cut found
// them. True when the token holds the new text.
bool Token_Steps(Html_Scan* s, std::string_view piece, unsigned bits, std::string* token) {
  if (bits & kBitDash) {
    if (piece.find("<!--") != npos) s->in_comment = true;
    if (piece.find("-->") != npos) s->in_comment = false;
  }
  long title = kNotFound;
  if (!s->title_done && !s->in_comment && (bits & kBitLt)) title = Str_Find(piece, "<TITLE>");
  bool base = !s->base_found && !s->in_comment && Str_Starts_Ci(piece, "<BASE") &&
              Str_Find(piece, "<BASE HREF") != kNotFound;
  if (title == kNotFound && !base && !((bits & (kBitEq | kBitColon)) && Ref_Candidate(piece))) return false;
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
  if (base) return Base_Take(s, token) || title != kNotFound;
  if (title != kNotFound && !Ref_Candidate(*token)) return true;
  return Reference_Step(s, token) || title != kNotFound;
}

}  // namespace

void Html_Reference(Html_Scan* s, std::string* token) {
  if (Ref_Candidate(*token)) Reference_Step(s, token);
}

void Html_Token(Html_Scan* s, std::string* token) {
  std::string piece = *token;
  Token_Steps(s, piece, Token_Bits(piece), token);
}

namespace {

// Where a scan of carry[beg, end) that found no cut point can be trusted
// to stay without one: not over a last byte that is a lead byte without
// its pair, or a quote whose follower has not been read.
size_t Clean_End(const char* c, size_t beg, size_t end) {
  size_t k = 0;
  while (end - k > beg && Lead(c[end - 1 - k])) ++k;
  if (k & 1) return end - 1;
  if (k == 0 && (c[end - 1] == '"' || c[end - 1] == '\'')) return end - 1;
  return end;
}

// The cut of a carry that begins with "<" when carry[beg, *clean) is known
// to hold no cut point: only the bytes read since are scanned; without a
// cut point in them the token ends before the next "<".
Html_Cut Cut_Resume(const char* c, size_t beg, size_t end, size_t* clean, bool* resume) {
  if (*clean < end) {
    size_t from = *clean;
    Html_Cut rest = Cut_Scan(c + from, end - from, false, npos);
    if (rest.process) {
      *resume = false;
      return {from - beg + rest.len, true, kTokenBits};
    }
    *clean = Clean_End(c, beg, end);
  }
  size_t lt = Mb_Find_From(std::string_view(c, *clean), beg + 1, '<');
  if (lt != npos) return {lt - beg, true, Token_Bits(std::string_view(c + beg, lt - beg)), true};
  *resume = false;
  return {end - beg, false, kTokenBits};
}

}  // namespace

void Html_Token_Loop(Html_Scan* s, Html_Read_Fn rd, void* rd_ctx, Html_Write_Fn wr, void* wr_ctx, bool plain) {
  char carry[kHtmlBuf];
  size_t beg = 0, end = 0;
  size_t span = 0;  // carry[span, beg): tokens passed unchanged, not yet put
  // After a carry that begins with "<" held no cut point, carry[beg, clean)
  // is known to hold none: the tokens that follow end at its next "<"
  // without scanning it again (a page of "<" would else cost a whole scan
  // of the carry per byte).
  bool resume = false;
  size_t clean = 0;
  bool eof = false, first = true;
  std::string token;
  token.reserve(kHtmlBuf);
  // Most tokens pass unchanged: they leave in runs, and all leaves in blocks.
  char outbuf[kHtmlBuf];
  size_t outn = 0;
  auto put = [&](const char* p, size_t n) {
    if (outn + n > sizeof outbuf) {
      if (outn) wr(wr_ctx, outbuf, outn);
      outn = 0;
      if (n >= sizeof outbuf) {
        wr(wr_ctx, p, n);
        return;
      }
    }
    std::memcpy(outbuf + outn, p, n);
    outn += n;
  };
  for (;;) {
    if (!eof && end - beg < kHtmlRefill) {
      if (end + kHtmlBlock > kHtmlBuf) {
        put(carry + span, beg - span);
        std::memmove(carry, carry + beg, end - beg);
        end -= beg;
        clean -= std::min(clean, beg);
        beg = span = 0;
      }
      size_t n = rd(rd_ctx, carry + end, kHtmlBlock);
      if (n == 0) eof = true;
      for (char* z = carry + end; (z = static_cast<char*>(std::memchr(z, '\0', carry + end + n - z)));) *z++ = ' ';
      if (first) {
        first = false;
        // An anchor list saved without a frame still opens as a page.
        if (n >= 3 && carry[end] == '<' && Fold(carry[end + 1]) == 'a' && carry[end + 2] == ' ')
          put("<HTML>\n", 7);
      }
      end += n;
    }
    if (beg == end) {
      if (eof) break;
      continue;
    }
    Html_Cut cut;
    if (plain) {
      cut = Html_Cut_Carry_Plain(carry + beg, end - beg);
    } else if (resume) {
      cut = Cut_Resume(carry, beg, end, &clean, &resume);
    } else {
      cut = Html_Cut_Carry(carry + beg, end - beg);
      if (cut.at_lt) {
        resume = true;
        clean = Clean_End(carry, beg, end);
      }
    }
    size_t at = beg;
    beg += cut.len;
    if (!cut.process) continue;
    if (Token_Steps(s, std::string_view(carry + at, cut.len), cut.bits, &token)) {
      put(carry + span, at - span);
      put(token.data(), token.size());
      span = beg;
    }
  }
  put(carry + span, beg - span);
  if (outn) wr(wr_ctx, outbuf, outn);
}

// ---- the page --------------------------------------------------------------

namespace {

size_t File_Read(void* ctx, char* buf, size_t n) { return Fs_Read(static_cast<Fs_File*>(ctx), buf, n); }
void File_Write(void* ctx, const char* p, size_t n) { Fs_Write(static_cast<Fs_File*>(ctx), p, n); }

bool Is_Html_Name(std::string_view name) {
  return (name.size() >= 4 && Str_Ends_Ci(name, ".htm")) || (name.size() >= 5 && Str_Ends_Ci(name, ".html"));
}

const char* const kStub[] = {
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n",
    "<HTML lang=\"ja\">\n",
    "<SCRIPT TYPE=\"text/javascript\">\n",
    "location.replace(location.href.replace(/.html-$/, \".htm\")) ;\n",
    "</SCRIPT>\n",
    "</HTML>\n",
};

}  // namespace

namespace {

// Streams `source` into the page's sibling. `report`: log failures (the
// page is its own source); quiet otherwise, the caller falls back.
int Begin(std::string_view source, std::string_view dir_part, std::string_view name_part, std::string_view stamp,
          bool special_host, bool report, Html_Pending* p) {
  p->page = g_run.log_dir;
  p->page += '\\';
  p->page.append(dir_part);
  p->page += '\\';
  p->page.append(name_part);
  // A longer path would be cut short and name another file.
  if (p->page.size() > kHtmlPathMax) {
    if (report) Log_Line("... Error input file not found !!");
    return 0;
  }
  p->special = special_host;
  p->html_name = Is_Html_Name(name_part);
  p->title_done = false;

  Fs_Times times;
  bool have_times = Fs_Get_Times(source, &times) != 0;
  if (!report) {
    // The times a copy of the source gets: its last write, accessed now.
    if (!have_times) return 0;
    times.atime_nsec = kFsTimeNow;
  }
  Fs_Handle in(Fs_Open(source, "rt"));
  if (!in) {
    if (report) Log_Line("... Error input file not found !!");
    return 0;
  }
  Sibling_Write& out = p->out;
  if (!out.Open(p->page)) {
    if (report) Log_Line("... Error HTML_New file not open !!");
    return 0;
  }
  // The page read in place gets its own times back whatever happens.
  if (report && have_times) out.Keep_Times(times, Times_When::kAlways);

  Html_Scan scan;
  if (special_host) {
    for (const char* line : kStub) Fs_Puts(out.file(), line);
  } else {
    Html_Scan_Init(&scan, dir_part, stamp);
    Html_Token_Loop(&scan, File_Read, in.get(), File_Write, out.file());
    p->title_done = scan.title_done;
    p->date_tag = scan.date_tag;
  }
  in.Close();
  if (!out.Close()) {
    // A short HTML_New file must not replace the page.
    if (report) Log_Line("... Error HTML_New file not written !!");
    return 0;
  }
  if (!report) out.Keep_Times(times, Times_When::kAlways);
  return 1;
}

}  // namespace

int Html_Rewrite_Begin(std::string_view source, std::string_view dir_part, std::string_view name_part,
                       std::string_view stamp, bool special_host, Html_Pending* pending) {
  return Begin(source, dir_part, name_part, stamp, special_host, false, pending);
}

void Html_Rewrite_End(Html_Pending* p) {
  if (p->special || p->title_done || !p->html_name) {
    p->out.Put();
  } else if (!p->out.Put("<!-- " + p->date_tag + " NO TITLE !! -->\n")) {
    Log_Line("... Error HTML_Name file not open !!");
  }
}

void Html_Rewrite(std::string_view dir_part, std::string_view name_part, std::string_view stamp,
                  bool special_host) {
  Html_Pending p;
  std::string page = g_run.log_dir + "\\" + std::string(dir_part) + "\\" + std::string(name_part);
  if (!Begin(page, dir_part, name_part, stamp, special_host, true, &p)) return;
  Html_Rewrite_End(&p);
}
