// File and path helpers shared by every stage. Paths are archive paths
// (see platform/fs.h); names "inside the log directory" are joined to the
// run's log directory as "%s\%s".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs.h"

constexpr size_t kPathMax = 511;

int File_Exist(std::string_view path);
int Log_File_Exist(std::string_view name);
int Dir_Exist(std::string_view path);
int Make_Dir(std::string_view path);
int File_Replace(std::string_view src, std::string_view dst);

// "YYYY-MM-DD HH:MM:SS size" of the file's last write, or empty.
std::string File_Stamp(std::string_view path);
std::string Log_File_Stamp(std::string_view name);
// "yymmddHHMMSS", or empty.
std::string File_Stamp_Short(std::string_view path);

std::string Log_Path(std::string_view name);  // log directory \ name
Fs_File* Log_Open(std::string_view name, const char* mode);
int Log_Replace(std::string_view src_name, std::string_view dst_name);
void Log_Delete(std::string_view name);

constexpr long kNotFound = -1;
// Case-insensitive search (a-z folded); every blank of the pattern matches a
// run of zero or more blanks. Position of the match, or kNotFound.
long Str_Find(std::string_view text, std::string_view pattern);
// Case-insensitive search within the first count bytes, NUL bytes included.
long Mem_Find(const unsigned char* bytes, std::string_view pattern, size_t count);

// Comparisons with only a-z folded to A-Z, as Str_Find folds.
char Ascii_Upper(char c);
bool Str_Equal_Ci(std::string_view a, std::string_view b);
bool Str_Starts_Ci(std::string_view s, std::string_view prefix);
bool Str_Ends_Ci(std::string_view s, std::string_view suffix);

// At most n-1 bytes of src, stopping at a NUL.
void Str_Copy_N(std::string* dst, std::string_view src, size_t n);
// Double-byte aware replacement of a single-byte character; the count.
int Char_Replace(std::string* text, char c, char replacement);
int Num_Parse(std::string_view text);
uint32_t Get_U32(const unsigned char* bytes);
void Line_Chop(std::string* text);
void Bslash_Cut(std::string* text);
void Exe_Dir(std::string* module_path);

// Double-byte aware search for a single-byte character: first / last.
long Mb_Find(std::string_view text, char c);
long Mb_Find_Last(std::string_view text, char c);
