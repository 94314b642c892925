/*
 * Turns the merged list into raw listing and script files. Build_Listings counts the lines, resets
 * the shared tables and reads the earliest dates of the new and old lists, then walks the Con,
 * New, Old and All sections in that order. Process_Entry works out an entry's label and values
 * once and passes them to the listings that match it. Headers, banners and items are appended to
 * the files held in g_work, page breaks go into them as marker lines, and g_b keeps the build's
 * position and date groups.
 */
#include "index/line_reader.h"
#include "index/listings.h"

#include <cstring>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "index/classify.h"
#include "index/html_escape.h"
#include "index/listing_state.h"
#include "index/pictures.h"
#include "index/title_cache.h"
#include "index/titles.h"
#include "index/www_page.h"
#include "platform/codepage.h"

Listing_Work g_work[kListingCap];

// "log_index__new.html" becomes "log_index__new.htm_".
std::string Raw_Listing_Name(const std::string& base) { return base.substr(0, base.size() - 1) + "_"; }

// "log_index__new.html" becomes "log_index__new.j_": the name is cut at its last "html".
std::string Raw_Script_Name(const std::string& base) {
  size_t at = base.rfind("html");
  if (at == std::string::npos) return base + ".j_";
  return base.substr(0, at) + "j_";
}

namespace {

constexpr int kGroupMax = 1000;
constexpr int kDivMax = 999;

std::string g_update_host = kUpdateHostDefault;

// Progress through the merged list. The two banner fields are 0 when an opening banner is due, -1
// when a continuation banner is due after a page break, and 1 once it is written.
struct Build_State {
  Section section = Section::Con;
  long line_number = 0;
  int new_banner = 0;
  int old_banner = 0;
  std::string new_date = "???";
  // Slot 0 is for the old-list entries before the first DIV line; each DIV line starts the next
  // slot.
  std::string group_dates[kGroupMax];
  int group_count = 1;
  int div_number = 0;
  int host_number = 0;
  int host_page = 0;
};

// Set by Build_Listings; the banner and page break code reads it without a check, so it must not
// run before that.
Build_State* g_b = nullptr;

// A null file is passed over, so a listing whose script file did not open still gets its page
// text.
void Put(Fs_File* f, std::string_view s) {
  if (f) Fs_Puts(f, s);
}

std::string Merged_Path() { return g_run.tmp_dir + "\\" + kMergedList; }

// The earliest of the date and the 19-byte time that ends the line, as the
// 16-byte entry date.
void Earlier_Date(std::string* date, std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.size() < 19) return;
  std::string_view t = line.substr(line.size() - 19);
  char stored[19] = {};
  std::memcpy(stored, date->data(), date->size() < 19 ? date->size() : 19);
  if (std::memcmp(stored, t.data(), 19) > 0) date->assign(t.substr(0, 16));
}

// Runs before any entry is written, because a banner stands above its entries but shows the
// earliest date among them.
void Read_List_Dates(Build_State* b) {
  std::string line;
  if (Fs_File* f = Log_Open(kNewList, "rt")) {
    Line_Reader lines(f);
    while (lines.Next(&line, 1023))
      if (line.empty() || line[0] != '#') Earlier_Date(&b->new_date, line);
    Fs_Close(f);
  }
  b->group_dates[0] = "???";
  b->group_count = 1;
  if (Fs_File* f = Log_Open(kOldList, "rt")) {
    Line_Reader lines(f);
    while (lines.Next(&line, 1023)) {
      if (line.compare(0, 2, "# ") == 0) continue;
      if (line.compare(0, 6, "## DIV") == 0) {
        if (b->group_count >= kGroupMax) {
          b->group_dates[kGroupMax - 1] = "???";
          break;
        }
        b->group_dates[b->group_count++] = "???";
        continue;
      }
      Earlier_Date(&b->group_dates[b->group_count - 1], line);
    }
    Fs_Close(f);
  }
}

void Banner(Fs_File* f, int state, const std::string& date) {
  static const std::string kOpenHead = "<CENTER>\n<FONT SIZE=3><B>&gt;&gt;&gt;" + Sjis("　　");
  static const std::string kOpenTail = Sjis("　　") + "&lt;&lt;&lt;</B></FONT>\n</CENTER>\n\n";
  static const std::string kContHead = "<CENTER>\n<FONT SIZE=3><B>+" + Sjis("　　");
  static const std::string kContTail = Sjis("　　") + "+</B></FONT>\n</CENTER>\n\n";
  std::string d = Html_Attr(date);
  if (state == 0) Put(f, kOpenHead + d + kOpenTail);
  else Put(f, kContHead + d + kContTail);
}

// A group number without a slot falls back to the date of group 0.
const std::string& Group_Date() { return g_b->group_dates[g_b->div_number < g_b->group_count ? g_b->div_number : 0]; }

// The date banner a page of the new or old listing still owes; picture
// items start on a line of their own below it.
void Due_Banner(int j, bool picture_after) {
  if (j == kListingOld && g_b->old_banner <= 0) {
    Banner(g_work[j].raw, g_b->old_banner, Group_Date());
    if (picture_after) Put(g_work[j].raw, "<BR>\n");
    g_b->old_banner = 1;
  } else if (j == kListingNew && g_b->new_banner <= 0) {
    Banner(g_work[j].raw, g_b->new_banner, g_b->new_date);
    if (picture_after) Put(g_work[j].raw, "<BR>\n");
    g_b->new_banner = 1;
  }
}

// Read afresh at each use, so it follows the category's current setting.
int Capacity(int j) { return g_index.page_capacity[List_Category(j)]; }

// Starts a host's block in listing j. last_host is set first and a page break leaves it alone, so
// the header is not written again on the new page.
void Host_Header(int j, const std::string& host) {
  Listing_Work& L = g_work[j];
  L.last_host = host;
  // A header needs a fifth of the page free: with capacity 200 it moves to a new page from weight
  // 160 on. The 0.001 makes up for sums of 0.2 that fall just short of a whole number.
  if (L.page_used && L.weight + 0.001 >= Capacity(j) * 80 / 100) Page_Break(j);
  Due_Banner(j, false);
  // The weight is 0 right after a page break, so a header at the top of a page closes no earlier
  // block.
  if (L.weight > 0) Put(L.raw, "</DIV>\n\n");
  if (L.line_state <= 1) Put(L.raw, "<BR>\n\n");
  // Hosts are numbered only in the last section. The page number is read after the possible break
  // above, so it is the page that holds the anchor; Www_Cell gets both values.
  if (j == kListingAll && g_b->section == Section::All) {
    ++g_b->host_number;
    Put(L.raw, "<A NAME=\"" + std::to_string(g_b->host_number) + "\"></A>\n");
    g_b->host_page = g_index.listings[kListingAll].page_count;
  }
  Put(L.raw, "<DIV CLASS=\"W1\">" + Html_Attr(host) + "</DIV>\n<DIV CLASS=\"W2\">\n");
  L.line_state = 2;
  L.page_used = true;
}

// What a page entry shows, worked out once per entry and shared by all listings that take it. For
// a picture only the indent is filled in.
struct Page_Values {
  std::string label;
  std::string mark;
  std::string indent;
  const char* old_class = "";
  int titled = 0;
  bool plain = true;
};

void Page_Item(int j, const Entry& e, const Page_Values& v) {
  Listing_Work& L = g_work[j];
  // The last item was a picture, so its row is ended before the text line starts.
  if (L.line_state == 0) {
    Put(L.raw, "<BR>\n");
    L.line_state = 1;
  }
  // Numbers restart at 1 on each page, because New_Page clears the count. The same number goes
  // into the link's HTM(n) and the E1 to E4 entries, which must stay in step.
  int n = ++L.item_count;
  std::string ns = std::to_string(n);
  std::string date = Html_Attr(e.date);
  std::string link = "<A HREF=\"javascript:HTM(" + ns + ")\" onFocus=\"FC(this)\"" + v.old_class + ">" + v.label +
                     "</A><BR>\n";
  // A plain entry in Japanese mode gets a fixed wide gap here, and its mark is not used.
  if (g_run.japanese && v.plain) Put(L.raw, "[" + date + "]<TT>" + Sjis("　　") + v.indent + "</TT>" + link);
  else Put(L.raw, "[" + date + "]<TT> " + v.mark + " " + v.indent + "</TT>" + link);
  int kind = Display_Kind(e.slash_path, v.titled);
  // The label goes to the script file for kind 1 alone; other kinds get an empty E3.
  std::string e3 = kind == 1 ? Js_Str2(v.label) : std::string();
  Put(L.raw_js, "E1[" + ns + "]=\"" + Js_Str(e.slash_path) + "\";\nE2[" + ns + "]=\"" + Js_Str(e.date) + "\";\nE3[" +
                    ns + "]=\"" + e3 + "\";\nE4[" + ns + "]=" + std::to_string(kind) + ";\n");
  // Five page items weigh 1, so a page with capacity 200 takes 1000 of them.
  L.weight += 0.2;
  L.line_state = 1;
}

// The break comes before the banner, because Page_Break is what makes a continuation banner due on
// the new page.
void Write_Entry(int j, const Entry& e, const Page_Values& v) {
  if (g_work[j].page_used && g_work[j].weight + 0.001 >= Capacity(j)) Page_Break(j);
  g_work[j].page_used = true;
  Due_Banner(j, e.pic != Pic_Kind::None);
  if (e.pic != Pic_Kind::None) Write_Image_Item(e, j);
  else Page_Item(j, e, v);
}

Pic_Kind Picture_Kind(std::string_view saved_path) {
  long dot = Mb_Find_Last(saved_path, '.');
  if (dot == kNotFound) return Pic_Kind::None;
  std::string_view ext = saved_path.substr(static_cast<size_t>(dot));
  // The dot counts: ".gif" is the shortest accepted ending and ".pjpeg" the longest.
  if (ext.size() < 4 || ext.size() > 6) return Pic_Kind::None;
  if (Str_Equal_Ci(ext, ".gif")) return Pic_Kind::Gif;
  if (Str_Equal_Ci(ext, ".jpg") || Str_Equal_Ci(ext, ".jpe") || Str_Equal_Ci(ext, ".jpeg") ||
      Str_Equal_Ci(ext, ".pjpeg"))
    return Pic_Kind::Jpeg;
  if (Str_Equal_Ci(ext, ".bmp")) return Pic_Kind::Bmp;
  if (Str_Equal_Ci(ext, ".png")) return Pic_Kind::Png;
  if (Str_Equal_Ci(ext, ".webp")) return Pic_Kind::Webp;
  return Pic_Kind::None;
}

// Only standard file mode keeps pages and common documents only.
bool Standard_File(std::string_view slash_path) {
  long dot = Mb_Find_Last(slash_path, '.');
  if (dot == kNotFound) return false;
  std::string_view ext = slash_path.substr(static_cast<size_t>(dot));
  if (ext.size() <= 1 || ext.size() >= 7) return false;
  if (Str_Equal_Ci(ext, ".html") || Str_Equal_Ci(ext, ".htm")) return true;
  // Other endings of one to five characters pass unless they are named here or end in "-".
  for (const char* bad : {".js", ".css", ".cgi", ".asp", ".ico", ".dll", ".cab"})
    if (Str_Equal_Ci(ext, bad)) return false;
  return ext.back() != '-';
}

// The first rule that fits wins: home and index pages, then their "-old" copies, then Mark_Rule.
// plain stays false just for these three, which makes Page_Item print the mark.
std::string Mark_Of(const Entry& e, int titled, bool* plain) {
  *plain = true;
  if (!titled) return g_run.japanese ? Sjis("　") : "..";
  const std::string& p = e.saved_path;
  *plain = false;
  if (Str_Find(p, "\\home.htm") != kNotFound || Str_Find(p, "\\index.htm") != kNotFound)
    return "<FONT COLOR=\"#F030A0\">" + (g_run.japanese ? Sjis("★") : std::string("**")) + "</FONT>";
  if (Str_Find(p, "\\home-old") != kNotFound || Str_Find(p, "\\index-old") != kNotFound)
    return "<FONT COLOR=\"#F030A0\">" + (g_run.japanese ? Sjis("☆") : std::string("**")) + "</FONT>";
  if (Mark_Rule(e.slash_path))
    return "<FONT COLOR=\"#F030A0\">" + (g_run.japanese ? Sjis("◆") : std::string("++")) + "</FONT>";
  *plain = true;
  return g_run.japanese ? Sjis("　") : "..";
}

// Splits an entry line into its parts and writes it to the matching listings. The line comes
// without its line end, which the fixed offsets from the end rely on.
void Process_Entry(const std::string& line) {
  // Lines too short for a path, a blank and the time, and lines that are
  // no entry lines, list nothing.
  if (line.size() < 21 || line[line.size() - 20] != ' ' || line[0] == '#') return;
  Entry e;
  e.section = g_b->section;
  e.key = line;
  // In "hostA\later.html 2003-05-01 12:00:00" (36 bytes) the blank is at 16 and the time at 17; 16
  // bytes of it leave off the seconds.
  e.date = line.substr(line.size() - 19, 16);
  e.saved_path = line.substr(0, line.size() - 20);
  long bs = Mb_Find(e.saved_path, '\\');
  if (bs == kNotFound) return;
  e.host = e.saved_path.substr(0, static_cast<size_t>(bs));
  e.slash_path = e.saved_path;
  int depth = Char_Replace(&e.slash_path, '\\', '/');
  size_t slash = e.slash_path.find('/');
  e.page_path = e.slash_path.substr(slash + 1);
  e.pic = Picture_Kind(e.saved_path);
  // This drops pictures that are not JPEG; pages pass.
  if (g_run.only_jpg && e.pic != Pic_Kind::None && e.pic != Pic_Kind::Jpeg) return;

  Page_Values v;
  Picture_Entry_Reset();
  if (e.pic == Pic_Kind::None) {
    if (g_run.only_standard && !Standard_File(e.slash_path)) return;
    int found = 0;
    std::string title = Get_Title(e, e.section, &found);
    // An entry without a title result is left out of every listing.
    if (!found) return;
    v.label = Make_Label(title, e, g_run.japanese != 0, &v.titled);
    v.mark = Mark_Of(e, v.titled, &v.plain);
    v.old_class = Old_Class(e.slash_path);
  }
  const std::string& unit = g_run.japanese ? Sjis("－") : std::string("- ");
  // A depth of 1 gets no indent, a depth of 3 gets two units.
  for (int d = 1; d < depth; ++d) v.indent += unit;

  // The order of the listings matters: number 2, the list of all files, is handled before number
  // 3, the www page, which uses what the former has just written.
  for (int j = 0; j < g_index.listing_count; ++j) {
    Listing_Work& L = g_work[j];
    if (!L.raw) continue;  // left out of this build
    int match = List_Match(e.slash_path, j, e.pic != Pic_Kind::None, e.section);
    if (e.host != L.last_host) {
      if (j == kListingWww) {
        // The host gets a cell only if the list of all files has taken it up too. Setting
        // last_host keeps its further entries from adding more cells.
        if (e.section == Section::All && e.host == g_work[kListingAll].last_host) {
          L.last_host = e.host;
          const Listing_Work& all = g_work[kListingAll];
          // The entry itself is already counted on the page, so 1 is taken off.
          Www_Cell(e.host, g_b->host_number, g_b->host_page, all.image_count + all.item_count - 1);
        }
      } else if (match) {
        Host_Header(j, e.host);
      }
    }
    if (match) Write_Entry(j, e, v);
  }
}

// Called at the end of the Con section. A listing whose page file fails to open keeps a null raw
// and is skipped by Process_Entry; a missing script file is only logged.
void Open_Raw_Files() {
  for (int j = 0; j < g_index.listing_count; ++j) {
    if (j >= kListingCap) {
      Log_Line("... Error INDEX File NUMBER !!");
      g_index.listing_count = kListingCap;
      break;
    }
    Listing_Work& L = g_work[j];
    const std::string& base = g_index.listings[j].base_name;
    L.raw = Log_Open(Raw_Listing_Name(base), "wt");
    if (!L.raw) {
      Log_Line("... Error Index_File " + std::to_string(j) + " not open !!");
      continue;
    }
    L.raw_js = Log_Open(Raw_Script_Name(base), "wt");
    if (!L.raw_js) Log_Line("... Error Index_File2 " + std::to_string(j) + " not open !!");
    L.line_state = 2;
    if (j == kListingWww) Www_Header();
  }
}

// All slots are closed, but names are deleted only below listing_count. Clearing the pointers
// makes a second call harmless to the closed files.
void Close_Raw_Files(bool remove) {
  for (int j = 0; j < kListingCap; ++j) {
    Listing_Work& L = g_work[j];
    if (L.raw) Fs_Close(L.raw);
    if (L.raw_js) Fs_Close(L.raw_js);
    L.raw = L.raw_js = nullptr;
    if (remove && j < g_index.listing_count) {
      Log_Delete(Raw_Listing_Name(g_index.listings[j].base_name));
      Log_Delete(Raw_Script_Name(g_index.listings[j].base_name));
    }
  }
}

// A new, empty page of listing j after the marker line in both raw files.
void New_Page(int j, const char* marker) {
  Listing_Work& L = g_work[j];
  L.weight = 0;
  L.image_count = 0;
  L.item_count = 0;
  ++g_index.listings[j].page_count;
  Put(L.raw, marker);
  Put(L.raw_js, marker);
  L.line_state = 2;
  L.page_used = false;
}

void Old_Div() {
  New_Page(kListingOld, "<!-- PAGE -->DIV\n");
  Listing_Work& L = g_work[kListingOld];
  // Every group starts with its host's header, even when the host is the
  // one the previous group ended with.
  L.last_host.clear();
  // A new group opens with a full banner, unlike the continuation that Page_Break asks for.
  g_b->old_banner = 0;
  if (g_b->div_number < kDivMax) ++g_b->div_number;
}

// The section marks are 27 characters long; anything after them on the line is ignored, and a
// shorter line never matches.
bool Starts27(const std::string& line, const char* mark) { return line.compare(0, 27, mark) == 0; }

}  // namespace

// Paths that start with this prefix get kind 0 from Display_Kind; an empty prefix turns that rule
// off.
void Set_Update_Host(std::string_view prefix) { g_update_host.assign(prefix); }
const std::string& Update_Host() { return g_update_host; }

void Page_Break(int j) {
  New_Page(j, "<!-- PAGE -->\n");
  if (j == kListingOld) g_b->old_banner = -1;
  if (j == kListingNew) g_b->new_banner = -1;
}

// Gives the number written to E4. A titled entry is 1 whatever its ending; otherwise the ending
// decides, and one that is unknown or absent gives 0.
int Display_Kind(std::string_view slash_path, int titled) {
  int kind;
  long dot = Mb_Find_Last(slash_path, '.');
  if (titled) {
    kind = 1;
  } else if (dot == kNotFound) {
    kind = 0;
  } else {
    std::string_view ext = slash_path.substr(static_cast<size_t>(dot));
    auto is = [&](const char* x) { return Str_Equal_Ci(ext, x); };
    if (is(".js")) kind = 0;
    else if (is(".pl") || is(".asp")) kind = 1;
    else if (ext.size() >= 4 && ext.size() <= 6 &&
             (ext.find("htm") != std::string_view::npos || ext.find("HTM") != std::string_view::npos))
      kind = 1;
    else if (is(".txt") || is(".pdf") || is(".swf") || is(".mov")) kind = 1;
    else if (is(".mpg") || is(".mpeg") || is(".avi") || is(".wmv")) kind = 2;
    else kind = 0;
  }
  // Tested last, so it overrides even a titled entry.
  if (!g_update_host.empty() && slash_path.compare(0, g_update_host.size(), g_update_host) == 0) kind = 0;
  return kind;
}

// Looks for "-OLD" followed by twelve characters, of which the first and the last must be digits,
// as in "page-OLD200305011200.html". The loop bound keeps offset 15 inside the path, and a path
// under 16 bytes is not searched.
const char* Old_Class(std::string_view p) {
  for (size_t at = 0; at + 16 <= p.size(); ++at) {
    if (!Str_Starts_Ci(p.substr(at), "-OLD")) continue;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(p[at + 4]) && digit(p[at + 15])) return " CLASS=\"OLD\"";
  }
  return "";
}

// Returns 1 when the raw files are complete, and 0 when the list cannot be opened or the build is
// stopped.
int Build_Listings() {
  Fs_File* f = Fs_Open(Merged_Path(), "rt");
  if (!f) {
    Log_Line("... Error CVN_Index_Lst.txt not found !!");
    return 0;
  }
  std::string line;
  long count = 0;
  {
    Line_Reader lines(f);
    while (lines.Next(&line, 1023)) ++count;
  }
  Fs_Close(f);
  // 200 lines give a total of 210, so the count stops short of the total when the last line is
  // done. An empty list is raised to 1 below.
  g_log.progress_total = static_cast<int>(count * 105 / 100);
  if (g_log.progress_total < 1) g_log.progress_total = 1;

  for (auto& w : g_work) w = Listing_Work();
  Index_Tables_Reset();
  Rules_Reset();
  // Static, so g_b stays valid after the return; the assignment clears what an earlier build left.
  static Build_State state;
  state = Build_State();
  g_b = &state;
  Read_List_Dates(g_b);

  f = Fs_Open(Merged_Path(), "rt");
  if (!f) {
    Log_Line("... Error CVN_Index_Lst.txt not found !!");
    return 0;
  }
  bool aborted = false;
  bool cache_loaded = false;
  Line_Reader lines(f);
  while (lines.Next(&line, 1023)) {
    long n = ++g_b->line_number;
    g_log.progress_count = static_cast<int>(n);
    if (n % 100 == 1 || n == g_log.progress_total) Pump_Messages();
    if (g_abort_state == 1) {
      aborted = true;
      break;
    }
    // A single "#" starts a comment, while "##" lines go on to the section marks. A lone "#"
    // without a line end is caught by the next test.
    if (line.size() >= 2 && line[0] == '#' && line[1] != '#') continue;
    if (line.size() == 1 && line[0] == '#') continue;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.empty() || line.back() == '?') continue;
    // A section lasts until its END mark is read, so entries go by their place in the list, not by
    // their content.
    switch (g_b->section) {
      case Section::Con:
        if (Starts27(line, "## END of log_index_con.txt")) {
          g_b->section = Section::New;
          // Loaded before the first entry asks for a title. The flag then allows the save after
          // the loop.
          Cache_Load();
          cache_loaded = true;
          Open_Raw_Files();
        } else {
          Con_Line(line);
        }
        break;
      case Section::New:
        if (Starts27(line, "## END of log_index_new.lst")) {
          g_b->section = Section::Old;
          Cache_Mark_Fresh();
          Cache_Rewind();
        } else {
          Process_Entry(line);
        }
        break;
      case Section::Old:
        // The group changes before its first entry is read, so that entry gets the new group's
        // header and banner.
        if (Starts27(line, "## DIV of log_index_old.lst")) {
          Cache_Rewind();
          Old_Div();
        } else if (Starts27(line, "## END of log_index_old.lst")) {
          g_b->section = Section::All;
          Cache_Rewind();
        } else {
          Process_Entry(line);
        }
        break;
      case Section::All:
        Process_Entry(line);
        break;
    }
  }
  Fs_Close(f);
  // Stopped before the cache was loaded: the file stays as it is. Stopped
  // later: entries not reached yet are kept too, since the next build may
  // take its list of all files from the cache.
  if (cache_loaded) Cache_Save(g_run.saved_count, aborted);
  if (aborted) {
    // Nothing of this build's half-written raw files stays behind.
    Close_Raw_Files(true);
    return 0;
  }
  Log_Blank();
  // Must come before the files are closed, since closing clears their pointers.
  Www_Footer();
  Close_Raw_Files(false);
  return 1;
}
