/*
 * Gives tests real files to work on: a uniquely named folder that lives as long as its object, and
 * helpers that use the standard library and POSIX calls directly. Paths from Temp_Dir can be
 * handed to the file helpers, and through Q to command lines for Shell. Creating folders throws on
 * failure, while Read_File returns an empty string for a file it cannot open.
 */
#include "tests/support/test_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

Temp_Dir::Temp_Dir(std::string_view name_suffix) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/cvn_test_XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  if (!name_suffix.empty()) {
    path_ += "/";
    path_ += name_suffix;
    fs::create_directories(path_);
  }
}

Temp_Dir::~Temp_Dir() {
  // The error_code overload reports failure here instead of throwing out of the destructor.
  std::error_code ec;
  std::string top = path_;
  // Remove the mkdtemp folder even when a suffix folder was made in it.
  size_t cut = top.find("/cvn_test_");
  // With a suffix, /tmp/cvn_test_Ab12Cd/logs is cut at the slash after the marker, leaving
  // /tmp/cvn_test_Ab12Cd.
  if (cut != std::string::npos) {
    size_t end = top.find('/', cut + 1);
    if (end != std::string::npos) top.resize(end);
  }
  fs::remove_all(top, ec);
}

std::string Temp_Dir::Sub(std::string_view rel) const { return path_ + "/" + std::string(rel); }

void Write_File(const std::string& native_path, std::string_view bytes) {
  fs::path p(native_path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(native_path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read_File(const std::string& native_path) {
  std::ifstream in(native_path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& native_path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(native_path.c_str(), &st) == 0;
}

void Make_Dirs(const std::string& native_path) { fs::create_directories(native_path); }

void Set_Mtime(const std::string& native_path, int64_t epoch) {
  struct timespec ts[2];
  ts[0].tv_sec = epoch;
  ts[0].tv_nsec = 0;
  ts[1].tv_sec = epoch;
  ts[1].tv_nsec = 0;
  utimensat(AT_FDCWD, native_path.c_str(), ts, 0);
}

int64_t Mtime(const std::string& native_path) {
  struct stat st;
  if (stat(native_path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

int Shell(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Q(const std::string& s) { return "'" + s + "'"; }
