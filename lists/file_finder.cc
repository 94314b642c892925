/*
 * Writes the names of files found in a directory tree, or in one folder by pattern, to a list file
 * with one line each. The tree walk gives paths relative to the root with their local times and
 * counts them; the pattern search gives full paths without times. Both replace an earlier list,
 * and both leave an empty one when nothing matches.
 */
#include "lists/file_finder.h"

#include <string>

#include "base/archive_names.h"
#include "base/log_console.h"
#include "platform/fs.h"

namespace {

// With the root "C:\log", strip is 7, so the folder "C:\log\hostA" is listed as "hostA".
struct Walk_State {
  Fs_File* list;
  size_t strip;  // root path and its backslash
  int* count;
};

bool Has_Control(const std::string& name) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and double-byte
  // names would count as control characters.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

void Walk(Walk_State* st, const std::string& folder, int depth) {
  Fs_Search* s = Fs_Find_First(folder + "\\*.*");
  if (!s) return;
  Fs_Entry e;
  while (Fs_Find_Next(s, &e)) {
    if (e.is_dir) {
      if (!e.name.empty() && e.name[0] != '.') Walk(st, folder + "\\" + e.name, depth + 1);
      continue;
    }
    // A link to a folder is never walked: it may lead back up the tree.
    if (e.is_link_dir) continue;
    // Files directly in the root are not listed. The check also guards the substr below, since
    // strip lies one past the end of the root path and would throw.
    if (depth == 0) continue;
    // A name with a line end would forge list lines; the file layer refuses
    // such names anyway.
    if (Has_Control(e.name)) continue;
    ++*st->count;
    if (*st->count % 100 == 0) Pump_Messages();
    std::string line = folder.substr(st->strip);
    line += '\\';
    line += e.name;
    line += ' ';
    line += Fs_Format_Local(e.mtime, "%Y-%m-%d %H:%M:%S");
    line += '\n';
    Fs_Puts(st->list, line);
  }
  Fs_Find_Close(s);
}

void Find_Pattern(std::string_view folder, std::string_view list_path, const char* pattern) {
  Fs_File* list = Fs_Open(list_path, "wt");
  if (!list) {
    Log_Line("... Error Dst file not open !!  @ File_Find");
    return;
  }
  std::string dir(folder);
  Fs_Search* s = Fs_Find_First(dir + "\\" + pattern);
  if (s) {
    Fs_Entry e;
    while (Fs_Find_Next(s, &e)) {
      if (e.is_dir || e.is_link_dir || Has_Control(e.name)) continue;
      Fs_Puts(list, dir + "\\" + e.name + "\n");
    }
    Fs_Find_Close(s);
  }
  Fs_Close(list);
}

}  // namespace

void File_Find(std::string_view root, std::string_view list_path, int* count) {
  *count = 0;
  Fs_File* list = Fs_Open(list_path, "wt");
  if (!list) {
    Log_Line("... Error Dst file not open !!  @ File_Find");
    return;
  }
  std::string top(root);
  Walk_State st{list, top.size() + 1, count};
  Walk(&st, top, 0);
  Fs_Close(list);
}

void File_Find_Idx(std::string_view folder, std::string_view list_path) {
  Find_Pattern(folder, list_path, kIndexPagePattern);
}

void File_Find_Idx_Js(std::string_view folder, std::string_view list_path) {
  Find_Pattern(folder, list_path, kIndexScriptPattern);
}
