// The page files of the link localiser: a saved page (or its cache file)
// is streamed through the token loop into its "_new" sibling, which then
// takes the page's place with the page's times.
#include "rewrite/html_rewrite.h"

#include "base/log_console.h"
#include "base/run_state.h"
#include "base/sibling_write.h"
#include "platform/ascii.h"
#include "rewrite/html_token.h"

namespace {

// Fs_Read fills every read but the last, so the loop may ask for large ones.
// The text mode's read sees every byte anyway and says whether a NUL was
// among them: most pages have none, and then no pass looks for them.
size_t File_Read(void* ctx, char* buf, size_t n) {
  auto* f = static_cast<Fs_File*>(ctx);
  size_t got = Fs_Read(f, buf, n);
  if (Fs_Read_Nul(f)) Html_Nul_To_Blank(buf, got);
  return got;
}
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

// A page without a title gets a line in front that carries the date tag.
std::string Head_Of(const Html_Pending& p) {
  if (p.special || p.title_done || !p.html_name || p.head_done) return std::string();
  return "<!-- " + p.date_tag + " NO TITLE !! -->\n";
}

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
  p->head_done = false;

  Fs_Handle in(Fs_Open(source, "rt"));
  if (!in) {
    if (report) Log_Line("... Error input file not found !!");
    return 0;
  }
  // The source's times as they were before it is read.
  Fs_Times times;
  bool have_times = Fs_Open_Times(in.get(), &times) != 0;
  if (!report) {
    // The times a copy of the source gets: its last write, accessed now.
    if (!have_times) return 0;
    times.atime_nsec = kFsTimeNow;
  }
  Sibling_Write& out = p->out;
  if (!(p->new_file ? out.Open_New(p->page) : out.Open(p->page))) {
    if (report) Log_Line("... Error HTML_New file not open !!");
    return 0;
  }
  // The page read in place gets its own times back whatever happens; the
  // times of a copy belong to the new content only. Kept before the close,
  // they go on the open file.
  if (have_times) out.Keep_Times(times, report ? Times_When::kAlways : Times_When::kAfterPut);

  Html_Scan scan;
  if (special_host) {
    for (const char* line : kStub) Fs_Puts(out.file(), line);
  } else {
    Html_Scan_Init(&scan, dir_part, stamp);
    Html_Token_Loop(&scan, File_Read, in.get(), File_Write, out.file(), false, kHtmlLargeRead, true);
    p->title_done = scan.title_done;
    p->date_tag = scan.date_tag;
  }
  // The head line goes in front while the whole page is still in the
  // writer's buffer, as most pages are: no second file.
  std::string head = Head_Of(*p);
  p->head_done = !head.empty() && Fs_Put_Front(out.file(), head);
  in.Close();
  if (!out.Close()) {
    // A short HTML_New file must not replace the page.
    if (report) Log_Line("... Error HTML_New file not written !!");
    return 0;
  }
  return 1;
}

}  // namespace

int Html_Rewrite_Begin(std::string_view source, std::string_view dir_part, std::string_view name_part,
                       std::string_view stamp, bool special_host, Html_Pending* pending) {
  return Begin(source, dir_part, name_part, stamp, special_host, false, pending);
}

void Html_Rewrite_End(Html_Pending* p) {
  std::string head = Head_Of(*p);
  if (!p->out.Put(head) && !head.empty()) Log_Line("... Error HTML_Name file not open !!");
}

int Html_Rewrite_Ready(Html_Pending* p) {
  std::string head = Head_Of(*p);
  if (p->out.Ready(head)) return 1;
  if (!head.empty()) Log_Line("... Error HTML_Name file not open !!");
  return 0;
}

void Html_Rewrite(std::string_view dir_part, std::string_view name_part, std::string_view stamp,
                  bool special_host) {
  Html_Pending p;
  std::string page = g_run.log_dir + "\\" + std::string(dir_part) + "\\" + std::string(name_part);
  if (!Begin(page, dir_part, name_part, stamp, special_host, true, &p)) return;
  Html_Rewrite_End(&p);
}
