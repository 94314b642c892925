// What the files of the file layer share and nobody else sees.
#pragma once

#include <string_view>
#include <vector>

// Does the test fault hook fail this operation on this archive path? A
// failed write-side operation counts as a full device (Fs_Take_Device_Error).
bool Fs_Faulted(const char* op, std::string_view path);

// Keeps errno value `err` for Fs_Take_Device_Error when it is a failure of
// the device or its rights.
void Fs_Note_Error(int err);

// A relative part (after the root, without the leading backslash) split at
// its double-byte aware backslashes.
std::vector<std::string_view> Fs_Split_Rel(std::string_view rel);
