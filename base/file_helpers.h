// File and path helpers shared by every stage: existence tests, folders,
// stamps, replacing and appending, and the names inside the log directory.
// Paths are archive paths (see platform/fs.h); names "inside the log
// directory" are joined to the run's log directory as "%s\%s".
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
// The same of a file already looked at.
std::string File_Stamp_Of(const Fs_Info& info);
std::string Log_File_Stamp(std::string_view name);
// "yymmddHHMMSS", or empty.
std::string File_Stamp_Short(std::string_view path);

std::string Log_Path(std::string_view name);  // log directory \ name
Fs_File* Log_Open(std::string_view name, const char* mode);
int Log_Replace(std::string_view src_name, std::string_view dst_name);
void Log_Delete(std::string_view name);

// Appends the bytes of src to dst; a dst that cannot be opened for
// appending is replaced by a copy of src.
void File_Add(std::string_view src, std::string_view dst);
// Appends text in text mode (LF written as CR LF).
void File_Append_Text(std::string_view path, std::string_view text);

// The folder part of a program path, with its separator.
void Exe_Dir(std::string* module_path);
