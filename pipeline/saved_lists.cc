#include "pipeline/saved_lists.h"

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/sibling_write.h"
#include "base/run_state.h"
#include "rewrite/log_migrate.h"

namespace {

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

void Rebuild_History() {
  // A history that could not be written whole does not replace the old one.
  Sibling_Write w;
  if (!w.Open(Log_Path(kOldList), "wt", Log_Path(kOldTemp))) return;
  Fs_File* out = w.file();
  bool ok = Fs_Puts(out, kOldHeader) == 1;
  bool at_line_start = true;
  int k = 0;
  const int limit = g_run.history_limit;
  std::string line;

  if (Fs_Handle in{Log_Open(kNewList, "rt")}) {
    Fs_Gets(in.get(), &line, kFirstLineMax);
    while (k < limit && Fs_Gets(in.get(), &line, kHistoryLineMax)) {
      ok = Fs_Puts(out, line) == 1 && ok;
      at_line_start = line.back() == '\n';
      ++k;
    }
  }

  if (Fs_Handle in{Log_Open(kOldList, "rt")}) {
    Fs_Gets(in.get(), &line, kFirstLineMax);
    bool first = true;
    while (k < limit && Fs_Gets(in.get(), &line, kHistoryLineMax)) {
      if (first) {
        // A new list whose last line lacks its end must not swallow what
        // follows.
        if (!at_line_start) ok = Fs_Puts(out, "\n") == 1 && ok;
        if (k >= 1) ok = Fs_Puts(out, kDivLine) == 1 && ok;
        first = false;
      }
      if (line != kDivLine) ++k;
      ok = Fs_Puts(out, line) == 1 && ok;
    }
  }

  if (!ok) w.Fail();
  w.Commit();
}

}  // namespace

int Lists_Prepare(std::string* last_run_stamp, Fs_File** new_list) {
  *new_list = nullptr;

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

  // The history gets what the previous run saved.
  Rebuild_History();

  // The new list, with its header, is handed to the copy loop.
  Fs_File* f = Log_Open(kNewList, "wt");
  if (!f) return 0;
  Fs_Puts(f, kNewHeader);
  *new_list = f;
  return 1;
}

void New_List_Add(Fs_File* new_list, std::string_view dir_part, std::string_view name_part,
                  std::string_view saved_stamp) {
  if (!new_list) return;
  std::string line;
  line.reserve(dir_part.size() + name_part.size() + 22);
  line.append(dir_part);
  line += '\\';
  line.append(name_part);
  line += ' ';
  line.append(saved_stamp.substr(0, kStampTimeWidth));
  line += '\n';
  Fs_Puts(new_list, line);
}

void Title_Cache_Check() { Check_Title_Cache(); }

void Lists_Finish(bool aborted) {
  if (!aborted) {
    Log_Delete(kNewBackup);
    return;
  }
  if (Log_File_Exist(kNewBackup)) {
    // Keep the backup when it could not be put back.
    if (Fs_Copy(Log_Path(kNewBackup), Log_Path(kNewList))) Log_Delete(kNewBackup);
  } else {
    Log_Delete(kNewList);
  }
}
