// Fuzz target: the classification file's lines and the title and label
// path of a saved page, with the escapes a label goes through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "index/classify.h"
#include "index/html_escape.h"
#include "index/index_tables.h"
#include "index/titles.h"

// Return values are dropped: a run fails only through a crash, a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The tables are globals that outlive a call, so without both resets a result would depend on
  // earlier inputs.
  Index_Tables_Reset();
  Rules_Reset();
  size_t at = 0;
  while (at < in.size()) {
    size_t end = in.find('\n', at);
    if (end == std::string_view::npos) end = in.size();
    // Bytes past 1023 are dropped, not passed on as another line, because the next start is taken
    // from the newline.
    Con_Line(in.substr(at, end - at > 1023 ? 1023 : end - at));
    at = end + 1;
  }
  std::string path(in.substr(0, in.size() < 200 ? in.size() : 200));
  // Runs after the lines are read, so listings that the input itself created are matched too.
  for (int j = 0; j < g_index.listing_count; ++j) {
    List_Match(path, j, true, Section::All);
    List_Match("host/" + path, j, false, Section::All);
  }
  Mark_Rule(path);
  List_Category(g_index.listing_count - 1);

  Entry_Names e;
  e.saved_path = "host\\" + path;
  e.slash_path = "host/" + path;
  e.page_path = path;
  e.key = e.saved_path + " 2003-05-01 12:00:00";
  std::string title = Html_Title_Of(in, e.page_path);
  for (bool japanese : {false, true}) {
    int titled = 0;
    std::string label = Make_Label(title, e, japanese, &titled);
    Js_Str2(label);
    Js_Str(label);
    Js_Html_Str1(label);
    Html_Attr(label);
    // Uses the whole input as a title, so label building also sees text that title extraction
    // would not return.
    Make_Label(std::string(in), e, japanese, &titled);
  }
  // The conversion works in place and the fuzzer's data is const, hence the copy.
  std::string raw(in);
  SJIS_Convert(&raw, 74);
  Safe_Cut(in, 74);
  Declares_Utf8(in);
  return 0;
}
