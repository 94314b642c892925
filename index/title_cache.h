// The title cache: the title (or, for a picture, its size and the page that
// shows it) of every listed file, keyed by its entry key (saved path, blank,
// time), kept in log_index_cache.txt from one index build to the next so
// that unchanged files are not read again.
//
// Loaded entries stand in file order (the archive order); lookups walk
// forward through them, so lookups within one section come in key order and
// the walk is rewound between sections.
#pragma once

#include <string>
#include <string_view>

#include "index/classify.h"

constexpr int kCacheMax = 50000;
constexpr size_t kCacheTextMax = 127;  // bytes of a key or a title
constexpr const char* kCacheHeader = "# Title Cache Format ver.3.00";

void Cache_Load();
// Section: in the new-list section nothing is ever found. In the other
// sections the entries read afresh in the new-list section of this build
// are found too (a second walk, in the same order), so that a file is not
// read twice in one build.
int Cache_Find(std::string_view key, Section section);
const std::string& Cache_Title();
// The entry found is a picture record of this build whose header was not
// recognised (its size is the thumbnail size, not the picture's).
bool Cache_Size_Unknown();
void Cache_Drop();
void Cache_Rewind();
void Cache_Add(std::string_view key, std::string_view title, bool size_unknown = false);
// The end of the new-list section: the entries added so far are the ones
// the second walk of Cache_Find goes through.
void Cache_Mark_Fresh();
// Writes the file and logs the count; file_count goes into the header.
// keep_unused: also the loaded entries this build did not look up (after a
// stop, when the build did not reach them).
void Cache_Save(int file_count, bool keep_unused = false);

// For tests and the benchmark: entries loaded and entries added so far.
int Cache_Loaded_Count();
int Cache_Added_Count();
