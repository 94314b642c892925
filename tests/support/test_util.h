// Helpers for tests that work on real files in a fresh temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it.
class Temp_Dir {
 public:
  explicit Temp_Dir(std::string_view name_suffix = "");
  ~Temp_Dir();
  Temp_Dir(const Temp_Dir&) = delete;
  Temp_Dir& operator=(const Temp_Dir&) = delete;
  const std::string& path() const { return path_; }
  // Native path of a '/'-separated name inside the folder.
  std::string Sub(std::string_view rel) const;

 private:
  std::string path_;
};

// Native file access, independent of the code under test.
void Write_File(const std::string& native_path, std::string_view bytes);
std::string Read_File(const std::string& native_path);
bool Exists(const std::string& native_path);
void Make_Dirs(const std::string& native_path);
void Set_Mtime(const std::string& native_path, int64_t epoch);
int64_t Mtime(const std::string& native_path);

// Runs a shell command; its exit status, -1 when it did not exit.
int Shell(const std::string& cmd);
// A path quoted for the shell (the test folders hold no single quote).
std::string Q(const std::string& s);
