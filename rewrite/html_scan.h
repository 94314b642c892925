// What the cut of a page into tokens and the steps on a token share: the
// byte classes, and the two entry points each side gives the other. Only
// the files of the link localiser include this.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/text.h"
#include "platform/codepage.h"
#include "rewrite/html_token.h"

// The wider scans, in vectors of 32 bytes where the machine has them
// (AVX2, looked up when the program runs); SSE2 is there on every x86-64.
// Vectors of 64 bytes were no faster on these short stretches.
#if defined(__x86_64__) && defined(__GNUC__)
#define CVN_WIDE_SCAN 1
#define CVN_TARGET_32 __attribute__((target("avx2")))
#include <immintrin.h>
#endif
// The widest vectors the scans use, in bytes: 16 or 32.
extern size_t g_scan_width;
inline size_t Scan_Width() { return g_scan_width; }

// A set of bytes with distinct low halves for a byte shuffle (32 bytes, the
// same 16 twice): at each low half the one byte of the set that has it, or
// 0xFF for none. Looked up by a byte itself, the shuffle gives the byte
// back exactly when it is in the set: a byte from 0x80 up looks up a zero.
inline void Fill_Byte_Set(unsigned char* row, std::initializer_list<unsigned char> bytes) {
  unsigned char set[16];
  std::memset(set, 0xFF, sizeof set);
  for (unsigned char b : bytes) set[b & 15] = b;
  std::memcpy(row, set, 16);
  std::memcpy(row + 16, set, 16);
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
inline constexpr Byte_Table kByte;

// Is_Lead_Byte by the table: one look-up where the ranges take two tests.
inline bool Lead(char c) { return (kByte.c[static_cast<unsigned char>(c)] & kLead) != 0; }

inline unsigned char Bits_Of(char c) { return static_cast<unsigned char>(kByte.c[static_cast<unsigned char>(c)] & kTokenBits); }

inline unsigned Token_Bits(std::string_view t) {
  unsigned m = 0;
  for (char c : t) m |= kByte.c[static_cast<unsigned char>(c)];
  return m & kTokenBits;
}

// The cut scan from the carry's start: a "<" cuts when `lt_cuts`; one at
// lt_from or later that cuts nothing is remembered (Html_Cut::at_lt). The
// fast scan where the machine has one.
Html_Cut Cut_Scan(const char* c, size_t n, bool lt_cuts, size_t lt_from);

// Where the steps write a token they change: in the room the caller lends
// (the page's output, right after what goes out before the token) when the
// most the token can become fits there, else in `spill`. The new token is
// [data, data + size).
struct Token_Out {
  char* room = nullptr;
  size_t room_size = 0;
  std::string* spill = nullptr;
  char* data = nullptr;
  size_t size = 0;
  // Room for up to n bytes, written over.
  char* Take(size_t n) {
    if (n <= room_size) return data = room;
    spill->resize(n);
    return data = spill->data();
  }
};

// The steps after the cut, looking at the piece of the carry first and
// writing the token only when it changes; `bits` as the cut found them.
// True when *out holds the new text. `nul_free`: the piece holds no NUL
// byte (as every piece of the token loops).
bool Token_Steps(Html_Scan* s, std::string_view piece, unsigned bits, Token_Out* out, bool nul_free);
