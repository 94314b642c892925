// The link localiser apart from its files: the cut of the page text into
// tokens and the rewriting of one token. Html_Rewrite drives it over a page;
// the tests and the fuzz target drive it over bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kHtmlBuf = 4096;     // carry, token and base buffers
constexpr size_t kHtmlBlock = 1024;   // one read from the page
constexpr size_t kHtmlRefill = 2048;  // a block is read only while fewer bytes wait
constexpr size_t kHtmlPathMax = 512;  // page path
constexpr size_t kHtmlLargeRead = 65536;  // the most asked of a reader that fills its reads

// Everything one page needs; reset by Html_Scan_Init for every page.
struct Html_Scan {
  std::string dir_part;  // host\path of the page
  std::string origin;    // "http://" and dir_part up to its first backslash (the host)
  std::string climb;     // "../" per level from the page's folder to the log directory
  std::string date_tag;  // "[YYYY-MM-DD HH:MM]"
  bool in_comment = false;
  bool title_done = false;
  bool base_found = false;
  std::string base;      // from the first <BASE HREF, always ending with "/"
  // Scratch of the reference step, kept so that no page allocates per token.
  std::string ref;
  std::string out;
};

void Html_Scan_Init(Html_Scan* s, std::string_view dir_part, std::string_view stamp);

// Where the carry is cut: the first `len` bytes are the next token. When
// `process` is false the carry held nothing to cut at and is written as it is.
struct Html_Cut {
  size_t len = 0;
  bool process = true;
  unsigned char bits = 0;  // internal: which searched-for bytes the token may hold
  bool at_lt = false;      // no cut point: the token ends before the next "<"
};
Html_Cut Html_Cut_Carry(const char* carry, size_t n);
// The same, byte by byte: the reference that the fast scan is tested against.
Html_Cut Html_Cut_Carry_Plain(const char* carry, size_t n);

// At most `bytes` (16 or 32) per vector in the scans of the cut and the
// fast loop, whatever the machine has: the tests compare every width.
void Html_Limit_Scan_Width(size_t bytes);

// Comment, title, base and reference steps on one token, in place.
void Html_Token(Html_Scan* s, std::string* token);
// The reference step alone (at most one reference per token).
void Html_Reference(Html_Scan* s, std::string* token);

// The token loop: reads the page through `rd` (0 at the end), writes every
// token through `wr`. Memory is the fixed carry and the scan's buffers.
using Html_Read_Fn = size_t (*)(void* ctx, char* buf, size_t n);
using Html_Write_Fn = void (*)(void* ctx, const char* p, size_t n);
// `plain` cuts with the byte loop alone in the fixed carry, without the
// fast scan and without passing over quiet stretches: the reference that
// the tests and the fuzz target compare the fast loop with. The output is
// that of reads of kHtmlBlock bytes; a reader that fills every read but the
// last (a file) may be asked for up to `read_size` bytes at a time instead.
// `nul_free`: the reader gives no NUL byte (it makes those it reads blanks
// itself, with Html_Nul_To_Blank), so the fast loop need not look.
void Html_Token_Loop(Html_Scan* s, Html_Read_Fn rd, void* rd_ctx, Html_Write_Fn wr, void* wr_ctx,
                     bool plain = false, size_t read_size = kHtmlBlock, bool nul_free = false);
// A NUL byte of a page is read as a blank.
void Html_Nul_To_Blank(char* p, size_t n);
