// The archive's names, in one place: where the file saved for an address
// lies below the log directory, what a page's link to that address becomes
// (the same rules, so that every rewritten link finds its saved file), the
// names of the lists and scratch files a run keeps, and the widths of the
// stamps the lists compare.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ---- saved files -----------------------------------------------------------

// How an address is written where it comes from: as the cache index holds
// it, or as a page's link holds it, where "&amp;" and "&#38;" stand for "&".
enum class Address_Text { kRaw, kPage };

// Appends the address (without its scheme) as the archive spells it: the
// query and port characters ? : ; | & = % , become "-", and from the first
// doubled slash on every slash does too, so that an address carried in a
// query makes no folders. Slashes stay slashes; double-byte characters pass
// whole (a trail byte is never one of those characters).
void Archive_Map_Chars(std::string_view address, Address_Text form, std::string* out);
// The same written at `out`, for a caller that makes its text in place:
// out must have room for the address's length and kMapSlack bytes more
// (written over; nothing past them) and lie apart from the address. Gives
// the end of what it wrote, with where the last "/" it wrote lies (from
// out; npos: none) and whether the address held a slash at all (one that
// became "-" too).
constexpr size_t kMapSlack = 32;
struct Map_Slashes {
  size_t last = std::string::npos;
  bool any = false;
};
char* Archive_Map_Into(std::string_view address, Address_Text form, char* out, Map_Slashes* slashes);
// The widest vectors the mapping may use, in bytes: 32, 16, or 1 for the
// byte form that the vector forms are tested against. The machine's widest
// unless limited.
void Archive_Limit_Map_Width(size_t bytes);

constexpr std::string_view kIndexHtml = "index.html";
// Is the last segment of an address saved as index.html? None (a folder or
// a bare host), index.htm in any case, and INDEX.HTML are.
bool Archive_Index_Name(std::string_view last);

// The saved place of an address (without its scheme, as the cache index
// holds it): `dir` the folders below the log directory joined by
// backslashes, `name` the file. Nothing here checks that the result stays
// below the log directory; the copy loop refuses paths that would not.
void Archive_Saved_Path(std::string_view address, std::string* dir, std::string* name);

// A file made beside a file it is about to replace.
constexpr std::string_view kSiblingSuffix = "_new";
// Where a page gets a line in front of its rewritten content.
constexpr std::string_view kHeadSuffix = "_new_";

// ---- the run's own files in the log directory ------------------------------

constexpr std::string_view kOwnFilePrefix = "log_index_";
constexpr const char* kNewList = "log_index_new.lst";
constexpr const char* kNewBackup = "log_index_new.lst_old";
constexpr const char* kOldList = "log_index_old.lst";
constexpr const char* kOldTemp = "log_index_old.lst_";
// A run writes both lists under these names and puts them in place only
// when it ends normally; what a run that died left under them is dropped.
constexpr const char* kNewRun = "log_index_new.lst_run";
constexpr const char* kOldRun = "log_index_old.lst_run";
// The lists (with the title cache and the entry page made from them) a run
// found, kept under these names (a second name of the same
// file; an empty file for one that was not there) from the moment its own
// go in place until its index is built: a run that dies in between is
// rolled back to them.
constexpr const char* kNewPrev = "log_index_new.lst_prev";
constexpr const char* kOldPrev = "log_index_old.lst_prev";
constexpr const char* kTitlePrev = "log_index_cache.txt_prev";
constexpr const char* kTopPrev = "log_index_top.html_prev";
// The OLD map's rows, kept until an index has applied them.
constexpr const char* kOldMapRows = "log_index_old.map";
// The saved file a run is working on, and how far it is with it.
constexpr const char* kCopyMark = "log_index_copy.tmp";
constexpr const char* kTopPage = "log_index_top.html";
constexpr const char* kTopOld = "log_index_top_old.html";
constexpr const char* kTitleCache = "log_index_cache.txt";
constexpr const char* kConFile = "log_index_con.txt";
// Index pages and their scripts: log_index__ and six characters.
constexpr const char* kIndexPagePattern = "log_index__??????.html";
constexpr const char* kIndexScriptPattern = "log_index__??????.js";

// ---- scratch files in the temp directory -----------------------------------

constexpr const char* kListingScratch = "CVN_index.txt";
constexpr const char* kSortScratch = "CVN_File_Sort.txt";
constexpr const char* kDupliScratch = "CVN_File_Dupli_Chk.txt";
constexpr const char* kFindScratch = "CVN_File_Find.txt";
constexpr const char* kMergedList = "CVN_Index_Lst.txt";        // the index build's merged list

// ---- stamps ------------------------------------------------------------------

// A file stamp is "YYYY-MM-DD HH:MM:SS size": list lines keep, and runs
// compare, the date and time; the date tag of a page shows them to the
// minute.
constexpr size_t kStampTimeWidth = 19;
constexpr size_t kStampMinuteWidth = 16;
