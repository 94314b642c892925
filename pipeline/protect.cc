#include "pipeline/protect.h"

#include <algorithm>
#include <array>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/run_state.h"

namespace {

// log directory \ dir_part \ name
std::string Local_Path(std::string_view dir_part, std::string_view name) {
  std::string p = g_run.log_dir;
  p += '\\';
  p.append(dir_part);
  p += '\\';
  p.append(name);
  return p;
}

// dir_part \ name, a blank, the date and time of the stamp: the form of
// a list line, so that a history line can be looked up as a key.
std::string Map_Text(std::string_view dir_part, std::string_view name, std::string_view stamp) {
  std::string t(dir_part);
  t += '\\';
  t.append(name);
  t += ' ';
  t.append(stamp.substr(0, kStampTimeWidth));
  return t;
}

}  // namespace

std::string Old_Name_Make(std::string_view name_part, std::string_view compact_stamp) {
  std::string out;
  long dot = Mb_Find_Last(name_part, '.');
  if (dot == kNotFound) {
    out.assign(name_part);
    out += "-OLD";
    out.append(compact_stamp);
    return out;
  }
  size_t d = static_cast<size_t>(dot);
  out.assign(name_part.substr(0, d));
  out += "-OLD";
  out.append(compact_stamp);
  out.append(name_part.substr(d));
  return out;
}

int Protect_Before_Copy(std::string_view dir_part, std::string_view name_part, std::string* old_name,
                        bool* move_failed) {
  *move_failed = false;
  old_name->clear();
  std::string path = Local_Path(dir_part, name_part);
  Fs_Info info;
  // A folder of that name is no older version: moving it would take every
  // page below it out of reach. The copy onto it fails and skips the entry.
  if (!Fs_Stat(path, &info) || info.is_dir || g_run.old_delete) return 0;

  *old_name = Old_Name_Make(name_part, Fs_Format_Local(info.mtime, "%y%m%d%H%M%S"));
  std::string old_path = Local_Path(dir_part, *old_name);
  if (!Fs_Move(path, old_path)) {
    // The older version is still at the local path: the caller must not
    // copy over it.
    *move_failed = true;
    Log_Line("... Error OLD file not moved !!");
    Log_Line(Fs_Display(path));
    old_name->clear();
    return 0;
  }

  if (static_cast<int>(g_run.old_map.size()) < kOldMapMax) {
    std::string stamp = File_Stamp(old_path);
    Old_Map_Row row;
    row.key = Map_Text(dir_part, name_part, stamp);
    row.replacement = Map_Text(dir_part, *old_name, stamp);
    row.number = static_cast<int32_t>(g_run.old_map.size());
    // Texts that do not fit the rows stay out of the map; the OLD file is
    // kept all the same.
    if (row.key.size() <= kOldKeyMax && row.replacement.size() <= kOldReplMax)
      g_run.old_map.push_back(std::move(row));
  } else if (!g_run.old_limit_warned) {
    g_run.old_limit_warned = 1;
    Log_Line("... Warning OLD file limit over !!");
  }
  return 1;
}

void Protect_After_Copy(std::string_view dir_part, std::string_view name_part, std::string_view old_name,
                        bool html, std::string_view saved_stamp) {
  std::string path = Local_Path(dir_part, name_part);
  std::string old_path = Local_Path(dir_part, old_name);
  int differ = html ? File_Cmp_HTM(path, old_path) : File_Cmp_BIN(path, old_path);
  if (differ != 0) return;

  Fs_Delete(old_path);
  --g_run.saved_count;
  if (g_run.old_limit_warned || g_run.old_map.empty()) return;
  // Only this entry's own row: one left out of the map must not overwrite
  // the row of an earlier move.
  Old_Map_Row& last = g_run.old_map.back();
  std::string mine = Map_Text(dir_part, old_name, "");
  if (last.replacement.compare(0, mine.size(), mine) != 0) return;
  last.replacement = Map_Text(dir_part, name_part, saved_stamp);
}

namespace {

// Both files open, or a log line naming the one that is not and its routine.
bool Open_Pair(std::string_view path1, std::string_view path2, const char* mode, const char* routine,
               Fs_File** f1, Fs_File** f2) {
  *f1 = Fs_Open(path1, mode);
  if (!*f1) {
    Log_Line(std::string("... Error Cmp1 file not found !!  @ ") + routine);
    return false;
  }
  *f2 = Fs_Open(path2, mode);
  if (!*f2) {
    Log_Line(std::string("... Error Cmp2 file not found !!  @ ") + routine);
    Fs_Close(*f1);
    return false;
  }
  return true;
}

}  // namespace

int File_Cmp_BIN(std::string_view path1, std::string_view path2) {
  Fs_File *f1, *f2;
  if (!Open_Pair(path1, path2, "rb", "File_Cmp_BIN", &f1, &f2)) return 1;
  int result = 1;
  Fs_Info i1, i2;
  // Files of different sizes need not be read.
  if (Fs_Stat(path1, &i1) && Fs_Stat(path2, &i2) && i1.size != i2.size) {
    Fs_Close(f1);
    Fs_Close(f2);
    return 1;
  }
  static std::array<unsigned char, 65536> b1, b2;
  for (;;) {
    size_t n1 = Fs_Read(f1, b1.data(), b1.size());
    size_t n2 = Fs_Read(f2, b2.data(), b2.size());
    if (n1 == 0 || n2 == 0) {
      result = (n1 == 0 && n2 == 0) ? 0 : 1;
      break;
    }
    if (n1 != n2) break;
    if (!std::equal(b1.begin(), b1.begin() + static_cast<long>(n1), b2.begin())) break;
  }
  Fs_Close(f1);
  Fs_Close(f2);
  return result;
}

int File_Cmp_HTM(std::string_view path1, std::string_view path2) {
  Fs_File *f1, *f2;
  if (!Open_Pair(path1, path2, "rt", "File_Cmp_HTM", &f1, &f2)) return 1;
  int result = 1;
  std::string l1, l2;
  for (;;) {
    bool got1 = Fs_Gets(f1, &l1, 1023);
    bool got2 = Fs_Gets(f2, &l2, 1023);
    if (!got1 || !got2) {
      result = (!got1 && !got2) ? 0 : 1;
      break;
    }
    // Title (it carries the save date) and comment lines may differ.
    if (Str_Find(l1, "<TITLE>") != kNotFound && Str_Find(l2, "<TITLE>") != kNotFound) continue;
    if (Str_Find(l1, "<!--") != kNotFound && Str_Find(l2, "<!--") != kNotFound) continue;
    if (l1 != l2) break;
  }
  Fs_Close(f1);
  Fs_Close(f2);
  return result;
}
