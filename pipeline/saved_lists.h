// The saved-file lists log_index_new.lst and log_index_old.lst: what the run
// does with them before, during and after the copy loop.
#pragma once

#include <string>
#include <string_view>

#include "platform/fs.h"

// Backup, last-run stamp, option D, version check with migration and reset,
// title-cache conditions, history limit, history rebuild, and the new list
// opened for writing with its header. 1 with *new_list open; 0 when the new
// list could not be created (the caller logs the failure line).
int Lists_Prepare(std::string* last_run_stamp, Fs_File** new_list);

// One entry line: dir_part \ name_part, a blank, the first 19 characters of
// the saved stamp, a line end.
void New_List_Add(Fs_File* new_list, std::string_view dir_part, std::string_view name_part,
                  std::string_view saved_stamp);

// The title-cache conditions alone: the existence-check flag is set when
// the cache was written under S, G or R mode and that mode is off now, or
// under another classification file. Index-only runs, which prepare no
// lists, call it from the index build.
void Title_Cache_Check();

// After a normal end the backup goes; after an abort the list is restored.
void Lists_Finish(bool aborted);
