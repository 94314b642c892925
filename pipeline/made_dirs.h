// The folders of the log directory that the copy loop has made or found,
// so that each is made once: a folder not seen yet is made from its
// deepest known parent down, not by trying every level from the root.
//
// A folder this run made was empty then: a file in it exists only if this
// run saved it there, so for the others the look-up for an older version
// can be left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/text.h"

struct Made_Dirs {
  Text_Map<bool> known;                // true: made by this run
  std::unordered_set<uint64_t> saved;  // hashes of the paths saved in those
};

// Makes the folder and its missing parents below its root. A level whose
// making fails is taken as there (it usually is); a copy that then fails
// still falls back to Make_Dir. True when this run made the folder.
bool Made_Dirs_Ensure(Made_Dirs* dirs, std::string_view dir_path);
// For a caller that has the folders made elsewhere (a copy worker): the
// levels of the folder not known yet, outermost first, go to `levels` and
// count as made by this run, as the folder itself then does. True when the
// folder counts as made by this run. Made_Dirs_Found puts that right when
// the making found the folder there already.
bool Made_Dirs_Plan(Made_Dirs* dirs, std::string_view dir_path, std::vector<std::string>* levels);
void Made_Dirs_Found(Made_Dirs* dirs, std::string_view dir_path);
// A file was saved at `path` in a folder this run made.
void Made_Dirs_Saved(Made_Dirs* dirs, std::string_view path);
// Can a file be at `path` in a folder this run made? Only when it was saved
// there (or shares the hash of one that was).
bool Made_Dirs_May_Hold(const Made_Dirs& dirs, std::string_view path);
