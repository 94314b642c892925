#include "viewer/viewer_shell.h"

#include <ctime>
#include <string>
#include <string_view>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "base/sibling_write.h"
#include "index/index_tables.h"
#include "platform/fs.h"
#include "viewer/back_gif.h"
#include "viewer/shell_pages.h"

namespace {

// The temporary name: the final name with its last character made "_".
std::string Temp_Name(std::string_view name) {
  std::string t(name);
  if (!t.empty()) t.back() = '_';
  return t;
}

// Writes text (text mode: "\n" becomes CR LF) under final_name, directly or
// through its temporary name. An open failure logs the file's line and
// keeps the earlier file. A failed write (a full or broken device) logs a
// line too; through the temporary name the earlier file then stays in
// place instead of a cut-off copy.
void Write_One(std::string_view final_name, const std::string& text, bool via_temp) {
  const std::string not_open = "... Error " + std::string(final_name) + " not open !!";
  const std::string not_written = "... Error " + std::string(final_name) + " not written !!";
  if (!via_temp) {
    Fs_File* f = Log_Open(final_name, "wt");
    if (!f) {
      Log_Line(not_open);
      return;
    }
    bool ok = Fs_Puts(f, text) == 1;
    if (!Fs_Close(f) || !ok) Log_Line(not_written);
    return;
  }
  Sibling_Write w;
  if (!w.Open(Log_Path(final_name), "wt", Log_Path(Temp_Name(final_name)))) {
    Log_Line(not_open);
    return;
  }
  if (Fs_Puts(w.file(), text) != 1) w.Fail();
  if (!w.Close()) {
    Log_Line(not_written);
    return;
  }
  // A final file that cannot be replaced (held open elsewhere) stays in use
  // and the temporary file waits for the next build: nothing to report.
  w.Put();
}

std::string Build_Stamp() {
  // "%Y-%m-%d %H:%M:%S" cut to its first 16 characters: date, hours and
  // minutes, so two builds within a minute give the same title.
  std::string s = Fs_Format_Local(static_cast<int64_t>(std::time(nullptr)), "%Y-%m-%d %H:%M:%S");
  if (s.size() > 16) s.resize(16);
  return s;
}

}  // namespace

void Gen_Back_Gif() {
  const char kName[] = "log_index_back.gif";
  if (Fs_File* f = Log_Open(kName, "rb")) {
    int c = Fs_Getc(f);
    Fs_Close(f);
    if (c >= 0) return;  // kept whatever its content
  }
  Fs_File* f = Log_Open(kName, "wb");
  if (!f) {
    Log_Line("... Error file not open !!  @ Gen_Back_Gif");
    return;
  }
  std::string bytes = Hex_Decode(kBackGifHex);
  bool ok = Fs_Write(f, bytes.data(), bytes.size()) == bytes.size();
  if (!Fs_Close(f)) ok = false;
  if (!ok) {
    // An empty or cut-off tile is written again by the next build.
    Log_Line("... Error file not written !!  @ Gen_Back_Gif");
    Log_Delete(kName);
  }
}

void Write_Viewer_Shell() {
  const Index_Tables& t = g_index;
  const bool no_cache = g_run.no_cache != 0;
  Write_One(kTopPage, Top_Page(Build_Stamp()), true);
  Log_Delete("log_index_toq.html");
  Write_One("log_index_act.html", Act_Page(t.selector_width), true);
  Write_One("log_index_rcv.js", Rcv_Script(), true);
  Log_Delete("log_index_rcv.html");
  Sel_Inputs sel;
  sel.tables = &t;
  sel.no_cache = no_cache;
  sel.rapid = g_run.rapid != 0;
  Write_One("log_index_sel.html", Sel_Page(sel), true);
  // varFS starts on the "new" link, the third when www and all come first;
  // without the cache there is no new link and the www link is the first;
  // in Rapid mode (no www and all links) the new link is the first.
  Write_One("log_index_ctl.html", Ctl_Page(no_cache || sel.rapid ? 0 : 2), true);
  Write_One("log_index_jsl.html", Jsl_Page(), true);
  Write_One("log_index_skp.html", Skp_Page(), true);
  Write_One("log_index_sty.css", Sty_Css(t.selector_width), false);
  Write_One("log_index_hed.js", Hed_Script(), true);
  if (no_cache) {
    // Without a cache run there is nothing new to show.
    Log_Delete("log_index__new001.html");
    Log_Delete("log_index__old001.html");
  }
  Log_Delete("log_index_not.html");
}
