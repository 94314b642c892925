/*
 * Turns the raw listing files into finished HTML pages and script data files in two passes: first
 * the pages of the listings other than the www one, then the data files. Both passes pull pieces
 * through a Raw_Reader, whose page markers decide where one output file ends and the next begins.
 * The first pass records how far each listing got, and the second keeps data files only up to that
 * page. Set_Aside_Previous_Pages has to run before Split_Pages if old files are to be written
 * over, and the leftovers are removed last.
 */
#include "index/line_reader.h"
#include "index/page_split.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "index/listing_state.h"
#include "index/listings.h"
#include "index/page_texts.h"
#include "platform/codepage.h"

namespace {

// Caps the selector only: a listing of 250 pages offers 1 to 200 there, and the later pages are
// reached with the buttons.
constexpr int kSelectorMax = 200;
constexpr const char* kMarker = "<!-- PAGE -->";

// Cuts the base at its last .html and appends number and extension, so page 7 of
// log_index__new.html is log_index__new007.html. A base without .html is kept whole, because
// substr then gets npos.
std::string Numbered(const std::string& base, int p, const char* ext) {
  char num[16];
  std::snprintf(num, sizeof num, "%03d", p);
  size_t at = base.rfind(".html");
  return base.substr(0, at) + num + ext;
}

// Swaps the last character for an underscore: .html becomes .htm_ and .js becomes .j_.
// kSparePatterns has to match these endings, or leftovers would stay in the folder.
std::string Temp_Name(std::string_view name) {
  return std::string(name.substr(0, name.size() - 1)) + "_";
}

// Opens a page's temporary file for writing: over the previous page of that
// name when one was set aside there (its tail is cut at the end, see
// End_Page_File), else as a new file.
Fs_File* Open_Page_File(const std::string& name) {
  // Mode r+ neither creates nor empties a file, so it fails when nothing was set aside; otherwise
  // writing starts at the first old byte.
  if (Fs_File* f = Log_Open(Temp_Name(name), "r+t")) return f;
  return Log_Open(Temp_Name(name), "wt");
}

// Ends what an earlier file of that name left beyond the new content.
void End_Page_File(Fs_File* f) {
  // The cut falls at the current write position, so it must follow the last write: 7000 new bytes
  // over 9000 old ones would otherwise keep 2000 stale bytes.
  Fs_Truncate_Here(f);
  Fs_Close(f);
}

// Both page kinds with their temporary names.
constexpr const char* kSparePatterns[] = {"log_index__??????.htm_", "log_index__??????.j_"};

// Every file of the log folder that a pattern matches.
std::vector<std::string> Log_Matches(const char* pattern) {
  // The names are gathered and the search closed before a caller renames or deletes anything, so
  // those changes cannot disturb a running search.
  std::vector<std::string> names;
  Fs_Search* s = Fs_Find_First(g_run.log_dir + "\\" + pattern);
  if (!s) return names;
  Fs_Entry e;
  while (Fs_Find_Next(s, &e))
    if (!e.is_dir && !e.is_link_dir && Fs_Component_Ok(e.name)) names.push_back(e.name);
  Fs_Find_Close(s);
  return names;
}

const std::string& Top_Form_Start() {
  // Built once, at the first call. The text stops inside the middle cell of a three-cell row; the
  // navigation bar moves on to the right cell and Selector closes the form.
  static const std::string t = "<FORM NAME=\"form_top\">\n<TABLE WIDTH=\"100%\" CELLSPACING=0 CELLPADDING=0>\n<TR>\n"
                               "<TD WIDTH=\"16%\">\n<SPAN ID=\"KEY_BTN\" onClick=\"K_mouse_click(this)\" TITLE=\"" +
                               Sjis("キーボード機能一覧表") + "\">" + Sjis("　KEY　") +
                               "</SPAN>\n</TD>\n<TD WIDTH=\"68%\" ALIGN=\"CENTER\">\n";
  return t;
}

// Has the same three cells as the top form, with the left one empty, so the same navigation text
// and selector complete it.
const char kBottomFormStart[] =
    "<FORM NAME=\"form_end\">\n<TABLE WIDTH=\"100%\" CELLSPACING=0 CELLPADDING=0>\n<TR>\n<TD WIDTH=\"16%\"></TD>\n"
    "<TD WIDTH=\"68%\" ALIGN=\"CENTER\">\n";
const char kButton[] = "<INPUT TYPE=\"button\"";
const char kCounterStart[] = "<SPAN ID=\"MOJI_sample\" CLASS=\"PN\">";
const char kCounterEnd[] = "</SPAN>";
const char kCellChange[] = "</TD>\n<TD WIDTH=\"16%\" ALIGN=\"CENTER\">\n";
const char kPageScript[] =
    "<SCRIPT TYPE=\"text/javascript\">\nset_MOJI_Height() ;\nfocus_page_next() ;\n</SCRIPT>\n<HR>\n\n";

// Also closes the cell, row, table and form that the form start left open, so it must come last in
// a form.
std::string Selector(int n) {
  std::string s = "<FONT COLOR=\"#007070\">page</FONT>\n"
                  "<SELECT NAME=\"form1\" onMouseOver=\"PN_mouseover()\" onMouseOut=\"PN_mouseout()\" "
                  "onClick=\"page_jump(this.form)\" onKeyUp=\"page_jump2(this.form)\">\n<OPTION></OPTION>\n";
  for (int i = 1; i <= n && i <= kSelectorMax; ++i) s += "<OPTION>" + std::to_string(i) + "</OPTION>\n";
  s += "</SELECT>\n</TD>\n</TR>\n</TABLE>\n</FORM>\n";
  return s;
}

std::string Counter(int p, int n) {
  return Sjis("　　") + kCounterStart + std::to_string(p) + " / " + std::to_string(n) + kCounterEnd + Sjis("　　") +
         "\n";
}

// Ends with the counter, which places it between the backward and the forward buttons. When
// inactive, the buttons have no onClick and first and prev go unused.
std::string Back(bool active, const std::string& first, const std::string& prev, int p, int n) {
  const std::string& b1 = Sjis("最初のページ(B)");
  const std::string& b2 = Sjis("前のページ(←)");
  const std::string& up = Sjis("　▲　");
  if (active)
    return std::string(kButton) + " VALUE=\"BEGIN\" onClick=\"page('" + first + "', 2)\" TITLE=\"" + b1 + "\">\n" +
           Sjis("　") + "\n" + kButton + " VALUE=\"" + up + "\" onClick=\"page('" + prev + "', 1)\" TITLE=\"" + b2 +
           "\">\n" + Counter(p, n);
  return std::string(kButton) + " VALUE=\"BEGIN\" TITLE=\"" + b1 + "\" CLASS=\"OFF\">\n" + Sjis("　") + "\n" +
         kButton + " VALUE=\"" + up + "\" TITLE=\"" + b2 + "\" CLASS=\"OFF\">\n" + Counter(p, n);
}

// Ends by opening the right cell, where the selector is expected.
std::string Forward(bool active, const std::string& next, const std::string& last) {
  const std::string& f1 = Sjis("次のページ(→)");
  const std::string& f2 = Sjis("最後のページ(E)");
  const std::string& down = Sjis("　▼　");
  if (active)
    return std::string(kButton) + " VALUE=\"" + down + "\" onClick=\"page('" + next + "', 2)\" TITLE=\"" + f1 +
           "\">\n" + Sjis("　") + "\n" + kButton + " VALUE=\" END \" onClick=\"page('" + last + "', 1)\" TITLE=\"" +
           f2 + "\">\n" + kCellChange;
  return std::string(kButton) + " VALUE=\"" + down + "\" TITLE=\"" + f1 + "\" CLASS=\"OFF\">\n" + Sjis("　") + "\n" +
         kButton + " VALUE=\" END \" TITLE=\"" + f2 + "\" CLASS=\"OFF\">\n" + kCellChange;
}

std::string Single_Page() {
  return std::string(kButton) + " VALUE=\"BEGIN\" TITLE=\"" + Sjis("最初のページ(B)") + "\" CLASS=\"OFF\">\n" +
         Sjis("　　") + "\n" + kButton + " VALUE=\"" + Sjis("　▲　") + "\" TITLE=\"" + Sjis("前のページ(←)") +
         "\" CLASS=\"OFF\">\n" + Counter(1, 1) + kButton + " VALUE=\"" + Sjis("　▼　") + "\" TITLE=\"" +
         Sjis("次のページ(→)") + "\" CLASS=\"OFF\">\n" + Sjis("　　") + "\n" + kButton + " VALUE=\" END \" TITLE=\"" +
         Sjis("最後のページ(E)") + "\" CLASS=\"OFF\">\n" + kCellChange;
}

// Page 1 of 3 gets only forward buttons, page 2 both pairs, page 3 only backward ones. The names
// for page 0 and page n + 1 are formed too, but only inactive buttons receive them.
std::string Nav_Bar(const std::string& base, int p, int n) {
  std::string first = Page_Name(base, 1), last = Page_Name(base, n);
  std::string prev = Page_Name(base, p - 1), next = Page_Name(base, p + 1);
  if (p > 1 && p < n) return Back(true, first, prev, p, n) + Forward(true, next, last);
  if (p > 1) return Back(true, first, prev, p, n) + Forward(false, next, last);
  if (p < n) return Back(false, first, prev, p, n) + Forward(true, next, last);
  return Single_Page();
}

// Reads one line of a raw file in pieces of at most max characters; at_start
// says whether the piece begins a line (only such a piece can be a marker).
struct Raw_Reader {
  Raw_Reader(Fs_File* f, size_t m) : lines(f), max(m) {}
  Line_Reader lines;
  size_t max;
  // The first piece of a file begins a line, so a marker may stand at the very top.
  bool at_start = true;
  bool eof = false;
  // 1 a content piece, 0 a marker, -1 the end of the file.
  int Next(std::string* piece) {
    if (!lines.Next(piece, max)) {
      eof = true;
      return -1;
    }
    // The old state must be taken before the update: it describes this piece, while the newline
    // test describes the next. A line longer than max thus has only its first piece compared.
    bool start = at_start;
    at_start = !piece->empty() && piece->back() == '\n';
    // Only the 13 characters of the marker are compared, so a marker line with text behind it,
    // such as DIV, counts as well.
    return start && piece->compare(0, 13, kMarker) == 0 ? 0 : 1;
  }
};

// Drops the lines of one page (a page file that could not be written).
bool Skip_Page(Raw_Reader* r) {
  // Reading on to the next marker keeps the reader in step, so the following page still gets its
  // own content. The result means the same as that of Write_Page.
  std::string piece;
  for (;;) {
    int k = r->Next(&piece);
    if (k <= 0) return k == 0;
  }
}

void No_Data_Page(Fs_File* out, int j, const std::string& nav, const std::string& nav_x, int n) {
  // Only this listing keeps its forms and navigation on an empty page; the others get a bare
  // message and a script flag.
  if (j == kListingOld) {
    Fs_Puts(out, Top_Form_Start() + nav + Selector(n) + kPageScript);
    Fs_Puts(out, "<DIV STYLE=\"text-align:center; margin:5em 0em 5em 0em\">\n<FONT SIZE=4 COLOR=\"#508080\"><B>\n" +
                     std::string("&gt;&gt;&gt;") + Sjis("　　No　Data　　") + "&lt;&lt;&lt;\n</B></FONT>\n</DIV>\n\n" +
                     "<HR COLOR=\"#FFA060\">\n");
    Fs_Puts(out, kBottomFormStart + nav_x + Selector(n));
    return;
  }
  Fs_Puts(out, "<TABLE BORDER=0 WIDTH=\"100%\" HEIGHT=\"100%\">\n"
               "<TR><TD ALIGN=\"CENTER\" VALIGN=\"TOP\">\n<BR>\n<HR>\n</TD></TR>\n"
               "<TR><TD ALIGN=\"CENTER\" VALIGN=\"MIDDLE\">\n<FONT SIZE=4 COLOR=\"#508080\"><B>\n" +
                   std::string("&gt;&gt;&gt;") + Sjis("　　No　Data　　") + "&lt;&lt;&lt;<BR><BR>\n</B></FONT>\n" +
                   "</TD></TR>\n<TR><TD ALIGN=\"CENTER\" VALIGN=\"BOTTOM\">\n<HR>\n<BR>\n</TD></TR>\n</TABLE>\n"
                   "<SCRIPT TYPE=\"text/javascript\">\nNo_Data_Flag = 1 ;\n</SCRIPT>\n");
}

// Writes page p; false when the raw file has reached its end.
bool Write_Page(Raw_Reader* r, int j, int p, int n) {
  const std::string& base = g_index.listings[j].base_name;
  std::string name = Page_Name(base, p);
  std::string nav = Nav_Bar(base, p, n);
  Fs_File* out = Open_Page_File(name);
  if (!out) return Skip_Page(r);
  Fs_Puts(out, Page_Head() + name + Page_Head_End() + "\n");
  std::string piece;
  bool copied = false, more = false, div_end = false;
  for (;;) {
    int k = r->Next(&piece);
    if (k < 0) break;
    if (k == 0) {
      more = true;
      // The marker that ends a page also tells how it ends; the DIV form selects the coloured rule
      // below.
      div_end = piece.compare(0, 16, "<!-- PAGE -->DIV") == 0;
      break;
    }
    // The top form waits for the first piece of content, because a page without any is laid out by
    // No_Data_Page instead.
    if (!copied) Fs_Puts(out, Top_Form_Start() + nav + Selector(n) + kPageScript);
    copied = true;
    Fs_Puts(out, piece);
  }
  std::string nav_x = nav;
  size_t m = nav_x.find("MOJI_sample");
  // The bottom bar repeats the counter, so its ID becomes xOJI_sample to keep the IDs within the
  // page unique.
  if (m != std::string::npos) nav_x[m] = 'x';
  if (copied) {
    // Closes a DIV that the raw content leaves open; nothing written here opens it.
    Fs_Puts(out, "</DIV>\n\n");
    Fs_Puts(out, j == kListingOld && (!more || div_end) ? "<HR COLOR=\"#FFA060\">\n" : "<HR>\n");
    Fs_Puts(out, kBottomFormStart + nav_x + Selector(n));
  } else {
    No_Data_Page(out, j, nav, nav_x, n);
    if (name == "log_index__new001.html") g_index.new_list_empty = true;
  }
  Fs_Puts(out, "</BODY>\n</HTML>\n");
  End_Page_File(out);
  Log_Replace(Temp_Name(name), name);
  return more;
}

// Writes data file q; false when the raw file has reached its end.
bool Write_Data(Raw_Reader* r, int j, int q, int n, bool keep) {
  std::string name = Data_Name(g_index.listings[j].base_name, q);
  // A file that is not kept is treated like one that cannot be opened: its records are read and
  // dropped.
  Fs_File* out = keep ? Open_Page_File(name) : nullptr;
  if (!out) return Skip_Page(r);
  std::string piece;
  bool copied = false, more = false;
  for (;;) {
    int k = r->Next(&piece);
    if (k < 0) break;
    if (k == 0) {
      more = true;
      break;
    }
    if (!copied) Fs_Puts(out, "PAGE_LEN=" + std::to_string(n) + ";\n");
    copied = true;
    Fs_Puts(out, piece);
  }
  // This listing gets a data file even without records, holding just the page count; for the
  // others an empty file is deleted below.
  if (!copied && j == kListingOld) Fs_Puts(out, "PAGE_LEN=" + std::to_string(n) + ";\n");
  End_Page_File(out);
  if (!copied && j != kListingOld) Log_Delete(Temp_Name(name));
  else Log_Replace(Temp_Name(name), name);
  return more;
}

}  // namespace

void Set_Aside_Previous_Pages() {
  for (const char* pattern : {kIndexPagePattern, kIndexScriptPattern}) {
    for (const std::string& name : Log_Matches(pattern)) {
      // (Replacing drops a temporary file a broken-off build left there.)
      // A page that cannot be moved is deleted.
      if (!Log_Replace(name, Temp_Name(name))) Log_Delete(name);
    }
  }
}

void Remove_Spare_Pages() {
  for (const char* pattern : kSparePatterns)
    for (const std::string& name : Log_Matches(pattern)) Log_Delete(name);
}

std::string Page_Name(const std::string& base, int p) { return Numbered(base, p, ".html"); }
std::string Data_Name(const std::string& base, int p) { return Numbered(base, p, ".js"); }

void Split_Pages() {
  g_index.new_list_empty = false;
  // Indexed by listing, these carry the last page reached and the page count from the first pass
  // to the second.
  int written[kListingCap] = {};
  int pages[kListingCap] = {};
  for (int j = 0; j < g_index.listing_count; ++j) {
    if (j == kListingWww) continue;
    int n = g_index.listings[j].page_count;
    // A weight of zero means that the last page received nothing, so 4 counted pages become 3. A
    // single page stays, to show that there is no data.
    if (g_work[j].weight == 0.0 && n >= 2) --n;
    pages[j] = n;
    std::string raw_name = Raw_Listing_Name(g_index.listings[j].base_name);
    Fs_File* raw = Log_Open(raw_name, "rt");
    // The listing's written entry stays 0 here, so the second pass makes no data files for it.
    if (!raw) continue;
    Raw_Reader r(raw, 1023);
    for (int p = 1; p <= n; ++p) {
      Pump_Messages();
      // Set before the call, because the last page counts although Write_Page returns false for
      // it. If the raw file ends in page 3 of 5, this stays 3.
      written[j] = p;
      if (!Write_Page(&r, j, p, n)) break;
    }
    Fs_Close(raw);
    Log_Delete(raw_name);
  }
  for (int j = 0; j < g_index.listing_count; ++j) {
    std::string raw_name = Raw_Script_Name(g_index.listings[j].base_name);
    if (j == kListingWww) {
      Log_Delete(raw_name);
      continue;
    }
    Fs_File* raw = Log_Open(raw_name, "rt");
    if (!raw) continue;
    Raw_Reader r(raw, 511);
    // A data file belongs to a written page; the records of a page that was
    // dropped as empty at the end of the listing get none.
    for (int q = 1;; ++q) {
      Pump_Messages();
      // The loop has no upper bound and stops at the end of the raw file. With 3 pages reached and
      // 4 blocks of records, the fourth is read but not written.
      if (!Write_Data(&r, j, q, pages[j], q <= written[j])) break;
    }
    Fs_Close(raw);
    Log_Delete(raw_name);
  }
  Fs_Delete(g_run.tmp_dir + "\\" + kMergedList);
  // Must follow both passes, since until then a temporary file may still be waiting to be written
  // over.
  Remove_Spare_Pages();
}
