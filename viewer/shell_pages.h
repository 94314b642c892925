// The texts of the viewer files, as CP932 bytes with "\n" line ends (the
// writer opens the files in text mode, which makes them CR LF).
#pragma once

#include <string>
#include <string_view>

#include "index/index_tables.h"

// The head every generated page starts with: the DOCTYPE line of the given
// document type ("Frameset" or "Transitional"), the HTML and HEAD tags and
// the three META lines.
std::string Page_Head(std::string_view doc_type);

// log_index_top.html; stamp16 is the build time as "YYYY-MM-DD HH:MM".
std::string Top_Page(std::string_view stamp16);
std::string Act_Page(int selector_width);
std::string Rcv_Script();
std::string Ctl_Page(int first_selector_link);
std::string Jsl_Page();
std::string Skp_Page();
std::string Sty_Css(int selector_width);
std::string Hed_Script();

struct Sel_Inputs {
  const Index_Tables* tables = nullptr;
  bool no_cache = false;
  bool rapid = false;
};
std::string Sel_Page(const Sel_Inputs& in);

// The server of `corvane-cli view` answers this path (relative to the log
// directory's pages) with the installed user manual.
constexpr const char kManualPath[] = "_corvane/manual.html";
