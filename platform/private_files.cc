/*
 * Keeps small state files and locks in a folder that belongs to the current user alone. Ownership
 * and mode are checked on what is actually found, since a name in a shared folder may already be
 * taken. Writers replace a file whole by rename, while locks are held through an open descriptor
 * and end when it closes.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"

namespace {

// lstat does not follow a link, so a link to a good folder fails too. Any group or other bit
// refuses: 0750 & 077 leaves 050.
bool Own_Private_Dir(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string Private_Runtime_Dir(std::string* error) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg == '/' && Own_Private_Dir(xdg)) return xdg;
  std::string base = "/tmp";
  const char* tmp = std::getenv("TMPDIR");
  struct stat st;
  if (tmp && *tmp == '/' && stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) base = tmp;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string dir = base + "/corvane-" + std::to_string(getuid());
  // An existing entry is no failure here; the ownership check that follows decides whether it can
  // be used.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + dir + ": " + std::strerror(errno);
    return "";
  }
  if (!Own_Private_Dir(dir)) {
    // Someone else's folder, a link, or one open to others: not ours to use.
    if (error) *error = dir + " is not a private folder of this user";
    return "";
  }
  return dir;
}

int Private_File_Write(const std::string& path, const std::string& text) {
  std::string suffix = Proc_Random_Hex(8);
  if (suffix.empty()) return 0;
  std::string tmp = path + "." + suffix;
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  size_t done = 0;
  bool ok = true;
  // write may take only part of the text, so the loop goes on from what is done.
  while (done < text.size()) {
    ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok ? 1 : 0;
}

int Private_File_Read(const std::string& path, std::string* text) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, before fstat can refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 022) != 0 ||
      st.st_size > 65536) {
    close(fd);
    return 0;
  }
  text->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return 1;
}

int Private_File_Remove(const std::string& path) {
  return (unlink(path.c_str()) == 0 || errno == ENOENT) ? 1 : 0;
}

int Private_Lock_Take(const std::string& path, int timeout_ms) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // Tries at least once, even with a timeout of 0. With 50 it tries at 0, 20, 40 and 60, then
  // gives up.
  for (int waited = 0;; waited += 20) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited >= timeout_ms) break;
    usleep(20000);
  }
  close(fd);
  return -1;
}

void Private_Lock_Release(int fd) {
  if (fd >= 0) close(fd);  // closing the last descriptor drops the lock
}
