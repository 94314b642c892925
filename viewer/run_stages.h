// The whole run for a front end: the index builder and the viewer files
// join the harvest. Every front end calls this once before its first run,
// so the command line and the window run the same stages.
#pragma once

void Install_Run_Stages();
