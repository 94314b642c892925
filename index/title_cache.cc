#include "index/line_reader.h"
#include "index/title_cache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/sibling_write.h"
#include "base/run_state.h"
#include "lists/list_files.h"
#include "platform/fs.h"

namespace {

// Fixed slots: no allocation per entry.
struct Slot {
  char key[kCacheTextMax + 1];
  char sort_key[kCacheTextMax + 1];  // the key in the archive order's form, made once
  char title[kCacheTextMax + 1];
  uint8_t key_len;
  uint8_t title_len;
  bool used;
  bool size_unknown;
  std::string_view Key() const { return {key, key_len}; }
  std::string_view Sort_Key() const { return {sort_key, key_len}; }
  std::string_view Title() const { return {title, title_len}; }
};

Slot g_slots[kCacheMax];
int g_loaded = 0;
int g_free_top = kCacheMax - 1;
int g_cursor = 0;
std::string g_found_title;
bool g_found_unknown = false;
bool g_found_fresh = false;
// Entries added in the new-list section: slots g_fresh_low .. kCacheMax - 1,
// in the order they were added (downwards); their walk's cursor.
int g_fresh_low = kCacheMax;
int g_fresh_cursor = kCacheMax - 1;



void Store(Slot* s, std::string_view key, std::string_view title) {
  static std::string sk;
  Sort_Key_Make(key, &sk);
  std::memcpy(s->key, key.data(), key.size());
  std::memcpy(s->sort_key, sk.data(), key.size());
  s->key_len = static_cast<uint8_t>(key.size());
  std::memcpy(s->title, title.data(), title.size());
  s->title_len = static_cast<uint8_t>(title.size());
  s->used = false;
  s->size_unknown = false;
}

// One physical line of at most max characters besides its line end; the
// rest of a longer line is read and dropped. 0 at the end of the file,
// 1 for a line that fit, 2 for a line that was too long.
int Read_Line(Line_Reader* f, std::string* line, size_t max) {
  if (!f->Next(line, max + 1)) return 0;
  if (!line->empty() && line->back() == '\n') {
    line->pop_back();
    return 1;
  }
  if (f->At_End()) return 1;
  std::string rest;
  while (f->Next(&rest, 4096))
    if (!rest.empty() && rest.back() == '\n') break;
  return 2;
}

std::string Header_Line(int file_count) {
  std::string h = kCacheHeader;
  h += " ( file = " + std::to_string(file_count) + " ) < con = ";
  if (Log_File_Exist(kConFile)) h += Log_File_Stamp(kConFile);
  h += " >";
  if (g_run.only_standard) h += " @OSF";
  if (g_run.only_jpg) h += " @OGF";
  if (g_run.rapid) h += " @RPD";
  return h;
}

}  // namespace

void Cache_Load() {
  g_loaded = 0;
  g_free_top = kCacheMax - 1;
  g_cursor = 0;
  g_fresh_low = kCacheMax;
  g_fresh_cursor = kCacheMax - 1;
  Fs_File* f = Log_Open(kTitleCache, "rt");
  if (!f) return;
  std::string line, title;
  Line_Reader lines(f);
  if (Read_Line(&lines, &line, 511) == 0 || line.compare(0, std::strlen(kCacheHeader), kCacheHeader) != 0) {
    Fs_Close(f);
    return;
  }
  while (g_loaded < kCacheMax) {
    int k = Read_Line(&lines, &line, kCacheTextMax + 1);
    if (k == 0) break;
    if (!line.empty() && line[0] == '#') continue;
    int t = Read_Line(&lines, &title, kCacheTextMax + 3);
    if (t == 0) break;
    // A pair is kept only when the title line is one and both texts fit
    // their slots (a longer one was never written by a build).
    if (title.empty() || title[0] != '#') continue;
    if (k != 1 || t != 1 || line.size() > kCacheTextMax) continue;
    std::string_view text = title.size() >= 2 ? std::string_view(title).substr(2) : std::string_view();
    if (text.size() > kCacheTextMax) continue;
    Store(&g_slots[g_loaded], line, text);
    ++g_loaded;
  }
  Fs_Close(f);
}

int Cache_Find(std::string_view key, Section section) {
  if (section == Section::New) return 0;
  g_found_fresh = false;
  g_found_unknown = false;
  static std::string sk;
  Sort_Key_Make(key, &sk);
  while (g_cursor < g_loaded) {
    int c = Line_Compare(sk, g_slots[g_cursor].Sort_Key());
    if (c == 0) {
      g_slots[g_cursor].used = true;
      g_found_title.assign(g_slots[g_cursor].Title());
      return 1;
    }
    if (c < 0) break;
    ++g_cursor;
  }
  while (g_fresh_cursor >= g_fresh_low) {
    const Slot& s = g_slots[g_fresh_cursor];
    int c = Line_Compare(sk, s.Sort_Key());
    if (c == 0) {
      g_found_fresh = true;
      g_found_unknown = s.size_unknown;
      g_found_title.assign(s.Title());
      return 1;
    }
    if (c < 0) break;
    --g_fresh_cursor;
  }
  return 0;
}

const std::string& Cache_Title() { return g_found_title; }

bool Cache_Size_Unknown() { return g_found_unknown; }

void Cache_Drop() {
  if (!g_found_fresh && g_cursor < g_loaded) g_slots[g_cursor].used = false;
}

void Cache_Rewind() {
  g_cursor = 0;
  g_fresh_cursor = kCacheMax - 1;
}

void Cache_Mark_Fresh() {
  g_fresh_low = g_free_top + 1;
  g_fresh_cursor = kCacheMax - 1;
}

void Cache_Add(std::string_view key, std::string_view title, bool size_unknown) {
  if (g_free_top < g_loaded) return;
  if (key.size() > kCacheTextMax || title.size() > kCacheTextMax) return;
  Store(&g_slots[g_free_top], key, title);
  g_slots[g_free_top].size_unknown = size_unknown;
  --g_free_top;
}

void Cache_Save(int file_count, bool keep_unused) {
  // Added entries, sorted; a stable sort keeps a later addition of the same
  // key after an earlier one, and the later one is the one written.
  std::vector<int> added;
  for (int i = kCacheMax - 1; i > g_free_top; --i) added.push_back(i);
  auto before = [](int a, int b) { return Line_Compare(g_slots[a].Sort_Key(), g_slots[b].Sort_Key()) < 0; };
  // Mostly added in key order already.
  if (!std::is_sorted(added.begin(), added.end(), before)) std::stable_sort(added.begin(), added.end(), before);
  int written = 0;
  // Through a scratch file: a cache cut short would drop files from the
  // next build's list of all files.
  Sibling_Write w;
  Fs_File* f = w.Open(Log_Path(kTitleCache)) ? w.file() : nullptr;
  if (f) {
    if (!Fs_Puts(f, Header_Line(file_count) + "\n")) w.Fail();
    std::string last;
    bool any = false;
    std::string out;
    auto write = [&](const Slot& s) {
      if (any && s.Key() == last) return;
      any = true;
      last.assign(s.Key());
      out.clear();
      out.append(s.Key());
      out += "\n# ";
      out.append(s.Title());
      out += '\n';
      if (!Fs_Puts(f, out)) w.Fail();
      ++written;
    };
    int li = 0;
    size_t ai = 0;
    while (li < g_loaded || ai < added.size()) {
      if (ai < added.size()) {
        // Among equal added keys the last one added wins.
        const Slot& a = g_slots[added[ai]];
        if (ai + 1 < added.size() && Line_Compare(a.Sort_Key(), g_slots[added[ai + 1]].Sort_Key()) == 0 &&
            a.Key() == g_slots[added[ai + 1]].Key()) {
          ++ai;
          continue;
        }
      }
      if (li < g_loaded && ai < added.size()) {
        const Slot& l = g_slots[li];
        const Slot& a = g_slots[added[ai]];
        int c = Line_Compare(l.Sort_Key(), a.Sort_Key());
        if (c == 0) {
          ++li;  // the added entry replaces the loaded one
          continue;
        }
        if (c < 0) {
          if (l.used || keep_unused) write(l);
          ++li;
        } else {
          write(a);
          ++ai;
        }
      } else if (li < g_loaded) {
        if (g_slots[li].used || keep_unused) write(g_slots[li]);
        ++li;
      } else {
        write(g_slots[added[ai]]);
        ++ai;
      }
    }
    if (!w.Commit()) written = 0;
  }
  Log_Blank();
  Log_Line("... " + std::to_string(written) + " title  ( " + std::to_string(kCacheMax) + " max )");
}

int Cache_Loaded_Count() { return g_loaded; }
int Cache_Added_Count() { return kCacheMax - 1 - g_free_top; }
