#include "pipeline/index_reader.h"
// PLACEHOLDER: being written.
void Index_Convert(std::string_view, std::string_view, std::vector<unsigned char>*) {}
int Index_Convert_To(std::string_view, Fs_File*, std::vector<unsigned char>*) { return 0; }
int Folder_Table_Read(const std::vector<unsigned char>&, std::vector<std::string>*) { return 0; }
void Redirect_Scan(const std::vector<unsigned char>&) {}
bool Cache_Name_Safe(std::string_view) { return false; }
