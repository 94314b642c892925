// Line-oriented list files: append, sort in the archive order, drop
// superseded duplicates.
#pragma once

#include <string>
#include <string_view>

void File_Sort(std::string_view path);
void File_Dupli_Chk(std::string_view path);
void Sort_Key_Make(std::string_view line, std::string* key);
void Sort_Key_Undo(std::string_view key, std::string* line);
int Sort_Key_Compare(std::string_view a, std::string_view b);
// Byte comparison with A-Z folded to a-z; and the same with operands swapped.
int Line_Compare(std::string_view a, std::string_view b);
int Line_Compare_Desc(std::string_view a, std::string_view b);
