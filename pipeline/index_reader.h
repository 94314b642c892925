// The cache index reader: renders index.dat into the cache listing, and
// reads the cache folder table and the redirect records from its raw bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

constexpr size_t kRawIndexMax = 16777216;  // bytes of index.dat kept in memory
constexpr int kCacheFolderMax = 32;

// Writes the listing of index.dat into listing_path (text mode) and keeps the
// first 16 MiB of raw bytes in *raw. Errors are log lines.
void Index_Convert(std::string_view index_path, std::string_view listing_path,
                   std::vector<unsigned char>* raw);
// The same onto an open text-mode file (the command line's stdout). 1 when
// index.dat could be read, else 0 (the error line is logged).
int Index_Convert_To(std::string_view index_path, Fs_File* out, std::vector<unsigned char>* raw);

// The cache folder names (8 bytes each) into *folders; the count, or -1 when
// the index names more than 32 folders.
int Folder_Table_Read(const std::vector<unsigned char>& raw, std::vector<std::string>* folders);

// Fills g_run.redirects from the REDR records of the raw bytes.
void Redirect_Scan(const std::vector<unsigned char>& raw);

// A folder or file name from the index that may be used to open a file
// inside the cache directory: not empty, not "." or "..", no separator.
bool Cache_Name_Safe(std::string_view name);
