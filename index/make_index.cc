#include "index/line_reader.h"
#include "index/make_index.h"

#include <algorithm>
#include <vector>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/sibling_write.h"
#include "base/run_state.h"
#include "index/image_links.h"
#include "index/index_tables.h"
#include "index/listings.h"
#include "index/page_split.h"
#include "lists/file_finder.h"
#include "lists/list_files.h"
#include "pipeline/saved_lists.h"

namespace {

Viewer_Stage g_back_gif = nullptr;
Viewer_Stage g_viewer_shell = nullptr;

// Rows of the OLD map in key order (case-insensitive).
std::vector<int> g_old_order;

std::string Tmp(std::string_view name) { return g_run.tmp_dir + "\\" + std::string(name); }

}  // namespace

void Old_Map_Sort() {
  g_old_order.clear();
  for (size_t i = 0; i < g_run.old_map.size(); ++i) g_old_order.push_back(static_cast<int>(i));
  std::stable_sort(g_old_order.begin(), g_old_order.end(), [](int a, int b) {
    return Line_Compare(g_run.old_map[a].key, g_run.old_map[b].key) < 0;
  });
}

namespace {

void Remove_Previous_Pages() {
  Set_Aside_Previous_Pages();
  Log_Delete("log_index__sel.html");
  Log_Delete("log_index__www.html");
}

// The old list through the OLD map: entries of files moved aside since
// name their OLD files.
void Rewrite_Old_List() {
  Fs_File* in = Log_Open(kOldList, "rt");
  if (!in) return;
  Sibling_Write out;
  if (!out.Open(Log_Path(kOldList), "wt", Log_Path(kOldTemp))) {
    Fs_Close(in);
    Log_Line("... Warning log_index_old.lst_ not open !!");
    return;
  }
  std::string line, mapped;
  Line_Reader lines(in);
  while (lines.Next(&line, 1023)) {
    bool ended = !line.empty() && line.back() == '\n';
    if (ended) line.pop_back();
    Old_Map_Lookup(line, &mapped);
    if (ended) mapped += '\n';
    if (!Fs_Puts(out.file(), mapped)) out.Fail();
  }
  Fs_Close(in);
  // Only a copy written whole replaces the list.
  out.Commit();
}

int Cache_File_Count() {
  Fs_File* f = Log_Open(kTitleCache, "rt");
  if (!f) return 0;
  std::string first;
  int n = 0;
  if (Fs_Gets(f, &first, 1023)) {
    size_t at = first.find("file = ");
    if (at != std::string::npos) n = Num_Parse(std::string_view(first).substr(at + 7));
  }
  Fs_Close(f);
  return n < 0 ? 0 : n;
}

}  // namespace

void Set_Back_Gif_Writer(Viewer_Stage stage) { g_back_gif = stage; }
void Set_Viewer_Shell_Writer(Viewer_Stage stage) { g_viewer_shell = stage; }

int Old_Map_Lookup(std::string_view line, std::string* result) {
  int lo = 0, hi = static_cast<int>(g_old_order.size()) - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    const Old_Map_Row& row = g_run.old_map[g_old_order[mid]];
    int c = Line_Compare(line, row.key);
    if (c == 0) {
      int target = row.number;
      if (target >= 0 && target < static_cast<int>(g_run.old_map.size())) {
        result->assign(g_run.old_map[target].replacement);
        return 1;
      }
      break;
    }
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  result->assign(line);
  return 0;
}

void Merge_File_List(std::string_view list_path) {
  Fs_File* out = Fs_Open(list_path, "wt");
  if (!out) {
    Log_Line("... Error CVN_File_Find.txt not open !!");
    return;
  }
  Fs_File* a = Log_Open(kNewList, "rt");
  Fs_File* b = Log_Open(kTitleCache, "rt");
  std::string la, lb, prev, mapped, last_written;
  Line_Reader ra(a), rb(b);
  bool ha = a && ra.Next(&la, 1023);
  bool hb = b && rb.Next(&lb, 1023);
  if (hb) {
    size_t at = lb.find("file = ");
    if (at != std::string::npos) {
      int n = Num_Parse(std::string_view(lb).substr(at + 7));
      if (n > 0) g_run.saved_count += n;
    }
  }
  Fs_Puts(out, "#");
  while (ha || hb) {
    bool take_a = ha && (!hb || Sort_Key_Compare(la, lb) <= 0);
    std::string& line = take_a ? la : lb;
    if (!line.empty() && line[0] != '#' && line != prev) {
      std::string text = line;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      int found = Old_Map_Lookup(text, &mapped);
      // A cached line whose file was saved again unchanged maps to the new
      // list's own line: that one is not written a second time.
      if (mapped != last_written) {
        // The same path with another time: the line written before is
        // superseded and gets its "?".
        if (line.size() == prev.size() && line.size() >= 21 &&
            line.compare(0, line.size() - 21, prev, 0, line.size() - 21) == 0)
          Fs_Puts(out, "?");
        Fs_Puts(out, "\n" + mapped);
        last_written = mapped;
        if (!take_a && found) Fs_Puts(out, "\n");
      }
      prev = line;
    }
    if (take_a) ha = ra.Next(&la, 1023);
    else hb = rb.Next(&lb, 1023);
  }
  Fs_Puts(out, "\n");
  if (a) Fs_Close(a);
  if (b) Fs_Close(b);
  Fs_Close(out);
}

int Make_Index() {
  Log_Blank();
  Log_Line("... Making index !!");
  // Index-only runs prepare no lists: the title cache's conditions for
  // walking the disk are checked here.
  if (Option('M') || g_run.no_cache) Title_Cache_Check();
  // The viewer's background picture first: the pages name it.
  if (g_back_gif) g_back_gif();
  Remove_Previous_Pages();
  // The listing table; the page texts are built on first use.
  Index_Tables_Reset();
  // The merged list: the classification file first,
  std::string merged = Tmp(kMergedList);
  Fs_Delete(merged);
  if (Log_File_Exist(kConFile)) File_Add(Log_Path(kConFile), merged);
  File_Append_Text(merged, "\n");
  File_Append_Text(merged, "## END of log_index_con.txt\n");
  // then the sorted new list without duplicates,
  File_Sort(Log_Path(kNewList));
  File_Dupli_Chk(Log_Path(kNewList));
  File_Add(Log_Path(kNewList), merged);
  File_Append_Text(merged, "## END of log_index_new.lst\n");
  // then the old list with the OLD names of this run,
  Old_Map_Sort();
  Rewrite_Old_List();
  File_Add(Log_Path(kOldList), merged);
  File_Append_Text(merged, "## END of log_index_old.lst\n");
  // then the list of all saved files: walked from the disk on a first
  // build or with the existence check, none in rapid mode, else merged.
  std::string file_list = Tmp(kFindScratch);
  std::string scan_list = Log_Path(kNewList);
  if (!Log_File_Exist(kNewList) || !Log_File_Exist(kTitleCache)) {
    Log_Blank();
    Log_Line("... Wait a minute, please ! ( making new file list )");
    File_Find(g_run.log_dir, file_list, &g_run.saved_count);
    File_Sort(file_list);
    scan_list = file_list;
  } else if (g_exist_check) {
    Log_Blank();
    Log_Line("... File existence check mode !");
    File_Find(g_run.log_dir, file_list, &g_run.saved_count);
    File_Sort(file_list);
  } else if (g_run.rapid) {
    if (Fs_File* f = Fs_Open(file_list, "wt")) Fs_Close(f);
    g_run.saved_count += Cache_File_Count();
  } else {
    Merge_File_List(file_list);
  }
  File_Add(file_list, merged);
  Image_Link_Build(scan_list);
  Image_Link_Sort();
  Fs_Delete(file_list);
  Log_Blank();
  Log_Line("... " + std::to_string(g_run.saved_count) + " file");
  if (!Build_Listings()) {
    Remove_Spare_Pages();
    return 0;
  }
  Split_Pages();
  if (g_viewer_shell) {
    g_viewer_shell();
  } else {
    Log_Line("--> Viewer files are not part of this build (listings only)");
  }
  // The bar at its end.
  g_log.progress_count = g_log.progress_total;
  Pump_Messages();
  return 1;
}
