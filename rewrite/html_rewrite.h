// The HTML link localiser: a saved page's links are pointed at the local
// copies, its first title gets the date tag, a BASE tag is taken over.
#pragma once

#include <string>
#include <string_view>

#include "base/sibling_write.h"

void Html_Rewrite(std::string_view dir_part, std::string_view name_part, std::string_view stamp,
                  bool special_host);

// The same result without a plain copy first: the rewritten page is made
// straight from `source` (the cache file), and gets the times a copy of it
// would have had. Begin streams into the page's "_new" sibling and reports
// nothing; it gives 1 when that sibling was written completely, else 0 (the
// caller then copies and calls Html_Rewrite). End puts the content in place
// as Html_Rewrite does.
struct Html_Pending {
  std::string page, date_tag;
  bool title_done = false, special = false, html_name = false;
  bool head_done = false;  // the NO TITLE line went in front already
  // Set by the caller before Begin for a page that does not exist yet: it
  // is written without a name (see Sibling_Write::Open_New) and named by
  // the caller after Ready. Begin then gives 0 also where the file system
  // has no unnamed files.
  bool new_file = false;
  Sibling_Write out;  // the page's "_new" sibling, written and closed
};
int Html_Rewrite_Begin(std::string_view source, std::string_view dir_part, std::string_view name_part,
                       std::string_view stamp, bool special_host, Html_Pending* pending);
void Html_Rewrite_End(Html_Pending* pending);
// Instead of End, for a caller that puts the page in place itself: the
// sibling (pending->out.scratch()) gets its final content and the times; 1
// when it has them, else it is gone.
int Html_Rewrite_Ready(Html_Pending* pending);
