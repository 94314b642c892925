#include "index/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/file_helpers.h"
#include "base/text.h"
#include "base/run_state.h"
#include "index/html_escape.h"
#include "index/image_links.h"
#include "index/title_cache.h"

namespace {

uint32_t Le16(const unsigned char* b) { return b[0] | (static_cast<uint32_t>(b[1]) << 8); }
uint32_t Le24(const unsigned char* b) { return Le16(b) | (static_cast<uint32_t>(b[2]) << 16); }
uint32_t Be32(const unsigned char* b) {
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) | (static_cast<uint32_t>(b[2]) << 8) |
         b[3];
}

int Clamp(int64_t v) {
  if (v < 0) v = -v;
  return v > kPictureSideMax ? kPictureSideMax : static_cast<int>(v);
}

// The marker segments of a JPEG from its start to the frame header: 1 and
// the size when a frame header (baseline, extended or progressive) comes
// before the scan data; 0 when the walk meets the scan, the end or bytes
// that are no segment; -1 when it needs bytes beyond n (*need of them).
// A preview embedded in an APP segment is skipped with its segment.
int Jpeg_Walk(const unsigned char* b, size_t n, size_t* need, int* w, int* h) {
  if (n < 2) {
    *need = 2;
    return -1;
  }
  if (b[0] != 0xFF || b[1] != 0xD8) return 0;
  size_t i = 2;
  for (;;) {
    if (i + 4 > n) {
      *need = i + 4;
      return -1;
    }
    if (b[i] != 0xFF) return 0;
    unsigned char code = b[i + 1];
    if (code == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
      i += 2;
      continue;
    }
    if (code == 0xDA || code == 0xD9) return 0;
    if (code == 0xC0 || code == 0xC1 || code == 0xC2) {
      if (i + 9 > n) {
        *need = i + 9;
        return -1;
      }
      *h = b[i + 5] * 256 + b[i + 6];
      *w = b[i + 7] * 256 + b[i + 8];
      return 1;
    }
    i += 2 + (static_cast<size_t>(b[i + 2]) << 8 | b[i + 3]);
  }
}

// Every place in the bytes that looks like a frame header; the last wins.
bool Jpeg_Scan(const unsigned char* b, size_t n, int* w, int* h) {
  bool known = false;
  // The last frame header wins: a preview embedded in the file's header
  // comes before the main frame.
  for (size_t i = 0; i + 8 < n; ++i) {
    const void* ff = std::memchr(b + i, 0xFF, n - 8 - i);
    if (!ff) break;
    i = static_cast<size_t>(static_cast<const unsigned char*>(ff) - b);
    if ((b[i + 1] == 0xC0 || b[i + 1] == 0xC1 || b[i + 1] == 0xC2) && b[i + 2] == 0x00) {
      *h = b[i + 5] * 256 + b[i + 6];
      *w = b[i + 7] * 256 + b[i + 8];
      known = true;
    }
  }
  return known;
}

bool Bmp_Size(const unsigned char* b, size_t n, int* w, int* h) {
  if (n < 26 || b[0] != 'B' || b[1] != 'M') return false;
  if (Get_U32(b + 14) == 12) {  // the old core header: 16-bit sides
    *w = Clamp(Le16(b + 18));
    *h = Clamp(Le16(b + 20));
    return true;
  }
  // 32-bit sides; a negative height marks a top-down picture.
  *w = Clamp(static_cast<int32_t>(Get_U32(b + 18)));
  *h = Clamp(static_cast<int32_t>(Get_U32(b + 22)));
  return true;
}

bool Webp_Size(const unsigned char* b, size_t n, int* w, int* h) {
  if (n < 16 || std::string_view(reinterpret_cast<const char*>(b), 4) != "RIFF" ||
      std::string_view(reinterpret_cast<const char*>(b + 8), 4) != "WEBP")
    return false;
  std::string_view chunk(reinterpret_cast<const char*>(b + 12), 4);
  if (chunk == "VP8 " && n >= 30) {
    *w = Clamp(Le16(b + 26) & 0x3FFF);
    *h = Clamp(Le16(b + 28) & 0x3FFF);
    return true;
  }
  if (chunk == "VP8L" && n >= 25 && b[20] == 0x2F) {
    uint32_t bits = Get_U32(b + 21);
    *w = Clamp((bits & 0x3FFF) + 1);
    *h = Clamp(((bits >> 14) & 0x3FFF) + 1);
    return true;
  }
  if (chunk == "VP8X" && n >= 30) {
    *w = Clamp(static_cast<int64_t>(Le24(b + 24)) + 1);
    *h = Clamp(static_cast<int64_t>(Le24(b + 27)) + 1);
    return true;
  }
  return false;
}

// What is known about the picture of the current entry, so that a picture
// taken by several listings is read once.
struct Memo {
  std::string key;
  bool valid = false;
  int width = 0, height = 0;
  bool known = false;
  std::string link;
};
Memo g_memo;

std::string Size_Text(int w, int h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5d, %5d", w, h);
  return buf;
}

bool Small(int w, int h) { return w <= 32 || h <= 32; }

void Put(Fs_File* f, const std::string& s) {
  if (f) Fs_Puts(f, s);
}

}  // namespace

size_t Read_Picture_Head(Fs_File* f, Pic_Kind kind, unsigned char* buf) {
  size_t cap = Picture_Header_Bytes(kind);
  if (kind != Pic_Kind::Jpeg) return Fs_Read(f, buf, cap);
  // A JPEG's frame header usually lies in its first few KB: read on only as
  // far as the walk over its segments needs, and all 64 KB when the walk
  // leaves the scan of every byte to decide.
  size_t n = Fs_Read(f, buf, 4096);
  for (;;) {
    size_t need = 0;
    int w = 0, h = 0;
    int r = Jpeg_Walk(buf, n, &need, &w, &h);
    if (r == 1 || n < 4096 || n >= cap) return n;  // found, or the whole file or window is there
    size_t want = r == 0 || need > cap ? cap : std::max(need, n + 4096);
    if (want > cap) want = cap;
    size_t got = Fs_Read(f, buf + n, want - n);
    n += got;
    if (got == 0) return n;
  }
}

size_t Picture_Header_Bytes(Pic_Kind kind) {
  switch (kind) {
    case Pic_Kind::Jpeg: return 65536;
    case Pic_Kind::Gif: return 32;
    default: return 64;
  }
}

bool Picture_Size(Pic_Kind kind, const unsigned char* b, size_t n, int* w, int* h) {
  switch (kind) {
    case Pic_Kind::Jpeg: {
      size_t need = 0;
      if (Jpeg_Walk(b, n, &need, w, h) == 1) return true;
      return Jpeg_Scan(b, n, w, h);
    }
    case Pic_Kind::Gif:
      if (n < 10 || b[0] != 'G' || b[1] != 'I' || b[2] != 'F') return false;
      *w = static_cast<int>(Le16(b + 6));
      *h = static_cast<int>(Le16(b + 8));
      return true;
    case Pic_Kind::Bmp:
      return Bmp_Size(b, n, w, h);
    case Pic_Kind::Png:
      // The full 32-bit sides (clamped), not only their low halves.
      if (n < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
      *w = Clamp(Be32(b + 16));
      *h = Clamp(Be32(b + 20));
      return true;
    case Pic_Kind::Webp:
      return Webp_Size(b, n, w, h);
    case Pic_Kind::None:
      break;
  }
  return false;
}

Thumb Thumb_Size(int64_t w, int64_t h, int64_t s) {
  int64_t tw, th;
  if (w * h <= s * s) {
    tw = w;
    th = h;
  } else {
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(w * h)));
    while (r * r > w * h) --r;
    while ((r + 1) * (r + 1) <= w * h) ++r;
    tw = w * s / r;
    th = h * s / r;
    if (tw > 2 * s) {
      tw = 2 * s;
      th = 2 * s * h / w;
    } else if (th > s + s / 2) {
      th = s + s / 2;
      tw = th * w / h;
    }
  }
  // A very long, thin picture would get a side of 0 and vanish.
  if (tw < 1) tw = 1;
  if (th < 1) th = 1;
  return {static_cast<int>(tw), static_cast<int>(th)};
}

void Picture_Entry_Reset() { g_memo.valid = false; }

void Write_Image_Item(const Entry& e, int j) {
  int cat = List_Category(j);
  int capacity = g_index.page_capacity[cat];
  int s = g_index.thumb_size[cat];
  if (capacity == 0 || s == 0) return;
  Listing_Work& L = g_work[j];

  int w = s, h = s;
  bool known = false;
  std::string link;
  bool cached = false;
  if ((e.section == Section::Old || e.section == Section::All) && Cache_Find(e.key, e.section) &&
      !Cache_Title().empty()) {
    const std::string& rec = Cache_Title();
    std::string_view size_text = std::string_view(rec).substr(0, 12);
    w = Clamp(Num_Parse(size_text));
    h = Clamp(Num_Parse(size_text.size() > 7 ? size_text.substr(7) : std::string_view()));
    if (rec.size() > 14) link = rec.substr(14);
    known = !Cache_Size_Unknown();
    cached = true;
    if (g_run.only_standard && Small(w, h)) Cache_Drop();
  } else if (g_memo.valid && g_memo.key == e.key) {
    w = g_memo.width;
    h = g_memo.height;
    known = g_memo.known;
    link = g_memo.link;
    cached = true;
  }
  if (!cached) {
    Fs_File* f = Log_Open(e.saved_path, "rb");
    if (!f) return;
    static unsigned char buf[65536];
    size_t n = Read_Picture_Head(f, e.pic, buf);
    Fs_Close(f);
    int pw = 0, ph = 0;
    if (Picture_Size(e.pic, buf, n, &pw, &ph)) {
      w = Clamp(pw);
      h = Clamp(ph);
      known = true;
    }
    std::string row;
    if (Image_Link_Find(e.saved_path, &row) && row.size() >= 20) link = row.substr(0, row.size() - 20);
    if (!(g_run.only_standard && Small(w, h))) Cache_Add(e.key, Size_Text(w, h) + ", " + link, !known);
    g_memo.key = e.key;
    g_memo.valid = true;
    g_memo.width = w;
    g_memo.height = h;
    g_memo.known = known;
    g_memo.link = link;
  }
  if (g_run.only_standard && Small(w, h)) return;

  std::string tag = "<IMG SRC=\"" + Html_Attr(e.slash_path) + "\"";
  if (known) {
    Thumb t = Thumb_Size(w, h, s);
    tag += " WIDTH=\"" + std::to_string(t.width) + "\" HEIGHT=\"" + std::to_string(t.height) + "\"";
  }
  tag += " ALT=\"" + Html_Attr(e.date) + "\"";
  bool large = static_cast<int64_t>(w) * h >= 76800;
  if (link.empty()) tag += large ? " CLASS=\"NL\"" : " CLASS=\"NS\"";
  else tag += large ? " CLASS=\"LL\"" : " CLASS=\"LS\"";
  tag += ">";

  double r = std::sqrt(static_cast<double>(static_cast<int64_t>(w) * h) / 10000.0);
  L.weight += r < 1.0 ? 1.0 : r;
  int n = ++L.image_count;
  std::string ns = std::to_string(n);
  Put(L.raw, "<A HREF=\"javascript:IMG(" + ns + ")\" onFocus=\"FC(this)\">" + tag + "</A>\n");

  std::string d5 = link;
  Char_Replace(&d5, '\\', '/');
  Put(L.raw_js, "D1[" + ns + "]=\"" + Js_Str(e.slash_path) + "\";\nD2[" + ns + "]=" + std::to_string(w) + ";\nD3[" +
                    ns + "]=" + std::to_string(h) + ";\nD4[" + ns + "]=\"" + Js_Str(e.date) + "\";\nD5[" + ns +
                    "]=\"" + Js_Str(d5) + "\";\n");
  L.line_state = 0;
}
