// Text helpers shared by every stage: searches and comparisons with ASCII
// letters folded (see platform/ascii.h), double-byte aware searches and
// replacements over CP932 text, and the small parsers of list and index
// fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/ascii.h"

constexpr long kNotFound = -1;
// Case-insensitive search (a-z folded); every blank of the pattern matches a
// run of zero or more blanks. Position of the match, or kNotFound.
long Str_Find(std::string_view text, std::string_view pattern);
// Case-insensitive search within the first count bytes, NUL bytes included.
long Mem_Find(const unsigned char* bytes, std::string_view pattern, size_t count);

// At most n-1 bytes of src, stopping at a NUL.
void Str_Copy_N(std::string* dst, std::string_view src, size_t n);
// Double-byte aware replacement of a single-byte character; the count.
int Char_Replace(std::string* text, char c, char replacement);
int Num_Parse(std::string_view text);
uint32_t Get_U32(const unsigned char* bytes);
void Line_Chop(std::string* text);
void Bslash_Cut(std::string* text);

// Double-byte aware search for a single-byte character: first / last.
long Mb_Find(std::string_view text, char c);
long Mb_Find_Last(std::string_view text, char c);
// The first from `from`, which must start a character; npos when none.
size_t Mb_Find_From(std::string_view text, size_t from, char c);

// Sets and maps of texts that are looked up by a string_view without a
// copy of the key being made for the look-up.
struct Text_Hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Text_Set = std::unordered_set<std::string, Text_Hash, std::equal_to<>>;
template <class V>
using Text_Map = std::unordered_map<std::string, V, Text_Hash, std::equal_to<>>;
