// The floor a harvest stands on: the cache folder copied the way the
// archive writes its files, and nothing else.
//
//   safe_copy SRC DST            every file written unnamed in its folder,
//                                its times set on its descriptor, named only
//                                when whole; one syncfs at the end
//   safe_copy --direct SRC DST   each file created under its final name, no
//                                sync (what cp -a does, without its xattrs)
//
// DST must not exist; it becomes the copy of SRC, as with cp -a. No page is
// rewritten, no listing read, no list written: the difference between the
// harvest and this program is the harvest's own work, the difference
// between this program and cp -a the price of the archive's crash safety.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool g_direct = false;

bool Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "safe_copy: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  return false;
}

// The bytes in one call where the file system can (as the harvest copies);
// across file systems, through a buffer.
bool Copy_Bytes(int in, int out, off_t size) {
  static char buf[1 << 16];
  bool in_kernel = true;
  for (off_t left = size; left > 0;) {
    ssize_t n;
    if (in_kernel) {
      n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        in_kernel = false;
        continue;
      }
    } else {
      n = read(in, buf, left < static_cast<off_t>(sizeof buf) ? static_cast<size_t>(left) : sizeof buf);
      for (ssize_t done = 0; n > 0 && done < n;) {
        ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
        if (w <= 0) return false;
        done += w;
      }
    }
    if (n == 0) errno = EIO;  // the file was cut short meanwhile
    if (n <= 0) return false;
    left -= n;
  }
  return true;
}

bool Copy_File(int src_dir, int dst_dir, const char* name) {
  int in = openat(src_dir, name, O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("open", name);
  struct stat st;
  if (fstat(in, &st) != 0) {
    close(in);
    return Fail("stat", name);
  }
  int out = g_direct ? openat(dst_dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777)
                     : openat(dst_dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    close(in);
    return Fail("create", name);
  }
  bool ok = Copy_Bytes(in, out, st.st_size);
  if (!ok) Fail("copy", name);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (ok && futimens(out, times) != 0) ok = Fail("times", name);
  if (ok && !g_direct && linkat(out, "", dst_dir, name, AT_EMPTY_PATH) != 0) {
    // Without the right to name a descriptor, through its /proc entry.
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
    if (linkat(AT_FDCWD, proc, dst_dir, name, AT_SYMLINK_FOLLOW) != 0) ok = Fail("name", name);
  }
  close(out);
  close(in);
  return ok;
}

bool Copy_Tree(int src_dir, int dst_dir, const std::string& where) {
  int scan_fd = openat(src_dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = scan_fd < 0 ? nullptr : fdopendir(scan_fd);
  if (!d) return Fail("list", where);
  bool ok = true;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    struct stat st;
    if (fstatat(src_dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = Fail("stat", e->d_name);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (mkdirat(dst_dir, e->d_name, st.st_mode & 07777) != 0) {
        ok = Fail("mkdir", e->d_name);
        continue;
      }
      int s = openat(src_dir, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      int t = openat(dst_dir, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (s < 0 || t < 0)
        ok = Fail("open", where + "/" + e->d_name);
      else
        ok = Copy_Tree(s, t, where + "/" + e->d_name) && ok;
      if (t >= 0) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(t, times);
        close(t);
      }
      if (s >= 0) close(s);
    } else if (S_ISREG(st.st_mode)) {
      ok = Copy_File(src_dir, dst_dir, e->d_name) && ok;
    }
  }
  closedir(d);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && !std::strcmp(argv[arg], "--direct")) {
    g_direct = true;
    ++arg;
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: safe_copy [--direct] SRC DST\n");
    return 2;
  }
  const char* src = argv[arg];
  const char* dst = argv[arg + 1];
  struct stat st;
  if (stat(src, &st) != 0 || !S_ISDIR(st.st_mode)) return Fail("folder", src), 1;
  if (mkdir(dst, st.st_mode & 07777) != 0) return Fail("mkdir", dst), 1;
  int s = open(src, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int t = open(dst, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s < 0 || t < 0) return Fail("open", s < 0 ? src : dst), 1;
  bool ok = Copy_Tree(s, t, src);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(t, times);
  if (!g_direct && syncfs(t) != 0) ok = Fail("sync", dst);
  close(t);
  close(s);
  return ok ? 0 : 1;
}
