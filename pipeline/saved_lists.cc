#include "pipeline/saved_lists.h"

#include <cstdint>
#include <functional>
#include <unordered_set>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "rewrite/log_migrate.h"

namespace {

// The entry lines the history was rebuilt from (hashes): what earlier runs
// that ended have listed.
std::unordered_set<uint64_t> g_listed;

uint64_t Line_Hash(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return std::hash<std::string_view>()(line);
}

constexpr const char* kNewHeader = "# New List Format ver.3.02\n";
constexpr const char* kOldHeader = "# Old List Format ver.3.02\n";
constexpr const char* kDivLine = "## DIV of log_index_old.lst\n";

constexpr size_t kFirstLineMax = 1023;
constexpr size_t kConLineMax = 255;
constexpr size_t kHistoryLineMax = 511;
constexpr size_t kConStampMax = 63;

bool Contains(const std::string& text, const char* pattern) {
  return text.find(pattern) != std::string::npos;
}

// First line of a file in the log directory (line end kept); false when the
// file cannot be opened.
bool Read_First_Line(const char* name, std::string* line) {
  line->clear();
  Fs_File* f = Log_Open(name, "rt");
  if (!f) return false;
  Fs_Gets(f, line, kFirstLineMax);
  Fs_Close(f);
  return true;
}

// The con stamp recorded in the title cache header: after "< con = " up to
// the blank before the next ">".
std::string Recorded_Con_Stamp(const std::string& header) {
  static const std::string kMark = "< con = ";
  size_t at = header.find(kMark);
  if (at == std::string::npos) return std::string();
  std::string rest = header.substr(at + kMark.size());
  size_t close = rest.find('>');
  if (close != std::string::npos) {
    rest.resize(close);
    if (!rest.empty() && rest.back() == ' ') rest.pop_back();
  } else {
    // A header cut short: what there is, without its line end.
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  }
  if (rest.size() > kConStampMax) rest.resize(kConStampMax);
  return rest;
}

void Check_Title_Cache() {
  std::string header;
  if (!Read_First_Line(kTitleCache, &header)) return;
  if (Contains(header, "@OSF") && !g_run.only_standard) g_exist_check = 1;
  if (Contains(header, "@OGF") && !g_run.only_jpg) g_exist_check = 1;
  if (Contains(header, "@RPD") && !g_run.rapid) g_exist_check = 1;
  std::string recorded = Recorded_Con_Stamp(header);
  if (!recorded.empty() && recorded != Log_File_Stamp(kConFile)) g_exist_check = 1;
}

// Decimal digits after the "&" and its blanks; saturates so that a long run
// of digits cannot overflow.
int History_Digits(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kHistoryMax) value = kHistoryMax + 1;
  }
  return value > kHistoryMax ? kHistoryMax : value;
}

void Read_History_Limit() {
  Fs_File* f = Log_Open(kConFile, "rt");
  if (!f) return;
  std::string line;
  while (Fs_Gets(f, &line, kConLineMax)) {
    size_t i = line.find_first_not_of(' ');
    if (i != std::string::npos && line[i] == '&') {
      g_run.history_limit = History_Digits(std::string_view(line).substr(i + 1));
      break;
    }
  }
  Fs_Close(f);
}

// Is there a file of that name in the log directory (empty or not)?
bool Present(const char* name) {
  Fs_Info info;
  return Fs_Stat(Log_Path(name), &info) && !info.is_dir;
}

// A list that is there but cannot be read must not pass for a missing one:
// the history rebuilt without it would lose its lines, the version check
// would take it for an old format and delete it.
bool Open_List(const char* name, Fs_Handle* in) {
  *in = Fs_Handle(Log_Open(name, "rt"));
  if (*in || !Present(name)) return true;
  Log_Line(std::string("... Error ") + name + " not readable !!");
  return false;
}

bool Read_Failed(const char* name, const Fs_Handle& in) {
  if (!in || !Fs_Error(in.get())) return false;
  Log_Line(std::string("... Error ") + name + " not readable !!");
  return true;
}

// The history with the previous run's list as its newest generation, under
// the run's own name: it is put in place only when the run ends normally.
// 0 (logged) when it could not be read or written whole.
int Rebuild_History() {
  Fs_Handle news, olds;
  if (!Open_List(kNewList, &news) || !Open_List(kOldList, &olds)) return 0;
  Fs_Handle out(Log_Open(kOldRun, "wt"));
  if (!out) {
    Log_Line("... Error log_index_old.lst not written !!");
    return 0;
  }
  bool ok = Fs_Puts(out.get(), kOldHeader) == 1;
  bool at_line_start = true;
  int k = 0;
  const int limit = g_run.history_limit;
  std::string line;

  if (news) {
    Fs_Gets(news.get(), &line, kFirstLineMax);
    while (k < limit && Fs_Gets(news.get(), &line, kHistoryLineMax)) {
      g_listed.insert(Line_Hash(line));
      ok = Fs_Puts(out.get(), line) == 1 && ok;
      at_line_start = line.back() == '\n';
      ++k;
    }
  }

  if (olds) {
    Fs_Gets(olds.get(), &line, kFirstLineMax);
    bool first = true;
    while (k < limit && Fs_Gets(olds.get(), &line, kHistoryLineMax)) {
      if (first) {
        // A new list whose last line lacks its end must not swallow what
        // follows.
        if (!at_line_start) ok = Fs_Puts(out.get(), "\n") == 1 && ok;
        if (k >= 1) ok = Fs_Puts(out.get(), kDivLine) == 1 && ok;
        first = false;
      }
      if (line != kDivLine) ++k;
      g_listed.insert(Line_Hash(line));
      ok = Fs_Puts(out.get(), line) == 1 && ok;
    }
  }

  if (Read_Failed(kNewList, news) || Read_Failed(kOldList, olds)) ok = false;
  else if (!(out.Close() == 1 && ok)) {
    Log_Line("... Error log_index_old.lst not written !!");
    ok = false;
  }
  if (!ok) {
    out.Close();
    Log_Delete(kOldRun);
  }
  return ok ? 1 : 0;
}

// The list kept under its previous name: a second name of the same file
// (`copy`: a copy, for a list that will be rewritten in place), or an empty
// file when there is none.
bool Keep_Previous(const char* list, const char* prev, bool copy) {
  Log_Delete(prev);
  if (Present(list))
    return (copy ? Fs_Copy(Log_Path(list), Log_Path(prev)) : Fs_Link(Log_Path(list), Log_Path(prev))) == 1;
  Fs_Handle f(Log_Open(prev, "wb"));
  return f && f.Close() == 1;
}

// What an index build rewrites, kept until the run has ended; the new list
// last, for its kept name says that the run is ending.
struct Kept {
  const char* file;
  const char* prev;
};
constexpr Kept kKept[] = {
    {kTopPage, kTopPrev}, {kTitleCache, kTitlePrev}, {kOldList, kOldPrev}, {kNewList, kNewPrev}};

bool Keep_All(bool copy) {
  Log_Delete(kNewPrev);
  for (const Kept& k : kKept) {
    if (Keep_Previous(k.file, k.prev, copy)) continue;
    for (const Kept& d : kKept) Log_Delete(d.prev);
    return false;
  }
  return true;
}

// Puts a kept list back, or removes the list when there was none.
void Restore_Previous(const char* list, const char* prev) {
  Fs_Info info;
  if (!Fs_Stat(Log_Path(prev), &info)) return;
  if (info.size > 0) Fs_Rename_Over(Log_Path(prev), Log_Path(list));
  else Log_Delete(list);
  Log_Delete(prev);  // a rename onto a second name of itself leaves it
}

// The last-run stamp a normal end leaves: a second before the run began,
// so that whatever the cache got while the run read it is newer.
Fs_Times Stamp_Times() {
  Fs_Times t;
  t.atime_sec = t.mtime_sec = g_run.start_time - 1;
  return t;
}

bool Same_File(const Fs_Info& a, const Fs_Info& b) {
  return a.size == b.size && a.mtime == b.mtime && a.mtime_nsec == b.mtime_nsec;
}

// What a run that did not end left behind. Its own lists it never put in
// place: they go, unless it died between putting the new list in place and
// the history, whose turn it then is. A backup of the list (only a run that
// did not end leaves one) that differs from the list was left by a run
// that replaced the list early and died: it holds the stamp and the lines
// that run lost, and is put back.
void Recover_Lists() {
  // Died while its index was built: back to the lists it found.
  if (Present(kNewPrev))
    for (const Kept& k : kKept) Restore_Previous(k.file, k.prev);
  for (const Kept& k : kKept) Log_Delete(k.prev);
  if (Present(kNewRun)) {
    Log_Delete(kNewRun);
    Log_Delete(kOldRun);
  } else if (Present(kOldRun)) {
    Fs_Rename_Over(Log_Path(kOldRun), Log_Path(kOldList));
  }
  // The scratch file of a history rebuilt in place: it is complete only
  // when its list is gone.
  if (Present(kOldTemp)) {
    if (Present(kOldList)) Log_Delete(kOldTemp);
    else Fs_Move(Log_Path(kOldTemp), Log_Path(kOldList));
  }
  Fs_Info backup, list;
  if (Fs_Stat(Log_Path(kNewBackup), &backup) && !backup.is_dir && backup.size > 0 &&
      (!Fs_Stat(Log_Path(kNewList), &list) || !Same_File(backup, list)))
    Fs_Copy(Log_Path(kNewBackup), Log_Path(kNewList));
}

}  // namespace

void Lists_Recover() { Recover_Lists(); }

bool Lists_Hold(std::string_view entry_line) { return g_listed.count(Line_Hash(entry_line)) != 0; }

int Lists_Prepare(std::string* last_run_stamp, Fs_File** new_list) {
  *new_list = nullptr;
  g_listed.clear();
  Recover_Lists();
  {
    Fs_Handle readable;
    if (!Open_List(kNewList, &readable)) return 0;
  }

  // A backup of the list, put back when the run is stopped; a missing list
  // leaves an older backup alone.
  Fs_Copy(Log_Path(kNewList), Log_Path(kNewBackup));

  // The previous run's stamp; option I dates it back so every cache file is new.
  *last_run_stamp = Log_File_Stamp(kNewList);
  if (Option('I') && !last_run_stamp->empty()) {
    last_run_stamp->replace(0, last_run_stamp->size() < 4 ? last_run_stamp->size() : 4, "1980");
  }

  // Option D: changed files are overwritten, no OLD versions kept.
  if (Option('D')) {
    g_run.old_delete = 1;
    Log_Blank();
    Log_Line("... Old file delete mode !");
  }

  // Lists of an older format: the saved pages' references are migrated.
  std::string first;
  Read_First_Line(kNewList, &first);
  Line_Chop(&first);
  const bool format3 = Contains(first, " ver.3.");
  const bool format300 = format3 && Contains(first, " ver.3.00");
  if ((!format3 || format300) && Log_File_Exist(kNewList)) {
    Log_Blank();
    Log_Line("... Wait a minute, please ! ( correcting index.html )");
    Log_Migrate();
  }

  // What a list older than format 3 leaves is reset.
  if (!format3) {
    Log_Delete(kNewList);
    Fs_Info info;
    if (Fs_Stat(Log_Path(kTopPage), &info)) Log_Replace(kTopPage, kTopOld);
    Log_Delete(kTitleCache);
  }

  // A title cache made with other options or for another classification
  // file makes the index check every file.
  Title_Cache_Check();

  // The history limit from the classification file.
  Read_History_Limit();

  // The new list, with its header, is handed to the copy loop. It is made
  // before the history, so that a run that dies is always known by it.
  Fs_File* f = Log_Open(kNewRun, "wt");
  if (!f) {
    Log_Line("... Error log_index_new.lst not open !!");
    return 0;
  }
  Fs_Puts(f, kNewHeader);

  // The history gets what the previous run saved.
  if (!Rebuild_History()) {
    Fs_Close(f);
    Log_Delete(kNewRun);
    return 0;
  }
  *new_list = f;
  return 1;
}

int New_List_Add(Fs_File* new_list, std::string_view dir_part, std::string_view name_part,
                 std::string_view saved_stamp) {
  if (!new_list) return 0;
  std::string line;
  line.reserve(dir_part.size() + name_part.size() + 22);
  line.append(dir_part);
  line += '\\';
  line.append(name_part);
  line += ' ';
  line.append(saved_stamp.substr(0, kStampTimeWidth));
  line += '\n';
  // Buffered: the run list of a run that does not end is dropped whole,
  // and a write that fails shows at the latest when the list is closed.
  return Fs_Puts(new_list, line);
}

void Title_Cache_Check() { Check_Title_Cache(); }

int Lists_Finish(bool aborted) {
  if (aborted) {
    // The lists in place are still those the run began with.
    Log_Delete(kNewRun);
    Log_Delete(kOldRun);
    // Only a list older than format 3, deleted by the reset, is missing.
    Fs_Info backup;
    if (!Present(kNewList) && Fs_Stat(Log_Path(kNewBackup), &backup) && backup.size > 0 &&
        !Fs_Copy(Log_Path(kNewBackup), Log_Path(kNewList)))
      return 0;  // the backup stays for the next run
    Log_Delete(kNewBackup);
    return 1;
  }
  bool ok = Fs_Set_Times(Log_Path(kNewRun), Stamp_Times()) == 1;
  if (ok) {
    // The backup goes first: one left behind would be taken for a list
    // the run replaced early. The lists found are kept until Lists_End,
    // the new one last: its kept name says the run is ending.
    Log_Delete(kNewBackup);
    ok = Keep_All(false) && Fs_Rename_Over(Log_Path(kNewRun), Log_Path(kNewList)) == 1 &&
         Fs_Rename_Over(Log_Path(kOldRun), Log_Path(kOldList)) == 1;
  }
  if (!ok) {
    Log_Line("... Error log_index_new.lst not written !!");
    return 0;
  }
  return 1;
}

int Lists_Keep() { return Keep_All(true) ? 1 : 0; }

int Lists_End(bool harvest) {
  if (!Present(kNewPrev)) return 1;
  bool ok = true;
  // The index sorts the new list in place: it gets its stamp back (the
  // run's, or the one it had).
  Fs_Times was;
  if (harvest) ok = Fs_Set_Times(Log_Path(kNewList), Stamp_Times()) == 1;
  else if (Fs_Get_Times(Log_Path(kNewPrev), &was)) ok = Fs_Set_Times(Log_Path(kNewList), was) == 1;
  // What the run saved reaches the device before the run counts as ended:
  // a power cut must not leave files short that the next run would skip.
  ok = ok && Fs_Sync_Tree(g_run.log_dir) == 1;
  if (!ok) {
    Log_Line("... Error log_index_new.lst not written !!");
    return 0;
  }
  Log_Delete(kNewPrev);
  for (const Kept& k : kKept) Log_Delete(k.prev);
  return 1;
}
