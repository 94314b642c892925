#include "pipeline/index_reader.h"

#include <cstdint>
#include <cstring>

#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/codepage.h"

namespace {

constexpr size_t kBlock = 131072;         // read size, and the pump interval
constexpr int kFolderByteState = 57;      // matcher state at record offset 56
constexpr size_t kFolderCountAt = 0x48;
constexpr size_t kFolderNamesAt = 0x50;
constexpr size_t kFolderNameStep = 12;
constexpr size_t kFolderNameLen = 8;
constexpr size_t kRedirectStep = 128;
constexpr size_t kRedirectText = 256;     // Str_Copy_N bound: 255 characters

// How each index byte appears in the listing: a NUL is a line end, written
// here as CR LF already (the listing is a text file, and rendering the line
// ends in bulk is much cheaper than a second translating pass).
struct Byte_Map {
  char out[256];
  constexpr Byte_Map() : out() {
    for (int b = 0; b < 256; ++b) {
      if (b == 0) out[b] = '\n';
      else if (b < 32 || b >= 128) out[b] = ' ';
      else out[b] = static_cast<char>(b);
    }
  }
};
constexpr Byte_Map kMap;

// Two output bytes per input byte and their count, so rendering a run needs
// no branch per byte.
struct Byte_Pairs {
  char out[256][2];
  unsigned char len[256];
  constexpr Byte_Pairs() : out(), len() {
    for (int b = 0; b < 256; ++b) {
      if (b == 0) {
        out[b][0] = '\r';
        out[b][1] = '\n';
        len[b] = 2;
      } else {
        out[b][0] = kMap.out[b];
        out[b][1] = 0;
        len[b] = 1;
      }
    }
  }
};
constexpr Byte_Pairs kPairs;

inline char* Put(char* o, unsigned char b) {
  o[0] = kPairs.out[b][0];
  o[1] = kPairs.out[b][1];
  return o + kPairs.len[b];
}

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;
constexpr uint64_t kBlanks = 0x2020202020202020ULL;

// Eight bytes none of which is a NUL, as the listing shows them: bytes 32 to
// 127 as they are, all others as blanks. A byte b is kept when its top bit
// is clear and (b & 0x7F) + 0x60 sets it; the sums stay within their bytes.
inline uint64_t Map8(uint64_t w) {
  uint64_t keep = ~w & ((w & ~kHigh) + 0x6060606060606060ULL) & kHigh;
  uint64_t mask = (keep >> 7) * 0xFF;
  return (w & mask) | (kBlanks & ~mask);
}

// True when one of the eight bytes is a NUL.
inline bool Has_Nul(uint64_t w) { return ((w - kOnes) & ~w & kHigh) != 0; }

// Renders n bytes none of which starts a record match: eight at a time
// where they hold no NUL (or nothing but NULs), byte by byte where they mix.
char* Render_Plain(const unsigned char* in, size_t n, char* o) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    if (w == 0) {
      std::memcpy(o, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n", 16);
      o += 16;
    } else if (!Has_Nul(w)) {
      uint64_t m = Map8(w);
      std::memcpy(o, &m, 8);
      o += 8;
    } else {
      for (size_t k = 0; k < 8; ++k) o = Put(o, in[i + k]);
    }
  }
  for (; i < n; ++i) o = Put(o, in[i]);
  return o;
}

// The line a URL record's folder byte becomes, before the line end that
// stands for the byte itself: CR LF "dir# = " and the number, CR LF.
inline char* Put_Dir_Line(char* o, unsigned char b) {
  std::memcpy(o, "\r\ndir# = ", 9);
  o += 9;
  if (b >= 100) *o++ = static_cast<char>('0' + b / 100);
  if (b >= 10) *o++ = static_cast<char>('0' + b / 10 % 10);
  *o++ = static_cast<char>('0' + b % 10);
  *o++ = '\r';
  *o++ = '\n';
  return o;
}

// The URL-record matcher and the listing writer; its state carries over
// from one block to the next, so a record may straddle a block boundary.
// State s from 8 on means the next byte is the record's byte at offset s;
// the one at offset 56 (state 57 reached) is the folder number.
struct Listing_Writer {
  int state = 0;
  std::vector<char> buf;
  size_t len = 0;

  // Renders n input bytes into the first len bytes of buf.
  void Render(const unsigned char* in, size_t n) {
    // Every byte gives at most two; a dir# insertion adds at most 18 bytes
    // per 57 input bytes.
    if (buf.size() < 3 * n + 64) buf.resize(3 * n + 64);
    char* o = buf.data();
    size_t i = 0;
    while (i < n) {
      if (state == 0) {
        // Nothing pending: everything up to the next "U" in one run.
        const void* u = std::memchr(in + i, 'U', n - i);
        size_t stop = u ? static_cast<size_t>(static_cast<const unsigned char*>(u) - in) : n;
        o = Render_Plain(in + i, stop - i, o);
        i = stop;
        if (i == n) break;
        state = 1;
        *o++ = 'U';
        ++i;
        continue;
      }
      if (state >= 8 && state < kFolderByteState - 1) {
        // Inside a matched record before its folder byte: nothing there is
        // looked at, so it goes in one run.
        size_t run = static_cast<size_t>(kFolderByteState - 1 - state);
        if (run > n - i) run = n - i;
        o = Render_Plain(in + i, run, o);
        i += run;
        state += static_cast<int>(run);
        continue;
      }
      unsigned char b = in[i++];
      switch (state) {
        case 1: state = b == 'R' ? 2 : 0; break;
        case 2: state = b == 'L' ? 3 : 0; break;
        case 3: state = b == ' ' ? 4 : 0; break;
        case 4: state = 5; break;  // low byte of the block count
        case 5: case 6: case 7: state = b == 0 ? state + 1 : 0; break;
        default:  // state 56: b is the folder byte
          o = Put_Dir_Line(o, b);
          b = 0;  // the folder byte itself becomes a line end
          state = 0;
          break;
      }
      o = Put(o, b);
    }
    len = static_cast<size_t>(o - buf.data());
  }
};

// Renders the index read as a stream, up to `limit` bytes (its size when it
// was opened: a file that grows meanwhile is not followed); with `raw`, its
// first 16 MiB are kept there too. Reading in blocks is faster than walking
// a mapping. False when reading failed.
bool Convert_Stream(Fs_File* in, int64_t limit, Fs_File* out, std::vector<unsigned char>* raw) {
  std::vector<unsigned char> block(kBlock);
  Listing_Writer writer;
  bool warned = false;
  size_t total = 0;
  const size_t end = limit > 0 ? static_cast<size_t>(limit) : 0;
  while (total < end) {
    size_t want = end - total < kBlock ? end - total : kBlock;
    size_t n = Fs_Read(in, block.data(), want);
    if (n == 0) break;
    size_t before = total < kRawIndexMax ? total : kRawIndexMax;
    total += n;
    size_t after = total < kRawIndexMax ? total : kRawIndexMax;
    if (raw) raw->insert(raw->end(), block.data(), block.data() + (after - before));
    for (size_t k = before / kBlock; k < after / kBlock; ++k) Pump_Messages();
    if (total > kRawIndexMax && !warned) {
      warned = true;
      g_run.size_limit_warned = 1;
      Log_Line("... Error index.dat size limit !!");
      Log_Line("--> Please, reduce \"internet temporary file\" size !!");
    }
    writer.Render(block.data(), n);
    Fs_Write_Raw(out, writer.buf.data(), writer.len);
  }
  return !Fs_Error(in);
}

// index.dat opened for reading, or its error line logged.
Fs_File* Open_Index(std::string_view index_path, int64_t* size) {
  Fs_Open_Fail why;
  Fs_File* in = Fs_Open_Regular(index_path, size, &why);
  if (in) return in;
  switch (why) {
    case kFs_Open_Not_Regular: Log_Line("... Error index.dat not a regular file !!"); break;
    case kFs_Open_Denied: Log_Line("... Error index.dat not readable !!"); break;
    default: Log_Line("... Error index.dat not found !!"); break;
  }
  return nullptr;
}

// Converts the opened index onto out; closes in.
int Convert_Open(Fs_File* in, int64_t size, std::string_view index_path, Fs_File* out, Raw_Index* raw) {
  const unsigned char* data = nullptr;
  size_t mapped = 0;
  // The raw bytes are a view of a mapping where the file can be mapped,
  // which spares copying 16 MiB.
  raw->map = Fs_Map_Open(index_path, &data, &mapped);
  bool ok;
  if (raw->map) {
    ok = Convert_Stream(in, size, out, nullptr);
    size_t keep = mapped < static_cast<size_t>(size) ? mapped : static_cast<size_t>(size);
    raw->bytes = std::span<const unsigned char>(data, keep < kRawIndexMax ? keep : kRawIndexMax);
  } else {
    raw->copy.reserve(size < static_cast<int64_t>(kRawIndexMax) ? static_cast<size_t>(size) : kRawIndexMax);
    ok = Convert_Stream(in, size, out, &raw->copy);
    raw->bytes = raw->copy;
  }
  Fs_Close(in);
  if (!ok) {
    raw->Release();
    Log_Line("... Error index.dat not readable !!");
    return 0;
  }
  g_run.raw_count = static_cast<int64_t>(raw->bytes.size());
  return 1;
}

// 4 bytes at off, when they lie within size.
bool U32_At(std::span<const unsigned char> raw, uint64_t off, uint32_t* v) {
  if (off > raw.size() || raw.size() - off < 4) return false;
  *v = Get_U32(raw.data() + off);
  return true;
}

// At most 255 characters at off, stopping at a NUL or at the end of the bytes.
std::string Text_At(std::span<const unsigned char> raw, size_t off) {
  std::string text;
  if (off >= raw.size()) return text;
  size_t avail = raw.size() - off;
  std::string_view src(reinterpret_cast<const char*>(raw.data() + off),
                       avail < kRedirectText ? avail : kRedirectText);
  Str_Copy_N(&text, src, kRedirectText);
  return text;
}

}  // namespace

void Raw_Index::Release() {
  bytes = {};
  Fs_Map_Close(map);
  map = nullptr;
  std::vector<unsigned char>().swap(copy);
}

int Index_Convert_To(std::string_view index_path, Fs_File* out, Raw_Index* raw) {
  raw->Release();
  g_run.raw_count = 0;
  int64_t size = 0;
  Fs_File* in = Open_Index(index_path, &size);
  if (!in) return 0;
  return Convert_Open(in, size, index_path, out, raw);
}

int Index_Convert_To(std::string_view index_path, Fs_File* out, std::vector<unsigned char>* raw) {
  Raw_Index kept;
  int r = Index_Convert_To(index_path, out, &kept);
  if (raw) raw->assign(kept.bytes.begin(), kept.bytes.end());
  return r;
}

int Index_Convert(std::string_view index_path, std::string_view listing_path, Raw_Index* raw) {
  raw->Release();
  g_run.raw_count = 0;
  // A listing left by an earlier run must not stand in for this one's.
  Fs_Delete(listing_path);
  // An index that cannot be read leaves no listing behind.
  int64_t size = 0;
  Fs_File* in = Open_Index(index_path, &size);
  if (!in) return 0;
  Fs_File* out = Fs_Open(listing_path, "wt");
  if (!out) {
    Fs_Close(in);
    Log_Line("... Error index.txt not open !!");
    return 0;
  }
  int ok = Convert_Open(in, size, index_path, out, raw);
  // A listing cut short (a full temp folder) would pass for a smaller cache.
  if (!Fs_Close(out) && ok) {
    Log_Line("... Error index.txt not written !!");
    ok = 0;
  }
  if (!ok) {
    raw->Release();
    g_run.raw_count = 0;
    Fs_Delete(listing_path);
  }
  return ok;
}

int Index_Convert(std::string_view index_path, std::string_view listing_path,
                  std::vector<unsigned char>* raw) {
  Raw_Index kept;
  int r = Index_Convert(index_path, listing_path, &kept);
  if (raw) raw->assign(kept.bytes.begin(), kept.bytes.end());
  return r;
}
int Folder_Table_Read(std::span<const unsigned char> raw, std::vector<std::string>* folders) {
  folders->clear();
  if (raw.size() <= kFolderCountAt) return 0;
  int count = raw[kFolderCountAt];
  if (count > kCacheFolderMax) return -1;
  for (int i = 0; i < count; ++i) {
    size_t at = kFolderNamesAt + kFolderNameStep * static_cast<size_t>(i);
    std::string name;
    // A name ends at its first NUL, as a terminated 8-byte copy would read;
    // bytes past the end of the index are not there.
    for (size_t k = 0; k < kFolderNameLen && at + k < raw.size() && raw[at + k] != 0; ++k)
      name.push_back(static_cast<char>(raw[at + k]));
    folders->push_back(std::move(name));
  }
  return count;
}

void Redirect_Scan(std::span<const unsigned char> raw) {
  g_run.redirects.clear();
  for (size_t off = 0; off < raw.size(); off += kRedirectStep) {
    uint32_t a = 0, k = 0, key = 0, t = 0;
    if (raw.size() - off < 16) break;  // too short for the fixed fields
    if (std::memcmp(raw.data() + off, "REDR", 4) != 0 || raw[off + 5] != 0) continue;
    a = Get_U32(raw.data() + off + 8);
    k = Get_U32(raw.data() + off + 12);
    if (!U32_At(raw, a, &key) || !U32_At(raw, uint64_t{a} + 4, &t)) continue;
    if (key != k && key != k + 2) continue;
    if (g_run.redirects.size() >= static_cast<size_t>(kRedirectMax)) continue;
    Redirect_Entry e;
    e.source = Text_At(raw, off + 16);
    if (t < raw.size()) {
      size_t window = raw.size() - t < kRedirectText ? raw.size() - t : kRedirectText;
      long at = Mem_Find(raw.data() + t, "http://", window);
      if (at != kNotFound) e.target = Text_At(raw, t + static_cast<size_t>(at));
    }
    g_run.redirects.push_back(std::move(e));
  }
}

bool Cache_Name_Safe(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (Is_Lead_Byte(c)) {
      // A lead byte at the end would swallow the separator that follows the
      // name in a joined path; a trail byte 0x5C is part of its character.
      if (i + 1 == name.size()) return false;
      unsigned char trail = static_cast<unsigned char>(name[++i]);
      if (trail < 0x20 || trail == '/') return false;
      continue;
    }
    if (c < 0x20 || c == '/' || c == '\\') return false;
  }
  return true;
}
