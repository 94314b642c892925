// The entry loop: reads the merged list and writes every listing's raw
// listing file (HTML lines with page markers) and raw script file (the
// items' records), and the www page.
#pragma once

#include <string>
#include <string_view>

#include "base/archive_names.h"  // kMergedList, in the temp directory

constexpr const char* kUpdateHostDefault = "windowsupdate.";

// 1, or 0 when the merged list is missing or the build was stopped.
int Build_Listings();

// Starts a new page of listing j.
void Page_Break(int j);

// Host-name prefix of the system's update service; its pages are never
// shown in the slide show's frame.
void Set_Update_Host(std::string_view prefix);
const std::string& Update_Host();

// The display kind of a page item: 0 not shown in the slide show's frame,
// 1 in an inline frame, 2 by a media player.
int Display_Kind(std::string_view slash_path, int titled);

// " CLASS="OLD"" for a path with an OLD name, else empty.
const char* Old_Class(std::string_view slash_path);
