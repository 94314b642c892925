#include "base/file_helpers.h"

#include <cstdio>

#include "base/run_state.h"
#include "platform/codepage.h"

namespace {

bool Has_Wildcard(std::string_view p) { return p.find_first_of("*?") != std::string_view::npos; }

char Fold(char c) { return Ascii_Upper(c); }

}  // namespace

char Ascii_Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool Str_Starts_Ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Ascii_Upper(s[i]) != Ascii_Upper(prefix[i])) return false;
  return true;
}

bool Str_Ends_Ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && Str_Starts_Ci(s.substr(s.size() - suffix.size()), suffix);
}

bool Str_Equal_Ci(std::string_view a, std::string_view b) { return a.size() == b.size() && Str_Starts_Ci(a, b); }

int File_Exist(std::string_view path) {
  if (path.empty() || Has_Wildcard(path)) return 0;
  Fs_File* f = Fs_Open(path, "rb");
  if (!f) return 0;
  char buf[256];
  size_t n = Fs_Read(f, buf, sizeof buf);
  Fs_Close(f);
  return n > 0 ? 1 : 0;
}

std::string Log_Path(std::string_view name) {
  std::string p = g_run.log_dir;
  p += '\\';
  p.append(name);
  return p;
}

int Log_File_Exist(std::string_view name) { return File_Exist(Log_Path(name)); }

int Dir_Exist(std::string_view path) {
  if (path.empty() || Has_Wildcard(path)) return 0;
  Fs_Search* s = Fs_Find_First(path);
  if (!s) return 0;
  Fs_Entry e;
  int r = (Fs_Find_Next(s, &e) && e.is_dir) ? 1 : 0;
  Fs_Find_Close(s);
  return r;
}

int Make_Dir(std::string_view path) {
  if (path.size() > kPathMax) return -1;
  // The native root is not scanned: its UTF-8 bytes are no CP932 text.
  size_t i = Fs_Root_Length(path);
  for (; i < path.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(path[i]);
    if (Is_Lead_Byte(b) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (b == '\\' && i > 0) Fs_Mkdir(path.substr(0, i));
  }
  return Fs_Mkdir(path);
}

int File_Replace(std::string_view src, std::string_view dst) {
  // Delete, then move. (Not one renaming over the destination: ext4 then
  // writes the new file's data out at once, which costs several times the
  // rewrite itself.)
  Fs_Delete(dst);
  return Fs_Move(src, dst);
}

std::string File_Stamp(std::string_view path) {
  Fs_Info info;
  if (!Fs_Stat(path, &info)) return std::string();
  std::string s = Fs_Format_Local(info.mtime, "%Y-%m-%d %H:%M:%S");
  char size[24];
  std::snprintf(size, sizeof size, " %d", static_cast<int32_t>(static_cast<uint32_t>(info.size)));
  return s + size;
}

std::string Log_File_Stamp(std::string_view name) { return File_Stamp(Log_Path(name)); }

std::string File_Stamp_Short(std::string_view path) {
  Fs_Info info;
  if (!Fs_Stat(path, &info)) return std::string();
  return Fs_Format_Local(info.mtime, "%y%m%d%H%M%S");
}

Fs_File* Log_Open(std::string_view name, const char* mode) { return Fs_Open(Log_Path(name), mode); }

int Log_Replace(std::string_view src_name, std::string_view dst_name) {
  return File_Replace(Log_Path(src_name), Log_Path(dst_name));
}

void Log_Delete(std::string_view name) { Fs_Delete(Log_Path(name)); }

long Str_Find(std::string_view text, std::string_view pattern) {
  size_t n = text.find('\0');
  if (n == std::string_view::npos) n = text.size();
  size_t m = pattern.size();
  if (m == 0) return kNotFound;
  size_t s = 0, i = 0, j = 0;
  for (;;) {
    if (i >= n) return kNotFound;
    char tc = Fold(text[i]);
    char pc = Fold(pattern[j]);
    if (pc == ' ') {
      if (tc == ' ') {
        ++i;
        if (i >= n && j + 1 >= m) return static_cast<long>(s);
      } else {
        ++j;
        if (j >= m) return static_cast<long>(s);
      }
    } else if (tc == pc) {
      ++i;
      ++j;
      if (j >= m) return static_cast<long>(s);
    } else {
      // Restart at the next position whose byte can begin a match.
      ++s;
      char p0 = Fold(pattern[0]);
      if (p0 != ' ')
        while (s < n && Fold(text[s]) != p0) ++s;
      i = s;
      j = 0;
    }
  }
}

long Mem_Find(const unsigned char* bytes, std::string_view pattern, size_t count) {
  size_t m = pattern.size();
  if (m == 0 || m > count) return kNotFound;
  for (size_t s = 0; s + m <= count; ++s) {
    size_t k = 0;
    while (k < m && Fold(static_cast<char>(bytes[s + k])) == Fold(pattern[k])) ++k;
    if (k == m) return static_cast<long>(s);
  }
  return kNotFound;
}

void Str_Copy_N(std::string* dst, std::string_view src, size_t n) {
  if (n == 0) {
    dst->clear();
    return;
  }
  size_t z = src.find('\0');
  if (z != std::string_view::npos) src = src.substr(0, z);
  dst->assign(src.substr(0, n - 1));
}

int Char_Replace(std::string* text, char c, char replacement) {
  int count = 0;
  for (size_t i = 0; i < text->size(); ++i) {
    unsigned char b = static_cast<unsigned char>((*text)[i]);
    if (Is_Lead_Byte(b) && i + 1 < text->size()) {
      ++i;
      continue;
    }
    if ((*text)[i] == c) {
      (*text)[i] = replacement;
      ++count;
    }
  }
  return count;
}

int Num_Parse(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool hex = false;
  uint32_t value = 0;
  for (; i < 10 && i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\0' || c == ' ' || c == ',' || c < 0x20) break;
    if (c == 'x' || c == 'X') {
      hex = true;
      continue;
    }
    uint32_t d = c <= 0x40 ? (c & 0x0F) : (c & 0x0F) + 9u;
    value = hex ? value * 16u + d : value * 10u + d;
  }
  return static_cast<int>(value);
}

uint32_t Get_U32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void Line_Chop(std::string* text) {
  if (!text->empty()) text->pop_back();
}

void Bslash_Cut(std::string* text) {
  if (!text->empty() && text->back() == '\\') text->pop_back();
}

void Exe_Dir(std::string* module_path) {
  size_t cut = module_path->find_last_of("/\\");
  if (cut != std::string::npos) module_path->resize(cut + 1);
}

long Mb_Find(std::string_view text, char c) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (Is_Lead_Byte(b) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (text[i] == c) return static_cast<long>(i);
  }
  return kNotFound;
}

long Mb_Find_Last(std::string_view text, char c) {
  long last = kNotFound;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (Is_Lead_Byte(b) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (text[i] == c) last = static_cast<long>(i);
  }
  return last;
}
