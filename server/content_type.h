// The Content-Type of a served file. Browsers are told not to guess
// (nosniff), so every file needs a fitting type: by its extension, and for
// names without a known one (saved query pages such as find-q-a-b-c,
// script pages such as view.php) from its first bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// name: the last component; generated: one of the index's own files (at the
// top of the log directory, named log_index_...), which are Shift_JIS and
// say so in the header; saved pages carry their own character set and get
// none. head: the file's first bytes (up to 512).
std::string Content_Type_For(std::string_view name, bool generated, const unsigned char* head, size_t head_len);

// Whether the type needs the file's first bytes (an unknown extension).
bool Content_Type_Needs_Head(std::string_view name);
