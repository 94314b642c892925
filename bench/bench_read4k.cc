// bench_read4k: the reference of the index benchmark. Opens every file
// below the folders of a log directory and reads its first 4 KB: what an
// index build of that archive cannot avoid (the titles and picture sizes
// come from the files' starts).
//
// usage: bench_read4k LOG_DIR     prints the number of files and bytes read
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

long g_files = 0;
long long g_bytes = 0;

void Walk(const std::string& dir, int depth) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Walk(path, depth + 1);
      continue;
    }
    if (depth == 0 || !S_ISREG(st.st_mode)) continue;  // the index's own files
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) g_bytes += n;
    close(fd);
    ++g_files;
  }
  closedir(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_read4k LOG_DIR\n");
    return 2;
  }
  Walk(argv[1], 0);
  std::printf("%ld files, %lld bytes\n", g_files, g_bytes);
  return g_files > 0 ? 0 : 1;
}
