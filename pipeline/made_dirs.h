// The folders of the log directory that the copy loop has made or found,
// so that each is made once: a folder not seen yet is made from its
// deepest known parent down, not by trying every level from the root.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

struct Made_Dirs {
  std::unordered_set<std::string> known;
};

// Makes the folder and its missing parents below its root. A level whose
// making fails is taken as there (it usually is); a copy that then fails
// still falls back to Make_Dir.
void Made_Dirs_Ensure(Made_Dirs* dirs, std::string_view dir_path);
