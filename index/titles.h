// Titles and labels of listed documents: the title of a saved page (its
// first 4 KB), of a plain-text file (its first meaningful line) or from the
// title cache, and the one-line label made from it or from the file name.
#pragma once

#include <string>
#include <string_view>

#include "index/classify.h"

constexpr size_t kLabelMax = 74;
constexpr size_t kTitleReadMax = 4096;

// Values of one entry of the merged list.
struct Entry_Names {
  std::string key;         // the whole list line: saved path, blank, time
  std::string saved_path;  // backslashes, host first
  std::string slash_path;  // the same with "/"
  std::string page_path;   // slash path below the host
};

// found = 0 when the file does not open (the entry is dropped).
std::string Get_Title(const Entry_Names& e, Section section, int* found);

// The label and whether it was made from a non-empty title.
std::string Make_Label(std::string_view title, const Entry_Names& e, bool japanese, int* titled);

// Shift_JIS from a mix of ASCII, Shift_JIS, EUC-JP and JIS escapes, cut after
// limit input bytes (a two-byte character keeps its second byte).
void SJIS_Convert(std::string* text, size_t limit);

// The title of the page bytes (at most the first 4095 count); a page that
// declares UTF-8 has its title converted to Shift_JIS. page_path names the
// page in the no-title marker's substitute.
std::string Html_Title_Of(std::string_view data, std::string_view page_path);

// Does the start of a page declare UTF-8 (a byte order mark, or a META
// charset)?
bool Declares_Utf8(std::string_view data);

// A cut position at most limit that splits no character or entity
// reference and, with dbcs, no Shift_JIS double-byte character.
size_t Safe_Cut(std::string_view text, size_t limit, bool dbcs = true);
