// File_Sort against cat: sorts a list of realistic entry lines (500,000 by
// default) and compares the time per pass over the file with one cat of
// the same file into a copy.
//
//   bench_sort [lines] [folder]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lists/list_files.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/fs.h"

namespace {

int g_passes = 0;
void Count_Pass() { ++g_passes; }

double Now_Ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Entry lines as the finder gives them: folder by folder in no particular
// order, the files of a folder in no particular order either.
std::vector<std::string> Make_Lines(size_t n) {
  std::mt19937 rng(20030204);
  const char* tops[] = {"news", "img", "cgi-bin", "blog", "photo", "archives", "pub", "users"};
  const char* exts[] = {"html", "html", "html", "htm", "gif", "jpg", "jpg", "png", "js", "css", "cgi"};
  std::vector<std::vector<std::string>> folders;
  size_t made = 0;
  char buf[512];
  while (made < n) {
    int host = static_cast<int>(rng() % 400);
    std::string dir = "www" + std::to_string(host) + ".example.co.jp";
    int depth = 1 + static_cast<int>(rng() % 4);
    for (int d = 0; d < depth; ++d) {
      dir += '\\';
      dir += d == 0 ? tops[rng() % 8] : std::to_string(2000 + rng() % 30) + "_" + std::to_string(rng() % 12);
    }
    size_t files = std::min<size_t>(n - made, 1 + rng() % 60);
    std::vector<std::string> lines;
    for (size_t i = 0; i < files; ++i) {
      int y = 1998 + static_cast<int>(rng() % 8);
      int mo = 1 + static_cast<int>(rng() % 12), dd = 1 + static_cast<int>(rng() % 28);
      int h = static_cast<int>(rng() % 24), mi = static_cast<int>(rng() % 60), s = static_cast<int>(rng() % 60);
      std::string old;
      if (rng() % 20 == 0) {
        std::snprintf(buf, sizeof buf, "-%s%02d%02d%02d%02d%02d%02d", rng() % 2 ? "OLD" : "old", y % 100, mo, dd, h,
                      mi, s);
        old = buf;
      }
      std::snprintf(buf, sizeof buf, "%s\\page%u%s.%s %04d-%02d-%02d %02d:%02d:%02d", dir.c_str(),
                    static_cast<unsigned>(rng() % 100000), old.c_str(), exts[rng() % 11], y, mo, dd, h, mi, s);
      lines.emplace_back(buf);
    }
    made += files;
    folders.push_back(std::move(lines));
  }
  std::shuffle(folders.begin(), folders.end(), rng);
  std::vector<std::string> out;
  out.reserve(n);
  for (auto& f : folders) {
    std::shuffle(f.begin(), f.end(), rng);
    for (auto& l : f) out.push_back(std::move(l));
  }
  return out;
}

double Time_Command(const std::string& cmd) {
  double t0 = Now_Ms();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", cmd.c_str());
  return Now_Ms() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500000;
  const char* base = argc > 2 ? argv[2] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string tmpl = std::string(base) + "/cvn_bench_sort_XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  Fs_Set_Roots({dir});
  g_run.tmp_dir = dir;
  Set_Pump_Hook(Count_Pass);

  const std::string master = dir + "\\master.txt", list = dir + "\\list.txt";
  {
    std::vector<std::string> lines = Make_Lines(n);
    Fs_File* f = Fs_Open(master, "wt");
    if (!f) return 1;
    for (const auto& l : lines) {
      Fs_Puts(f, l);
      Fs_Puts(f, "\n");
    }
    Fs_Close(f);
  }
  Fs_Info info;
  Fs_Stat(master, &info);

  // cat of the file into a new copy (the faster case: no old copy to cut
  // away first), the best of seven, the cost of starting a command taken off.
  std::string native_master = dir + "/master.txt", native_copy = dir + "/copy.txt";
  double spawn = 1e9, cat = 1e9;
  for (int i = 0; i < 7; ++i) spawn = std::min(spawn, Time_Command("true"));
  for (int i = 0; i < 7; ++i) {
    unlink(native_copy.c_str());
    cat = std::min(cat, Time_Command("cat '" + native_master + "' > '" + native_copy + "'") - spawn);
  }

  double sort = 1e9;
  int passes = 0;
  for (int i = 0; i < 5; ++i) {
    Fs_Copy(master, list);
    g_passes = 0;
    double t0 = Now_Ms();
    File_Sort(list);
    sort = std::min(sort, Now_Ms() - t0);
    passes = g_passes;
  }
  int file_passes = passes + 2;  // the key pass and the undo pass read and write the file too

  std::printf("lines %zu, %lld bytes\n", n, static_cast<long long>(info.size));
  std::printf("cat once          %9.1f ms\n", cat);
  std::printf("File_Sort         %9.1f ms  (%d sort passes + key pass + undo pass = %d passes)\n", sort, passes,
              file_passes);
  std::printf("per pass          %9.1f ms\n", sort / file_passes);
  std::printf("ratio per pass    %9.2f  (sort / (%d x cat); goal <= 1.5)\n", sort / (file_passes * cat), file_passes);
  std::printf("ratio, sort passes only %5.2f  (sort / (%d x cat))\n", sort / (passes * cat), passes);

  Fs_Delete(master);
  Fs_Delete(list);
  Fs_Delete(dir + "\\copy.txt");
  rmdir(dir.c_str());
  return 0;
}
