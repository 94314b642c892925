/*
 * Plugs the index builder and two viewer writers into the run's hooks.
 */
#include "viewer/run_stages.h"

#include "index/make_index.h"
#include "pipeline/run_driver.h"
#include "viewer/viewer_shell.h"

void Install_Run_Stages() {
  Set_Index_Builder(Make_Index);
  Set_Back_Gif_Writer(Gen_Back_Gif);
  Set_Viewer_Shell_Writer(Write_Viewer_Shell);
}
