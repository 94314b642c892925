#include "index/image_links.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "lists/list_files.h"
#include "platform/fs.h"

namespace {

constexpr size_t kRefRow = 132;

char g_pages[kLinkPageMax][kLinkRowText];
char g_refs[kLinkRefMax][kRefRow];
int32_t g_ref_page[kLinkRefMax];
int g_page_count = 0;
int g_ref_count = 0;

constexpr std::string_view kSkipMarks[] = {
    ".gif ", ".GIF ", ".jpg ", ".JPG ", ".jpe ", ".JPE ", ".jpeg ", ".JPEG ", ".pjpeg ", ".PJPEG ",
    ".bmp ", ".BMP ", ".png ", ".PNG ", ".webp ", ".WEBP ", ".lzh ", ".LZH ", ".zip ", ".ZIP ",
    ".cab ", ".CAB ", ".exe ", ".EXE "};

constexpr std::string_view kPictureExt[] = {".gif", ".jpg", ".jpe", ".jpeg", ".pjpeg", ".bmp", ".png", ".webp"};

bool Not_Scanned(std::string_view line) {
  for (std::string_view m : kSkipMarks)
    if (line.find(m) != std::string_view::npos) return true;
  return false;
}

bool Picture_Ext(std::string_view path) {
  for (std::string_view e : kPictureExt)
    if (Str_Ends_Ci(path, e)) return true;
  return false;
}

// Recent references of the current page.
struct Ring {
  std::string text[8];
  int pos = 0;
  void Clear() {
    for (auto& t : text) t.clear();
    pos = 0;
  }
  bool Holds(const std::string& s) const {
    for (const auto& t : text)
      if (t == s) return true;
    return false;
  }
  void Put(const std::string& s) {
    text[pos] = s;
    pos = (pos + 1) % 8;
  }
};

// The folder part that a reference with k leading "../" groups starts from.
std::string Resolve(std::string_view page_path, std::string ref) {
  int k = 0;
  while (ref.compare(0, 3, "../") == 0) {
    ref.erase(0, 3);
    ++k;
  }
  if (ref.compare(0, 2, "./") == 0) ref.erase(0, 2);
  std::string base(page_path);
  for (int cut = 0; cut <= k; ++cut) {
    long bs = Mb_Find_Last(base, '\\');
    if (bs == kNotFound) {
      base.clear();
      break;
    }
    base.resize(static_cast<size_t>(bs));
  }
  if (!base.empty()) base += '\\';
  base += ref;
  Char_Replace(&base, '/', '\\');
  return base;
}

// Earliest reference attribute in line from pos: the position of its "=",
// or npos.
size_t Next_Attribute(const std::string& line, size_t pos) {
  size_t best = std::string::npos;
  std::string_view rest = std::string_view(line).substr(pos);
  for (const char* pat : {"href =", "src =", "background ="}) {
    long at = Str_Find(rest, pat);
    if (at == kNotFound) continue;
    size_t eq = line.find('=', pos + static_cast<size_t>(at));
    if (eq != std::string::npos && (best == std::string::npos || eq < best)) best = eq;
  }
  return best;
}

// false: the tables are full and building stops.
bool Scan_Line(const std::string& line, std::string_view page_path, int page, Ring* ring) {
  size_t pos = 0;
  while (pos < line.size()) {
    size_t eq = Next_Attribute(line, pos);
    if (eq == std::string::npos) return true;
    size_t v = eq + 1;
    std::string ref;
    size_t after;
    if (v < line.size() && (line[v] == '"' || line[v] == '\'' || line[v] == ' ' || line[v] == '\\')) {
      size_t q = v;
      while (q < line.size() && line[q] == ' ') ++q;
      if (q < line.size() && line[q] == '\\') ++q;
      char quote = q < line.size() ? line[q] : 0;
      char other = quote == '"' ? '\'' : '"';
      size_t close = std::string::npos;
      if ((quote == '"' || quote == '\'') && (q + 1 >= line.size() || line[q + 1] != other))
        close = line.find(quote, q + 1);
      if (close == std::string::npos) {
        pos = v;
        continue;
      }
      ref = line.substr(q + 1, close - q - 1);
      after = close + 1;
    } else {
      size_t stop = line.find_first_of(" >", v);
      if (stop == std::string::npos) {
        pos = v;
        continue;
      }
      ref = line.substr(v, stop - v);
      after = stop + 1;
    }
    pos = after;
    std::string path = Resolve(page_path, ref);
    if (path.size() < 6 || path.size() >= kLinkRowText || !Picture_Ext(path) || ring->Holds(path)) continue;
    ring->Put(path);
    if (g_ref_count >= kLinkRefMax) {
      Log_Blank();
      Log_Line("... Warning " + std::to_string(kLinkRefMax + 1) + " Image Link Cache Src Overflow !!");
      Log_Line("");
      return false;
    }
    std::memcpy(g_refs[g_ref_count], path.data(), path.size());
    g_refs[g_ref_count][path.size()] = '\0';
    g_ref_page[g_ref_count] = page;
    ++g_ref_count;
  }
  return true;
}

int Row_Compare(const void* a, const void* b) {
  const char* x = static_cast<const char*>(a);
  const char* y = static_cast<const char*>(b);
  return Line_Compare(std::string_view(x, strnlen(x, kLinkRowText)), std::string_view(y, strnlen(y, kLinkRowText)));
}

std::string_view Ref_Text(int i) { return std::string_view(g_refs[i], strnlen(g_refs[i], kLinkRowText)); }

int32_t Ref_Page(int i) {
  int32_t n;
  std::memcpy(&n, g_refs[i] + Ref_Text(i).size() + 1, sizeof n);
  return n;
}

}  // namespace

void Image_Link_Build(std::string_view list_path) {
  g_page_count = 0;
  g_ref_count = 0;
  Fs_File* list = Fs_Open(list_path, "rt");
  if (!list) return;
  std::string line, page_line;
  Ring ring;
  long count = 0;
  bool full = false;
  while (!full && Fs_Gets(list, &line, 511)) {
    ++count;
    if (count % 100 == 1) Pump_Messages();
    if ((!line.empty() && line[0] == '#') || Not_Scanned(line)) continue;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (g_page_count >= kLinkPageMax) {
      Log_Blank();
      Log_Line("... Warning " + std::to_string(kLinkPageMax + 1) + " Image Link Cache Html Overflow !!");
      Log_Line("");
      break;
    }
    if (line.size() >= kLinkRowText || line.size() < 21 || line[line.size() - 20] != ' ') continue;
    int page = g_page_count++;
    std::memcpy(g_pages[page], line.data(), line.size());
    g_pages[page][line.size()] = '\0';
    ring.Clear();
    std::string page_path = line.substr(0, line.size() - 20);
    Fs_File* f = Log_Open(page_path, "rt");
    if (!f) continue;
    while (Fs_Gets(f, &page_line, 4095)) {
      if (!Scan_Line(page_line, page_path, page, &ring)) {
        full = true;
        break;
      }
    }
    Fs_Close(f);
  }
  Fs_Close(list);
}

void Image_Link_Sort() {
  for (int i = 0; i < g_ref_count; ++i) {
    size_t len = Ref_Text(i).size();
    std::memcpy(g_refs[i] + len + 1, &g_ref_page[i], sizeof(int32_t));
  }
  std::qsort(g_refs, static_cast<size_t>(g_ref_count), kRefRow, Row_Compare);
}

bool Image_Link_Find(std::string_view saved_path, std::string* page_row) {
  int lo = 0, hi = g_ref_count - 1, hit = -1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = Line_Compare(saved_path, Ref_Text(mid));
    if (c == 0) {
      hit = mid;
      break;
    }
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  if (hit < 0) return false;
  // The rows equal to the path (in any letter case) stand together.
  int first = hit;
  while (first > 0 && Line_Compare(saved_path, Ref_Text(first - 1)) == 0) --first;
  int32_t best = -1;
  for (int i = first; i < g_ref_count && Line_Compare(saved_path, Ref_Text(i)) == 0; ++i)
    if (Ref_Page(i) > best) best = Ref_Page(i);
  if (best < 0 || best >= g_page_count) return false;
  page_row->assign(g_pages[best], strnlen(g_pages[best], kLinkRowText));
  return true;
}

int Image_Link_Page_Count() { return g_page_count; }
int Image_Link_Ref_Count() { return g_ref_count; }
