// Opening a file strictly below a folder, for serving a folder to a
// browser: no component may leave it, whatever the names say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum Beneath_Result {
  kBeneathRefused = -1,  // a link, a folder, a device or the like: never served
  kBeneathMissing = 0,   // no such file (a component is absent)
  kBeneathFound = 1,     // *fd is an open regular file
};

struct Beneath_File {
  int fd = -1;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since the epoch
};

// Opens the folder to serve (links in its own path are followed). The
// descriptor, or -1.
int Beneath_Open_Root(const std::string& native_dir);

// Walks the components (each a plain name: the caller has refused "",
// ".", ".." and names holding '/') from the root descriptor, one openat at
// a time without following any link, and opens the last one when it is a
// regular file. The caller closes file->fd.
Beneath_Result Beneath_Open(int root_fd, const std::vector<std::string>& parts, Beneath_File* file);

// Reads up to n bytes at offset: the count, or -1.
long Beneath_Read_At(int fd, void* buf, size_t n, uint64_t offset);

void Beneath_Close(int fd);
