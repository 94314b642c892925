// Which saved page shows a saved picture: the picture references of the
// pages named in a list, resolved against each page's folder (the saved
// pages' links are already relative paths inside the log directory).
#pragma once

#include <string>
#include <string_view>

constexpr int kLinkPageMax = 19999;
constexpr int kLinkRefMax = 199999;
constexpr size_t kLinkRowText = 128;

// Empties both tables and fills them from the pages the list names.
void Image_Link_Build(std::string_view list_path);
// Puts each reference's page number behind its text and sorts the rows;
// must run before any lookup.
void Image_Link_Sort();
// The list line of the last listed page that refers to the picture (the
// caller drops its blank and time), or false.
bool Image_Link_Find(std::string_view saved_path, std::string* page_row);

// The title of a page this build scanned, by its list line (the entry key):
// the title that reading the page's start gives.
bool Image_Link_Title(std::string_view key, std::string* title);

int Image_Link_Page_Count();
int Image_Link_Ref_Count();
