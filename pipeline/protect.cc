#include "pipeline/protect.h"
// PLACEHOLDER: being written.
std::string Old_Name_Make(std::string_view n, std::string_view) { return std::string(n); }
int Protect_Before_Copy(std::string_view, std::string_view, std::string*, bool* f) { *f = false; return 0; }
void Protect_After_Copy(std::string_view, std::string_view, std::string_view, bool, std::string_view) {}
int File_Cmp_BIN(std::string_view, std::string_view) { return 1; }
int File_Cmp_HTM(std::string_view, std::string_view) { return 1; }
