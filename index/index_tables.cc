/*
 * Holds the tables of the current index build and puts them back to their starting values.
 */
#include "index/index_tables.h"

Index_Tables g_index;

void Index_Tables_Reset() {
  // The order must match kListingNew, kListingOld, kListingAll and kListingWww, since the position
  // becomes the listing number.
  static const char* const kFixed[] = {"log_index__new.html", "log_index__old.html", "log_index__all.html",
                                       "log_index_www.html"};
  for (int j = 0; j < kListingCap; ++j) g_index.listings[j] = Listing();
  for (int j = 0; j < 4; ++j) g_index.listings[j].base_name = kFixed[j];
  g_index.listing_count = 4;
  for (int c = 0; c < kCategoryCount; ++c) {
    g_index.page_capacity[c] = 200;
    g_index.thumb_size[c] = 64;
  }
  for (auto& name : g_index.category_names) name.clear();
  g_index.new_list_empty = false;
}
