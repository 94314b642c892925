// The stylesheet and the header script of the listing pages.
#include <string>

#include "platform/codepage.h"
#include "viewer/shell_pages.h"

// The sheet is joined as UTF-8 from a fixed block, one rule worked out from selector_width and a
// second fixed block, and is converted to CP932 only on return. The page scripts rely on it by ID:
// FCB, POP and KBD start hidden here and are shown by setting style.visibility. Without that
// hidden start they would sit at the top left corner as soon as a page loads.
std::string Sty_Css(int selector_width) {
  // The relative url is resolved against the address of the style sheet, so log_index_back.gif has
  // to lie beside it. Each fixed block ends with a line break, which lets the next piece start on
  // a line of its own; keep it when adding rules at the end.
  std::string s = R"JS(BODY   {color:#000000; background-color:#CCFFCC; background-image:url(log_index_back.gif);
        margin:8px 5px 8px 5px}
FORM   {margin:0px}
SELECT {background-color:#F8FFF8}
.PN {color:#E08000; font-weight:bold}
.W1 {margin-left:0.5em; font-size:120%; color:#002020; font-weight:bold}
.W2 {margin:0.5em 0em 0em 2em}
)JS";
  // The 20 pixels taken off keep the clipped text narrower than the width passed in: 120 gives
  // 100px. The selector page puts its two headings and its link list in this class, and
  // overflow:hidden cuts a long label off instead of letting it widen the column. The width has to
  // be above 20, as browsers drop a negative width and the clipping then has no fixed edge.
  s += ".WL {width:" + std::to_string(selector_width - 20) + "px; overflow:hidden}\n";
  // The last rule gives the listing and www pages the size and colour their
  // BASEFONT tag asks for, which today's browsers ignore; a browser that
  // knows neither BASEFONT nor :has() drops only this rule.
  s += R"JS(.LL {border:double #3333FF 5px}
.LS {border:solid  #3333FF 2px}
.NL {border:double #B0B0B0 5px}
.NS {border:solid  #B0B0B0 2px}
.OLD{color:#A0A0A0}
.OFF{color:#A0C0A0}
#FCB{position:absolute; top:0px; left:0px; font-size:1px; border-style:none;
     visibility:hidden}
#POP{position:absolute; top:0px; left:0px; text-align:center; font-size:13px;
     background-color:lightyellow; border-style:solid; border-width:1px;
     color:black; border-color:black;
     visibility:hidden}
#KBD{position:absolute; top:0px; left:0px; width:230px; text-align:center; font-size:12px;
     background-color:lightyellow; border-style:solid; border-width:1px;
     color:black; border-color:black;
     text-align:left; font-family:"ＭＳ ゴシック"; padding:5px; visibility:hidden}
#KEY_BTN  {font-size:80%; color:#808080; background-color:#AAFFAA; margin-left:25px;
           cursor:pointer; border-style:solid; border-color:#C0C0C0; border-width:1px}
A:link    {color:#0000FF}
A:visited {color:#5555AA}
A:hover   {color:#0000FF; background-color:#77FF77}
A:active  {color:#0000FF}
BODY:has(> BASEFONT) {color:#007070; font-size:small}
)JS";
  // The font name in the KBD rule is Japanese text, so the sheet has to reach the browser in the
  // encoding the pages declare, Shift_JIS. Converting once here keeps both fixed blocks plain
  // UTF-8 literals; Japanese text converted earlier would be converted twice and garbled, and text
  // appended after this call would have to be CP932 already.
  return Utf8_To_Cp932(s);
}

// The focus bar under a thumbnail: the browser gives a link around a picture
// the height of its text line, not of the picture, so the bar takes the
// picture's height when that is larger.
std::string Hed_Script() {
  // LOAD_END_frame2 drops to 0 as the script is read and returns to 1 only after on_load has
  // called on_load_frame2 in frameA; recovery_page2 waits for that 1, so the order must stay.
  // on_load retries every 100 ms while frameA is not ready. Keys are ignored for the first 200 ms,
  // until KEY_E is 1. set_focus steps through three heights while the scroll position is
  // unchanged: with scrollTop 0 and clientHeight 600 it aims at 0, 300, then 600, and after
  // scrolling starts again at the top. SF_OLD_SCTOP starts at -1 so that the first press does too.
  return Utf8_To_Cp932(R"JS(No_Data_Flag = new Number(0) ;
parent.parent.LOAD_END_frame2 = 0 ;
function IMG(HTM_NUM) {
    parent.parent.frameA.htm_win(HTM_NUM, 0) ;
}
function HTM(HTM_NUM) {
    parent.parent.frameA.htm_win(HTM_NUM, 1) ;
}
function page_jump(X) {
    parent.parent.frameA.page_jump(X.form1.selectedIndex) ;
}
function page_jump2(X) {
    if (event.keyCode == 13) parent.parent.frameA.page_jump(X.form1.selectedIndex) ;
}
function focus_req(X) {
    parent.parent.frameA.focus_req(X) ;
}
function focus_page_next() {
    if (parent.parent.CVN_RCV == 1) return ;
    if (parent.parent.LOAD_END_frameA == 0) { setTimeout("focus_page_next()", 100) ; return ; }
    parent.parent.frameA.focus_page_next() ;
}
function page(X, Y) {
    location.href = X ;
    focus_req(Y) ;
}
function PN_mouseover() {
    PN_mouseover_Flag = 1 ;
    POP.style.top  = document.body.scrollTop + event.clientY - event.offsetY ;
    POP.style.left = event.clientX - event.offsetX - 105 ;
    setTimeout("PN_mouseover2()", 500) ;
}
function PN_mouseover2() {
    if (PN_mouseover_Flag == 1) POP.style.visibility = "visible" ;
}
function PN_mouseout() {
    PN_mouseover_Flag = 0 ;
    POP.style.visibility = "hidden" ;
}
function link_top(L) {
    var M = L.href.match(/IMG\(([0-9]+)\)/) ;
    if ((M != null) && (M[1] >= 1) && (document.images.length >= M[1])) return document.images[M[1] - 1].offsetTop ;
    return L.offsetTop ;
}
function set_focus() {
    var B = document.body ;
    if (document.links.length == 0) return ;
    if (B.scrollTop == SF_OLD_SCTOP) SF_OLD_KEY = (SF_OLD_KEY + 1) % 3 ;
    else                             SF_OLD_KEY = 0 ;
    var Y = B.scrollTop + B.clientHeight * SF_OLD_KEY / 2 ;
    var i ;
    for (i = 0 ; i < document.links.length ; i ++) {
        var L = document.links[i] ;
        var OT = link_top(L) ;
        if (SF_OLD_KEY == 0) {
            if (Y < OT) break ;
        }
        else if (Y <= OT + L.offsetHeight) {
            if ((SF_OLD_KEY == 2) && (i > 0)) i -- ;
            break ;
        }
    }
    if (i >= document.links.length) i = document.links.length - 1 ;
    document.links[i].focus() ;
    SF_OLD_SCTOP = B.scrollTop ;
}
function on_keyup() {
    if (KEY_E != 1) return ;
    KEY_X = event.keyCode ;
    var T = document.form_top ;
    if      ((KEY_X == 66) && T) T.elements[0].click() ;
    else if ((KEY_X == 37) && T) T.elements[1].click() ;
    else if ((KEY_X == 39) && T) T.elements[2].click() ;
    else if ((KEY_X == 69) && T) T.elements[3].click() ;
    else if (KEY_X == 70) set_focus() ;
    else if (KEY_X == 76) parent.frame1.document.links[parent.parent.frameA.v.varFS.value].focus() ;
    else if ((KEY_X == 80) && T) {
        document.body.scrollTop = 0 ;
        T.elements[4].focus() ;
    }
    else if ((KEY_X == 75) && document.getElementById("KEY_BTN")) KEY_BTN.click() ;
    else if (KEY_X == 27) {
        if (K_mouse_Flag == 1) KEY_BTN.click() ;
    }
}
function K_mouse_click(x) {
    KBD.style.top  = document.body.scrollTop + x.offsetHeight + 30 ;
    KBD.style.left = 20 ;
    KBD.innerText = " ◆◆◆ キーボード機能一覧表 ◆◆◆\n"
                  + " ─────────────────\n"
                  + "   B    : 最初のページ\n"
                  + "   E    : 最後のページ\n"
                  + "   ←   : 前のページ\n"
                  + "   →   : 次のページ\n"
                  + "   ↑   : 上へスクロール\n"
                  + "   ↓   : 下へスクロール\n"
                  + " ─────────────────\n"
                  + "   P    : フォーカス ページ指定\n"
                  + "   F    : フォーカス 上/中/下 行\n"
                  + "   L    : フォーカス 左フレーム\n"
                  + "   Tab  : フォーカス 次の項目\n"
                  + "   BS   : ひとつ前の状態に戻る\n"
                  + "   Enter: 項目の選択\n"
                  + " ─────────────────\n"
                  + "   K    : この表を 開く/閉じる\n" ;
    if (K_mouse_Flag == 0) {
        x.style.backgroundColor = "#FFCC88" ;
        KBD.style.visibility = "visible" ;
        K_mouse_Flag = 1 ;
    }
    else {
        x.style.backgroundColor = "#AAFFAA" ;
        KBD.style.visibility = "hidden" ;
        K_mouse_Flag = 0 ;
    }
}
function focus_brink() {
    FCB.style.backgroundColor = (BRINK_F == 0) ? "transparent" : "#FF66CC" ;
    BRINK_F = (BRINK_F + 1) % 2 ;
}
function FC(x) {
    var H = 2 ;
    var T = x.offsetTop + x.offsetHeight - H ;
    var M = x.href.match(/IMG\(([0-9]+)\)/) ;
    if ((M != null) && (M[1] >= 1) && (document.images.length >= M[1])) {
        var I = document.images[M[1] - 1] ;
        H = 5 ;
        T = I.offsetTop + Math.max(x.offsetHeight, I.offsetHeight) - H ;
    }
    FCB.style.top    = T ;
    FCB.style.left   = x.offsetLeft ;
    FCB.style.width  = x.offsetWidth ;
    FCB.style.height = H ;
    FCB.style.visibility = "visible" ;
}
function set_MOJI_Height() {
    if (parent.parent.LOAD_END_frameA == 0) { setTimeout("set_MOJI_Height()", 100) ; return ; }
    var H = MOJI_sample.offsetHeight ;
    if (form_top.elements[0].offsetHeight > H) H = form_top.elements[0].offsetHeight ;
    parent.parent.frameA.v.varMH.value = H ;
}
document.onkeyup = on_keyup ;
var PN_mouseover_Flag = 0 ;
var SF_OLD_SCTOP = -1 ;
var SF_OLD_KEY = 0 ;
var K_mouse_Flag = 0 ;
var BRINK_F = 0 ;
var KEY_X = 0 ;
var KEY_E = 0 ;
setTimeout("KEY_E = 1", 200) ;
function on_load() {
    if (parent.parent.LOAD_END_frameA == 0) { setTimeout("on_load()", 100) ; return ; }
    parent.parent.frameA.on_load_frame2() ;
    parent.parent.LOAD_END_frame2 = 1 ;
    setInterval("focus_brink()", 250) ;
}
window.onload = on_load ;
)JS");
}
