#include "lists/file_finder.h"
// PLACEHOLDER: being written.
void File_Find(std::string_view, std::string_view, int* count) { *count = 0; }
void File_Find_Idx(std::string_view, std::string_view) {}
void File_Find_Idx_Js(std::string_view, std::string_view) {}
