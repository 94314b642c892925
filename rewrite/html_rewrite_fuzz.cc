// Arbitrary bytes as a saved page, through the token loop and the reference
// step, under a few directory parts and a small redirect table.
//
// Build and run (clang 14, libFuzzer, ASan + UBSan):
//   CC=clang CXX=clang++ cmake -S /work/main -B /work/main/build-rewrite-fuzz \
//       -DCVN_FUZZ=ON -DCVN_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build /work/main/build-rewrite-fuzz --target html_rewrite_fuzz -j8
//   mkdir -p /tmp/html_corpus && /work/main/build-rewrite-fuzz/html_rewrite_fuzz \
//       -max_total_time=300 -max_len=200000 /tmp/html_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/run_state.h"
#include "rewrite/html_token.h"

namespace {

struct Mem_Io {
  const char* in;
  size_t size;
  size_t pos;
  size_t chunk;  // reads of varying size, as short reads would give
  std::string out;
};

size_t Mem_Read(void* ctx, char* buf, size_t n) {
  auto* m = static_cast<Mem_Io*>(ctx);
  size_t k = n < m->chunk ? n : m->chunk;
  if (k > m->size - m->pos) k = m->size - m->pos;
  std::memcpy(buf, m->in + m->pos, k);
  m->pos += k;
  return k;
}

void Mem_Write(void* ctx, const char* p, size_t n) {
  auto* m = static_cast<Mem_Io*>(ctx);
  if (n > kHtmlBuf) std::abort();  // every write is one token or one carry
  m->out.append(p, n);
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool Has_Ci(std::string_view t, std::string_view p) {
  for (size_t s = 0; s + p.size() <= t.size(); ++s) {
    size_t k = 0;
    while (k < p.size() && Upper(t[s + k]) == Upper(p[k])) ++k;
    if (k == p.size()) return true;
  }
  return false;
}

const char* const kDirs[] = {"hostA", "hostA\\news\\2003", "hostA\\\x83\\\\x", "h\\\x81", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static bool once = [] {
    g_run.redirects = {{"http://hostA/r.html", "http://hostB/s/"},
                       {"http://hostA/e.html", ""},
                       {"http://hostA/", "http://hostA/news/2003/index.htm"}};
    return true;
  }();
  (void)once;
  unsigned sel = data[0];
  const char* page = reinterpret_cast<const char*>(data + 1);
  size_t n = size - 1;

  const char* dir = kDirs[sel % std::size(kDirs)];
  size_t chunk = (sel & 0x80) ? kHtmlBlock : 1 + (sel >> 3) * 37;
  // The scans at the machine's width or the narrowest, by the page's size.
  Html_Limit_Scan_Width(n % 2 ? 16 : 32);
  Html_Scan s;
  Html_Scan_Init(&s, dir, "2003-02-04 01:13:55 1234");
  Mem_Io io{page, n, 0, chunk, {}};
  Html_Token_Loop(&s, Mem_Read, &io, Mem_Write, &io);

  // The fast loop and the byte-by-byte reference agree.
  Html_Scan p;
  Html_Scan_Init(&p, dir, "2003-02-04 01:13:55 1234");
  Mem_Io ref{page, n, 0, chunk, {}};
  Html_Token_Loop(&p, Mem_Read, &ref, Mem_Write, &ref, true);
  if (io.out != ref.out || s.title_done != p.title_done) std::abort();
  // So do large reads of a reader that fills them, as the files are read.
  if (chunk == kHtmlBlock) {
    Html_Scan l;
    Html_Scan_Init(&l, dir, "2003-02-04 01:13:55 1234");
    Mem_Io large{page, n, 0, kHtmlLargeRead, {}};
    Html_Token_Loop(&l, Mem_Read, &large, Mem_Write, &large, false, kHtmlLargeRead);
    if (large.out != ref.out || l.title_done != p.title_done) std::abort();
  }

  // So do the two cut scans, on the raw bytes as a carry.
  if (n < kHtmlBuf) {
    Html_Cut fast = Html_Cut_Carry(page, n), plain = Html_Cut_Carry_Plain(page, n);
    if (fast.len != plain.len || fast.process != plain.process || fast.at_lt != plain.at_lt) std::abort();
    std::string_view tok(page, fast.len);
    unsigned need = 0;
    if (tok.find('=') != std::string_view::npos) need |= 1;
    if (tok.find(':') != std::string_view::npos) need |= 2;
    if (tok.find('-') != std::string_view::npos) need |= 4;
    if (tok.find('<') != std::string_view::npos) need |= 8;
    if ((fast.bits & need) != need) std::abort();
  }

  // Nothing that could be rewritten: every byte comes out as it went in.
  std::string_view in(page, n);
  if (in.find('=') == std::string_view::npos && in.find(':') == std::string_view::npos &&
      !Has_Ci(in, "<TITLE>") && !(n >= 3 && in[0] == '<' && Upper(in[1]) == 'A' &&
        (in[2] == ' ' || in[2] == '\0'))) {
    if (io.out.size() != n) std::abort();
    for (size_t i = 0; i < n; ++i)
      if (io.out[i] != (page[i] == '\0' ? ' ' : page[i])) std::abort();
  }

  // The reference step alone on the raw bytes as one token, with a base.
  if (n < kHtmlBuf) {
    std::string token(page, n);
    Html_Scan t;
    Html_Scan_Init(&t, kDirs[(sel >> 4) % std::size(kDirs)], "x");
    t.base_found = (sel & 4) != 0;
    t.base = "http://hostA/news/2004/";
    Html_Reference(&t, &token);
    if (token.size() >= kHtmlBuf) std::abort();
  }
  return 0;
}
