// A scratch folder for a fuzz target's files: on tmpfs where there is one
// (a target writes its files for every input), removed when the target
// ends normally. A crash leaves it, with the files of the input that made
// it, to look at.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz_scratch_internal {
struct Cleanup {
  std::vector<std::string> dirs;
  ~Cleanup() {
    for (const std::string& d : dirs) {
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  }
};
inline Cleanup& Folders() {
  static Cleanup c;
  return c;
}
}  // namespace fuzz_scratch_internal

// A new folder "<tmpfs or /tmp>/<prefix>_XXXXXX"; aborts when none can be made.
inline std::string Fuzz_Scratch_Dir(const char* prefix) {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string dir = std::string(base) + "/" + prefix + "_XXXXXX";
  if (!mkdtemp(dir.data())) std::abort();
  fuzz_scratch_internal::Folders().dirs.push_back(dir);
  return dir;
}
