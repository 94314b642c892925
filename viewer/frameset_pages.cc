// The entry page, the inner frameset, the recovery script, the loader and
// the skip page.
#include <string>

#include "base/version.h"
#include "platform/codepage.h"
#include "viewer/shell_pages.h"

std::string Page_Head(std::string_view doc_type) {
  std::string s = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 ";
  s += doc_type;
  s += "//EN\">\n";
  s += R"JS(<HTML lang="ja">
<HEAD>
<META http-equiv="Content-Type"        content="text/html; charset=Shift_JIS">
<META http-equiv="Content-Style-Type"  content="text/css">
<META http-equiv="Content-Script-Type" content="text/javascript">
)JS";
  return s;
}

std::string Top_Page(std::string_view stamp16) {
  std::string s = Page_Head("Frameset");
  s += "<TITLE>[";
  s += stamp16;
  s += "] INDEX by CVN ver." CVN_VERSION "</TITLE>\n";
  // A cookie "NG::..." names no listing page (a foreign page took the
  // window before any slide show): there is nothing to go back to.
  s += R"JS(<SCRIPT TYPE="text/javascript">
var LOAD_END_frameA = new Number(0) ;
var LOAD_END_frame0 = new Number(0) ;
var LOAD_END_frame1 = new Number(0) ;
var LOAD_END_frame2 = new Number(0) ;
var CVN_FIX         = new Number(0) ;
var CVN_RCV         = new Number(0) ;
if (document.cookie.indexOf("NG:") != -1) CVN_RCV = 1 ;
if (document.cookie.indexOf("NG::") != -1) CVN_RCV = 0 ;
function on_load() {
    if (CVN_RCV == 1) {
        document.body.style.visibility = "hidden" ;
        recovery_page() ;
    }
}
window.onload = on_load ;
</SCRIPT>
<SCRIPT TYPE="text/javascript" SRC="log_index_rcv.js">
</SCRIPT>
</HEAD>
<FRAMESET COLS="0, *" BORDER=0>
<FRAMESET ROWS="50%, 50%, 0" BORDER=0>
<FRAME SRC="log_index_ctl.html" NAME="frameA" SCROLLING="NO" NORESIZE>
<FRAME SRC="log_index_jsl.html" NAME="frameB" SCROLLING="NO" NORESIZE>
<FRAME NAME="ID_CVN" SCROLLING="NO" NORESIZE>
</FRAMESET>
<FRAME SRC="log_index_act.html" NAME="frame0" SCROLLING="NO" NORESIZE>
</FRAMESET>
</HTML>
)JS";
  return s;
}

std::string Act_Page(int selector_width) {
  std::string s = Page_Head("Frameset");
  s += R"JS(<TITLE>log_index_act.html</TITLE>
<SCRIPT TYPE="text/javascript">
function on_unload() {
    parent.check_frame0(1) ;
}
window.onunload = on_unload ;
window.onpagehide = on_unload ;
function on_load() {
    if (parent.LOAD_END_frameA == 0) { setTimeout("on_load()", 100) ; return ; }
    if (parent.frameA.v.varFP.value == 1) frame2.location.href = parent.frameA.v.varAC.value ;
    parent.LOAD_END_frame0 = 1 ;
}
window.onload = on_load ;
parent.LOAD_END_frame0 = 0 ;
parent.LOAD_END_frame1 = 0 ;
</SCRIPT>
</HEAD>
)JS";
  s += "<FRAMESET COLS=\"" + std::to_string(selector_width) + ", *\" BORDER=0>\n";
  s += R"JS(<FRAME SRC="log_index_sel.html" NAME="frame1" SCROLLING="NO">
<FRAME NAME="frame2" SCROLLING="YES">
</FRAMESET>
</HTML>
)JS";
  return s;
}

std::string Rcv_Script() {
  // check_frame0 reads the title of whatever the main frame holds; a page of
  // another origin refuses the read, which marks it as foreign too. The
  // browser does not go back from an unload handler, so check_frame0 saves
  // the position itself and reopens the entry page (whose start-up then
  // recovers); unload and pagehide both end in on_unload, which acts once.
  // A saved page that takes the whole window while its slide is being built
  // (CVN_FIX 1) would leave the viewer for good, as nothing goes back:
  // where the browser lets the window see that navigation coming, it is
  // stopped and the viewer reopened on the same item instead.
  return R"JS(var CK ;
var RCV_DONE = 0 ;
function recovery_page() {
    if ((LOAD_END_frame0 == 0) || (LOAD_END_frame1 == 0) || (LOAD_END_frameA == 0)) { setTimeout("recovery_page()", 100) ; return ; }
    CK = document.cookie.split(":") ;
    frameA.v.var_1.value = CK[1] ;
    frameA.v.var_2.value = CK[2] ;
    frameA.v.var_S.value = CK[3] ;
    frameA.v.varSK.value = CK[4] ;
    frameA.v.varSS.value = CK[5] ;
    frameA.v.varFN.value = 0 ;
    frame0.frame1.form1.mode1.options[CK[4]].selected = true ;
    frame0.frame1.form1.mode2.options[CK[5]].selected = true ;
    LOAD_END_frame2 = 0 ;
    frame0.frame2.location.replace(CK[1] + ".html") ;
    setTimeout("recovery_page2()", 100) ;
}
function recovery_page2() {
    if (LOAD_END_frame2 == 0) { setTimeout("recovery_page2()", 100) ; return ; }
    frame0.frame1.show_sel() ;
    if (CK[3] == 0) frameA.htm_win(CK[2], 0) ;
    else            frameA.htm_win(CK[2], 1) ;
}
function save_position() {
    document.cookie = "NG:" + frameA.v.var_1.value + ":" + frameA.v.var_2.value + ":" + frameA.v.var_S.value + ":" + frameA.v.varSK.value + ":" + frameA.v.varSS.value + ":" ;
}
function check_frame0(WAIT) {
    if (WAIT == 1) { setTimeout("check_frame0(0)", 100) ; return ; }
    var T ;
    try { T = frame0.document.title ; } catch (e) { T = "" ; }
    if ((T.indexOf("SLIDE SHOW by CVN") == 0) || (T.indexOf("log_index_act.html") == 0)) return ;
    CVN_FIX = 1 ;
    save_position() ;
    RCV_DONE = 1 ;
    location.replace("log_index_top.html") ;
}
function on_unload() {
    if (RCV_DONE == 1) return ;
    RCV_DONE = 1 ;
    if (CVN_FIX == 0) { document.cookie = "OK" ; return ; }
    save_position() ;
    history.back() ;
    document.open() ;
    document.write("<HTML>") ;
    document.write("<BODY onLoad='location.href=\"log_index_top.html\"'>") ;
    document.write("</BODY>") ;
    document.write("</HTML>") ;
    document.close() ;
}
function on_navigate(e) {
    if ((CVN_FIX != 1) || (RCV_DONE == 1) || !e.cancelable) return ;
    e.preventDefault() ;
    save_position() ;
    RCV_DONE = 1 ;
    setTimeout("location.replace(\"log_index_top.html\")", 0) ;
}
if (window.navigation) navigation.addEventListener("navigate", on_navigate) ;
window.onunload = on_unload ;
window.onpagehide = on_unload ;
window.onpageshow = function (e) { if (e.persisted) RCV_DONE = 0 ; } ;
)JS";
}

std::string Jsl_Page() {
  std::string s = Page_Head("Transitional");
  // PAGE_LEN starts at 0 so that a missing data file leaves an empty slide
  // ("0 / 0") instead of a script error.
  s += R"JS(<TITLE>CVN javascript loader</TITLE>
<SCRIPT TYPE="text/javascript">
LE_frameA = parent.LOAD_END_frameA ;
function on_load() {
    if (LE_frameA != 0) parent.frameA.v.varDE.value = 1 ;
}
window.onload = on_load ;
</SCRIPT>
</HEAD>

<BODY>
<SCRIPT TYPE="text/javascript">
if (LE_frameA != 0) {
    PAGE_LEN = 0 ;
    D1 = new Array() ;
    D2 = new Array() ;
    D3 = new Array() ;
    D4 = new Array() ;
    D5 = new Array() ;
    E1 = new Array() ;
    E2 = new Array() ;
    E3 = new Array() ;
    E4 = new Array() ;
}
</SCRIPT>
<SCRIPT TYPE="text/javascript">
if ((LE_frameA != 0) && (parent.frameA.v.var_0.value != 0)) {
    document.write("<SCRIPT TYPE=\"text/javascript\" CHARSET=\"Shift_JIS\" SRC=\"" + parent.frameA.v.var_1.value + ".js\"><\/SCRIPT>") ;
}
</SCRIPT>
<SCRIPT TYPE="text/javascript">
if ((LE_frameA != 0) && (parent.frameA.v.var_0.value != 0)) {
    document.write("<SCRIPT TYPE=\"text/javascript\">\n") ;
    document.write("var V = parent.frameA.v ;\n") ;
    document.write("var N = " + Number(parent.frameA.v.var_2.value) + " ;\n") ;
    document.write("V.varPL.value = PAGE_LEN ;\n") ;
    if (parent.frameA.v.var_S.value == 0) {
        document.write("V.varDL.value = D1.length - 1 ;\n") ;
        document.write("if (N == 0) N = D1.length - 1 ;\n") ;
        document.write("V.varD1.value = D1[N] ;\n") ;
        document.write("V.varD2.value = D2[N] ;\n") ;
        document.write("V.varD3.value = D3[N] ;\n") ;
        document.write("V.varD4.value = D4[N] ;\n") ;
        document.write("V.varD5.value = D5[N] ;\n") ;
    }
    else {
        document.write("V.varDL.value = E1.length - 1 ;\n") ;
        document.write("if (N == 0) N = E1.length - 1 ;\n") ;
        document.write("V.varE1.value = E1[N] ;\n") ;
        document.write("V.varE2.value = E2[N] ;\n") ;
        document.write("V.varE3.value = E3[N] ;\n") ;
        document.write("V.varE4.value = E4[N] ;\n") ;
    }
    document.write("<\/SCRIPT>") ;
}
</SCRIPT>
</BODY>
</HTML>
)JS";
  return s;
}

std::string Skp_Page() {
  return R"JS(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<HTML lang="ja">
<HEAD>
<META http-equiv="Content-Type" content="text/html; charset=Shift_JIS">
<TITLE>log_index_skp.html</TITLE>
</HEAD>
<BODY TEXT="#000000" BGCOLOR="#FFFFBB">
</BODY>
</HTML>
)JS";
}
