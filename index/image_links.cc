#include "index/line_reader.h"
#include "index/image_links.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "lists/list_files.h"
#include "index/titles.h"
#include "platform/codepage.h"
#include "platform/fs.h"

namespace {

// A reference: the picture's saved path, its length, and the page that
// made it, which travels with the row when the rows are sorted.
struct Ref_Row {
  char text[kLinkRowText];
  uint8_t len;
  int32_t page;
  std::string_view Text() const { return {text, len}; }
};

char g_pages[kLinkPageMax][kLinkRowText];
Ref_Row g_refs[kLinkRefMax];
int g_page_count = 0;
int g_ref_count = 0;

// The titles of the scanned pages, read from the same bytes (the reader of
// titles would read them again), and the page rows in key order to find
// them by.
// Grown with the pages, not a static array of strings: constructing
// 20,000 of them cost every start of the program.
std::vector<std::string> g_page_titles;
bool g_page_titled[kLinkPageMax];
std::vector<int> g_pages_sorted;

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

// The places of the backslashes in a page's saved path (double-byte
// aware), made once per page: each "../" of a reference cuts one more.
std::vector<size_t> Folder_Cuts(std::string_view page_path) {
  std::vector<size_t> cuts;
  for (size_t i = 0; i < page_path.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(page_path[i]);
    if (Is_Lead_Byte(b) && i + 1 < page_path.size()) {
      ++i;
      continue;
    }
    if (b == '\\') cuts.push_back(i);
  }
  return cuts;
}

// The saved path a reference of the page names: the page's folder, one
// folder up per leading "../", then the reference with "/" as "\".
std::string Resolve(std::string_view page_path, const std::vector<size_t>& cuts, std::string_view ref) {
  size_t k = 0;
  while (ref.compare(0, 3, "../") == 0) {
    ref.remove_prefix(3);
    ++k;
  }
  if (ref.compare(0, 2, "./") == 0) ref.remove_prefix(2);
  std::string path;
  if (k + 1 <= cuts.size()) {
    path.assign(page_path.substr(0, cuts[cuts.size() - 1 - k]));
    path += '\\';
  }
  std::string tail(ref);
  Char_Replace(&tail, '/', '\\');
  path += tail;
  return path;
}

// The "=" of the earliest "href", "src" or "background" (any letter case)
// followed by blanks, none or more, and "=", at or after pos; or npos. As a
// search for each of the three would find it: the words hold no "=", so the
// earliest match ends at the earliest "=" that has one of them before it.
// Like that search, it stops at a NUL byte: end is the line's first one
// (or its size), found once per line.
size_t Next_Attribute(const std::string& line, size_t pos, size_t end) {
  static constexpr std::string_view kWords[] = {"href", "src", "background"};
  for (size_t eq = line.find('=', pos); eq < end; eq = line.find('=', eq + 1)) {
    size_t k = eq;
    while (k > pos && line[k - 1] == ' ') --k;
    for (std::string_view w : kWords)
      if (k >= pos + w.size() && Str_Equal_Ci(std::string_view(line).substr(k - w.size(), w.size()), w)) return eq;
  }
  return std::string::npos;
}

// false: the tables are full and building stops.
bool Scan_Line(const std::string& line, std::string_view page_path, const std::vector<size_t>& cuts, int page,
               Ring* ring) {
  size_t pos = 0;
  const size_t end = std::min(line.find('\0'), line.size());
  while (pos < line.size()) {
    size_t eq = Next_Attribute(line, pos, end);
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
    // Most references are no pictures; the resolved path ends as the
    // reference does, so that is seen before resolving it.
    if (ref.size() >= 6 && !Picture_Ext(ref)) continue;
    std::string path = Resolve(page_path, cuts, ref);
    if (path.size() < 6 || path.size() >= kLinkRowText || !Picture_Ext(path) || ring->Holds(path)) continue;
    ring->Put(path);
    if (g_ref_count >= kLinkRefMax) {
      Log_Blank();
      Log_Line("... Warning " + std::to_string(kLinkRefMax + 1) + " Image Link Cache Src Overflow !!");
      Log_Line("");
      return false;
    }
    // Kept folded: lookups ignore case, and folded rows sort and compare
    // as plain bytes.
    Ref_Row& row = g_refs[g_ref_count++];
    for (size_t c = 0; c < path.size(); ++c) row.text[c] = Fold(path[c]);
    row.len = static_cast<uint8_t>(path.size());
    row.page = page;
  }
  return true;
}

// The reference rows in key order (the rows stay where they were stored).
std::vector<int> g_ref_order;

std::string_view Ref_Text(int i) { return g_refs[g_ref_order[i]].Text(); }
int32_t Ref_Page(int i) { return g_refs[g_ref_order[i]].page; }

std::string_view Page_Row(int i) { return std::string_view(g_pages[i], strnlen(g_pages[i], kLinkRowText)); }

}  // namespace

void Image_Link_Build(std::string_view list_path) {
  g_page_count = 0;
  g_ref_count = 0;
  g_ref_order.clear();
  g_pages_sorted.clear();
  Fs_File* list = Fs_Open(list_path, "rt");
  if (!list) return;
  std::string line, page_line;
  Ring ring;
  long count = 0;
  bool full = false;
  Line_Reader list_lines(list);
  while (!full && list_lines.Next(&line, 511)) {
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
    if (g_page_titles.size() <= static_cast<size_t>(page)) g_page_titles.resize(static_cast<size_t>(page) + 1);
    std::memcpy(g_pages[page], line.data(), line.size());
    g_pages[page][line.size()] = '\0';
    g_page_titled[page] = false;
    ring.Clear();
    std::string page_path = line.substr(0, line.size() - 20);
    // Raw, with the text mode's line ends made here: the title wants the
    // raw bytes of the page's start.
    Fs_File* f = Log_Open(page_path, "rb");
    if (!f) continue;
    Line_Reader page_lines(f, kTitleReadMax);
    std::string slash = page_path;
    Char_Replace(&slash, '\\', '/');
    size_t cut = slash.find('/');
    g_page_titles[page] = Html_Title_Of(page_lines.Raw_Head(), cut == std::string::npos ? "" : slash.substr(cut + 1));
    g_page_titled[page] = true;
    std::vector<size_t> cuts = Folder_Cuts(page_path);
    while (page_lines.Next(&page_line, 4095)) {
      if (!Scan_Line(page_line, page_path, cuts, page, &ring)) {
        full = true;
        break;
      }
    }
    Fs_Close(f);
  }
  Fs_Close(list);
}

void Image_Link_Sort() {
  g_ref_order.resize(static_cast<size_t>(g_ref_count));
  for (int i = 0; i < g_ref_count; ++i) g_ref_order[i] = i;
  std::sort(g_ref_order.begin(), g_ref_order.end(), [](int a, int b) { return g_refs[a].Text() < g_refs[b].Text(); });
  g_pages_sorted.clear();
  for (int i = 0; i < g_page_count; ++i)
    if (g_page_titled[i]) g_pages_sorted.push_back(i);
  std::sort(g_pages_sorted.begin(), g_pages_sorted.end(),
            [](int a, int b) { return Page_Row(a) < Page_Row(b); });
}

bool Image_Link_Title(std::string_view key, std::string* title) {
  auto it = std::lower_bound(g_pages_sorted.begin(), g_pages_sorted.end(), key,
                             [](int a, std::string_view k) { return Page_Row(a) < k; });
  if (it == g_pages_sorted.end() || Page_Row(*it) != key) return false;
  *title = g_page_titles[*it];
  return true;
}

bool Image_Link_Find(std::string_view saved_path_any_case, std::string* page_row) {
  std::string saved_path(saved_path_any_case);
  for (char& c : saved_path) c = Fold(c);
  // Only what Image_Link_Sort put in order is looked up.
  const int count = static_cast<int>(g_ref_order.size());
  int lo = 0, hi = count - 1, hit = -1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = std::string_view(saved_path).compare(Ref_Text(mid));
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
  while (first > 0 && Ref_Text(first - 1) == saved_path) --first;
  int32_t best = -1;
  for (int i = first; i < count && Ref_Text(i) == saved_path; ++i)
    if (Ref_Page(i) > best) best = Ref_Page(i);
  if (best < 0 || best >= g_page_count) return false;
  page_row->assign(g_pages[best], strnlen(g_pages[best], kLinkRowText));
  return true;
}

int Image_Link_Page_Count() { return g_page_count; }
int Image_Link_Ref_Count() { return g_ref_count; }
