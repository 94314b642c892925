// Small per-user files that other users must neither read nor plant: the
// state files through which a second command finds a running server.
#pragma once

#include <string>

// The folder for them: $XDG_RUNTIME_DIR when it is an existing folder of
// ours, else "corvane-UID" in $TMPDIR (or /tmp), made with mode 0700 and
// checked to be ours, a real folder and closed to others. "" on failure,
// with the reason in *error.
std::string Private_Runtime_Dir(std::string* error);

// Writes text to path with mode 0600 through a fresh temporary sibling and
// a rename, so a reader sees the old or the new file, never half of one.
// 1 success, 0 failure.
int Private_File_Write(const std::string& path, const std::string& text);

// Reads path when it is a regular file (not a link) owned by us and not
// writable by others: 1 and *text, else 0.
int Private_File_Read(const std::string& path, std::string* text);

// Removes path; 1 when it is gone.
int Private_File_Remove(const std::string& path);

// An exclusive lock on path (a file made with mode 0600 when missing),
// waiting up to timeout_ms for another holder: the descriptor to pass to
// Private_Lock_Release, or -1.
int Private_Lock_Take(const std::string& path, int timeout_ms);
void Private_Lock_Release(int fd);
