// The run: the whole job behind Run, from the settings texts to the end of
// the harvest.
#pragma once

#include <string>

#include "base/version.h"

struct Run_Settings {
  std::string log_dir, tmp_dir, cache_dir, options;
  int jobs = 1;  // copy workers (1: none, every file saved on the run's thread)
};

// The front ends' number of copy workers: one per processor, at most 8
// (beyond that the disk is the limit).
int Default_Copy_Jobs();

// 1 when the run ended normally (or, in index-only and no-cache mode,
// whenever the index step ran); 0 for every failure and for an abort. The
// caller reads g_abort_state afterwards: 1 means the user stopped the run.
int Run_Pipeline(const Run_Settings& settings);

// The index builder joins the run here: it is called after a normal harvest
// (its result is the run's result) and at once in index-only and no-cache
// mode. The front ends install Make_Index; with none installed a normal run
// ends after the harvest with result 1.
using Index_Builder = int (*)();
void Set_Index_Builder(Index_Builder builder);

constexpr const char* kProductBanner = "   **********  Corvane ver." CVN_VERSION "  **********";
