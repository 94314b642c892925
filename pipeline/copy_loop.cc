#include "pipeline/copy_loop.h"
// PLACEHOLDER: being written.
Copy_Counts Copy_Loop(Fs_File*, Fs_File*, const std::vector<std::string>&, const std::string&) { return {}; }
