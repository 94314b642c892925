// Old-version protection: an existing file moves aside to its OLD name before
// a new version is copied over it, and goes again when the two are equal.
#pragma once

#include <string>
#include <string_view>

// name "index.html" + stamp "030305140709" -> "index-OLD030305140709.html".
std::string Old_Name_Make(std::string_view name_part, std::string_view compact_stamp);

// 1 when the existing file was moved to *old_name (protect flag), else 0.
// When the move fails the file is still where it was: the caller must not
// copy over it (see *move_failed).
int Protect_Before_Copy(std::string_view dir_part, std::string_view name_part, std::string* old_name,
                        bool* move_failed);
void Protect_After_Copy(std::string_view dir_part, std::string_view name_part, std::string_view old_name,
                        bool html, std::string_view saved_stamp);

int File_Cmp_BIN(std::string_view path1, std::string_view path2);  // 0 equal, 1 else
int File_Cmp_HTM(std::string_view path1, std::string_view path2);  // 0 equal but titles/comments
