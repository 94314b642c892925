// Pictures in the listings: the pixel size from the title cache or the
// file's header, the thumbnail size, the image item and its script record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "index/listing_state.h"

constexpr int kPictureSideMax = 99999;

// The pixel size from the first bytes of a picture file of the kind; false
// when the header is not recognised. Never reads past n.
bool Picture_Size(Pic_Kind kind, const unsigned char* bytes, size_t n, int* width, int* height);

// How many bytes of the kind's header are read at most.
size_t Picture_Header_Bytes(Pic_Kind kind);
// Reads the start of a picture file into buf (Picture_Header_Bytes of
// room): all of it for most kinds; for a JPEG only as far as its frame
// header, unless finding it takes the whole window. The count read.
size_t Read_Picture_Head(Fs_File* f, Pic_Kind kind, unsigned char* buf);

struct Thumb {
  int width, height;
};
// Keeps the aspect and about s × s pixels; at most 2s wide and 1.5s high;
// never a side of 0.
Thumb Thumb_Size(int64_t w, int64_t h, int64_t s);

// Writes the picture into listing j (or leaves it out).
void Write_Image_Item(const Entry& e, int j);

// Forget the header read of the previous entry.
void Picture_Entry_Reset();
