/*
 * Writes the page of host links piece by piece into the raw file of the www listing. The header
 * must come first, then one call per host, then the footer, which closes the raw file and puts it
 * in place of the finished page. The table is built in the browser: the cells are script
 * statements, so that the number of columns can follow the window width. Whether a cell has been
 * written is kept between the calls and decides if there is a table to close.
 */
#include "index/www_page.h"

#include <cstdio>
#include <string>

#include "base/file_helpers.h"
#include "base/text.h"
#include "index/html_escape.h"
#include "index/listing_state.h"
#include "index/page_texts.h"

namespace {

// Set by the first cell and cleared by the header. The first cell opens a script element that
// stays open across the later cells, so the footer may close it only when this is true.
bool g_any_cell = false;

// Without an open raw file the text is dropped, so the callers need no check of their own.
void Put(const std::string& s) {
  if (g_work[kListingWww].raw) Fs_Puts(g_work[kListingWww].raw, s);
}

// tr_tr uses X and X_MOD, which the first cell defines; it runs only after that. X starts at 1, so
// with four columns the row breaks after cells 4 and 8. on_load tries again after 100 ms until the
// three other frames have set their load flags, because it reaches into them.
const char kWwwScript[] =
    "<SCRIPT TYPE=\"text/javascript\">\n"
    "function tr_tr() {\n"
    "    if ((X % X_MOD) == 0) document.write(\"<\\/TR><TR>\") ;\n"
    "    X ++ ;\n"
    "}\n"
    "function on_resize() {\n"
    "    location.reload() ;\n"
    "}\n"
    "var SF_OLD_KEY = 0 ;\n"
    "function on_keyup() {\n"
    "    KEY_X = event.keyCode ;\n"
    "    if (KEY_X == 70) {\n"
    "        if      (SF_OLD_KEY == 0) document.links[0].focus() ;\n"
    "        else if (SF_OLD_KEY == 1) document.links[document.links.length / 2].focus() ;\n"
    "        else if (SF_OLD_KEY == 2) document.links[document.links.length - 1].focus() ;\n"
    "        SF_OLD_KEY = (SF_OLD_KEY + 1) % 3 ;\n"
    "    }\n"
    "    else if (KEY_X == 76) {\n"
    "        parent.frame1.document.links[0].focus() ;\n"
    "    }\n"
    "}\n"
    "document.onkeyup = on_keyup ;\n"
    "var BRINK_F = 0 ;\n"
    "function focus_brink() {\n"
    "    FCB.style.backgroundColor = (BRINK_F == 0) ? \"transparent\" : \"#FF66CC\" ;\n"
    "    BRINK_F = (BRINK_F + 1) % 2 ;\n"
    "}\n"
    "function FC(x) {\n"
    "    var H = 2 ;\n"
    "    FCB.style.top    = x.offsetParent.offsetParent.offsetTop  + x.offsetParent.offsetTop  + x.offsetTop + "
    "x.offsetHeight - H ;\n"
    "    FCB.style.left   = x.offsetParent.offsetParent.offsetLeft + x.offsetParent.offsetLeft + x.offsetLeft ;\n"
    "    FCB.style.width  = x.offsetWidth ;\n"
    "    FCB.style.height = H ;\n"
    "    FCB.style.visibility = \"visible\" ;\n"
    "}\n"
    "function set_www_focus(x, y, z) {\n"
    "    parent.parent.frameA.set_www_focus(x, y, z) ;\n"
    "}\n"
    "function on_load() {\n"
    "    if (parent.parent.LOAD_END_frameA == 0) { setTimeout(\"on_load()\", 100) ; return ; }\n"
    "    if (parent.parent.LOAD_END_frame0 == 0) { setTimeout(\"on_load()\", 100) ; return ; }\n"
    "    if (parent.parent.LOAD_END_frame1 == 0) { setTimeout(\"on_load()\", 100) ; return ; }\n"
    "    if ((parent.parent.frameA.v.varFN.value > 0) && (document.links.length >= 1)) {\n"
    "        if (parent.parent.CVN_RCV == 0) document.links[0].focus() ;\n"
    "        SF_OLD_KEY = 1 ;\n"
    "    }\n"
    "    else if (document.links.length == 0) {\n"
    "        parent.parent.frameA.v.varFX.value = 1 ;\n"
    "    }\n"
    "    parent.parent.frameA.v.varFN.value = 0 ;\n"
    "    parent.frame1.show_sel() ;\n"
    "    setInterval(\"focus_brink()\", 250) ;\n"
    "}\n"
    "window.onresize = on_resize ;\n"
    "window.onload   = on_load ;\n"
    "</SCRIPT>\n";

}  // namespace

void Www_Header() {
  g_any_cell = false;
  Put(Page_Head() + "log_index_www.html</TITLE>\n");
  Put(kWwwScript);
  Put(Www_Head_End() + "<HR>\n");
}

void Www_Cell(std::string_view host, int host_number, int host_page, int position) {
  // A width of 1000 gives floor(1000 / 224) = 4 columns. Below 224 the result is 0, and X % 0 is
  // NaN in JavaScript, so no row would ever break; hence the minimum of 1.
  if (!g_any_cell) {
    g_any_cell = true;
    Put("<SCRIPT TYPE=\"text/javascript\">\n"
        "var X = 1 ;\n"
        "var X_MOD = Math.floor(document.body.clientWidth / 224) ;\n"
        "if (X_MOD == 0) X_MOD = 1 ;\n"
        "document.write('<TABLE ALIGN=\"CENTER\" CELLSPACING=\"0\" WIDTH=\"98%\">') ;\n"
        "document.write('<TR>') ;\n");
  }
  char nums[96];
  // The quotes carry a backslash because the link sits inside a single-quoted script string. Page
  // 3, host 12 and position 5 give set_www_focus(\'003\', \'12\', 5). Three ints of full length
  // make 71 characters, which fit the buffer.
  std::snprintf(nums, sizeof nums, "javascript:set_www_focus(\\'%03d\\', \\'%d\\', %d)", host_page, host_number,
                position);
  Put(std::string("document.write('<TD><A HREF=\"") + nums + "\" onFocus=\"FC(this)\">" + Js_Html_Str1(host) +
      "<\\/A><\\/TD>') ;\n" + "tr_tr() ;\n");
}

void Www_Footer() {
  if (g_any_cell) Put("document.write('<\\/TR>') ;\ndocument.write('<\\/TABLE>') ;\n</SCRIPT>\n");
  Put("<HR>\n</BODY>\n</HTML>\n");
  Listing_Work& w = g_work[kListingWww];
  // With no raw file there is nothing to move, so the page under its final name is left alone.
  if (!w.raw) return;
  Fs_Close(w.raw);
  w.raw = nullptr;
  Log_Replace(Raw_Listing_Name(g_index.listings[kListingWww].base_name), g_index.listings[kListingWww].base_name);
}
