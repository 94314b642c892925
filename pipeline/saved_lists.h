// The saved-file lists log_index_new.lst and log_index_old.lst: what the run
// does with them before, during and after the copy loop.
#pragma once

#include <string>
#include <string_view>

#include "platform/fs.h"

// Both lists are written under their run names (log_index_new.lst_run,
// log_index_old.lst_run) and put in place only at a normal end, so a run
// that is stopped, fails or dies leaves the lists, and with them the
// last-run stamp, as they were.

// What a run that did not end left is dropped or finished; backup, last-run
// stamp, option D, version check with migration and reset, title-cache
// conditions, history limit, the new list opened for writing with its
// header, and the history rebuilt. 1 with *new_list open; 0 with the
// failure logged ("... Error log_index_new.lst not open !!", or a list that
// could not be read or written).
int Lists_Prepare(std::string* last_run_stamp, Fs_File** new_list);

// One entry line: dir_part \ name_part, a blank, the first 19 characters of
// the saved stamp, a line end; handed to the system before it returns. 0
// when it could not be written.
int New_List_Add(Fs_File* new_list, std::string_view dir_part, std::string_view name_part,
                 std::string_view saved_stamp);

// The title-cache conditions alone: the existence-check flag is set when
// the cache was written under S, G or R mode and that mode is off now, or
// under another classification file. Index-only runs, which prepare no
// lists, call it from the index build.
void Title_Cache_Check();

// The new list closed by the caller. After a normal end of the copy: the
// new list gets the last-run stamp (a second before the run began) and both
// lists are put in place, the lists found kept under their previous names
// (log_index_new.lst_prev, log_index_old.lst_prev) until Lists_End; 0
// (logged) when that failed. After a stop or a failure (aborted): the
// run's lists are dropped.
int Lists_Finish(bool aborted);

// What a run that died left is dropped, finished or rolled back (the first
// step of Lists_Prepare).
void Lists_Recover();

// Does the history this run was prepared with (the lists of the runs that
// ended) hold this entry line (without its line end)?
bool Lists_Hold(std::string_view entry_line);

// For a run that only builds the index: the lists kept under their
// previous names (copies: the index rewrites them in place) until
// Lists_End. 0 when they could not be kept.
int Lists_Keep();

// Once the index is built: the new list gets its stamp back (the run's
// after a harvest, else the one it had), everything is synced to the
// device, and the lists kept go; from then on the run has ended. A run
// that dies before is rolled back to the lists kept by the next one. 0
// (logged) when the sync failed.
int Lists_End(bool harvest);
