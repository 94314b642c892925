// The state of every listing while the entry loop writes its raw files, and
// the values of the entry being written. Shared by the entry writer, the
// picture writer, the www page and the page splitter.
#pragma once

#include <string>

#include "index/classify.h"
#include "index/index_tables.h"
#include "index/titles.h"
#include "platform/fs.h"

enum class Pic_Kind { None, Gif, Jpeg, Bmp, Png, Webp };

struct Listing_Work {
  Fs_File* raw = nullptr;     // raw listing file (base name with "_" last)
  Fs_File* raw_js = nullptr;  // raw script file (".html" → ".j_")
  double weight = 0.0;
  int image_count = 0;
  int item_count = 0;
  int line_state = 2;  // 2 after a page start or host header, 1 after a page item, 0 after an image item
  // Something (a host header or an entry) is on the current page. A page
  // is never broken before anything is on it: with a page capacity of 0 or
  // 1 the host header's limit is 0, and the first page of a listing (or of
  // an old-list group) would otherwise stay empty and show as "No Data".
  bool page_used = false;
  std::string last_host;
};

extern Listing_Work g_work[kListingCap];

struct Entry : Entry_Names {
  std::string date;  // first 16 bytes of the time
  std::string host;
  Section section = Section::All;
  Pic_Kind pic = Pic_Kind::None;
};

// Raw file names of a listing in the log directory.
std::string Raw_Listing_Name(const std::string& base);
std::string Raw_Script_Name(const std::string& base);
