// The index build: removes the previous build's pages, assembles the merged
// list in the temp directory, builds the image link cache, writes every
// listing and the www page, cuts them into numbered pages, and last writes
// the viewer files.
#pragma once

#include <string>
#include <string_view>

// 1 when the index was written; 0 when the merged list was not readable or
// the build was stopped.
int Make_Index();

// The viewer files are written by stages of their own: the background
// picture at the start of the build and the frameset, control, selector,
// loader pages, stylesheet and header script at its end. The viewer installs
// them here; with none installed the build writes the listings only and
// says so in the log.
using Viewer_Stage = void (*)();
void Set_Back_Gif_Writer(Viewer_Stage stage);
void Set_Viewer_Shell_Writer(Viewer_Stage stage);

// Sorts the keys of the OLD map for Old_Map_Lookup.
void Old_Map_Sort();

// Looks the line up among the keys of the OLD map (sorted, any letter
// case): 1 and the line naming the OLD file, or 0 and the line unchanged.
int Old_Map_Lookup(std::string_view line, std::string* result);

// The merge of log_index_new.lst and the title cache's keys into the file
// list (the build's list of all files when the disk is not walked).
void Merge_File_List(std::string_view list_path);
