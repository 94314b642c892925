// The cache index reader: renders index.dat into the cache listing, and
// reads the cache folder table and the redirect records from its raw bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

constexpr size_t kRawIndexMax = 16777216;  // bytes of index.dat kept in memory
constexpr int kCacheFolderMax = 32;

// The raw bytes kept of index.dat (at most its first 16 MiB): a read-only
// mapping of the file where it can be mapped, else a copy. Released with
// the object, or earlier with Release.
struct Raw_Index {
  std::span<const unsigned char> bytes;
  Fs_Map* map = nullptr;
  std::vector<unsigned char> copy;
  Raw_Index() = default;
  Raw_Index(const Raw_Index&) = delete;
  Raw_Index& operator=(const Raw_Index&) = delete;
  ~Raw_Index() { Release(); }
  void Release();
};

// Writes the listing of index.dat into listing_path (text mode) and keeps the
// first 16 MiB of raw bytes in *raw. Only a regular file is read, up to its
// size when opened. 1 when the whole listing was written; 0 otherwise, with
// its error line logged and no listing left (not even an earlier one).
int Index_Convert(std::string_view index_path, std::string_view listing_path, Raw_Index* raw);
int Index_Convert_To(std::string_view index_path, Fs_File* out, Raw_Index* raw);
// The same keeping a copy of the raw bytes in a vector.
int Index_Convert(std::string_view index_path, std::string_view listing_path,
                  std::vector<unsigned char>* raw);
// The same onto an open text-mode file (the command line's stdout). 1 when
// index.dat could be read, else 0 (the error line is logged).
int Index_Convert_To(std::string_view index_path, Fs_File* out, std::vector<unsigned char>* raw);

// The cache folder names (8 bytes each) into *folders; the count, or -1 when
// the index names more than 32 folders.
int Folder_Table_Read(std::span<const unsigned char> raw, std::vector<std::string>* folders);

// Fills g_run.redirects from the REDR records of the raw bytes.
void Redirect_Scan(std::span<const unsigned char> raw);

// A folder or file name from the index that may be used to open a file
// inside the cache directory: not empty, not "." or "..", no separator.
bool Cache_Name_Safe(std::string_view name);
