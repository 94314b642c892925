// The hidden control frame: the state form shared by all frames, the
// navigation functions, the slide-show engine, and the slide-show page it
// writes into the main frame line by line.
#include <string>

#include "platform/codepage.h"
#include "viewer/script_writer.h"
#include "viewer/shell_pages.h"

namespace {

// The functions before the slide-show writer.
const char kCtlFunctions[] = R"JS(var var_0_OLD = 0 ;
var TID_make_ss_frame ;
function clear_TID_make_ss_frame() {
    clearTimeout(TID_make_ss_frame) ;
}
function make_ss_frame(QJ) {
    v.varDE.value = 0 ;
    if (v.var_0.value != 0) var_0_OLD = v.var_0.value ;
    parent.frameB.location.reload() ;
    load_img(QJ) ;
}
function focus_ss_frame() {
    var F = parent.frame0 ;
    if ((v.var_0.value == 0) && (F.document.title == "SLIDE SHOW by CVN")) {
        F.form1.button_md.style.color = "black" ;
        F.form1.button_ad.style.color = "black" ;
        F.form1.button_as.style.color = "black" ;
        F.form1.button_ai.style.color = "black" ;
        F.form1.button_mi.style.color = "black" ;
        var N = (Math.abs(var_0_OLD) == 1) ? var_0_OLD * 2 : 0 ;
        F.form1.elements[2 + N].focus() ;
        v.varFF.value = 1 ;
    }
    if (((v.varNH.value == 1) || (v.varNH.value == 2)) && (F.length == 1)) {
        var D = F.iframe1.document ;
        D.open() ;
@PLACEHOLDER@        D.close() ;
    }
    if (v.varOL.value == 1) {
        v.var_0.value = var_0_OLD ;
        v.var_1.value = v.var1N.value ;
        v.var_2.value = v.var2N.value ;
        v.var_S.value = v.varSN.value ;
        setTimeout("make_ss_frame(0)", 10) ;
        return ;
    }
    if (Math.abs(v.var_0.value) == 3) {
        v.var_1.value = v.var1N.value ;
        v.var_2.value = v.var2N.value ;
        v.var_S.value = v.varSN.value ;
        var T ;
        if      (v.varSS.value == 0) T = 100 ;
        else if (v.varSS.value == 1) T = 500 ;
        else if (v.varSS.value == 2) T = 2000 ;
        else if (v.varSS.value == 3) T = 5000 ;
        else                         T = 15000 ;
        TID_make_ss_frame = setTimeout("make_ss_frame(0)", T) ;
    }
}
function load_img(QJ) {
    if (v.varDE.value != 1) { setTimeout("load_img(" + QJ + ")", 50) ; return ; }
    if (QJ == 1) {
        var T = (v.var_S.value == 0) ? v.varD5.value : v.varE1.value ;
        if (T != "") parent.location.href = T ;
        return ;
    }
    v.varOL.value = 0 ;
    var U = (v.var_S.value == 0) ? v.varD1.value : v.varE1.value ;
    if ((v.varSK.value == 1) && (U.search(/-(OLD|old)[0-9][0-9][0-9][0-9]/) != -1)) v.varOL.value = 1 ;
    set_slide_show(0) ;
}
function htm_win(HTM_NUM, S) {
    if (parent.frame0.length != 2) return ;
    var X = parent.frame0.frame2.location.href ;
    X = X.substring(X.lastIndexOf("/") + 1, X.lastIndexOf(".")) ;
    v.var_1.value = X ;
    v.var_2.value = HTM_NUM ;
    v.var_S.value = S ;
    v.var_0.value = 1 ;
    make_ss_frame_wait(1) ;
}
function make_ss_frame_wait(WAIT) {
    if (WAIT == 1) { setTimeout("make_ss_frame_wait(0)", 100) ; return ; }
    make_ss_frame(v.varQJ.value) ;
}
function page_jump(X) {
    if (parent.frame0.length != 2) return ;
    var N = "A00" + X ;
    N = N.substring(N.length - 3) ;
    if (N == "000") return ;
    var U = parent.frame0.frame2.location.href ;
    U = U.substring(0, U.lastIndexOf("log_index__") + 14) + N + ".html" ;
    focus_req(2) ;
    parent.frame0.frame2.location.href = U ;
}
function focus_req(X) {
    v.varFN.value = X ;
}
function focus_page_next() {
    if (parent.frame0.length != 2) return ;
    if ((parent.LOAD_END_frame0 == 0) || (parent.LOAD_END_frame1 == 0)) { setTimeout("focus_page_next()", 100) ; return ; }
    var F = parent.frame0.frame2 ;
    if (v.varFN.value == 1) {
        if (parent.LOAD_END_frame2 == 0) { setTimeout("focus_page_next()", 100) ; return ; }
        F.focus() ;
        F.form_end.elements[1].focus() ;
        F.scrollBy(0, 100) ;
    }
    else if (v.varFN.value == 2) {
        F.focus() ;
        F.form_top.elements[2].focus() ;
    }
    v.varFN.value = 0 ;
    parent.frame0.frame1.show_sel() ;
}
var www_link_num = 0 ;
function set_www_focus(x, y, z) {
    if (parent.frame0.length != 2) return ;
    v.varFN.value = 0 ;
    parent.LOAD_END_frame2 = 0 ;
    parent.frame0.frame2.location.href = "log_index__all" + x + ".html#" + y ;
    www_link_num = z ;
    setTimeout("set_www_focus_2()", 100) ;
}
function set_www_focus_2() {
    if (parent.LOAD_END_frame2 == 0) { setTimeout("set_www_focus_2()", 100) ; return ; }
    setTimeout("parent.frame0.frame2.document.links[www_link_num].focus()", 500) ;
}
function on_load_frame2() {
    if (parent.frame0.length != 2) return ;
    if ((parent.LOAD_END_frame0 == 0) || (parent.LOAD_END_frame1 == 0)) { setTimeout("on_load_frame2()", 100) ; return ; }
    var F = parent.frame0.frame2 ;
    if (v.varFP.value == 1) {
        var M = ((v.var_S.value == 0) ? "IMG(" : "HTM(") + v.var_2.value + ")" ;
        for (var i = 0 ; i < F.document.links.length ; i ++) {
            var L = F.document.links[i] ;
            if (L.href.indexOf(M) != -1) {
                F.focus() ;
                L.focus() ;
                if (F.document.body.scrollTop > 0) F.scrollBy(0, F.document.body.clientHeight / 2) ;
                else F.scrollBy(0, L.offsetTop - F.document.body.clientHeight / 2) ;
                break ;
            }
        }
    }
    else if (F.No_Data_Flag == 1) {
        v.varFX.value = 1 ;
        parent.frame0.frame1.show_sel() ;
    }
    v.varFP.value = 0 ;
}
function Watch_URL(WAIT) {
    if ((parent.frame0.length != 1) || (v.varNH.value != 0)) return ;
    if (WAIT == 0) { setTimeout("Watch_URL(1)", 200) ; return ; }
    var F = parent.frame0 ;
    var U = null ;
    try { U = F.iframe1.location.href ; } catch (e) { U = null ; }
    if (U == null) {
        var T = F.div_TITLE.innerText ;
        if (T.indexOf("？") != 0) {
            if (T == "") F.div_TITLE.innerText = "？ (UnknownTitle)" ;
            else         F.div_TITLE.innerText = "？ " + T ;
        }
        setTimeout("Watch_URL(1)", 200) ;
        return ;
    }
    var B = location.href.length - 18 ;
    v.varIL.value = U.substring(B, B + 512) ;
    if (v.varIL.value != v.varIO.value) {
        if (v.varIL.value.indexOf("/dnserror.htm") != -1) {
            F.div_URL.innerHTML = "" ;
            F.div_TITLE.innerHTML = "" ;
            F.iframe1.document.bgColor = "#FFFF77" ;
            setTimeout("history.back()", 100) ;
        }
        else {
            F.div_URL.innerHTML = "<A HREF=\"" + v.varIL.value + "\">" + v.varIL.value + "<\/A>" ;
            var T ;
            try {
                T = F.iframe1.document.title ;
                if (T == "") T = "(NoTitle)" ;
            } catch (e) { T = "？ (UnknownTitle)" ; }
            F.div_TITLE.innerText = T ;
        }
    }
    if ((Math.abs(v.var_0.value) == 3) || (v.varOL.value == 1)) return ;
    v.varIO.value = v.varIL.value ;
    setTimeout("Watch_URL(1)", 200) ;
}
)JS";

// The placeholder an inline frame gets when the item's own document is not
// loaded there.
const char kPlaceholder[] = R"JS(<HTML>
<HEAD>
<META http-equiv="Content-Type" content="text/html; charset=Shift_JIS">
<TITLE>log_index_not.html</TITLE>
<STYLE TYPE="text/css">
 A:hover {background-color:#77FF77; color:#0000FF}
</STYLE>
</HEAD>
%if (v.varOL.value == 0) {
<BODY BGCOLOR="#B0FFF0" TEXT="#000000" LINK="#5555FF" VLINK="#5555FF" ALINK="#5555FF" STYLE="font-family:'ＭＳ Ｐゴシック'">
%} else {
<BODY BGCOLOR="#FFFFBB" TEXT="#000000" LINK="#5555FF" VLINK="#5555FF" ALINK="#5555FF" STYLE="font-family:'ＭＳ Ｐゴシック'">
%}
<TABLE WIDTH="100%" HEIGHT="100%">
<TR><TD ALIGN="CENTER" VALIGN="TOP">
<BR>
<HR>
</TD></TR>
<TR><TD ALIGN="CENTER" VALIGN="MIDDLE">
<FONT SIZE=4 COLOR="#508080"><B>
%if (v.varOL.value == 1) {
SKIP<BR><BR>
%}
<A HREF="@{v.varE1.value}@">@{v.varE1.value}@</A>
%if (v.varNH.value == 2) {
<BR><BR><FONT COLOR="#FF0000">このページは、正常に表示できませんでした！</FONT>
%}
</B></FONT>
</TD></TR>
<TR><TD ALIGN="CENTER" VALIGN="BOTTOM">
<HR>
<BR>
</TD></TR>
</TABLE>
</BODY>
</HTML>)JS";

// The slide-show page. "The last item of the page" (item 0, after a step
// back across a page boundary) is resolved into the state form at once, so
// that leaving the slide show there focuses that item's link. Its resize
// handler rebuilds the slide through the
// control frame: a reload would load the address of a page written by
// script, which is the control frame's own.
const char kSlidePage[] = R"JS(<HTML>
<HEAD>
<META http-equiv="Content-Type" content="text/html; charset=Shift_JIS">
<TITLE>SLIDE SHOW by CVN</TITLE>
<STYLE TYPE="text/css">
 BODY {margin:0px}
 .A {text-decoration:none; color:#0000FF; background-color:#DDFFDD}
 .B {color:#FF9900; background-color:#FFFF99}
 .C {color:#0000FF}
 A:hover {background-color:#77FF77; color:#0000FF}
</STYLE>
<SCRIPT TYPE="text/javascript">
function on_resize() {
    if (KEY_E != 1) return ;
%if (SHOW_MODE == 0) {
    if (Math.abs(parent.frameA.v.var_0.value) == 3) ij_auto_stop() ;
    else parent.frameA.set_slide_show(0) ;
%} else {
    parent.frameA.set_slide_show(1) ;
%}
}
function on_unload() {
    parent.check_frame0(1) ;
}
var Watch_URL_Req = 0 ;
var make_ss_fix   = 0 ;
%if (SHOW_MODE == 0) {
function on_load() {
    if (parent.LOAD_END_frameA == 0) { setTimeout("on_load()", 100) ; return ; }
    parent.CVN_FIX = 0 ;
    var N = parent.frameA.v.var_0.value ;
    if (N == 0) {
        if (parent.frameA.v.varFF.value == 0) { highlight_as() ; form1.button_as.focus() ; }
    }
    if (N == -1) { next_set("dec") ; parent.frameA.v.var_0.value = 0 ; }
    if (N ==  1) { next_set("inc") ; parent.frameA.v.var_0.value = 0 ; }
    if (N == -2) parent.frameA.v.var_0.value = -3 ;
    if (N ==  2) parent.frameA.v.var_0.value =  3 ;
    if (N <= -2) { next_set("dec") ; highlight_ad() ; }
    if (N >=  2) { next_set("inc") ; highlight_ai() ; }
    parent.frameA.focus_ss_frame() ;
    KEY_E = 1 ;
    if (Watch_URL_Req == 1) parent.frameA.Watch_URL(0) ;
}
function next_set(INC_DEC) {
    FILE_NAME_BAK   = FILE_NAME ;
    IMG_HTM_NUM_BAK = IMG_HTM_NUM ;
    if (INC_DEC == "dec") dec_var() ;
    else                  inc_var() ;
    parent.frameA.v.var1N.value = FILE_NAME ;
    parent.frameA.v.var2N.value = IMG_HTM_NUM ;
    parent.frameA.v.varSN.value = IH_SEL ;
    FILE_NAME   = FILE_NAME_BAK ;
    IMG_HTM_NUM = IMG_HTM_NUM_BAK ;
}
function inc_var() {
    if (IMG_HTM_NUM >= D_LEN) {
        if (FILE_NAME == END_FILE) { parent.frameA.v.var_0.value = 0 ; parent.frameA.v.varOL.value = 0 ; }
        else { FILE_NAME = INC_FILE ; IMG_HTM_NUM = 1 ; }
    }
    else IMG_HTM_NUM ++ ;
}
function dec_var() {
    if (IMG_HTM_NUM <= 1) {
        if (FILE_NAME == BGN_FILE) { parent.frameA.v.var_0.value = 0 ; parent.frameA.v.varOL.value = 0 ; }
        else { FILE_NAME = DEC_FILE ; IMG_HTM_NUM = 0 ; }
    }
    else IMG_HTM_NUM -- ;
}
function ij_inc() {
    inc_var() ;
    parent.frameA.v.var_1.value = FILE_NAME ;
    parent.frameA.v.var_2.value = IMG_HTM_NUM ;
    parent.frameA.v.var_S.value = IH_SEL ;
}
function ij_dec() {
    dec_var() ;
    parent.frameA.v.var_1.value = FILE_NAME ;
    parent.frameA.v.var_2.value = IMG_HTM_NUM ;
    parent.frameA.v.var_S.value = IH_SEL ;
}
function ij_manu_inc() {
    ij_inc() ;
    highlight_mi() ;
    parent.frameA.v.var_0.value = 1 ;
    parent.frameA.make_ss_frame(0) ;
}
function ij_manu_dec() {
    ij_dec() ;
    highlight_md() ;
    parent.frameA.v.var_0.value = -1 ;
    parent.frameA.make_ss_frame(0) ;
}
function ij_auto_inc() {
    if (make_ss_fix == 1) return ;
    ij_inc() ;
    highlight_ai() ;
    parent.frameA.v.var_0.value = 2 ;
    parent.frameA.make_ss_frame(0) ;
}
function ij_auto_dec() {
    if (make_ss_fix == 1) return ;
    ij_dec() ;
    highlight_ad() ;
    parent.frameA.v.var_0.value = -2 ;
    parent.frameA.make_ss_frame(0) ;
}
function ij_auto_stop() {
    var N = parent.frameA.v.var_0.value ;
    parent.frameA.v.var_0.value = 0 ;
    parent.frameA.v.varOL.value = 0 ;
    parent.frameA.clear_TID_make_ss_frame() ;
    if ((N == 3) || (N == -3)) {
        make_ss_fix = 1 ;
        parent.frameA.make_ss_frame(0) ;
    }
}
function lowlight_as() {
    form1.button_as.style.color = "black" ;
}
function highlight_md() {
    lowlight_as() ;
    form1.button_md.style.color = "orange" ;
    form1.button_md.focus() ;
}
function highlight_ad() {
    lowlight_as() ;
    form1.button_ad.style.color = "orange" ;
    form1.button_ad.focus() ;
}
function highlight_ai() {
    lowlight_as() ;
    form1.button_ai.style.color = "orange" ;
    form1.button_ai.focus() ;
}
function highlight_mi() {
    lowlight_as() ;
    form1.button_mi.style.color = "orange" ;
    form1.button_mi.focus() ;
}
function highlight_as() {
    form1.button_as.style.color = "black" ;
    form1.button_as.focus() ;
}
function on_keyup() {
    if (KEY_E != 1) return ;
    KEY_X = event.keyCode ;
    if      ((KEY_X == 37) || (KEY_X == 66)) form1.button_md.click() ;
    else if ((KEY_X == 39) || (KEY_X == 78)) form1.button_mi.click() ;
    else if (KEY_X == 188) form1.button_ad.click() ;
    else if (KEY_X == 190) form1.button_ai.click() ;
    else if ((KEY_X == 81) || (KEY_X == 69)) form1.button_ex.click() ;
    else if (KEY_X == 79) {
        if ((HTM_URL != "") && (document.links.length > 0)) document.links[document.links.length - 1].click() ;
    }
}
%} else {
function on_load() {
    if (parent.LOAD_END_frameA == 0) { setTimeout("on_load()", 100) ; return ; }
    parent.CVN_FIX = 0 ;
    form1.button_bk.focus() ;
    KEY_E = 1 ;
    if (Watch_URL_Req == 1) parent.frameA.Watch_URL(0) ;
}
function on_keyup() {
    if (KEY_E != 1) return ;
    KEY_X = event.keyCode ;
    if      (KEY_X == 37) form1.button_bk.click() ;
    else if (KEY_X == 69) form1.button_ex.click() ;
    else if (KEY_X == 79) {
        if (document.links.length > 0) document.links[document.links.length - 1].click() ;
    }
}
%}
function exit_slide_show() {
    parent.frameA.v.var_0.value = 0 ;
    parent.frameA.v.varOL.value = 0 ;
    parent.frameA.v.varFP.value = 1 ;
    parent.LOAD_END_frame0 = 0 ;
    location.href = "log_index_act.html" ;
}
function on_keydown() {
    KEY_X = event.keyCode ;
    if (window.length == 1) {
        try {
            if      (KEY_X == 40) iframe1.scrollBy(0, 100) ;
            else if (KEY_X == 38) iframe1.scrollBy(0, -100) ;
            else if (KEY_X == 34) iframe1.scrollBy(0, iframe1.innerHeight * 9 / 10) ;
            else if (KEY_X == 33) iframe1.scrollBy(0, -iframe1.innerHeight * 9 / 10) ;
            else if (KEY_X == 36) iframe1.scrollTo(0, 0) ;
            else if (KEY_X == 35) iframe1.scrollTo(0, iframe1.document.body.scrollHeight) ;
        } catch (e) { }
    }
%if (SHOW_MODE == 0) {
    if ((KEY_X == 32) && (Math.abs(parent.frameA.v.var_0.value) == 3)) form1.button_as.focus() ;
    ij_auto_stop() ;
%}
}
function on_mousedown() {
%if (SHOW_MODE == 0) {
    ij_auto_stop() ;
%}
}
var KEY_X = 0 ;
var KEY_E = 0 ;
window.onresize = on_resize ;
window.onpagehide = on_unload ;
document.onmousedown = on_mousedown ;
document.onkeydown = on_keydown ;
document.onkeyup = on_keyup ;
window.status = "" ;
window.focus() ;
</SCRIPT>
<BASE TARGET="_parent">
</HEAD>
<BODY BACKGROUND="log_index_back.gif" BGCOLOR="#CCFFCC" onUnload="on_unload()">
<SCRIPT TYPE="text/javascript">
parent.frameA.v.varNH.value = 0 ;
var Y_MAX = document.body.clientHeight - @{Number(v.varMH.value)}@ * 2 - 14 ;
</SCRIPT>
%if (SHOW_MODE == 0) {
<SCRIPT TYPE="text/javascript">
var FILE_NAME   = "@{v.var_1.value}@" ;
var IMG_HTM_NUM = @{Number(v.var_2.value)}@ ;
var IH_SEL      = @{Number(v.var_S.value)}@ ;
var PAGE_LEN    = @{Number(v.varPL.value)}@ ;
var D_LEN       = @{Number(v.varDL.value)}@ ;
%if (v.var_S.value == 0) {
var IMG_URL  = "@{v.varD1.value}@" ;
var X        = @{Number(v.varD2.value)}@ ;
var Y        = @{Number(v.varD3.value)}@ ;
var IMG_DATE = "@{v.varD4.value}@" ;
var HTM_URL  = "@{v.varD5.value}@" ;
%} else {
var HTM_URL   = "@{v.varE1.value}@" ;
var HTM_DATE  = "@{v.varE2.value}@" ;
var HTM_TITLE = "@{v.varE3.value}@" ;
var HTM_VALID = @{Number(v.varE4.value)}@ ;
%}
var INDEX_NAME = "@{v.varIN.value.replace(/(["\\])/g, "\\$1")}@" ;
parent.frameA.v.varAC.value = FILE_NAME + ".html" ;
var X0 = 0 ;
var Y0 = 0 ;
var R  = "" ;
if (IH_SEL == 0) {
    if ((X == 0) || (Y == 0)) { X = 100 ; Y = 100 ; }
    X0 = X ;
    Y0 = Y ;
    var X1 = document.body.clientWidth - 16 ;
    if (X1 < 100) X1 = 100 ;
    var Y1 = Y_MAX - 10 ;
    if (Y1 < 100) Y1 = 100 ;
    if (X > X1) { Y = Math.floor(Y * X1 / X) ; X = X1 ; }
    if (Y > Y1) { X = Math.floor(X * Y1 / Y) ; Y = Y1 ; }
    if ((X != X0) || (Y != Y0)) {
        if (X > Y) R = " (" + Math.floor(X * 100 / X0) + "%)" ;
        else       R = " (" + Math.floor(Y * 100 / Y0) + "%)" ;
    }
}
if (IMG_HTM_NUM <= 0) {
    IMG_HTM_NUM = D_LEN ;
    if (IMG_HTM_NUM < 1) IMG_HTM_NUM = 1 ;
    parent.frameA.v.var_2.value = IMG_HTM_NUM ;
}
var A = FILE_NAME.substring(0, FILE_NAME.length - 3) ;
var N = ("1" + FILE_NAME.substring(FILE_NAME.length - 3)) - 1000 ;
var NOW_PAGE = N ;
var S = "A00" + (N + 1) ;
var INC_FILE = A + S.substring(S.length - 3) ;
S = "A00" + (N - 1) ;
var DEC_FILE = A + S.substring(S.length - 3) ;
var BGN_FILE = A + "001" ;
S = "A00" + PAGE_LEN ;
var END_FILE = A + S.substring(S.length - 3) ;
var FILE_NAME_BAK   = FILE_NAME ;
var IMG_HTM_NUM_BAK = IMG_HTM_NUM ;
</SCRIPT>
%}
<DIV STYLE="font-family:'ＭＳ Ｐゴシック'">
<TABLE WIDTH="100%" HEIGHT="100%" CELLSPACING=0 CELLPADDING=0>
<TR><TD>
<TABLE WIDTH="100%" CELLSPACING=0 CELLPADDING=0 STYLE="margin-top:1px"><TR><TD ALIGN="RIGHT">
<SPAN ID="div_TITLE" STYLE="position:absolute; top:4px; left:15px; color:#005500">
%if (SHOW_MODE == 0) {
<SCRIPT TYPE="text/javascript">
if (D_LEN >= 1) {
    if (IH_SEL == 0) {
        document.write("[" + IMG_DATE + "]　" + IMG_URL + "</SPAN>") ;
        document.write("<SPAN STYLE=\"position:absolute; left:15px; top:@{Number(v.varMH.value) + 3}@px; background-color:#CCFFCC\"><FONT COLOR=\"#FF4000\">" + X0 + "×" + Y0 + R + "</FONT>") ;
    }
    else document.write("[" + HTM_DATE + "] " + HTM_TITLE) ;
}
</SCRIPT>
%}
</SPAN>
%if (SHOW_MODE == 0) {
<SCRIPT TYPE="text/javascript">
document.write("<SPAN STYLE=\"position:relative; padding:3px 15px 1px 15px; background-color:#CCFFCC\"><B><FONT COLOR=\"#F030A0\">" + INDEX_NAME + "</FONT></B>　<FONT COLOR=\"#FF4000\">") ;
if (D_LEN < 1) document.write(NOW_PAGE + "/" + PAGE_LEN + " [ " + "0" + "/" + "0" + " ]") ;
else           document.write(NOW_PAGE + "/" + PAGE_LEN + " [ " + IMG_HTM_NUM + "/" + D_LEN + " ]") ;
document.write("</FONT></SPAN>") ;
</SCRIPT>
%} else {
　
%}
</TD></TR></TABLE>
</TD></TR>
%if ((SHOW_MODE == 1) || ((v.varDL.value >= 1) && (v.var_S.value != 0))) {
<TR><TD HEIGHT=2 BGCOLOR="GRAY"></TD></TR>
%} else {
<TR><TD HEIGHT=4></TD></TR>
%}
<SCRIPT TYPE="text/javascript">
document.write("<TR><TD ALIGN=\"CENTER\" HEIGHT=\"" + Y_MAX + "\">") ;
</SCRIPT>
%if (SHOW_MODE == 0) {
%if (v.varDL.value < 1) {
%if (v.var_S.value == 0) {
<DIV STYLE="font-size:160%; color:#508080">&gt;&gt;&gt;　　No　image　file　in　this　page ！　&lt;&lt;&lt;</DIV>
%} else {
<DIV STYLE="font-size:160%; color:#508080">&gt;&gt;&gt;　　No　html　file　in　this　page ！　&lt;&lt;&lt;</DIV>
%}
%} else if (v.var_S.value == 0) {
<SCRIPT TYPE="text/javascript">
document.write("<A HREF=\"" + IMG_URL + "\"><IMG SRC=\"" + IMG_URL + "\" WIDTH=\"" + X + "\" HEIGHT=\"" + Y + "\" BORDER=0></A>") ;
</SCRIPT>
%} else if (v.varE4.value == 2) {
<DIV STYLE="background-color:gray; height:100%; padding-top:5%">
<SCRIPT TYPE="text/javascript">
var MT = "|" + HTM_URL.substring(HTM_URL.lastIndexOf(".") + 1).toLowerCase() + "|" ;
if ("|mp4|m4v|webm|ogv|".indexOf(MT) != -1) document.write("<VIDEO SRC=\"" + HTM_URL + "\" CONTROLS WIDTH=\"90%\" HEIGHT=\"94%\"></VIDEO>") ;
else if ("|mp3|m4a|wav|ogg|oga|opus|".indexOf(MT) != -1) document.write("<AUDIO SRC=\"" + HTM_URL + "\" CONTROLS></AUDIO>") ;
else document.write("<A HREF=\"" + HTM_URL + "\">" + HTM_URL + "</A>") ;
</SCRIPT>
</DIV>
%} else if (RCV == 1) {
<SCRIPT TYPE="text/javascript">
parent.frameA.v.varNH.value = 2 ;
</SCRIPT>
<IFRAME NAME="iframe1" WIDTH="100%" HEIGHT="100%" FRAMEBORDER=0></IFRAME>
%} else {
<SCRIPT TYPE="text/javascript">
if (parent.frameA.v.varOL.value == 1) {
    parent.frameA.v.varNH.value = 1 ;
    document.write("<IFRAME NAME=\"iframe1\" SRC=\"log_index_skp.html\" WIDTH=\"100%\" HEIGHT=\"100%\" FRAMEBORDER=0></IFRAME>") ;
}
else if (HTM_VALID == 0) {
    parent.frameA.v.varNH.value = 1 ;
    document.write("<IFRAME NAME=\"iframe1\" WIDTH=\"100%\" HEIGHT=\"100%\" FRAMEBORDER=0></IFRAME>") ;
}
else document.write("<IFRAME NAME=\"iframe1\" SRC=\"" + HTM_URL + "\" WIDTH=\"100%\" HEIGHT=\"100%\" FRAMEBORDER=0></IFRAME>") ;
</SCRIPT>
%}
%} else {
<IFRAME NAME="iframe1" SRC="@{v.varIL.value}@" WIDTH="100%" HEIGHT="100%" FRAMEBORDER=0></IFRAME>
%}
</TD></TR>
%if ((SHOW_MODE == 1) || ((v.varDL.value >= 1) && (v.var_S.value != 0))) {
<TR><TD HEIGHT=2 BGCOLOR="GRAY"></TD></TR>
%}
<TR><TD>
<TABLE WIDTH="100%" CELLSPACING=0 CELLPADDING=0><TR><TD ALIGN="RIGHT" STYLE="padding-right:15px">
<SPAN STYLE="position:absolute; left:15px; bottom:5px">
<SCRIPT TYPE="text/javascript">
%if (SHOW_MODE == 0) {
if (D_LEN >= 1) {
    if (IH_SEL == 0) {
        if (HTM_URL != "") {
            parent.frameA.v.varIL.value = HTM_URL ;
            document.write("<A HREF=\"javascript:parent.frameA.set_slide_show(1)\" CLASS=\"C\" TITLE=\"この画像のあるホームページを開く(O)\">" + HTM_URL + "</A>") ;
        }
        else document.write("( No Link )") ;
    }
    else {
        parent.frameA.v.varIL.value = HTM_URL ;
        parent.frameA.v.varIO.value = HTM_URL ;
        document.write("<SPAN ID=\"div_URL\" CLASS=\"C\" TITLE=\"このホームページを窓いっぱいに開く(O)\"><A HREF=\"" + HTM_URL + "\">" + HTM_URL + "</A></SPAN>") ;
        Watch_URL_Req = 1 ;
    }
}
%} else {
var HTM_URL = parent.frameA.v.varIL.value ;
parent.frameA.v.varIO.value = "" ;
document.write("<SPAN ID=\"div_URL\" CLASS=\"C\" TITLE=\"このホームページを窓いっぱいに開く(O)\"><A HREF=\"" + HTM_URL + "\">" + HTM_URL + "</A></SPAN>") ;
Watch_URL_Req = 1 ;
%}
</SCRIPT>
</SPAN>
<SPAN STYLE="position:relative"><FORM NAME="form1" STYLE="margin:0px">
%if (SHOW_MODE == 0) {
<INPUT TYPE="button" CLASS="BTN" NAME="button_md" VALUE="　<　" onClick="ij_manu_dec()" TITLE="前へ(←)">
<INPUT TYPE="button" CLASS="BTN" NAME="button_ad" VALUE=" << " onClick="ij_auto_dec()" TITLE="連続して前へ(<)">
<INPUT TYPE="button" CLASS="BTN" NAME="button_as" VALUE=" □ " onClick="highlight_as()" TITLE="停止(SPACE)">
<INPUT TYPE="button" CLASS="BTN" NAME="button_ai" VALUE=" >> " onClick="ij_auto_inc()" TITLE="連続して次へ(>)">
<INPUT TYPE="button" CLASS="BTN" NAME="button_mi" VALUE="　>　" onClick="ij_manu_inc()" TITLE="次へ(→)">
　<INPUT TYPE="button" CLASS="BTN" NAME="button_ex" VALUE=" Exit " onClick="exit_slide_show()" TITLE="インデックス画面に戻る(E)">
%} else {
　<INPUT TYPE="button" CLASS="BTN" NAME="button_bk" VALUE=" ← " onClick="history.back()" TITLE="ひとつ前に戻る(←/BS)">
　<INPUT TYPE="button" CLASS="BTN" NAME="button_ex" VALUE=" Exit " onClick="exit_slide_show()" TITLE="インデックス画面に戻る(E)">
%}
</FORM></SPAN>
</TD></TR></TABLE>
</TD></TR>
</TABLE>
</DIV>
</BODY>
<SCRIPT TYPE="text/javascript">
window.focus() ;
setTimeout("on_load()", 200) ;
</SCRIPT>
</HTML>)JS";

// One hidden input of the form v, through which the control frame and the slide page hand each
// other their state. The control frame's functions reach it as v.var_0.value and the slide page as
// parent.frameA.v.var_0.value, so renaming an entry means changing the scripts with it. An input's
// value is text in the browser, which is why the slide page wraps what it needs as a number in
// Number() before placing it in its own script.
struct Field {
  // Written unescaped between quotes and used as a script property, so it has to be a plain
  // identifier. It must also be unique: with two inputs of the same name, v.name would be a list
  // instead of a single input.
  const char* name;
  // Any other starting value is written without quotes, so it may hold no blank or angle bracket.
  // One that begins with '?' gives way to the number passed to Ctl_Page. As an example of a plain
  // one, varSS starts at 1, which focus_ss_frame turns into 500 ms between automatic slides; 0
  // would give 100 ms and 3 would give 5000 ms.
  const char* initial;  // null: a text field, initially empty
};

// The state form, in file order.
const Field kFields[] = {
    {"var_0", "0"}, {"var_1", nullptr}, {"var_2", "0"}, {"var_S", "0"},
    {"var1N", nullptr}, {"var2N", "0"}, {"varSN", "0"}, {"varPL", "0"},
    {"varDL", "0"}, {"varDE", "0"}, {"varD1", nullptr}, {"varD2", "0"},
    {"varD3", "0"}, {"varD4", nullptr}, {"varD5", nullptr}, {"varE1", nullptr},
    {"varE2", nullptr}, {"varE3", nullptr}, {"varE4", "0"}, {"varFP", "0"},
    {"varFF", "0"}, {"varFN", "0"}, {"varQJ", "0"}, {"varSS", "1"},
    {"varFS", "?"}, {"varFX", "0"}, {"varAC", nullptr}, {"varIN", nullptr},
    {"varSK", "0"}, {"varOL", "0"}, {"varSC", "0"}, {"varNH", "0"},
    {"varIL", nullptr}, {"varIO", nullptr}, {"varMH", "32"},
};

}  // namespace

// Puts the page together from front to back: head and title, the navigation functions with the
// placeholder filled in, set_slide_show with the slide page turned into script statements, and
// last the form v. The argument becomes the start value of varFS and is not range-checked here.
// The script stands before the form, so its top-level code must not touch v; the functions do so
// only once they are called.
std::string Ctl_Page(int first_selector_link) {
  // The head element has to be still open after this, because the title and the script are added
  // to it next and its closing tag comes only behind the script.
  std::string s = Page_Head("Transitional");
  // Opens the single script element that holds the control frame's functions; it stays open until
  // after on_load. Function declarations in one script element can call each other whatever their
  // order, and load_img relies on that when it calls set_slide_show, which is defined further
  // down.
  s += "<TITLE>log_index_ctl.html</TITLE>\n<SCRIPT TYPE=\"text/javascript\">\n";
  // Works on a copy, so the constant keeps its marker for the next call. The functions steer by
  // var_0: 1 or -1 shows one slide, 2 or -2 starts an automatic run, and the slide's on_load turns
  // the latter into 3 or -3, on which focus_ss_frame sets the timer for the next slide.
  // make_ss_frame keeps the last nonzero value in var_0_OLD, so that after a single step the focus
  // returns to the button used: 1 gives elements[2 + 2], the forward button, and -1 gives
  // elements[2 - 2], the back button.
  std::string functions = kCtlFunctions;
  // 13 is the length of the marker with both its at signs. The marker begins a line and D.close()
  // follows it directly, so the inserted text has to bring its own indentation. If the marker were
  // renamed in only one place, find would return npos and replace would throw std::out_of_range.
  // "D" is the variable that focus_ss_frame sets to the document of iframe1. The placeholder's
  // conditions read the form: varOL 1 selects the yellow SKIP page, and varNH 2 adds the red
  // message.
  functions.replace(functions.find("@PLACEHOLDER@"), 13, Writeln_Lines("D", kPlaceholder, "        "));
  // The way to a new slide runs through these functions: make_ss_frame clears varDE, reloads
  // frameB and leaves load_img looking every 50 ms until varDE reads 1. With QJ 1, load_img then
  // goes straight to the item's address; otherwise it settles varOL and calls set_slide_show(0).
  // varOL becomes 1 when varSK is 1 and the address holds something like -OLD0012. In that case
  // focus_ss_frame copies the next position from var1N, var2N and varSN and starts over after 10
  // ms, so the run moves past that item by itself.
  s += functions;
  // SHOW_MODE and RCV are named in the slide page's conditions, so they must be in scope where the
  // generated statements stand. CVN_FIX stays 1 until the new slide's on_load clears it. CVN_RCV
  // is used up here: it goes back to 0 once RCV has noted it, so it affects this one slide. An
  // HTML slide then gets an iframe1 without an address and varNH 2, which makes focus_ss_frame
  // write the placeholder. D.open() discards the old page of frame0, so state that has to outlast
  // a slide belongs in v.
  s += R"JS(function set_slide_show(SHOW_MODE) {
    parent.CVN_FIX = 1 ;
    var RCV = 0 ;
    if ((SHOW_MODE == 0) && (parent.CVN_RCV == 1)) {
        RCV = 1 ;
        parent.CVN_RCV = 0 ;
        parent.document.body.style.visibility = "visible" ;
    }
    var D = parent.frame0.document ;
    D.open() ;
)JS";
  // The slide text has two sides. Its %if conditions and @{...}@ expressions name v directly and
  // belong to the control frame at the moment of writing, while its plain lines run later in
  // frame0 and have to go through parent.frameA.v. An edit that swaps the two forms refers to a v
  // that the slide does not have. The text also holds closing script tags, and one left whole
  // inside a string literal would end the control page's own script element, so the generated
  // statements must carry them broken up.
  s += Writeln_Lines("D", kSlidePage, "    ");
  // D.close() ends the writing begun by D.open(). The on_load defined here is the control frame's
  // own, separate from the function of the same name in the slide. It raises LOAD_END_frameA, for
  // which the slide's on_load looks every 100 ms. Without the flag the slide would never get past
  // that check: it would not clear CVN_FIX, and KEY_E would stay 0, so its key and resize handlers
  // would return at once. Hanging it on window.onload makes sure that the form v has been parsed
  // by then.
  s += R"JS(    D.close() ;
}
function on_load () {
    parent.LOAD_END_frameA = 1 ;
}
window.onload = on_load ;
</SCRIPT>
</HEAD>

<BODY>
<FORM NAME="v">
)JS";
  // Made once, before the loop, for the table's one '?' entry, varFS. With 7 as the argument the
  // form gets the digit 7 followed by three blanks.
  const std::string fs = std::to_string(first_selector_link);
  // The scripts read and write these inputs without testing that they exist, so a field they use
  // has to have its entry in the table; otherwise v.name is undefined and taking its value stops
  // the function with an error.
  for (const Field& f : kFields) {
    // Leaves the quote of the NAME attribute open. Both ways on from here begin their text with
    // the closing quote, so a further branch would have to do the same.
    s += "<INPUT TYPE=\"hidden\" NAME=\"";
    s += f.name;
    // This test has to come before the look at initial[0] below, which would read through a null
    // pointer for a text field.
    if (!f.initial) {
      // Text fields are filled in later by script. varIL and varIO, for example, receive the
      // address of an HTML slide, and Watch_URL compares the two to notice that iframe1 has moved
      // to another page. In the mode with SHOW_MODE 1 the slide sets varIO back to empty, so that
      // the first comparison counts as a move and the title gets filled in.
      s += "\" VALUE=\"\">\n";
      continue;
    }
    // Only the first character is compared, so a real starting value must not begin with a
    // question mark. Since one side is a std::string, the other is converted to one as well, and
    // value is a copy in either case; the padding below leaves both fs and the table unchanged.
    std::string value = f.initial[0] == '?' ? fs : f.initial;
    // Pads short values with blanks to four characters and leaves longer ones whole: "0" becomes a
    // zero and three blanks, "32" gets two blanks, and 12345 would stay as it is. Calling resize
    // with a plain 4 would cut that last one down to 1234.
    value.resize(value.size() < 4 ? 4 : value.size(), ' ');
    // Without quotes the value ends at the first blank, so the padding does not become part of it:
    // the script reads "32" from varMH, not "32" with two blanks. Putting quotes around it would
    // make the blanks part of the text.
    s += "\" VALUE=" + value + ">\n";
  }
  // Closes what is still open: the form and body begun after the script, and the html element from
  // the head of the page.
  s += "</FORM>\n</BODY>\n</HTML>\n";
  // The conversion comes last because CP932 uses ASCII values as second bytes. The character 表 in
  // the placeholder's message is 95 5C, and 5C is a backslash; the full-width blank in the slide
  // page is 81 40, and 40 is an at sign. Converted earlier, such bytes could be mistaken for
  // script escapes or for the template's own marks, whereas in UTF-8 the bytes of a non-ASCII
  // character are all 80 or above. The texts inserted above must therefore be UTF-8 too.
  return Utf8_To_Cp932(s);
}
