// The token loops: the cut and the steps driven over a page.
//
// The reference loop keeps the page in a fixed carry of kHtmlBuf bytes,
// refilled a block of kHtmlBlock bytes at a time while fewer than
// kHtmlRefill bytes wait, and cuts every token with the byte loop. What it
// writes is the definition of the output: a token's end can depend on how
// much of the page the carry held (a carry without cut point is written
// whole), so the fast loop keeps to the same reads, block by block.
//
// The fast loop holds the page in a larger window and walks the same carry
// through it (the carry is [beg, end) of the window, end advanced by the
// same blocks), with two short cuts that change nothing in what it writes:
//
// - After a carry that begins with "<" held no cut point, the bytes known
//   to hold none are not scanned again (Cut_Resume).
// - Quiet stretches are passed over whole. A ">", "}" or ")" that is no
//   trail byte (the byte before it is no lead byte, or it starts the
//   stretch) ends whichever token holds it, so the byte after it always
//   starts a token: a "landmark". Between two landmarks at most kHtmlBlock
//   bytes apart, every token is shorter than a block; when the carry held
//   all it could (kHtmlRefill bytes or the page's end) at the stretch's
//   first token, each of those tokens finds its cut inside its carry and
//   takes at most one more block, so the carry is again full at the next
//   token, and so on: at the last landmark the reference loop's carry ends
//   where the block arithmetic says, whatever the tokens in between were.
//   When, besides, no byte of the stretch begins a pattern that could make
//   a step change a token or the page's state (Quiet_Until), the tokens in
//   it are all written as they are: the loop writes the stretch and goes on
//   from the last landmark with the carry the reference loop would have.
//   This needs blocks of exactly kHtmlBlock bytes (all but the last); a
//   reader that gives shorter ones gets the carry walk without the skip.
// - The tokens cut after a quiet stretch that end before the first pattern
//   it met go without the steps: none of them holds a pattern either.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ascii.h"
#include "rewrite/html_cut_scan.h"
#include "rewrite/html_scan.h"
#include "rewrite/html_token.h"

namespace {

constexpr size_t npos = std::string::npos;

// Most tokens pass unchanged: they leave in runs, and all leaves in blocks
// of at most kHtmlBuf bytes. A token the steps change is written right
// into the buffer, after the run before it.
class Html_Out {
 public:
  Html_Out(Html_Write_Fn wr, void* ctx) : wr_(wr), ctx_(ctx) {}
  void Put(const char* p, size_t n) {
    if (outn_ + n > sizeof buf_) {
      Flush();
      while (n >= sizeof buf_) {
        wr_(ctx_, p, sizeof buf_);
        p += sizeof buf_;
        n -= sizeof buf_;
      }
    }
    std::memcpy(buf_ + outn_, p, n);
    outn_ += n;
  }
  void Flush() {
    if (outn_) wr_(ctx_, buf_, outn_);
    outn_ = 0;
  }
  // Lends the steps the room after the run of n bytes at *p that goes out
  // before their token. Where the buffer holds the run but too little
  // room after it, the run goes out first (*n is then 0).
  void Lend(const char* p, size_t* n, Token_Out* t) {
    if (outn_ + *n + kRoomWanted > sizeof buf_) {
      Put(p, *n);
      *n = 0;
      if (outn_ + kRoomWanted > sizeof buf_) Flush();
    }
    t->room = buf_ + outn_ + *n;
    t->room_size = sizeof buf_ - outn_ - *n;
  }
  // The run of n bytes at p, then the token the steps wrote in the room.
  void Put_Lent(const char* p, size_t n, const Token_Out& t) {
    std::memcpy(buf_ + outn_, p, n);
    outn_ += n + t.size;
  }

 private:
  // Room below which the run goes out first: more than most rewritten
  // tokens need (a longer one is made apart and copied).
  static constexpr size_t kRoomWanted = 512;
  Html_Write_Fn wr_;
  void* ctx_;
  char buf_[kHtmlBuf];
  size_t outn_ = 0;
};

void Nul_To_Blank(char* p, size_t n) {
  for (char* z = p; (z = static_cast<char*>(std::memchr(z, '\0', p + n - z)));) *z++ = ' ';
}

// An anchor list saved without a frame still opens as a page: the first
// block decides.
bool Anchor_List(const char* p, size_t n) { return n >= 3 && p[0] == '<' && Fold(p[1]) == 'a' && p[2] == ' '; }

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
  if (lt != npos) {
    auto bits = static_cast<unsigned char>(Token_Bits(std::string_view(c + beg, lt - beg)));
    return {lt - beg, true, bits, true};
  }
  *resume = false;
  return {end - beg, false, kTokenBits};
}

// The token c[*beg, *beg + cut.len) through the steps; when they change it,
// out with the run of unchanged tokens before it (c[*span, *beg)). `lend`:
// the steps write it straight into the output (the fast loop); else apart
// (the reference loop, so that the tests compare both ways).
template <bool lend>
inline void Take_Token(Html_Scan* s, const char* c, Html_Cut cut, size_t* beg, size_t* span, std::string* token,
                       Html_Out* out) {
  size_t at = *beg;
  *beg += cut.len;
  if (!cut.process) return;
  Token_Out t;
  t.spill = token;
  size_t run = at - *span;
  if (lend) {
    out->Lend(c + *span, &run, &t);
    *span = at - run;
  }
  if (Token_Steps(s, std::string_view(c + at, cut.len), cut.bits, &t, true)) {
    if (t.data == t.room) {
      out->Put_Lent(c + *span, run, t);
    } else {
      out->Put(c + *span, run);
      out->Put(t.data, t.size);
    }
    *span = *beg;
  }
}

// The reference: the fixed carry, every token cut by the byte loop.
void Plain_Loop(Html_Scan* s, Html_Read_Fn rd, void* rd_ctx, Html_Out* out) {
  char carry[kHtmlBuf];
  size_t beg = 0, end = 0;
  size_t span = 0;  // carry[span, beg): tokens passed unchanged, not yet put
  bool eof = false, first = true;
  std::string token;
  token.reserve(kHtmlBuf);
  for (;;) {
    if (!eof && end - beg < kHtmlRefill) {
      if (end + kHtmlBlock > kHtmlBuf) {
        out->Put(carry + span, beg - span);
        std::memmove(carry, carry + beg, end - beg);
        end -= beg;
        beg = span = 0;
      }
      size_t n = rd(rd_ctx, carry + end, kHtmlBlock);
      if (n == 0) eof = true;
      Nul_To_Blank(carry + end, n);
      if (first) {
        first = false;
        if (Anchor_List(carry + end, n)) out->Put("<HTML>\n", 7);
      }
      end += n;
    }
    if (beg == end) {
      if (eof) break;
      continue;
    }
    Take_Token<false>(s, carry, Html_Cut_Carry_Plain(carry + beg, end - beg), &beg, &span, &token, out);
  }
  out->Put(carry + span, beg - span);
}

// ---- the quiet stretches ---------------------------------------------------

// Which patterns can make a step act, by the page's state: "<!--" outside a
// comment, "-->" inside one, "<TITLE>" until the first title, "<BASE" until
// a base is taken; "://" and an attribute name the reference step knows
// before "=" always.
enum : unsigned { kWantOpen = 1, kWantClose = 2, kWantTitle = 4, kWantBase = 8 };

unsigned Wanted(const Html_Scan* s) {
  unsigned w = s->in_comment ? kWantClose : kWantOpen;
  if (!s->in_comment && !s->title_done) w |= kWantTitle;
  if (!s->in_comment && !s->base_found) w |= kWantBase;
  return w;
}

// A word of small letters, as a template argument: its bytes are known
// when the checks are compiled.
template <size_t N>
struct Lower_Word {
  char c[N];
  constexpr Lower_Word(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) c[i] = s[i];
  }
  // Up to eight letters from `at`, the first in the lowest byte.
  constexpr uint64_t Bytes(size_t at, size_t k) const {
    uint64_t v = 0;
    for (size_t j = 0; j < k; ++j) v |= uint64_t{static_cast<unsigned char>(c[at + j])} << (8 * j);
    return v;
  }
};

// Do the bytes at p spell `lower` (letters only) in any case? Eight at a
// time, in one word with every case bit set: of all bytes only a letter's
// two cases meet its small letter so. The word may reach past the name
// (into the window's slack at most).
template <Lower_Word lower, size_t At = 0>
__attribute__((always_inline)) inline bool Folded_Is(const char* p) {
  constexpr size_t N = sizeof lower.c;
  constexpr size_t left = N - 1 - At;
  constexpr size_t k = left < 8 ? left : 8;
  constexpr uint64_t keep = k == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * k)) - 1;
  constexpr uint64_t want = lower.Bytes(At, k);
  uint64_t a;
  std::memcpy(&a, p + At, 8);
  if (((a | 0x2020202020202020ull) & keep) != want) return false;
  if constexpr (left > 8) return Folded_Is<lower, At + 8>(p);
  return true;
}

// Is the value of the attribute whose "=" is at w[e] one that the
// reference step leaves as it is, whatever else its token holds: a script
// or a mail address ("javascript:", "mailto:" in any case) right after the
// "=", or after blanks, a backslash and the opening quote? None of those
// bytes is a cut point, so they all lie in the token of the "=", and a
// token with such an attribute is left alone by the reference step
// whichever attribute it takes (an address in another one begins a
// pattern of its own). Only bytes before `end` are page bytes.
bool Left_Alone(const char* w, size_t e, size_t end) {
  size_t v = e + 1;
  while (v < end && w[v] == ' ') ++v;
  if (v < end && w[v] == '\\') ++v;
  if (v < end && (w[v] == '"' || w[v] == '\'')) {
    ++v;
  } else if (v != e + 1) {
    return false;  // blanks or a backslash, then no quote: left to the step
  }
  if (v == end) return false;
  switch (w[v] | 0x20) {
    case 'j': return end - v >= 11 && Folded_Is<"javascript">(w + v) && w[v + 10] == ':';
    case 'm': return end - v >= 7 && Folded_Is<"mailto">(w + v) && w[v + 6] == ':';
    default: return false;
  }
}

// Does a pattern begin at w[e] (w[e] is one of "< - : =")? *start: where
// the pattern begins, which for "=" is its attribute name. The bytes before
// `from` belong to earlier tokens. Bytes after the stream's end may be read
// (the window has slack): they can only make a pattern appear, never hide
// one that a token could hold; the bytes before `end` are the page's.
inline bool Pattern_At(const char* w, size_t from, size_t e, size_t end, unsigned want, size_t* start) {
  *start = e;
  switch (w[e]) {
    case '<':
      switch (w[e + 1] | 0x20) {
        case '!' | 0x20: return (want & kWantOpen) && w[e + 1] == '!' && w[e + 2] == '-' && w[e + 3] == '-';
        case 't': return (want & kWantTitle) && Folded_Is<"title">(w + e + 1);
        case 'b': return (want & kWantBase) && Folded_Is<"base">(w + e + 1);
        default: return false;
      }
    case '-':
      return (want & kWantClose) && w[e + 1] == '-' && w[e + 2] == '>';
    case ':':
      return w[e + 1] == '/' && w[e + 2] == '/';
    default: {  // '='
      size_t k = e;
      while (k > from && w[k - 1] == ' ') --k;
      if (k == from) return false;
      bool name;
      switch (w[k - 1] | 0x20) {
        case 'f': *start = k - 4; name = k - from >= 4 && Folded_Is<"href">(w + k - 4); break;
        case 'c': *start = k - 3; name = k - from >= 3 && Folded_Is<"src">(w + k - 3); break;
        case 'd': *start = k - 10; name = k - from >= 10 && Folded_Is<"background">(w + k - 10); break;
        default: return false;
      }
      return name && !Left_Alone(w, e, end);
    }
  }
}

// Pattern_At out of line, the start given back (npos: no pattern), so
// that the scan that calls it takes no address of its own.
__attribute__((noinline)) size_t Pattern_Start(const char* w, size_t from, size_t e, size_t end, unsigned want) {
  size_t start;
  return Pattern_At(w, from, e, end, want, &start) ? start : npos;
}

// Pattern_At's answer for the most common places, found inline: an "="
// right after an "f" or a "c", which begins a pattern when the name is
// href or src and the value none the reference step leaves alone. 1: a
// pattern from *start; 0: none; -1: Pattern_Start decides.
__attribute__((always_inline)) inline int Link_At(const char* w, size_t from, size_t e, size_t end, size_t* start) {
  if (w[e] != '=') return -1;
  size_t name;
  switch (w[e - 1] | 0x20) {
    case 'f': name = 4; if (e - from < 4 || !Folded_Is<"href">(w + e - 4)) return 0; break;
    case 'c': name = 3; if (e - from < 3 || !Folded_Is<"src">(w + e - 3)) return 0; break;
    default: return -1;
  }
  if (Left_Alone(w, e, end)) return 0;
  *start = e - name;
  return 1;
}

// A landmark: the byte at p is ">", "}" or ")" and ends the token that holds
// it, so p + 1 starts a token.
bool Landmark(const char* w, size_t from, size_t p) { return p == from || !Lead(w[p - 1]); }

// Quiet_Scan::Take where the highest of `marks` is no landmark or lies
// further than a block from `last`: out of line, and apart from the scan,
// whose state then stays in registers: the new `last`, or npos where the
// chain breaks.
__attribute__((noinline)) size_t Take_Any(const char* w, size_t from, size_t i, uint64_t marks, size_t last) {
  size_t high = npos;
  for (uint64_t m = marks; m; m &= ~(uint64_t{1} << (63 - __builtin_clzll(m)))) {
    size_t p = i + 63 - static_cast<unsigned>(__builtin_clzll(m));
    if (Landmark(w, from, p)) {
      high = p;
      break;
    }
  }
  if (high == npos) return last;
  if (high + 1 - last > kHtmlBlock) {
    size_t low = npos;
    for (uint64_t m = marks; m; m &= m - 1) {
      size_t p = i + static_cast<unsigned>(__builtin_ctzll(m));
      if (Landmark(w, from, p)) {
        low = p;
        break;
      }
    }
    if (low + 1 - last > kHtmlBlock) return npos;
  }
  return high + 1;
}

// The quiet stretch from `from` (a token start): the last landmark L <=
// limit such that no pattern begins in [from, L) and landmarks follow each
// other at most kHtmlBlock bytes apart from `from` to L. *stop: the first
// pattern's start, or L when the stretch ended otherwise.
//
// The page is looked at 64 places at a time, in vectors of 16 or (where
// the machine has them) 32 bytes: one mask of the places where a pattern may begin (what it
// needs of its neighbours; Pattern_At decides), one of the ">", "}" and
// ")" (Landmark decides, on the highest of them only, which is no trail
// byte in all but odd pages).
class Quiet_Scan {
 public:
  Quiet_Scan(const char* w, size_t from, size_t limit, unsigned want)
      : w_(w), from_(from), limit_(limit), want_(want), last_(from) {
    // A mark and what follows it: "<" before "!", "t" or "b" outside a
    // comment ("t" and "b" while they count), "-" before "-" inside one.
    open_ = (want & kWantClose) ? '-' : '<';
  }

  // `wide`: the 32-byte vectors (only where the machine has them).
  template <bool wide>
  __attribute__((always_inline)) size_t Run(size_t* stop) {
#if defined(CVN_WIDE_SCAN)
    if constexpr (wide) return Run_32(stop);
#endif
    return Run_16(stop);
  }

 private:
  // The 64 places from i, with their masks: true when the stretch ends
  // there (*stop set).
  __attribute__((always_inline)) bool Step(size_t i, uint64_t pat, uint64_t marks, size_t* stop) {
    if (limit_ - i < 64) {
      uint64_t live = (uint64_t{1} << (limit_ - i)) - 1;
      pat &= live;
      marks &= live;
    }
    for (; pat; pat &= pat - 1) {
      unsigned b = static_cast<unsigned>(__builtin_ctzll(pat));
      size_t start;
      int link = Link_At(w_, from_, i + b, limit_, &start);
      if (link == 0) continue;
      if (link < 0 && (start = Pattern_Start(w_, from_, i + b, limit_, want_)) == npos) continue;
      // No landmark lies between an attribute name and its "=".
      *stop = start;
      Take(i, marks & ((uint64_t{1} << b) - 1));
      return true;
    }
    if ((marks && !Take(i, marks)) || i + 64 - last_ > kHtmlBlock) {
      *stop = last_;
      return true;
    }
    return false;
  }

  // Moves last_ to the byte after the highest landmark among `marks` (at
  // i + bit), when the chain from last_ reaches it in steps of at most a
  // block: straight, or through the lowest landmark of the same 64. Inline
  // where the highest is a landmark within a block, as it nearly always is.
  __attribute__((always_inline)) bool Take(size_t i, uint64_t marks) {
    if (!marks) return true;
    size_t p = i + 63 - static_cast<unsigned>(__builtin_clzll(marks));
    if (!Landmark(w_, from_, p) || p + 1 - last_ > kHtmlBlock) {
      size_t to = Take_Any(w_, from_, i, marks, last_);
      if (to == npos) return false;
      last_ = to;
      return true;
    }
    last_ = p + 1;
    return true;
  }

  size_t Run_16(size_t* stop);
#if defined(CVN_WIDE_SCAN)
  CVN_TARGET_32 size_t Run_32(size_t* stop);
#endif

  const char* w_;
  size_t from_, limit_;
  unsigned want_;
  size_t last_;
  char open_;
};

// The same masks twice over, in vectors of 16 and 32 places: an
// "=" after a blank or the last letter of href, src or background; a ":"
// before "/"; the mark that opens a comment, a title or a BASE tag, or
// closes the comment; and the ">", "}" and ")".
size_t Quiet_Scan::Run_16(size_t* stop) {
#if defined(__SSE2__)
  // A folded byte is never 0, so 0 stands for a letter no longer wanted.
  const bool in_comment = (want_ & kWantClose) != 0;
  const char next1_ = in_comment ? '-' : '!', next2_ = (want_ & kWantTitle) ? 't' : 0,
             next3_ = (want_ & kWantBase) ? 'b' : 0;
  auto eq = [](__m128i v, __m128i x) { return _mm_cmpeq_epi8(v, x); };
  const __m128i blank = _mm_set1_epi8(0x20), c_eq = _mm_set1_epi8('='), c_f = _mm_set1_epi8('f'),
                c_c = _mm_set1_epi8('c'), c_d = _mm_set1_epi8('d'), c_colon = _mm_set1_epi8(':'),
                c_slash = _mm_set1_epi8('/'), c_open = _mm_set1_epi8(open_), c_n1 = _mm_set1_epi8(next1_),
                c_n2 = _mm_set1_epi8(next2_), c_n3 = _mm_set1_epi8(next3_), c_gt = _mm_set1_epi8('>'),
                c_brace = _mm_set1_epi8('}'), c_paren = _mm_set1_epi8(')');
#endif
  for (size_t i = from_; i < limit_; i += 64) {
    uint64_t pat = 0, marks = 0;
#if defined(__SSE2__)
    for (int k = 0; k < 64; k += 16) {
      const char* p = w_ + i + k;
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
      __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
      __m128i prev_f = _mm_or_si128(prev, blank), next_f = _mm_or_si128(next, blank);
      __m128i cand = _mm_and_si128(eq(v, c_eq), _mm_or_si128(_mm_or_si128(eq(prev_f, c_f), eq(prev_f, c_c)),
                                                             _mm_or_si128(eq(prev_f, c_d), eq(prev, blank))));
      cand = _mm_or_si128(cand, _mm_and_si128(eq(v, c_colon), eq(next, c_slash)));
      __m128i after_open = _mm_or_si128(eq(next, c_n1), _mm_or_si128(eq(next_f, c_n2), eq(next_f, c_n3)));
      cand = _mm_or_si128(cand, _mm_and_si128(eq(v, c_open), after_open));
      __m128i land = _mm_or_si128(_mm_or_si128(eq(v, c_gt), eq(v, c_brace)), eq(v, c_paren));
      pat |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(cand))} << k;
      marks |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(land))} << k;
    }
#else
    // Without vectors every "=", ":" and opening mark is a candidate.
    for (int k = 0; k < 64; ++k) {
      char c = w_[i + k];
      if (c == '=' || c == ':' || c == open_) pat |= uint64_t{1} << k;
      if (c == '>' || c == '}' || c == ')') marks |= uint64_t{1} << k;
    }
#endif
    if (Step(i, pat, marks, stop)) return last_;
  }
  *stop = last_;
  return last_;
}

#if defined(CVN_WIDE_SCAN)

// With AVX2 three sets of bytes are looked up by a shuffle (Fill_Byte_Set):
// the bytes before an "=" ("c", "d", "f" and the blank, a folded NUL too,
// which only adds a candidate), the landmarks, and by the page's state the
// folded bytes after the mark that make it a candidate ("!", "t", "b"
// after "<"; "-" after "-"; a few control bytes fold in too, which again
// only adds candidates).
struct Quiet_Vectors {
  __m256i before_eq, landmark, blank, eq, colon, slash, open, after_open;
};

CVN_TARGET_32 inline __m256i In_Set(__m256i v, __m256i table) {
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v);
}

CVN_TARGET_32 inline void Quiet_Masks_32(const char* p, const Quiet_Vectors& c, uint64_t* pat, uint64_t* marks) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
  __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  __m256i next_f = _mm256_or_si256(next, c.blank);
  __m256i cand = _mm256_and_si256(_mm256_cmpeq_epi8(v, c.eq), In_Set(_mm256_or_si256(prev, c.blank), c.before_eq));
  cand = _mm256_or_si256(cand, _mm256_and_si256(_mm256_cmpeq_epi8(v, c.colon), _mm256_cmpeq_epi8(next, c.slash)));
  cand = _mm256_or_si256(cand, _mm256_and_si256(_mm256_cmpeq_epi8(v, c.open), In_Set(next_f, c.after_open)));
  *pat = static_cast<uint32_t>(_mm256_movemask_epi8(cand));
  *marks = static_cast<uint32_t>(_mm256_movemask_epi8(In_Set(v, c.landmark)));
}

// The vectors of Quiet_Vectors that do not depend on the page's state,
// filled as the program starts (see the cut's own in html_cut.cc).
alignas(32) unsigned char g_quiet_bytes[6][32];
const bool g_quiet_bytes_made = [] {
  Fill_Byte_Set(g_quiet_bytes[0], {' ', 'c', 'd', 'f'});
  Fill_Byte_Set(g_quiet_bytes[1], {'>', '}', ')'});
  const unsigned char bytes[4] = {0x20, '=', ':', '/'};
  for (int k = 0; k < 4; ++k) std::memset(g_quiet_bytes[2 + k], bytes[k], 32);
  return true;
}();

CVN_TARGET_32 inline __m256i Quiet_Row(int k) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(g_quiet_bytes[k]));
}

// The set after the mark for each page state (the Wanted bits).
alignas(32) unsigned char g_after_open[16][32];
const bool g_after_open_made = [] {
  for (unsigned want = 0; want < 16; ++want) {
    if (want & kWantClose)
      Fill_Byte_Set(g_after_open[want], {'-'});
    else
      Fill_Byte_Set(g_after_open[want], {'!', static_cast<unsigned char>(want & kWantTitle ? 't' : '!'),
                                    static_cast<unsigned char>(want & kWantBase ? 'b' : '!')});
  }
  return true;
}();

inline size_t Quiet_Scan::Run_32(size_t* stop) {
  const Quiet_Vectors c = {Quiet_Row(0), Quiet_Row(1), Quiet_Row(2), Quiet_Row(3), Quiet_Row(4), Quiet_Row(5),
                           _mm256_set1_epi8(open_),
                           _mm256_load_si256(reinterpret_cast<const __m256i*>(g_after_open[want_ & 15]))};
  for (size_t i = from_; i < limit_; i += 64) {
    uint64_t pat_lo, marks_lo, pat_hi, marks_hi;
    Quiet_Masks_32(w_ + i, c, &pat_lo, &marks_lo);
    Quiet_Masks_32(w_ + i + 32, c, &pat_hi, &marks_hi);
    if (Step(i, pat_lo | pat_hi << 32, marks_lo | marks_hi << 32, stop)) return last_;
  }
  *stop = last_;
  return last_;
}

#endif

template <bool wide>
__attribute__((always_inline)) inline size_t Quiet_Until(const char* w, size_t from, size_t limit, unsigned want,
                                                         size_t* stop) {
  return Quiet_Scan(w, from, limit, want).Run<wide>(stop);
}

// ---- the fast loop ---------------------------------------------------------

constexpr size_t kWindow = 3 * kHtmlLargeRead;  // page bytes held at once
constexpr size_t kWindowSlack = 64;              // read past the end by the pattern checks
constexpr size_t kAhead = 8 * kHtmlBlock;          // looked ahead before a quiet stretch is sought
constexpr size_t kBlocksMax = 2 * kWindow / kHtmlBlock + 8;

// kWindowSlack before the page bytes too: the pattern scan looks at the
// byte before each place.
struct Window {
  std::unique_ptr<char[]> bytes;
  Window() : bytes(new char[kWindowSlack + kWindow + kWindowSlack]()) {}
  char* page() { return bytes.get() + kWindowSlack; }
};

// One window per thread, kept from page to page.
thread_local Window t_window;

// Html_Cut_Carry, the 32-byte scan called straight where `wide`.
template <bool wide>
__attribute__((always_inline)) inline Html_Cut Carry_Cut(const char* c, size_t n) {
#if defined(CVN_WIDE_SCAN)
  if constexpr (wide) return cut_scan::Cut_Scan_32(c, n, c[0] != '<', 1);
#endif
  return Html_Cut_Carry(c, n);
}

// The loop, made twice: with the 32-byte quiet scan and cut inside it
// (built for AVX2 as a whole, so that neither is a call of its own) and
// with the 16-byte ones.
template <bool wide>
__attribute__((always_inline)) inline void Fast_Loop_Body(Html_Scan* s, Html_Read_Fn rd, void* rd_ctx,
                                                          Html_Out* out, size_t read_size, bool nul_free) {
  char* w = t_window.page();
  const bool large = read_size > kHtmlBlock;
  // Whole blocks, so that every block but the last starts at a multiple of
  // kHtmlBlock.
  const size_t ask = large ? std::min(read_size, kHtmlLargeRead) / kHtmlBlock * kHtmlBlock : kHtmlBlock;

  size_t base = 0;   // stream offset of w[0]
  size_t fill = 0;   // bytes in the window
  bool at_end = false;  // the reader has given its 0
  bool even = true;     // every block so far kHtmlBlock bytes, but the last
  // The ends of blocks in the window not yet taken into the carry.
  size_t blocks[kBlocksMax];
  size_t bhead = 0, btail = 0;

  size_t beg = 0, end = 0;
  size_t span = 0;  // w[span, beg): tokens passed unchanged, not yet put
  bool resume = false;
  size_t clean = 0;
  bool eof = false, first = true;
  size_t seek_at = 0;  // no quiet stretch is sought before beg passes it
  size_t quiet_to = 0;  // no step acts on a token that ends by here
  std::string token;
  token.reserve(kHtmlBuf);

  // Reads the next blocks. Where the window is full, it first drops what
  // lies before the token at `at` (the run from `from` goes out) and
  // returns by how much the window moved: the loop's own places move with
  // it, which it keeps apart so that they need not live in memory.
  auto read_more = [&](size_t at, size_t from) -> size_t {
    if (at_end) return 0;
    size_t moved = 0;
    if (fill + ask > kWindow) {
      out->Put(w + from, at - from);
      std::memmove(w, w + at, fill - at);
      fill -= at;
      for (size_t b = bhead; b < btail; ++b) blocks[b] -= at;
      base += at;
      moved = at;
    }
    if (bhead == btail) bhead = btail = 0;
    if (btail + 2 * (ask / kHtmlBlock + 1) > kBlocksMax) {
      std::memmove(blocks, blocks + bhead, (btail - bhead) * sizeof blocks[0]);
      btail -= bhead;
      bhead = 0;
    }
    auto take_read = [&]() {
      size_t n = rd(rd_ctx, w + fill, ask);
      if (n == 0) {
        at_end = true;
        return n;
      }
      if (!nul_free) Nul_To_Blank(w + fill, n);
      // A reader asked for large reads fills them: its blocks are those of
      // kHtmlBlock reads.
      if (large)
        for (size_t o = kHtmlBlock; o < n; o += kHtmlBlock) blocks[btail++] = fill + o;
      blocks[btail++] = fill + n;
      fill += n;
      return n;
    };
    size_t n = take_read();
    if (n == 0 || n == ask || !even) return moved;
    // Only the last block may be short: the next read tells.
    if (fill + ask <= kWindow && take_read() == 0) return moved;
    even = false;
    return moved;
  };
  auto more = [&]() {
    size_t d = read_more(beg, span);
    if (d == 0) return;
    beg -= d;
    span = 0;
    end -= d;
    clean -= std::min(clean, d);
    seek_at -= std::min(seek_at, d);
    quiet_to -= std::min(quiet_to, d);
  };

  // The end of the carry the reference loop has for a token at b once it
  // has read what it would: the first block end at least kHtmlRefill bytes
  // on, or the page's end. Blocks are even, so their ends are multiples of
  // kHtmlBlock in the stream.
  auto full_end = [&](size_t b) {
    size_t e = (base + b + kHtmlRefill + kHtmlBlock - 1) / kHtmlBlock * kHtmlBlock;
    if (at_end && e > base + fill) e = base + fill;
    return e - base;
  };

  for (;;) {
    if (!eof && end - beg < kHtmlRefill) {
      if (bhead == btail) more();
      size_t n = 0;
      if (bhead == btail) {
        eof = true;
      } else {
        size_t e = blocks[bhead++];
        n = e - end;
        end = e;
      }
      if (first) {
        first = false;
        if (Anchor_List(w + end - n, n)) out->Put("<HTML>\n", 7);
      }
    }
    if (beg == end) {
      if (eof) break;
      continue;
    }
    if (even && beg >= seek_at) {
      seek_at = beg + 1;
      if (end == full_end(beg)) {
        while (!at_end && even && fill - beg < kAhead) more();
        size_t limit = at_end ? fill : (fill >= kHtmlRefill ? fill - kHtmlRefill : 0);
        if (even && limit > beg) {
          size_t stop;
          size_t to = Quiet_Until<wide>(w, beg, limit, Wanted(s), &stop);
          seek_at = stop + 1;
          quiet_to = stop;
          if (to > beg) {
            beg = to;
            end = full_end(beg);
            while (bhead < btail && blocks[bhead] <= end) ++bhead;
            resume = false;
            if (beg == end) continue;
          }
        }
      }
    }
    Html_Cut cut;
    if (resume) {
      cut = Cut_Resume(w, beg, end, &clean, &resume);
    } else if (end - beg >= 2 && w[beg + 1] == '<' && w[beg] != '<' && !Lead(w[beg])) {
      // A byte before a tag (a line end between two, most often) is a
      // token of its own: the "<" after it cuts, as the scan would find.
      cut = {1, true, Bits_Of(w[beg])};
    } else {
      cut = Carry_Cut<wide>(w + beg, end - beg);
      if (cut.at_lt) {
        resume = true;
        clean = Clean_End(w, beg, end);
      }
    }
    // The tokens before the first pattern that the quiet scan found need
    // no step either, whether or not a landmark came before it.
    if (beg + cut.len <= quiet_to) {
      beg += cut.len;
      continue;
    }
    Take_Token<true>(s, w, cut, &beg, &span, &token, out);
  }
  out->Put(w + span, beg - span);
}

void Fast_Loop_16(Html_Scan* s, Html_Read_Fn rd, void* rd_ctx, Html_Out* out, size_t read_size, bool nul_free) {
  Fast_Loop_Body<false>(s, rd, rd_ctx, out, read_size, nul_free);
}

#if defined(CVN_WIDE_SCAN)
CVN_TARGET_32 __attribute__((flatten)) void Fast_Loop_32(Html_Scan* s, Html_Read_Fn rd, void* rd_ctx, Html_Out* out,
                                                         size_t read_size, bool nul_free) {
  Fast_Loop_Body<true>(s, rd, rd_ctx, out, read_size, nul_free);
}
#endif

void Fast_Loop(Html_Scan* s, Html_Read_Fn rd, void* rd_ctx, Html_Out* out, size_t read_size, bool nul_free) {
#if defined(CVN_WIDE_SCAN)
  if (Scan_Width() >= 32) return Fast_Loop_32(s, rd, rd_ctx, out, read_size, nul_free);
#endif
  Fast_Loop_16(s, rd, rd_ctx, out, read_size, nul_free);
}

}  // namespace

void Html_Token_Loop(Html_Scan* s, Html_Read_Fn rd, void* rd_ctx, Html_Write_Fn wr, void* wr_ctx, bool plain,
                     size_t read_size, bool nul_free) {
  Html_Out out(wr, wr_ctx);
  if (plain)
    Plain_Loop(s, rd, rd_ctx, &out);
  else
    Fast_Loop(s, rd, rd_ctx, &out, read_size, nul_free);
  out.Flush();
}

void Html_Nul_To_Blank(char* p, size_t n) { Nul_To_Blank(p, n); }
