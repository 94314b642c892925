/*
 * Lists a folder through readdir, all or nothing: a path that is refused, cannot be opened or
 * fails midway leaves the list empty.
 */
#include "platform/dir_names.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.h"

int Fs_Dir_Names(std::string_view dir, std::vector<std::string>* names) {
  names->clear();
  std::string native;
  if (!Fs_Native(dir, &native)) return 0;
  DIR* d = opendir(native.c_str());
  if (!d) return 0;
  for (;;) {
    // readdir gives null at the end and on error alike; only errno, zeroed first, tells them
    // apart.
    errno = 0;
    struct dirent* e = readdir(d);
    if (!e) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names->emplace_back(e->d_name);
  }
  // A listing cut short by an error would report names as missing.
  bool complete = errno == 0;
  closedir(d);
  if (!complete) names->clear();
  return complete ? 1 : 0;
}
