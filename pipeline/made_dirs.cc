#include "pipeline/made_dirs.h"

#include <functional>
#include <vector>

#include "platform/codepage.h"
#include "platform/fs.h"

bool Made_Dirs_Ensure(Made_Dirs* dirs, std::string_view dir_path) {
  auto& known = dirs->known;
  if (auto it = known.find(dir_path); it != known.end()) return it->second;
  // Ends of the levels below the root; the native root is not scanned.
  std::vector<size_t> ends;
  size_t root = Fs_Root_Length(dir_path);
  for (size_t i = root + 1; i < dir_path.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(dir_path[i]);
    if (Is_Lead_Byte(b) && i + 1 < dir_path.size()) {
      ++i;
      continue;
    }
    if (b == '\\') ends.push_back(i);
  }
  ends.push_back(dir_path.size());
  size_t first = ends.size();
  while (first > 0 && known.find(dir_path.substr(0, ends[first - 1])) == known.end()) --first;
  bool made = false;
  for (size_t k = first; k < ends.size(); ++k) {
    std::string_view level = dir_path.substr(0, ends[k]);
    made = Fs_Mkdir(level) == 0;
    known.emplace(level, made);
  }
  return made;
}

void Made_Dirs_Saved(Made_Dirs* dirs, std::string_view path) {
  dirs->saved.insert(std::hash<std::string_view>{}(path));
}

bool Made_Dirs_May_Hold(const Made_Dirs& dirs, std::string_view path) {
  return dirs.saved.count(std::hash<std::string_view>{}(path)) != 0;
}
