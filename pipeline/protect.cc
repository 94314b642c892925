#include "pipeline/protect.h"

#include <algorithm>
#include <array>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "pipeline/saved_lists.h"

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

namespace {

// The OLD map's rows as they are made, one line each (key, a tab, the
// replacement), in kOldMapRows: a run that does not end hands them to the
// next, whose index applies them to the history.
Fs_File* g_rows = nullptr;
std::string g_rows_path;

void Keep_Row(const Old_Map_Row& row) {
  std::string path = Log_Path(kOldMapRows);
  if (g_rows && path != g_rows_path) Old_Map_Close(false);
  if (!g_rows) {
    g_rows = Fs_Open(path, "ab");
    g_rows_path = path;
  }
  if (!g_rows) return;
  std::string line = row.key;
  line += '\t';
  line += row.replacement;
  line += '\n';
  Fs_Write_Raw(g_rows, line.data(), line.size());
  Fs_Flush(g_rows);
}

void Add_Row(Old_Map_Row row) {
  row.number = static_cast<int32_t>(g_run.old_map.size());
  g_run.old_map.push_back(std::move(row));
}

// The OLD map row of one move: the history line of the older version (its
// name and time) and what it is to name from now on. False when the map is
// full (warned once) or the texts do not fit its rows (the OLD file is
// kept all the same).
bool Row_Of_Move(std::string_view dir_part, std::string_view name_part, std::string_view old_stamp,
                 std::string replacement, Old_Map_Row* row) {
  if (static_cast<int>(g_run.old_map.size()) >= kOldMapMax) {
    if (!g_run.old_limit_warned) {
      g_run.old_limit_warned = 1;
      Log_Line("... Warning OLD file limit over !!");
    }
    return false;
  }
  row->key = Map_Text(dir_part, name_part, old_stamp);
  row->replacement = std::move(replacement);
  return row->key.size() <= kOldKeyMax && row->replacement.size() <= kOldReplMax;
}

}  // namespace

Protect_Step Protect_Before_Copy(std::string_view dir_part, std::string_view name_part, std::string_view sibling,
                                 bool html, const Fs_Info& cache, std::string_view saved_stamp,
                                 std::string* old_name) {
  old_name->clear();
  std::string path = Local_Path(dir_part, name_part);
  Fs_Info info;
  if (!Fs_Stat(path, &info)) return Protect_Step::kPlace;
  // A folder of that name is no older version: moving it would take every
  // page below it out of reach. The new file is not saved.
  if (info.is_dir) return Protect_Step::kRefused;
  if (g_run.old_delete) return Protect_Step::kPlace;
  // A file with this very cache file's write time was made from it. When
  // no list of a run that ended names it, a run that did not end saved it
  // (a power cut may have left it short): it is no older version, and
  // saving it now is what counts.
  if (info.mtime == cache.mtime && info.mtime_nsec == cache.mtime_nsec) {
    Fs_Info made;
    if (Fs_Stat(sibling, &made) && made.size != info.size) return Protect_Step::kPlace;
    std::string line = Map_Text(dir_part, name_part, saved_stamp);
    if (!Lists_Hold(line)) {
      // That run's OLD map (handed on) says whether it replaced an equal
      // version, which saves no new file, or put a new one there.
      for (const Old_Map_Row& row : g_run.old_map)
        if (row.replacement == line && row.key != line) return Protect_Step::kEqual;
      return Protect_Step::kPlace;
    }
  }
  std::string old_stamp = File_Stamp_Of(info);
  int differ = html ? File_Cmp_HTM(sibling, path) : File_Cmp_BIN(sibling, path);
  if (differ == 0) {
    // The history line of the older version points at the current file
    // with the new time.
    Old_Map_Row row;
    if (Row_Of_Move(dir_part, name_part, old_stamp, Map_Text(dir_part, name_part, saved_stamp), &row)) {
      Keep_Row(row);
      Add_Row(std::move(row));
    }
    return Protect_Step::kEqual;
  }

  *old_name = Old_Name_Make(name_part, Fs_Format_Local(info.mtime, "%y%m%d%H%M%S"));
  // The row is kept before the move: a run that dies right after it still
  // hands it on.
  Old_Map_Row row;
  bool recorded = Row_Of_Move(dir_part, name_part, old_stamp, Map_Text(dir_part, *old_name, old_stamp), &row);
  if (recorded) Keep_Row(row);
  if (!Fs_Move(path, Local_Path(dir_part, *old_name))) {
    // The older version is still at the local path: the new one must not
    // take its place.
    Log_Line("... Error OLD file not moved !!");
    Log_Line(Fs_Display(path));
    old_name->clear();
    return Protect_Step::kRefused;
  }
  if (recorded) Add_Row(std::move(row));
  return Protect_Step::kMovedAside;
}

void Old_Map_Load() {
  Old_Map_Close(false);
  Fs_Handle in(Log_Open(kOldMapRows, "rb"));
  if (!in) return;
  std::string line;
  while (Fs_Gets(in.get(), &line, kOldKeyMax + kOldReplMax + 2) &&
         static_cast<int>(g_run.old_map.size()) < kOldMapMax) {
    if (line.empty() || line.back() != '\n') continue;  // cut short
    line.pop_back();
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab > kOldKeyMax || line.size() - tab - 1 > kOldReplMax) continue;
    Old_Map_Row row;
    row.key = line.substr(0, tab);
    row.replacement = line.substr(tab + 1);
    Add_Row(std::move(row));
  }
}

void Old_Map_Close(bool applied) {
  if (g_rows) Fs_Close(g_rows);
  g_rows = nullptr;
  if (applied) Log_Delete(kOldMapRows);
}

void Protect_After_Copy(Protect_Step step) {
  // The same version saved again counts no new file.
  if (step == Protect_Step::kEqual) --g_run.saved_count;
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
