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
  std::string cache_path, dir_path, local_path, sibling, old_name, scratch;
  Html_Pending pending;
  Made_Dirs dirs;
  Cache_Files cache_files;
  Fs_Record* mark = nullptr;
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

// The saved file in hand, in the record kCopyMark: "w dir\name" while its
// new version is written beside it, "p dir\name" once that is whole and
// it is being put in place. One system call each; a run that dies leaves
// the record for the next one (Copy_Recover).
void Mark(Loop* lp, char step, const Entry& e) {
  if (!lp->mark) return;
  std::string& t = lp->scratch;
  t.assign(1, step);
  t += ' ';
  t += e.url;
  t += '\\';
  t += e.name;
  t += '\n';
  Fs_Record_Put(lp->mark, t);
}

// Writes the new version whole into the sibling of its place, with the
// times it is to have (should the first try still find the folder missing,
// it is made again from the root). A page to be rewritten is made straight
// from the cache file: the same content and times as copying it and
// rewriting the copy, with one file written instead of two. 1 when the
// sibling is complete.
int Save_To_Sibling(Loop* lp, const Entry& e, std::string_view cache_stamp) {
  const std::string& dir = e.url;
  if (e.html || e.special) {
    int begun = Html_Rewrite_Begin(lp->cache_path, dir, e.name, cache_stamp, e.special, &lp->pending);
    if (!begun) {
      Make_Dir(lp->dir_path);
      begun = Html_Rewrite_Begin(lp->cache_path, dir, e.name, cache_stamp, e.special, &lp->pending);
    }
    return begun && Html_Rewrite_Ready(&lp->pending);
  }
  if (Fs_Copy(lp->cache_path, lp->sibling)) return 1;
  Make_Dir(lp->dir_path);
  return Fs_Copy(lp->cache_path, lp->sibling);
}

// A file that could not be written for a reason of the device (full,
// read only, no rights) is a failure of the run: logged, counted, and saved
// by the next run, for the stamp does not move. One whose name the file
// system refuses, or whose cache file went, is skipped without a word.
void Not_Saved(Loop* lp) {
  Fs_Delete(lp->sibling);
  if (Fs_Take_Device_Error() == 0) return;
  ++lp->counts.failed;
  Log_Line("... Error file not written !!");
  Log_Line(Fs_Display(lp->local_path));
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
  Fs_Info cache;
  if (!Fs_Stat(lp->cache_path, &cache) || cache.is_dir) return;
  // The saved file's stamp: the cache file's time and size (a copy keeps
  // the write time, and so does a page made from it).
  std::string saved_stamp = File_Stamp_Of(cache);
  if (!Newer_Than_Last_Run(*lp, saved_stamp)) return;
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
  lp->sibling.assign(local);
  lp->sibling += kSiblingSuffix;

  Fs_Take_Device_Error();  // what counts is this file's failures
  Mark(lp, 'w', *e);
  if (!Save_To_Sibling(lp, *e, saved_stamp)) return Not_Saved(lp);
  // The new version is whole: only now may an older one move aside.
  Protect_Step step = Protect_Step::kPlace;
  if (!fresh || Made_Dirs_May_Hold(lp->dirs, local))
    step = Protect_Before_Copy(dir, e->name, lp->sibling, e->html, cache, saved_stamp, &lp->old_name);
  if (step == Protect_Step::kRefused) {
    Fs_Delete(lp->sibling);
    return;
  }
  Mark(lp, 'p', *e);
  // Most places are empty (or were just emptied): one move; an equal or a
  // short file there is replaced.
  int placed = step != Protect_Step::kEqual && Fs_Move(lp->sibling, local);
  if (!placed && step != Protect_Step::kMovedAside) placed = File_Replace(lp->sibling, local);
  if (!placed) return Not_Saved(lp);
  if (fresh) Made_Dirs_Saved(&lp->dirs, local);

  ++g_run.saved_count;
  if (!New_List_Add(lp->new_list, dir, e->name, saved_stamp)) ++lp->counts.failed;
  Log_Saved_Page(lp, *e);
  Protect_After_Copy(step);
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
  lp.mark = Fs_Record_Open(Log_Path(kCopyMark));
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
  Fs_Record_Close(lp.mark, true);
  return lp.counts;
}

void Copy_Recover() {
  std::string text;
  if (!Fs_Record_Read(Log_Path(kCopyMark), &text)) return;
  size_t end = text.find('\n');
  if (text.size() > 2 && (text[0] == 'w' || text[0] == 'p') && text[1] == ' ' && end != std::string::npos &&
      Rel_Path_Safe(std::string_view(text).substr(2, end - 2))) {
    std::string local = g_run.log_dir + "\\" + text.substr(2, end - 2);
    std::string sibling = local + std::string(kSiblingSuffix);
    Fs_Info info;
    // Whole and on its way into a place that is empty: it goes there.
    // Anything else of it is dropped; the next run saves the file again.
    if (text[0] == 'p' && !Fs_Stat(local, &info) && Fs_Stat(sibling, &info) && !info.is_dir)
      Fs_Move(sibling, local);
    else
      Fs_Delete(sibling);
    Fs_Delete(local + std::string(kHeadSuffix));
  }
  Log_Delete(kCopyMark);
}
