// Which files each cache folder holds, from one listing of the folder taken
// when the copy loop first meets it. An index keeps the records of evicted
// files, often more of them than of live ones; a name the listing does not
// hold needs no look-up of its own to be found missing.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct Cache_Files {
  enum State : unsigned char { kUnread, kListed, kUnlisted };
  std::vector<State> state;  // per cache folder
  std::vector<std::unordered_set<std::string>> names;
};

// False only when the folder could be listed and holds no such name; when
// it could not be listed every name may be there.
bool Cache_File_May_Exist(Cache_Files* files, std::string_view folder_path, size_t folder, const std::string& name);
