// The steps on one token: comments, the first title, the BASE tag, and the
// reference mapper that points a link at the local copy of its address.
#include "rewrite/html_token.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/archive_names.h"
#include "base/run_state.h"
#include "base/text.h"
#include "platform/ascii.h"
#include "rewrite/html_scan.h"

namespace {

constexpr size_t npos = std::string::npos;
constexpr size_t kRedirectCompare = 255;  // bytes of a reference compared with a redirect source

// Length of a leading http://, https:// or ftp://; 0 when there is none.
size_t Scheme_Len(std::string_view r) {
  // Most references are relative or http://: the first byte settles most.
  char c = r.empty() ? '\0' : Fold(r[0]);
  if (c != 'h' && c != 'f') return 0;
  if (Str_Starts_Ci(r, "http://")) return 7;
  if (Str_Starts_Ci(r, "https://")) return 8;
  if (Str_Starts_Ci(r, "ftp://")) return 6;
  return 0;
}

// Could any reference pattern match? Every attribute pattern is its name,
// blanks and "="; every bare address holds "://".
bool Ref_Candidate(std::string_view t) {
  for (size_t c = t.find(':'); c != npos; c = t.find(':', c + 1))
    if (t.compare(c, 3, "://") == 0) return true;
  for (size_t e = t.find('='); e != npos; e = t.find('=', e + 1)) {
    size_t k = e;
    while (k > 0 && t[k - 1] == ' ') --k;
    std::string_view name = t.substr(0, k);
    if (Str_Ends_Ci(name, "href") || Str_Ends_Ci(name, "src") || Str_Ends_Ci(name, "background")) return true;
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
  if (text.size() >= 8) {
    std::memcpy(&tail, text.data() + text.size() - 8, 8);  // a fixed size: one load
  } else if (!text.empty()) {
    std::memcpy(&tail, text.data(), text.size());
  }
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

// The first redirect whose source equals the address's first 255 bytes.
// The address is a view of the token or of s->ref; the redirected address
// is made in s->ref, so an address left as it is is never copied.
std::string_view Redirect(Html_Scan* s, std::string_view addr) {
  if (g_run.redirects.empty()) return addr;
  if (!s->redirect_index_made) Redirect_Index(s);
  std::string_view part = addr.substr(0, kRedirectCompare);
  size_t mask = s->redirect_slots.size() - 1;
  for (size_t slot = Redirect_Key(part) & mask; s->redirect_slots[slot] != 0; slot = (slot + 1) & mask) {
    const Redirect_Entry& e = g_run.redirects[s->redirect_slots[slot] - 1];
    if (e.source != part) continue;
    std::string& r = s->ref;
    if (addr.data() != r.data()) r.assign(addr);
    r.replace(0, part.size(), e.target);
    return r;
  }
  return addr;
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

// The reference patterns, first found first taken: an attribute name, blanks
// and "="; a quote, a scheme and "://".
constexpr std::string_view kRefNames[] = {"href", "src", "background"};
constexpr std::string_view kRefOpeners[] = {"\"http", "'http", "\"https", "'https", "\"ftp", "'ftp"};
constexpr size_t kAttrPatterns = std::size(kRefNames);

// Where the first pattern (in the order above) that the token holds begins,
// as a search for it from the start would find it, and which one it is.
// Every match of one pattern has its own "=" or "://", in the same order as
// the matches, so those are looked at instead of every place. Text after a
// NUL is no part of the token.
long Find_Ref_Pattern(std::string_view t, size_t* which) {
  t = t.substr(0, t.find('\0'));
  // One pass over the "=" signs: each name's first match is kept, and the
  // first name in order with a match wins ("href" ends the pass at once).
  long first[kAttrPatterns] = {kNotFound, kNotFound, kNotFound};
  for (size_t e = t.find('='); e != npos; e = t.find('=', e + 1)) {
    size_t b = e;
    while (b > 0 && t[b - 1] == ' ') --b;
    if (b == 0) continue;
    char last = Fold(t[b - 1]);  // the names end in distinct letters
    for (size_t k = 0; k < kAttrPatterns; ++k) {
      std::string_view name = kRefNames[k];
      if (first[k] == kNotFound && last == name.back() && b >= name.size() &&
          Str_Equal_Ci(t.substr(b - name.size(), name.size()), name))
        first[k] = static_cast<long>(b - name.size());
    }
    if (first[0] != kNotFound) break;
  }
  for (size_t k = 0; k < kAttrPatterns; ++k) {
    if (first[k] != kNotFound) {
      *which = k;
      return first[k];
    }
  }
  for (size_t k = 0; k < std::size(kRefOpeners); ++k) {
    std::string_view opener = kRefOpeners[k];
    for (size_t c = t.find("://"); c != npos; c = t.find("://", c + 1)) {
      if (c >= opener.size() && Str_Equal_Ci(t.substr(c - opener.size(), opener.size()), opener)) {
        *which = kAttrPatterns + k;
        return static_cast<long>(c - opener.size());
      }
    }
  }
  return kNotFound;
}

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

bool Reference_Step(Html_Scan* s, std::string* token) {
  std::string& t = *token;
  size_t k = 0;
  long match = Find_Ref_Pattern(t, &k);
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

  // The address is copied only when the base or the page's host changes it.
  std::string_view r = orig;
  bool combine = s->base_found && Scheme_Len(orig) == 0;
  if (combine || (!orig.empty() && orig[0] == '/')) {
    std::string& made = s->ref;
    made.assign(orig);
    if (combine) Base_Combine(s->base, &made);
    if (!made.empty() && made[0] == '/') {
      made.insert(0, s->host);
      made.insert(0, "http://");
    }
    r = made;
  }
  r = Redirect(s, r);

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

}  // namespace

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

void Html_Reference(Html_Scan* s, std::string* token) {
  if (Ref_Candidate(*token)) Reference_Step(s, token);
}

void Html_Token(Html_Scan* s, std::string* token) {
  std::string piece = *token;
  Token_Steps(s, piece, Token_Bits(piece), token);
}
