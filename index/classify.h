// The user's classification file: rules that put saved files into letter
// listings (and keep them out of the fixed ones), page capacities,
// thumbnail sizes, category names and the selector width. One line at a
// time from the head of the merged list; the tables live in g_index and in
// the rule table here.
#pragma once

#include <string_view>

// The part of the merged list an entry comes from.
enum class Section { Con, New, Old, All };

constexpr int kRuleMax = 500;
constexpr size_t kConTextMax = 255;  // letter sets, patterns, names

// Empties the rule table (the listing table is reset by Index_Tables_Reset).
void Rules_Reset();
int Rule_Count();

// One line of the con section after the general line handling (comments,
// empty lines and lines ending in "?" are already gone).
void Con_Line(std::string_view line);

// 0..25 for letter listings, 26 all, 27 new, 28 old; from the listing
// letter, the byte before ".html" in the base name.
int List_Category(int listing);

// Does listing n take the entry?
int List_Match(std::string_view slash_path, int listing, bool is_picture, Section section);

// The first rule whose letter set holds "!" and whose pattern is the start
// of the slash path.
int Mark_Rule(std::string_view slash_path);
