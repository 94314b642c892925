// The names in one folder, read in one pass without looking at the
// entries: for a caller that only needs to know which names are there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// 1 and the names ("." and ".." left out, readdir order) when the folder
// could be read; 0 otherwise.
int Fs_Dir_Names(std::string_view dir, std::vector<std::string>* names);
