/*
 * Splits a folder path at its backslashes and makes, or lists for a worker, just the levels below
 * the deepest one that `known` holds. Both routes record each level as they reach it, so a later
 * call for a child starts from there and a repeat is answered by the stored flag. The hashes of
 * saved paths are a set of their own, which the folder functions neither read nor change.
 */
#include "pipeline/made_dirs.h"

#include <functional>
#include <vector>

#include "platform/codepage.h"
#include "platform/fs.h"

namespace {

// The ends of the levels of a folder not known yet (below its root, the
// native root not scanned), outermost first: empty when it is known.
std::vector<size_t> Missing_Levels(const Made_Dirs& dirs, std::string_view dir_path) {
  std::vector<size_t> ends;
  if (dirs.known.find(dir_path) != dirs.known.end()) return ends;
  size_t root = Fs_Root_Length(dir_path);
  for (size_t i = root + 1; i < dir_path.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(dir_path[i]);
    // The second byte of a CP932 character can be 0x5C, so it is stepped over before the test for
    // a separator.
    if (Is_Lead_Byte(b) && i + 1 < dir_path.size()) {
      ++i;
      continue;
    }
    if (b == '\\') ends.push_back(i);
  }
  ends.push_back(dir_path.size());
  // Walks back from the full path to the deepest known level and drops that one with all above it.
  // With h and h\a known, h\a\c has three ends, `first` stops at 2 and one end is left.
  size_t first = ends.size();
  while (first > 0 && dirs.known.find(dir_path.substr(0, ends[first - 1])) == dirs.known.end()) --first;
  ends.erase(ends.begin(), ends.begin() + static_cast<long>(first));
  return ends;
}

}  // namespace

bool Made_Dirs_Ensure(Made_Dirs* dirs, std::string_view dir_path) {
  if (auto it = dirs->known.find(dir_path); it != dirs->known.end()) return it->second;
  bool made = false;
  // The last end is the whole path, so `made` finishes as the answer for the folder itself; a
  // failed parent does not stop the levels below it.
  for (size_t end : Missing_Levels(*dirs, dir_path)) {
    std::string_view level = dir_path.substr(0, end);
    made = Fs_Mkdir(level) == 0;
    dirs->known.emplace(level, made);
  }
  return made;
}

bool Made_Dirs_Plan(Made_Dirs* dirs, std::string_view dir_path, std::vector<std::string>* levels) {
  levels->clear();
  if (auto it = dirs->known.find(dir_path); it != dirs->known.end()) return it->second;
  for (size_t end : Missing_Levels(*dirs, dir_path)) {
    levels->emplace_back(dir_path.substr(0, end));
    dirs->known.emplace(levels->back(), true);
  }
  return true;
}

void Made_Dirs_Found(Made_Dirs* dirs, std::string_view dir_path) {
  // Changes this one level and leaves its parents' flags alone; a path never planned stays
  // unknown.
  if (auto it = dirs->known.find(dir_path); it != dirs->known.end()) it->second = false;
}

void Made_Dirs_Saved(Made_Dirs* dirs, std::string_view path) {
  dirs->saved.insert(std::hash<std::string_view>{}(path));
}

bool Made_Dirs_May_Hold(const Made_Dirs& dirs, std::string_view path) {
  return dirs.saved.count(std::hash<std::string_view>{}(path)) != 0;
}
