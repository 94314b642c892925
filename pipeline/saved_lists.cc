#include "pipeline/saved_lists.h"
// PLACEHOLDER: being written.
int Lists_Prepare(std::string* last_run_stamp, Fs_File** new_list) { return 0; }
void New_List_Add(Fs_File*, std::string_view, std::string_view, std::string_view) {}
void Lists_Finish(bool) {}
