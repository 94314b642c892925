// Tables of one index build that outlive the entry loop: the listing table,
// the per-category settings and the names the classification file gives.
// The listing writers fill them; the page splitter and the viewer files
// written after it read them.
#pragma once

#include <string>

constexpr int kListingCap = 30;    // listings 0..29
constexpr int kCategoryCount = 29; // 0..25 letters, 26 all, 27 new, 28 old
constexpr int kLetterCount = 26;

constexpr int kListingNew = 0;
constexpr int kListingOld = 1;
constexpr int kListingAll = 2;
constexpr int kListingWww = 3;

struct Listing {
  std::string base_name;  // "log_index__new.html", "log_index____A.html", ...
  int page_count = 1;     // pages of the listing so far
};

struct Index_Tables {
  Listing listings[kListingCap];
  int listing_count = 0;  // highest listing number + 1
  int page_capacity[kCategoryCount] = {};
  int thumb_size[kCategoryCount] = {};
  std::string category_names[kLetterCount];  // at most 255 bytes each
  int selector_width = 90;  // set once per program, changed by "%" lines
  bool new_list_empty = false;  // set by the page splitter
};

// The one instance, reset at the start of every index build.
extern Index_Tables g_index;

// Listings 0 to 3 with their base names, default page capacity (200) and
// thumbnail size (64) for every category, no category names. The selector
// width is kept: only "%" lines change it.
void Index_Tables_Reset();
