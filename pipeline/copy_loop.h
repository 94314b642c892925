// The cache-to-log copy: every cache file newer than the previous run is
// mirrored into the log directory under host\path\name.
#pragma once

#include <string>
#include <vector>

#include "platform/fs.h"

struct Copy_Counts {
  int shortened = 0;  // names cut to fit, with the "-cut" suffix
  int dropped = 0;    // entries dropped for length
  int failed = 0;     // files that could not be written (each logged)
};

// Every saved file is written whole beside its place first (the "_new"
// sibling) and then moved there; a record in the log directory names the
// file in hand and how far it is. Copy_Recover, at the start of a run,
// finishes or removes what a run that died left of that file.
void Copy_Recover();

Copy_Counts Copy_Loop(Fs_File* listing, Fs_File* new_list, const std::vector<std::string>& folders,
                      const std::string& last_run_stamp);
