// What the files of the file layer share and nobody else sees.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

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
int Fs_Unnamed_Fd(const std::string& native, mode_t mode, Fs_New_Result* why);
// Gives the unnamed file of `fd` the native name.
Fs_New_Result Fs_Name_Fd(int fd, const std::string& native);
