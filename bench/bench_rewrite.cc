// Link localiser throughput against a plain copy of the same bytes.
//
//   [LOOP_ONLY=1] bench_rewrite WORK_DIR [PAGES=2000] [TOTAL_MB=100] [REDIRECTS=500]
//
// Generates PAGES saved pages (about TOTAL_MB in all, a few hosts, the tag
// and link density of ordinary pages, some Shift_JIS text) below
// WORK_DIR/src, then, three times each and alternating: copies them to
// WORK_DIR/copy with a read/write loop; passes a fresh copy in WORK_DIR/log
// through the page's file steps alone (text read, HTML_New file, replace,
// times back) without looking at a byte; rewrites a fresh copy with
// Html_Rewrite; makes each rewritten page straight from its source into
// the page's "_new" sibling (the harvest's way where an older version may
// be there) and, unnamed and named once whole, into a folder of its own
// (the harvest's way for a page with no older version). Prints the best
// times and the ratios to the copy, and the
// token loop's own speed over the pages in memory (LOOP_ONLY: that alone).
// bench/rewrite.sh builds and runs it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_helpers.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "rewrite/html_rewrite.h"
#include "rewrite/html_token.h"

namespace {

struct Rng {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

struct Page {
  std::string dir;   // host\path
  std::string name;
};

const char* const kHosts[] = {"www.example.co.jp", "news.example.com", "img.cdn.example.net",
                              "blog.example.org", "shop.example.jp"};
const char* const kWords[] = {"news", "photo", "index", "archive", "2003", "top", "sports",
                              "item", "list", "view", "data", "ja"};

std::string Word(Rng& r) { return kWords[r.Below(std::size(kWords))]; }

std::string Link(Rng& r, const Page& p) {
  switch (r.Below(6)) {
    case 0: return "http://" + std::string(kHosts[r.Below(std::size(kHosts))]) + "/" + Word(r) + "/" + Word(r) + ".html";
    case 1: return "/" + Word(r) + "/" + Word(r) + std::to_string(r.Below(100)) + ".html";
    case 2: return Word(r) + ".html";
    case 3: return "../" + Word(r) + "/";
    case 4: return "/cgi-bin/view.cgi?id=" + std::to_string(r.Below(100000)) + "&amp;p=" + std::to_string(r.Below(9));
    default: {
      std::string host = p.dir.substr(0, p.dir.find('\\'));
      return "http://" + host + "/" + Word(r) + "/index.htm";
    }
  }
}

std::string Make_Page(Rng& r, const Page& p, size_t target) {
  static const std::string jp = Utf8_To_Cp932("表示ソフトの能力十分、日本語の文章です。");
  std::string h;
  h.reserve(target + 4096);
  h += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<HTML lang=\"ja\">\n<HEAD>\n";
  h += "<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\n";
  h += "<TITLE>" + jp.substr(0, 12) + " " + Word(r) + "</TITLE>\n";
  h += "<LINK rel=\"stylesheet\" href=\"/css/main.css\" type=\"text/css\">\n";
  h += "<SCRIPT type=\"text/javascript\">\nfunction go(u) { if (u) { location.href = u; } }\n</SCRIPT>\n";
  h += "</HEAD>\n<BODY background=\"/img/bg.gif\" bgcolor=\"#ffffff\">\n";
  while (h.size() < target) {
    switch (r.Below(8)) {
      case 0:
        h += "<TABLE width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><TR><TD class=\"c\">";
        h += jp + "</TD></TR></TABLE>\n";
        break;
      case 1:
        h += "<IMG src=\"" + Link(r, p).substr(0, 40) + ".gif\" width=\"" + std::to_string(r.Below(640)) +
             "\" height=\"" + std::to_string(r.Below(480)) + "\" alt=\"" + jp.substr(0, 8) + "\" border=0>\n";
        break;
      case 2:
        h += "<P>" + jp + jp + " (" + Word(r) + ") " + jp + "</P>\n";
        break;
      case 3:
        h += "<A href=\"javascript:go('" + Word(r) + "')\" onmouseover=\"window.status='" + Word(r) +
             "'; return true;\">" + Word(r) + "</A>\n";
        break;
      default:
        h += "<LI><A href=\"" + Link(r, p) + "\" target=\"_top\">" + jp.substr(0, 2 * (1 + r.Below(9))) +
             " " + Word(r) + "</A></LI>\n";
        break;
    }
  }
  h += "</BODY>\n</HTML>\n";
  return h;
}

int Write_All(const std::string& path, const std::string& bytes, const char* mode) {
  Fs_File* f = Fs_Open(path, mode);
  if (!f) return 0;
  Fs_Write(f, bytes.data(), bytes.size());
  return Fs_Close(f);
}

int Copy_Loop(const std::string& src, const std::string& dst) {
  Fs_File* in = Fs_Open(src, "rb");
  if (!in) return 0;
  Fs_File* out = Fs_Open(dst, "wb");
  if (!out) {
    Fs_Close(in);
    return 0;
  }
  static char buf[65536];
  for (;;) {
    size_t n = Fs_Read(in, buf, sizeof buf);
    if (n == 0) break;
    Fs_Write(out, buf, n);
  }
  Fs_Close(in);
  return Fs_Close(out);
}

// What Html_Rewrite does with the files, without the token loop.
void File_Steps(const std::string& page) {
  Fs_Times times;
  Fs_Get_Times(page, &times);
  Fs_File* in = Fs_Open(page, "rt");
  Fs_File* out = Fs_Open(page + "_new", "wt");
  if (!in || !out) std::exit(1);
  char buf[1024];
  while (size_t n = Fs_Read(in, buf, sizeof buf)) Fs_Write(out, buf, n);
  Fs_Close(in);
  Fs_Close(out);
  File_Replace(page + "_new", page);
  Fs_Set_Times(page, times);
}

double Seconds_Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The token loop alone over a page in memory, read as the files are: every
// read filled, the last one short.
struct Mem_Page {
  const std::string* in;
  size_t pos;
  std::string* out;
};
size_t Mem_Read(void* ctx, char* buf, size_t n) {
  auto* m = static_cast<Mem_Page*>(ctx);
  size_t k = std::min(n, m->in->size() - m->pos);
  std::memcpy(buf, m->in->data() + m->pos, k);
  m->pos += k;
  return k;
}
void Mem_Write(void* ctx, const char* p, size_t n) { static_cast<Mem_Page*>(ctx)->out->append(p, n); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORK_DIR [PAGES] [TOTAL_MB] [REDIRECTS]\n", argv[0]);
    return 2;
  }
  std::string work = argv[1];
  int pages = argc > 2 ? std::atoi(argv[2]) : 2000;
  double total_mb = argc > 3 ? std::atof(argv[3]) : 100.0;
  const int kRounds = 3;
  int redirects = argc > 4 ? std::atoi(argv[4]) : 500;
  bool loop_only = std::getenv("LOOP_ONLY") != nullptr;
  int loop_rounds = loop_only ? 20 : kRounds;
  if (pages <= 0 || total_mb <= 0) return 2;

  // Every timed step writes into folders of its own, as a harvest does:
  // overwriting or deleting files that were just written makes ext4 write
  // their data out at once, which would swamp what is measured.
  std::string src = work + "/src";
  std::vector<std::string> roots = {src};
  auto Tree = [&](const char* what, int round) { return work + "/" + what + std::to_string(round); };
  for (int round = 0; round < kRounds; ++round)
    for (const char* what : {"copy", "steps", "inplace", "direct", "fresh"}) roots.push_back(Tree(what, round));
  Fs_Set_Roots({work});
  for (const std::string& d : roots) Fs_Mkdir(d);
  Fs_Set_Roots(roots);

  // Pages of 10 to 90 KB around the mean, on a few hosts, one to four levels down.
  Rng r;
  std::vector<Page> list;
  size_t mean = static_cast<size_t>(total_mb * 1024 * 1024 / pages);
  uint64_t bytes = 0;
  for (int i = 0; i < pages; ++i) {
    Page p;
    p.dir = kHosts[r.Below(std::size(kHosts))];
    for (uint32_t k = 0, depth = r.Below(4); k < depth; ++k) p.dir += "\\" + Word(r);
    p.name = "page" + std::to_string(i) + (i % 10 == 9 ? ".asp" : ".html");
    size_t size = mean / 5 + r.Below(static_cast<uint32_t>(mean * 8 / 5 + 1));
    std::string html = Make_Page(r, p, size);
    for (const std::string& root : roots) Make_Dir(root + "\\" + p.dir);
    if (!Write_All(src + "\\" + p.dir + "\\" + p.name, html, "wt")) {
      std::fprintf(stderr, "cannot write %s\n", p.name.c_str());
      return 1;
    }
    bytes += html.size();
    list.push_back(p);
  }
  for (int i = 0; i < redirects; ++i)
    g_run.redirects.push_back({"http://" + std::string(kHosts[i % std::size(kHosts)]) + "/r/" + std::to_string(i) + ".html",
                               "http://" + std::string(kHosts[(i + 1) % std::size(kHosts)]) + "/t/" + std::to_string(i) + ".html"});
  std::printf("pages %d, %.1f MB, %d redirects\n", pages, bytes / 1048576.0, redirects);

  std::string stamp = "2003-02-04 01:13:55 1";
  auto Src = [&](const Page& p) { return src + "\\" + p.dir + "\\" + p.name; };
  // The token loop alone (only it when LOOP_ONLY is set, for a profile), the pages in memory as the text read gives them.
  std::vector<std::string> texts;
  for (const Page& p : list) {
    std::string t;
    Fs_File* f = Fs_Open(Src(p), "rt");
    char buf[65536];
    while (size_t n = Fs_Read(f, buf, sizeof buf)) t.append(buf, n);
    Fs_Close(f);
    texts.push_back(std::move(t));
  }
  double text_mb = 0;
  for (const std::string& t : texts) text_mb += t.size() / 1048576.0;
  double best_loop[2] = {1e30, 1e30};
  std::string out;
  out.reserve(1 << 20);
  for (int round = 0; round < loop_rounds; ++round) {
    for (int plain = 0; plain < (loop_only && std::string(std::getenv("LOOP_ONLY")) == "fast" ? 1 : 2); ++plain) {
      auto t0 = std::chrono::steady_clock::now();
      for (size_t i = 0; i < list.size(); ++i) {
        out.clear();
        Html_Scan scan;
        Html_Scan_Init(&scan, list[i].dir, stamp);
        Mem_Page m{&texts[i], 0, &out};
        Html_Token_Loop(&scan, Mem_Read, &m, Mem_Write, &m, plain == 1, kHtmlLargeRead);
      }
      best_loop[plain] = std::min(best_loop[plain], Seconds_Since(t0));
    }
  }
  // Both loops must write the same bytes for every page.
  int differ = 0;
  if (!loop_only) {
    std::string ref;
    for (size_t i = 0; i < list.size(); ++i) {
      std::string* outs[2] = {&out, &ref};
      for (int plain = 0; plain < 2; ++plain) {
        outs[plain]->clear();
        Html_Scan scan;
        Html_Scan_Init(&scan, list[i].dir, stamp);
        Mem_Page m{&texts[i], 0, outs[plain]};
        Html_Token_Loop(&scan, Mem_Read, &m, Mem_Write, &m, plain == 1, plain ? kHtmlBlock : kHtmlLargeRead);
      }
      if (out != ref) ++differ;
    }
  }
  std::printf("token loop         %.3f s  %4.0f MB/s  (byte loop reference %.0f MB/s)%s\n", best_loop[0],
              text_mb / best_loop[0], text_mb / best_loop[1],
              loop_only ? "" : differ ? "  OUTPUTS DIFFER" : "  same output");
  if (loop_only) return 0;

  double best_copy = 1e30, best_steps = 1e30, best_inplace = 1e30, best_direct = 1e30, best_fresh = 1e30;
  bool fresh_ok = true;
  auto In = [&](const std::string& root, const Page& p) { return root + "\\" + p.dir + "\\" + p.name; };
  for (int round = 0; round < kRounds; ++round) {
    // A plain copy of the pages into fresh folders.
    std::string copy = Tree("copy", round);
    auto t0 = std::chrono::steady_clock::now();
    for (const Page& p : list) Copy_Loop(Src(p), In(copy, p));
    best_copy = std::min(best_copy, Seconds_Since(t0));

    // A page saved by a copy and rewritten in place, as a log migration or
    // an older layout does: first the file steps alone, then the rewrite.
    std::string steps = Tree("steps", round), inplace = Tree("inplace", round);
    for (const Page& p : list) Copy_Loop(Src(p), In(steps, p));
    for (const Page& p : list) Copy_Loop(Src(p), In(inplace, p));
    t0 = std::chrono::steady_clock::now();
    for (const Page& p : list) File_Steps(In(steps, p));
    best_steps = std::min(best_steps, Seconds_Since(t0));
    g_run.log_dir = inplace;
    t0 = std::chrono::steady_clock::now();
    for (const Page& p : list) Html_Rewrite(p.dir, p.name, stamp, false);
    best_inplace = std::min(best_inplace, Seconds_Since(t0));

    // What the harvest does: the rewritten page made straight from the
    // cache file into a fresh folder.
    g_run.log_dir = Tree("direct", round);
    Html_Pending pending;
    t0 = std::chrono::steady_clock::now();
    for (const Page& p : list)
      if (Html_Rewrite_Begin(Src(p), p.dir, p.name, stamp, false, &pending)) Html_Rewrite_End(&pending);
    best_direct = std::min(best_direct, Seconds_Since(t0));

    // A page with no older version, as most pages of a harvest are: written
    // without a name and named once whole (where the file system can).
    g_run.log_dir = Tree("fresh", round);
    t0 = std::chrono::steady_clock::now();
    for (const Page& p : list) {
      Html_Pending fresh;
      fresh.new_file = true;
      fresh_ok = fresh_ok && Html_Rewrite_Begin(Src(p), p.dir, p.name, stamp, false, &fresh) &&
                 Html_Rewrite_Ready(&fresh) && fresh.out.Name_New() == kFs_New_Done;
    }
    best_fresh = std::min(best_fresh, Seconds_Since(t0));
    Log_Reset();
  }
  double mb = bytes / 1048576.0;

  std::printf("copy               %.3f s  %4.0f MB/s\n", best_copy, mb / best_copy);
  std::printf("file steps         %.3f s  %4.0f MB/s  %.2f x copy\n", best_steps, mb / best_steps,
              best_steps / best_copy);
  std::printf("rewrite in place   %.3f s  %4.0f MB/s  %.2f x copy\n", best_inplace, mb / best_inplace,
              best_inplace / best_copy);
  std::printf("rewrite (harvest)  %.3f s  %4.0f MB/s  %.2f x copy (goal <= 2)\n", best_direct, mb / best_direct,
              best_direct / best_copy);
  if (fresh_ok)
    std::printf("rewrite (new page) %.3f s  %4.0f MB/s  %.2f x copy (goal <= 2)\n", best_fresh, mb / best_fresh,
                best_fresh / best_copy);
  else
    std::printf("rewrite (new page) not measured: this file system has no unnamed files\n");
  return 0;
}
