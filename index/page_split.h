// Cuts every listing's raw files into numbered pages with navigation bars
// (log_index__new001.html, ...) and one script data file per page
// (log_index__new001.js, ...), and removes the raw files.
#pragma once

#include <string>

void Split_Pages();

// The previous build's pages and script data files go out of sight before
// the new ones are made: each is renamed to its temporary name, where the
// new file of that name is later written over it (freeing a file's blocks
// makes the file system wait on the device for every file, while writing
// over them does not). Split_Pages removes the ones this build did not
// write again; after a stop, Remove_Spare_Pages does. Nothing but whole new
// pages ever gets a page's final name.
void Set_Aside_Previous_Pages();
void Remove_Spare_Pages();

// The name of page p of a listing with the base name ("...001.html") and of
// its script data file ("...001.js").
std::string Page_Name(const std::string& base, int p);
std::string Data_Name(const std::string& base, int p);
