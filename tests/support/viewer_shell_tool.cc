// Test tool: writes the viewer shell into a hand-made log directory, from a
// listing table given on the command line, so that the browser tests can
// check the viewer against listings whose every detail they choose.
//
//   cvn_viewer_shell_tool LOGDIR [--no-cache] [--rapid] [--new-empty]
//       [--width N] [--pages NEW,OLD,ALL,WWW] [--letter L:PAGES[:NAME]]...
// A NAME is UTF-8; it is stored as CP932, as the classification file gives it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/run_state.h"
#include "index/index_tables.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "viewer/viewer_shell.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cvn_viewer_shell_tool LOGDIR [options]\n");
    return 2;
  }
  g_run.log_dir = argv[1];
  Fs_Set_Roots({argv[1]});
  g_index = Index_Tables();
  const char* bases[] = {"log_index__new.html", "log_index__old.html", "log_index__all.html", "log_index_www.html"};
  g_index.listing_count = 4;
  for (int i = 0; i < 4; ++i) g_index.listings[i].base_name = bases[i];
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    std::string next = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--no-cache") {
      g_run.no_cache = 1;
    } else if (a == "--rapid") {
      g_run.rapid = 1;
    } else if (a == "--new-empty") {
      g_index.new_list_empty = true;
    } else if (a == "--width") {
      g_index.selector_width = std::atoi(next.c_str());
      ++i;
    } else if (a == "--pages") {
      int n[4] = {1, 1, 1, 1};
      std::sscanf(next.c_str(), "%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3]);
      for (int j = 0; j < 4; ++j) g_index.listings[j].page_count = n[j];
      ++i;
    } else if (a == "--letter" && next.size() >= 3 && g_index.listing_count < kListingCap) {
      char letter = next[0];
      size_t name_at = next.find(':', 2);
      Listing& l = g_index.listings[g_index.listing_count++];
      l.base_name = std::string("log_index____") + letter + ".html";
      l.page_count = std::atoi(next.c_str() + 2);
      if (name_at != std::string::npos) g_index.category_names[letter - 'A'] = Utf8_To_Cp932(next.substr(name_at + 1));
      ++i;
    } else {
      std::fprintf(stderr, "cvn_viewer_shell_tool: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  Gen_Back_Gif();
  Write_Viewer_Shell();
  return 0;
}
