// Cuts every listing's raw files into numbered pages with navigation bars
// (log_index__new001.html, ...) and one script data file per page
// (log_index__new001.js, ...), and removes the raw files.
#pragma once

#include <string>

void Split_Pages();

// The name of page p of a listing with the base name ("...001.html") and of
// its script data file ("...001.js").
std::string Page_Name(const std::string& base, int p);
std::string Data_Name(const std::string& base, int p);
