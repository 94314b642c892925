/*
 * Holds the constant HTML around a page's title, each piece built at its first call and then
 * returned by reference to the same string.
 */
#include "index/page_texts.h"

#include "platform/codepage.h"

// Stops inside the open TITLE element, so the caller's next output becomes the title.
const std::string& Page_Head() {
  static const std::string t =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
      "<HTML lang=\"ja\">\n"
      "<HEAD>\n"
      "<META http-equiv=\"Content-Type\"        content=\"text/html; charset=Shift_JIS\">\n"
      "<META http-equiv=\"Content-Style-Type\"  content=\"text/css\">\n"
      "<META http-equiv=\"Content-Script-Type\" content=\"text/javascript\">\n"
      "<LINK REL=\"stylesheet\" HREF=\"log_index_sty.css\" TYPE=\"text/css\">\n"
      "<TITLE>";
  return t;
}

// The explicit std::string lets the literal be joined with the label, which goes through Sjis
// because Page_Head declares Shift_JIS.
const std::string& Page_Head_End() {
  static const std::string t = std::string(
                                   "</TITLE>\n"
                                   "<SCRIPT TYPE=\"text/javascript\" SRC=\"log_index_hed.js\">\n"
                                   "</SCRIPT>\n"
                                   "</HEAD>\n"
                                   "\n"
                                   "<BODY>\n"
                                   "<BASEFONT SIZE=2 COLOR=\"#007070\">\n"
                                   "<DIV ID=\"KBD\"></DIV>\n"
                                   "<DIV ID=\"FCB\"></DIV>\n"
                                   "<DIV ID=\"POP\" STYLE=\"width:100px\">") +
                               Sjis("ページの選択(P)") + "</DIV>\n";
  return t;
}

// Does not close the title, unlike Page_Head_End; a caller continuing from Page_Head has to do
// that first.
const std::string& Www_Head_End() {
  static const std::string t =
      "</HEAD>\n"
      "\n"
      "<BODY>\n"
      "<BASEFONT SIZE=2 COLOR=\"#007070\">\n"
      "<DIV ID=\"FCB\"></DIV>\n";
  return t;
}
