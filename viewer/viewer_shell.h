// The viewer shell: the fixed files through which the index is browsed (the
// frameset entry page with its recovery script, the hidden control and
// loader frames, the selector column, the stylesheet, the header script of
// the listing pages and the background tile), written into the log
// directory by every index build.
#pragma once

// First step of the index build: writes log_index_back.gif when it is
// missing or empty. Failures go to the log console.
void Gen_Back_Gif();

// Last step of the index build: writes the viewer files from the index
// tables (g_index), the run state (g_run) and the current time, and deletes
// the obsolete ones. Failures go to the log console only.
void Write_Viewer_Shell();
