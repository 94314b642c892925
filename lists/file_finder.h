// Directory walks into list files of the temp directory.
#pragma once

#include <string_view>

void File_Find(std::string_view root, std::string_view list_path, int* count);
void File_Find_Idx(std::string_view folder, std::string_view list_path);
void File_Find_Idx_Js(std::string_view folder, std::string_view list_path);
