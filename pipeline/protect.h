// Old-version protection: an existing file moves aside to its OLD name when
// a different new version is saved over it.
#pragma once

#include <string>
#include <string_view>

#include "platform/fs.h"

// name "index.html" + stamp "030305140709" -> "index-OLD030305140709.html".
std::string Old_Name_Make(std::string_view name_part, std::string_view compact_stamp);

// What becomes of the file a new version is saved over. The new version is
// complete in its sibling before anything is decided, so an older version
// is moved aside only once its successor exists whole.
enum class Protect_Step {
  kPlace,       // nothing to keep (no file there, Old file delete mode, or a
                // copy of this cache file left short): the sibling takes the place
  kMovedAside,  // the older version now has its OLD name (recorded in the
                // OLD map); the sibling takes the place
  kEqual,       // the same version (compared with the sibling): the sibling
                // replaces it; the map points its history line at it
  kRefused,     // a folder is there, or the older version could not be
                // moved aside (logged): the new version is not saved
};
// `sibling`: the new version, written whole; `cache`: the cache file it was
// made from; `saved_stamp`: the stamp its list line gets. *old_name: the
// OLD name for kMovedAside.
Protect_Step Protect_Before_Copy(std::string_view dir_part, std::string_view name_part, std::string_view sibling,
                                 bool html, const Fs_Info& cache, std::string_view saved_stamp,
                                 std::string* old_name);
// Once the new version is in place: an equal version saved again is no new
// file in the saved-file count.
void Protect_After_Copy(Protect_Step step);

// The OLD map's rows are also kept in the log directory as they are made
// (log_index_old.map), until an index has applied them: the moves of a run
// that is stopped or dies are not lost from the history. Load takes what
// such a run left into the map (at the start of a run, after the reset);
// Close ends the file, and deletes it once `applied`.
void Old_Map_Load();
void Old_Map_Close(bool applied);

int File_Cmp_BIN(std::string_view path1, std::string_view path2);  // 0 equal, 1 else
int File_Cmp_HTM(std::string_view path1, std::string_view path2);  // 0 equal but titles/comments
