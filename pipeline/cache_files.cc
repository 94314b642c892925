/*
 * Lists a folder at the first question about it, then answers from the remembered names.
 */
#include "pipeline/cache_files.h"

#include "platform/dir_names.h"

bool Cache_File_May_Exist(Cache_Files* files, std::string_view folder_path, size_t folder, const std::string& name) {
  if (folder >= files->state.size()) {
    // Numbers may come in any order: folder 3 first makes four slots, 0 to 2 still unread.
    files->state.resize(folder + 1, Cache_Files::kUnread);
    files->names.resize(folder + 1);
  }
  if (files->state[folder] == Cache_Files::kUnread) {
    std::vector<std::string> list;
    if (Fs_Dir_Names(folder_path, &list)) {
      files->state[folder] = Cache_Files::kListed;
      auto& names = files->names[folder];
      names.reserve(list.size());
      for (std::string& n : list) names.insert(std::move(n));
    } else {
      // Failure is remembered too, so the listing is not tried again.
      files->state[folder] = Cache_Files::kUnlisted;
    }
  }
  if (files->state[folder] == Cache_Files::kUnlisted) return true;
  // Case counts here.
  return files->names[folder].count(name) != 0;
}
