#include "platform/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int Beneath_Open_Root(const std::string& native_dir) {
  return open(native_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

namespace {

Beneath_Result From_Errno(int e) {
  // ELOOP: the component is a link (O_NOFOLLOW); refused, as is a name we
  // may not read. ENOTDIR: a file where a folder was named: nothing there.
  if (e == ENOENT || e == ENOTDIR || e == ENAMETOOLONG) return kBeneathMissing;
  return kBeneathRefused;
}

}  // namespace

Beneath_Result Beneath_Open(int root_fd, const std::vector<std::string>& parts, Beneath_File* file) {
  if (parts.empty()) return kBeneathRefused;
  int dir = root_fd;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int e = errno;
    if (dir != root_fd) close(dir);
    if (next < 0) return From_Errno(e);
    dir = next;
  }
  // O_NONBLOCK: opening a FIFO must not hang the thread.
  int fd = openat(dir, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  int e = errno;
  if (dir != root_fd) close(dir);
  if (fd < 0) return From_Errno(e);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kBeneathRefused;
  }
  file->fd = fd;
  file->size = static_cast<uint64_t>(st.st_size);
  file->mtime = st.st_mtim.tv_sec;
  return kBeneathFound;
}

long Beneath_Read_At(int fd, void* buf, size_t n, uint64_t offset) {
  for (;;) {
    ssize_t r = pread(fd, buf, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    return static_cast<long>(r);
  }
}

void Beneath_Close(int fd) {
  if (fd >= 0) close(fd);
}
