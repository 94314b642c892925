#include "pipeline/copy_loop.h"

#include <algorithm>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "pipeline/cache_files.h"
#include "pipeline/index_reader.h"
#include "pipeline/listing_lines.h"
#include "pipeline/made_dirs.h"
#include "pipeline/protect.h"
#include "pipeline/saved_lists.h"
#include "platform/codepage.h"
#include "rewrite/html_rewrite.h"

namespace {

constexpr size_t kTextMax = 511;     // URL text, names
constexpr size_t kLocalMax = 200;    // local path; the cache path stays below it
constexpr size_t kLineBound = 1023;  // listing lines come in pieces of this size
constexpr int kFolderMax = 32;

// What the next listing line of an entry is looked at for. An entry's lines
// come in this order; anything else puts the entry back to kFolder.
enum class Entry_State {
  kFolder,     // a "dir# = n" line opens an entry
  kAddress,    // its address, after a scheme
  kCacheName,  // the name of its file in the cache folder
  kHeader,     // the response header line
};

// One entry of the listing on its way. The texts are cleared, not freed, so
// their buffers serve every entry.
struct Entry {
  Entry_State state = Entry_State::kFolder;
  int folder = -1;
  std::string url;          // after the naming rules: the directory part
  std::string display;      // the address as it came, for log lines
  std::string name;         // file name part
  std::string cache_name;   // file inside the cache folder
  char scheme = 'h';        // 'f': ftp, no response header follows
  bool long_name = false;
  bool html = false;
  bool special = false;

  void Reset() {
    state = Entry_State::kFolder;
    folder = -1;
    url.clear();
    display.clear();
    name.clear();
    cache_name.clear();
    scheme = 'h';
    long_name = html = special = false;
  }
};

struct Loop {
  Loop(Fs_File* list, const std::vector<std::string>& f, const std::string& last)
      : new_list(list), folders(f), last_run_stamp(last) {}
  Fs_File* new_list;
  const std::vector<std::string>& folders;
  const std::string& last_run_stamp;
  Copy_Counts counts;
  bool seen_html = false;
  std::string cache_path, dir_path, local_path, old_name, scratch;
  Html_Pending pending;
  Made_Dirs dirs;
  Cache_Files cache_files;
};

// "dir# = n" at the start of the line opens an entry of cache folder n.
void Start_Entry(Entry* e, std::string_view line, size_t folder_count) {
  constexpr std::string_view kDir = "dir# = ";
  if (line.substr(0, kDir.size()) != kDir) return;
  int n = Num_Parse(line.substr(kDir.size()));
  if (n < 0 || n >= kFolderMax || static_cast<size_t>(n) >= folder_count) return;
  e->folder = n;
  e->state = Entry_State::kAddress;
}

// Every backslash-separated component names a real folder or file below the
// log directory: none is empty, "." or "..".
bool Rel_Path_Safe(std::string_view rel) {
  size_t start = 0;
  for (size_t i = 0; i <= rel.size(); ++i) {
    if (i < rel.size()) {
      unsigned char b = static_cast<unsigned char>(rel[i]);
      if (Is_Lead_Byte(b) && i + 1 < rel.size()) {
        ++i;
        continue;
      }
      if (b != '\\') continue;
    }
    std::string_view c = rel.substr(start, i - start);
    if (c.empty() || c == "." || c == "..") return false;
    start = i + 1;
  }
  return true;
}

// The naming rules: the URL text becomes the directory part, the name part
// is split off. False when the saved path would leave the log directory.
bool Name_Address(Entry* e, Loop* lp) {
  std::string& url = e->url;
  if (url.size() >= 7 && Str_Ends_Ci(url, ".html?y")) url.resize(url.size() - 2);
  e->special = !g_run.special_host.empty() && Str_Ends_Ci(url, ".html?") &&
               url.find(g_run.special_host) != std::string::npos;
  e->display.assign(url);
  Archive_Saved_Path(e->display, &url, &e->name);
  e->long_name = g_run.log_dir.size() + url.size() + e->name.size() + 2 > kLocalMax;

  lp->scratch.assign(url);
  lp->scratch += '\\';
  lp->scratch += e->name;
  return Rel_Path_Safe(lp->scratch);
}

// Endings the server contradicted: a page sent as a GIF, a program sent as
// a page.
void Fix_Extension(std::string* name, std::string_view header) {
  size_t n = name->size();
  bool gif = Str_Find(header, "Content-type: image/gif") != kNotFound;
  if (n >= 5 && Str_Ends_Ci(*name, ".html") && gif) {
    name->resize(n - 5);
    *name += ".gif";
  } else if (n >= 4 && Str_Ends_Ci(*name, ".htm") && gif) {
    name->resize(n - 4);
    *name += ".gif";
  } else if (n >= 4 && Str_Ends_Ci(*name, ".exe") && Str_Find(header, "Content-type: text/html") != kNotFound) {
    name->resize(n - 4);
    *name += n >= kTextMax ? ".htm" : ".html";
  }
}

// The longest prefix of at most max bytes that does not split a double-byte
// character.
size_t Char_Boundary(std::string_view s, size_t max) {
  size_t i = 0;
  while (i < s.size()) {
    size_t step = (Is_Lead_Byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    if (i + step > max) break;
    i += step;
  }
  return i;
}

// The entry's file in the cache, kept in lp->cache_path. False when the
// entry is passed over: a name that could leave the cache directory, or a
// path too long (counted and logged).
bool Cache_Path(Loop* lp, const Entry& e) {
  const std::string& folder = lp->folders[static_cast<size_t>(e.folder)];
  // Reads stay inside the cache directory.
  if (!Cache_Name_Safe(folder) || !Cache_Name_Safe(e.cache_name)) return false;
  std::string& cache_path = lp->cache_path;
  cache_path.assign(g_run.cache_dir);
  cache_path += '\\';
  cache_path += folder;
  cache_path += '\\';
  cache_path += e.cache_name;
  if (cache_path.size() >= kLocalMax) {
    ++lp->counts.dropped;
    Log_Line("... Error long cache file name !!");
    Log_Line(e.cache_name);
    Log_Line("");
    return false;
  }
  return true;
}

// Only files written after the previous run are saved; stamps compare to
// the second.
bool Newer_Than_Last_Run(const Loop& lp, const std::string& cache_stamp) {
  return lp.last_run_stamp.empty() || std::string_view(lp.last_run_stamp).substr(0, kStampTimeWidth) <
                                          std::string_view(cache_stamp).substr(0, kStampTimeWidth);
}

// A name that makes the local path too long is cut to fit, with "-cut" and
// the cache file's short stamp after it. False (counted and logged) when the
// folders leave no room even for that.
bool Shorten_Name(Loop* lp, Entry* e) {
  Log_Blank();
  std::string suffix = "-cut" + File_Stamp_Short(lp->cache_path);
  long room = static_cast<long>(kLocalMax) - static_cast<long>(g_run.log_dir.size() + e->url.size() + 2);
  if (room <= static_cast<long>(suffix.size()) + 16) {
    ++lp->counts.dropped;
    Log_Line("... Error long file name !!");
    Log_Line(e->display);
    Log_Line("");
    return false;
  }
  size_t keep = static_cast<size_t>(room) - suffix.size();
  e->name.resize(Char_Boundary(e->name, keep));
  e->name += suffix;
  ++lp->counts.shortened;
  Log_Line("... Warning long file name !!");
  Log_Line(e->display);
  Log_Line("");
  return true;
}

// Saves the cache file below the log directory, in its folder made (should
// the first try still find the folder missing, it is made again from the
// root). A page to be rewritten is made straight from the cache
// file: the same content and times as copying it and rewriting the copy,
// with one file written instead of two; should that fail, it is copied (and
// rewritten later) the usual way. 1 when saved; *direct tells which way.
int Save_File(Loop* lp, const Entry& e, std::string_view cache_stamp, int* direct) {
  const std::string& dir = e.url;
  std::string& dir_path = lp->dir_path;
  dir_path.assign(g_run.log_dir);
  dir_path += '\\';
  dir_path += dir;
  std::string& local = lp->local_path;
  local.assign(dir_path);
  local += '\\';
  local += e.name;

  *direct = 0;
  if (e.html || e.special) {
    *direct = Html_Rewrite_Begin(lp->cache_path, dir, e.name, cache_stamp, e.special, &lp->pending);
    if (!*direct) {
      Make_Dir(dir_path);
      *direct = Html_Rewrite_Begin(lp->cache_path, dir, e.name, cache_stamp, e.special, &lp->pending);
    }
  }
  if (*direct) return 1;
  if (Fs_Copy(lp->cache_path, local)) return 1;
  Make_Dir(dir_path);
  return Fs_Copy(lp->cache_path, local);
}

// Pages saved are listed in the log, the first after a blank line; a page
// whose name was cut has had its address logged already.
void Log_Saved_Page(Loop* lp, const Entry& e) {
  if (!e.html) return;
  if (!lp->seen_html) {
    lp->seen_html = true;
    Log_Line("");
  }
  if (!e.long_name) Log_Line(e.display);
}

void Copy_Entry(Loop* lp, Entry* e) {
  if (!Cache_Path(lp, *e)) return;
  // Most missing files are known missing from their folder's listing.
  const std::string& path = lp->cache_path;
  std::string_view folder_path = std::string_view(path).substr(0, path.size() - e->cache_name.size() - 1);
  if (!Cache_File_May_Exist(&lp->cache_files, folder_path, static_cast<size_t>(e->folder), e->cache_name)) return;
  std::string cache_stamp = File_Stamp(lp->cache_path);
  if (cache_stamp.empty() || !Newer_Than_Last_Run(*lp, cache_stamp)) return;
  if (e->long_name && !Shorten_Name(lp, e)) return;

  const std::string& dir = e->url;
  // Each folder is made when its first entry comes. In one this run made,
  // only a file this run saved can be an older version.
  std::string& dir_path = lp->dir_path;
  dir_path.assign(g_run.log_dir);
  dir_path += '\\';
  dir_path += dir;
  bool fresh = Made_Dirs_Ensure(&lp->dirs, dir_path);
  std::string& local = lp->local_path;
  local.assign(dir_path);
  local += '\\';
  local += e->name;
  bool move_failed = false;
  int protect = 0;
  if (!fresh || Made_Dirs_May_Hold(lp->dirs, local)) {
    protect = Protect_Before_Copy(dir, e->name, &lp->old_name, &move_failed);
    if (move_failed) return;  // the older version still lies there
  }
  int direct = 0;
  if (!Save_File(lp, *e, cache_stamp, &direct)) return;
  if (fresh) Made_Dirs_Saved(&lp->dirs, lp->local_path);

  // The saved file's stamp: the cache file's time and size (a copy keeps
  // the write time; a direct page gets its content only below).
  const std::string& saved_stamp = cache_stamp;
  ++g_run.saved_count;
  New_List_Add(lp->new_list, dir, e->name, saved_stamp);
  Log_Saved_Page(lp, *e);
  if (e->html || e->special) {
    if (direct) Html_Rewrite_End(&lp->pending);
    else Html_Rewrite(dir, e->name, saved_stamp, e->html ? e->special : true);
  }
  if (protect) Protect_After_Copy(dir, e->name, lp->old_name, e->html, saved_stamp);
}

// ---- the listing's lines, by the state of the entry they meet -------------

void On_Address_Line(Loop* lp, Entry* e, const std::string& line) {
  static constexpr struct {
    std::string_view prefix;
    char scheme;
  } kSchemes[] = {{"http://", 'h'}, {"https://", 'h'}, {"ftp://", 'f'}};
  long at = kNotFound;
  for (const auto& s : kSchemes) {
    at = Str_Find(line, s.prefix);
    if (at != kNotFound) {
      e->url.assign(line, static_cast<size_t>(at) + s.prefix.size(), kTextMax);
      e->scheme = s.scheme;
      break;
    }
  }
  if (at == kNotFound) {
    if (Str_Find(line, "file://") != kNotFound) {
      e->Reset();
    } else if (Str_Find(line, "dir# = ") != kNotFound) {
      e->Reset();
      Start_Entry(e, line, lp->folders.size());
    }
    return;
  }
  if (e->url.empty()) return;  // no address after the scheme: still waiting
  e->state = Entry_State::kCacheName;
  if (!Name_Address(e, lp)) {
    Log_Line("... Warning unsafe file name !!");
    Log_Line(e->display);
    e->Reset();
  }
}

void On_Cache_Name_Line(Loop* lp, Entry* e, const std::string& line) {
  size_t b = line.find_first_not_of(' ');
  if (b == std::string::npos) return;
  size_t end = line.find(' ', b);
  if (end == std::string::npos) end = line.size();
  e->cache_name.assign(line, b, std::min(end - b, kTextMax));
  e->state = Entry_State::kHeader;
  if (e->scheme != 'f') return;
  // No response header follows an ftp entry; it is never a page to rewrite.
  e->html = false;
  e->special = false;
  Copy_Entry(lp, e);
  e->Reset();
}

void On_Header_Line(Loop* lp, Entry* e, const std::string& line) {
  if (line.find("HTTP/1.0 200 OK") != std::string::npos || line.find("HTTP/1.1 200 OK") != std::string::npos ||
      line.find("HTTP/1.0 200 Document") != std::string::npos ||
      line.find("HTTP/1.1 200 Document") != std::string::npos) {
    e->html = Str_Find(line, "Content-type: text/html") != kNotFound ||
              Str_Find(line, "Content-type: application/x-javascript") != kNotFound;
    Fix_Extension(&e->name, line);
    Copy_Entry(lp, e);
  }
  e->Reset();
}

}  // namespace

Copy_Counts Copy_Loop(Fs_File* listing, Fs_File* new_list, const std::vector<std::string>& folders,
                      const std::string& last_run_stamp) {
  Loop lp(new_list, folders, last_run_stamp);
  if (!listing) return lp.counts;
  Entry e;
  Listing_Lines pieces(listing);
  std::string_view piece;
  std::string line;
  long lines = 0;
  for (;;) {
    // Most of a listing is empty lines: they pass in runs, counted all the
    // same, so that the pump still comes every 1000 lines.
    if (size_t run = pieces.Skip_Empty(static_cast<size_t>(1000 - lines % 1000))) {
      lines += static_cast<long>(run);
      if (lines % 1000 == 0) Pump_Messages();
      if (g_abort_state == 1) break;
      continue;
    }
    if (!pieces.Next(&piece, kLineBound)) break;
    line.assign(piece);
    if (++lines % 1000 == 0) Pump_Messages();
    if (g_abort_state == 1) break;
    Line_Chop(&line);
    if (line.empty()) continue;
    switch (e.state) {
      case Entry_State::kFolder: Start_Entry(&e, line, folders.size()); break;
      case Entry_State::kAddress: On_Address_Line(&lp, &e, line); break;
      case Entry_State::kCacheName: On_Cache_Name_Line(&lp, &e, line); break;
      case Entry_State::kHeader: On_Header_Line(&lp, &e, line); break;
    }
  }
  return lp.counts;
}
