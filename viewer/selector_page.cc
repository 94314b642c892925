// The selector column: which listing and page the listing frame shows, the
// slide-show options, one link per listing and the HELP button.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "viewer/shell_pages.h"

namespace {

// The entries are filled by position, so a new field belongs at the end. The labels are CP932
// already and must be added to the page without another conversion.
struct Sel_Link {
  std::string address;  // ASCII
  std::string label;    // CP932, HTML of the link
  std::string test;     // what show_sel looks for in the page name
  std::string js_label; // CP932, the label as a script string's content
  int pages = 1;
};

// A category name inside a double-quoted script string: backslash and
// double quote escaped (a second byte of a double-byte character is left
// alone), and "</" kept from ending the script.
std::string Js_String_Body(const std::string& cp932) {
  std::string out;
  for (size_t i = 0; i < cp932.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(cp932[i]);
    // The second byte of a pair can equal a backslash (0x5C), as in 0x95 0x5C; escaping it would
    // put a stray byte inside the character. Both bytes are therefore copied together. A lead byte
    // at the very end has no partner and is copied alone.
    if (Is_Lead_Byte(c) && i + 1 < cp932.size()) {
      out.push_back(cp932[i]);
      out.push_back(cp932[++i]);
      continue;
    }
    if (c == '\\' || c == '"') out.push_back('\\');
    // Looking back one byte is enough: "<" is 0x3C, below the range of second bytes, which starts
    // at 0x40, so it cannot be half of a character.
    if (c == '/' && i > 0 && cp932[i - 1] == '<') out.push_back('\\');
    out.push_back(cp932[i]);
  }
  return out;
}

int Pages(const Index_Tables& t, int listing) {
  // A listing beyond the table's count is treated as having one page, so show_sel still has a
  // total to print.
  return listing < t.listing_count ? t.listings[listing].page_count : 1;
}

// The letter listings in alphabetical order, with their listing numbers.
std::vector<std::pair<char, int>> Letter_Listings(const Index_Tables& t) {
  std::vector<std::pair<char, int>> out;
  // The letter search starts at index 4, so a table with four listings or fewer has none to find.
  if (t.listing_count <= 4) return out;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("log_index____") + letter + ".html";
    for (int j = 4; j < t.listing_count && j < kListingCap; ++j) {
      if (t.listings[j].base_name == name) {
        out.emplace_back(letter, j);
        // The first match wins, which gives a letter at most one link. Letters without a listing
        // are skipped.
        break;
      }
    }
  }
  return out;
}

// UTF-8 text that Sel_Page fills in and converts. on_load waits for frameA and frame0, sends
// frame2 to F2_INIT if it holds no log_index_ page, and then sets LOAD_END_frame1, which
// recovery_page waits for. The order of the mode2 options is part of the logic: index 5, the last
// one, sets varQJ to 1, and the stored index selects the option again later. The text ends inside
// an open DIV that takes the links.
const char kScriptTail[] = R"JS(function mode1_set() {
    parent.parent.frameA.v.varSK.value = form1.mode1.selectedIndex ;
}
function mode2_set() {
    var I = form1.mode2.selectedIndex ;
    parent.parent.frameA.v.varSS.value = I ;
    parent.parent.frameA.v.varQJ.value = (I == 5) ? 1 : 0 ;
}
function on_load() {
    if ((parent.parent.LOAD_END_frameA == 0) || (parent.parent.LOAD_END_frame0 == 0)) { setTimeout("on_load()", 100) ; return ; }
    if (parent.frame2.location.href.indexOf("log_index_") == -1) {
        parent.parent.frameA.v.varFN.value = 2 ;
        parent.frame2.location.href = F2_INIT ;
    }
    if (parent.parent.frameA.v.varFP.value == 1) {
        form1.mode1.options[parent.parent.frameA.v.varSK.value].selected = true ;
        form1.mode2.options[parent.parent.frameA.v.varSS.value].selected = true ;
        if (parent.parent.frameA.v.varSC.value == 1) scr_down() ;
    }
    parent.parent.LOAD_END_frame1 = 1 ;
    check_scr_button() ;
    setInterval("focus_brink()", 250) ;
}
function on_resize() {
    check_scr_button() ;
}
window.onresize = on_resize ;
function check_scr_button() {
    if (END_POS.offsetTop > document.body.clientHeight) {
        scr_down_button.innerHTML = "<INPUT TYPE='button' VALUE=' ▽ ' onClick='scr_down()' TITLE='このフレームを下へスクロール'>" ;
        scr_up_button.innerHTML   = "<INPUT TYPE='button' VALUE=' △ ' onClick='scr_up()' TITLE='このフレームを上へスクロール'>" ;
    }
    else {
        scr_down_button.innerHTML = "<BR>" ;
        scr_up_button.innerHTML   = "<BR>" ;
    }
}
function scr_down() {
    window.scrollBy(0, 1000) ;
    parent.parent.frameA.v.varSC.value = 1 ;
}
function scr_up() {
    window.scrollBy(0, -1000) ;
    parent.parent.frameA.v.varSC.value = 0 ;
}
@F2_INIT@var SS_mouseover_Flag = 0 ;
function SS_mouseover(msg, Y) {
    SS_mouseover_Flag = 1 ;
    POP.innerText = msg ;
    POP.style.top  = document.body.scrollTop + event.clientY - event.offsetY + Y ;
    POP.style.left = 3 ;
    setTimeout("SS_mouseover2()", 500) ;
}
function SS_mouseover2() {
    if (SS_mouseover_Flag == 1) POP.style.visibility = "visible" ;
}
function SS_mouseout() {
    SS_mouseover_Flag = 0 ;
    POP.style.visibility = "hidden" ;
}
var BRINK_F = 0 ;
function focus_brink() {
    FCB.style.backgroundColor = (BRINK_F == 0) ? "transparent" : "#FF66CC" ;
    BRINK_F = (BRINK_F + 1) % 2 ;
}
function FC(x, y) {
    var H = 2 ;
    FCB.style.top    = x.offsetTop + x.offsetParent.offsetTop + x.offsetParent.offsetParent.offsetTop + x.offsetHeight - H ;
    FCB.style.left   = x.offsetLeft + x.offsetParent.offsetLeft + x.offsetParent.offsetParent.offsetLeft ;
    FCB.style.width  = x.offsetWidth ;
    FCB.style.height = H ;
    FCB.style.visibility = "visible" ;
    parent.parent.frameA.v.varFN.value = 2 ;
    parent.parent.frameA.v.varFS.value = y ;
}
function BL() {
    FCB.style.visibility = "hidden" ;
}
window.onload = on_load ;
</SCRIPT>
<BASE TARGET="frame2">
</HEAD>

<BODY STYLE="margin:0px">
<DIV ID="FCB"></DIV>
<DIV ID="POP" STYLE="width:80px"></DIV>
<FORM NAME="form1">
<TABLE WIDTH="100%" HEIGHT="100%" BORDER=1 FRAME="rhs" CELLPADDING=5>
<TR><TD VALIGN="TOP" ALIGN="CENTER">
<HR>
<DIV ID="div_sel_1" CLASS="WL" STYLE="font-size:115%; color:#F030A0; font-weight:bold">-</DIV>
<HR>
<DIV ID="div_sel_2" CLASS="WL" STYLE="font-size:105%; color:#E08000; font-weight:bold">-</DIV>
<BR>
<SPAN STYLE="font-size:14px; color:#007070">skip old file</SPAN><BR>
<SELECT NAME="mode1" STYLE="font-size:13px; width:56px" onChange="mode1_set()" onMouseOver="SS_mouseover('スライドショーで同名の古いfileをスキップ', -65)" onMouseOut="SS_mouseout()">
<OPTION SELECTED>Ｎｏ</OPTION>
<OPTION>Ｙｅｓ</OPTION>
</SELECT>
<BR>
<BR STYLE="font-size:5px">
<SPAN STYLE="font-size:14px; color:#007070">slide show</SPAN><BR>
<SELECT NAME="mode2" STYLE="font-size:13px; width:56px" onChange="mode2_set()" onMouseOver="SS_mouseover('スライドショーの切替え速度を選択', 35)" onMouseOut="SS_mouseout()">
<OPTION>超速</OPTION>
<OPTION SELECTED>高速</OPTION>
<OPTION>中速</OPTION>
<OPTION>低速</OPTION>
<OPTION>超遅</OPTION>
<OPTION>Ｎｏ</OPTION>
</SELECT>
<HR SIZE=1 COLOR="#007070">
<DIV ID="scr_down_button"><BR></DIV>
<DIV CLASS="WL">
)JS";

// Starts by closing the DIV left open by kScriptTail. END_POS has to stay below the rest of the
// column, because check_scr_button compares its offset with the window height to decide whether
// scroll buttons are needed.
const char kBodyTail[] = R"JS(</DIV>
<BR STYLE="font-size:5px">
<DIV ID="scr_up_button"><BR></DIV>
<HR SIZE=1 COLOR="#007070">
<INPUT TYPE="button" VALUE="HELP" onClick="parent.parent.location.href='@MANUAL@'" TITLE="コルヴェイン取扱説明書">
<DIV ID="END_POS"></DIV>
</TD></TR>
</TABLE>
</FORM>
</BODY>
</HTML>
)JS";

}  // namespace

// Builds the page in the order the browser reads it: head, show_sel, the fixed script, the links,
// the closing part. The letter listings are gathered first because they supply both tests in
// show_sel and links. in.tables must not be null. Fixed text with Japanese in it is converted
// piece by piece, since the letter labels are CP932 from the start.
std::string Sel_Page(const Sel_Inputs& in) {
  const Index_Tables& t = *in.tables;
  std::vector<Sel_Link> links;
  if (!in.rapid) {
    links.push_back({"log_index_www.html", "www", "_www", "www", Pages(t, kListingWww)});
    links.push_back({"log_index__all001.html", "all", "__all", "all", Pages(t, kListingAll)});
  }
  if (!in.no_cache) {
    links.push_back({"log_index__new001.html", "new", "__new", "new", Pages(t, kListingNew)});
    links.push_back({"log_index__old001.html", "old", "__old", "old", Pages(t, kListingOld)});
  }
  // The fixed listings are tested first, in the order www, all, new, old,
  // whatever links the run writes.
  struct Test {
    const char* test;
    const char* label;
    int listing;
  };
  const Test fixed[] = {{"_www", "www", kListingWww},
                        {"__all", "all", kListingAll},
                        {"__new", "new", kListingNew},
                        {"__old", "old", kListingOld}};
  std::vector<Sel_Link> letters;
  for (auto [letter, j] : Letter_Listings(t)) {
    // category_names is indexed by letter, so C reads entry 2; an empty name there gives the label
    // "#C".
    const std::string& name = t.category_names[letter - 'A'];
    std::string label = name.empty() ? std::string("#") + letter : name;
    char address[32];
    // The address takes 22 characters and a terminator, which fits the 32 bytes.
    std::snprintf(address, sizeof address, "log_index____%c001.html", letter);
    letters.push_back({address, label, std::string("____") + letter, Js_String_Body(label),
                       t.listings[j].page_count});
  }

  std::string s = Utf8_To_Cp932(Page_Head("Transitional"));
  s += "<LINK REL=\"stylesheet\" HREF=\"log_index_sty.css\" TYPE=\"text/css\">\n";
  s += "<TITLE>log_index_sel.html</TITLE>\n<SCRIPT TYPE=\"text/javascript\">\nvar P ;\n";
  s += "function show_sel() {\n";
  s += "    var X = parent.frame2.location.href ;\n";
  // Keeps the bare page name: ".../log_index__all012.html" becomes log_index__all012.
  s += "    X = X.substring(X.lastIndexOf(\"/\") + 1, X.lastIndexOf(\".\")) ;\n";
  s += "    var Y = \"-\" ;\n";
  bool first = true;
  auto add_test = [&](const std::string& test, const std::string& js_label, int pages) {
    // Chaining with "else if" lets the first matching test alone set P and Y; log_index____C001
    // fails the four fixed tests and matches "____C".
    s += first ? "    if      " : "    else if ";
    first = false;
    s += "(X.indexOf(\"" + test + "\") != -1) { P = " + std::to_string(pages) + " ; Y = \"" + js_label +
         "\" ; }\n";
  };
  for (const Test& f : fixed) add_test(f.test, f.label, Pages(t, f.listing));
  for (const Sel_Link& l : letters) add_test(l.test, l.js_label, l.pages);
  // Characters 14 to 16 of the name are the page number, so listing names must keep their length:
  // log_index__all012 gives "1012", less 1000 is 12, shown as "12 / " and the total. varFX is
  // cleared before the focus moves, so the request is served once.
  s += R"JS(    var Z ;
    if      (Y == "-")   Z = "-" ;
    else if (Y == "www") Z = "" ;
    else                 Z = (("1" + X.substring(14, 17)) - 1000) + " / " + P ;
    div_sel_1.innerText = Y ;
    div_sel_2.innerText = Z ;
    parent.parent.frameA.v.varIN.value = Y ;
    if (parent.parent.frameA.v.varFX.value == 1) {
        parent.parent.frameA.v.varFX.value = 0 ;
        document.links[parent.parent.frameA.v.varFS.value].focus() ;
    }
}
)JS";
  std::string tail = kScriptTail;
  const char* f2 = in.no_cache ? "log_index_www.html"
                   : t.new_list_empty ? "log_index__old001.html"
                                      : "log_index__new001.html";
  // 9 is the length of the mark. The mark must stay in kScriptTail, as replace throws when find
  // returns npos. The line break added here separates the assignment from the var statement that
  // follows the mark.
  tail.replace(tail.find("@F2_INIT@"), 9, std::string("F2_INIT = \"") + f2 + "\" ;\n");
  s += Utf8_To_Cp932(tail);

  links.insert(links.end(), letters.begin(), letters.end());
  // The index passed to FC is stored in varFS and later used on document.links, so it has to equal
  // the link's position in the page. Another link placed ahead of these would send the focus to
  // the wrong entry; HELP is a button and does not count.
  for (size_t i = 0; i < links.size(); ++i) {
    // The www address is shorter: its onBlur lines up with the others'.
    const char* pad = links[i].address == "log_index_www.html" ? "     " : " ";
    s += "<A HREF=\"" + links[i].address + "\"" + pad + "onBlur=\"BL()\" onFocus=\"FC(this, " + std::to_string(i) +
         ")\">" + links[i].label + "</A><BR>\n";
  }
  std::string body_tail = kBodyTail;
  // The path lands in a single-quoted script string inside a double-quoted attribute, so it must
  // contain neither kind of quote.
  body_tail.replace(body_tail.find("@MANUAL@"), 8, kManualPath);
  s += Utf8_To_Cp932(body_tail);
  return s;
}
