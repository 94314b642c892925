// What the files of the file layer share and nobody else sees.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <time.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

// A native path as the *at system calls take it: relative to the held
// descriptor of its root, or whole with AT_FDCWD.
struct Fs_At {
  int dir = AT_FDCWD;
  std::string path;
  const char* name() const { return path.c_str(); }
};
// Fs_Native for the *at calls; false when the relative part holds a
// refused component.
bool Fs_Native_At(std::string_view path, Fs_At* at);

// Does the test fault hook fail this operation on this archive path? A
// failed write-side operation counts as a full device (Fs_Take_Device_Error).
bool Fs_Faulted(const char* op, std::string_view path);

// Keeps errno value `err` for Fs_Take_Device_Error when it is a failure of
// the device or its rights.
void Fs_Note_Error(int err);

// A relative part (after the root, without the leading backslash) split at
// its double-byte aware backslashes.
std::vector<std::string_view> Fs_Split_Rel(std::string_view rel);

// The two times as utimensat and futimens take them.
void Fs_Timespecs(const Fs_Times& t, struct timespec ts[2]);

// Copies `size` bytes (the source's size when opened; a file that grows
// meanwhile is cut there) from one descriptor to another, in the kernel
// where it can. False on a failure, the device's noted.
bool Fs_Copy_Fd(int in, int out, off_t size);

// An unnamed file (O_TMPFILE) in the folder of the native path, opened for
// reading and writing with the given permission bits; -1 and *why when
// none can be made (kFs_New_Unsupported: the file system has none).
int Fs_Unnamed_Fd(const Fs_At& at, mode_t mode, Fs_New_Result* why);
// Gives the unnamed file of `fd` the name.
Fs_New_Result Fs_Name_Fd(int fd, const Fs_At& at);
