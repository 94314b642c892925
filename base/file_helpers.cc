/*
 * Wraps the Fs_ layer in small helpers that take a path or, in the Log_ variants, a bare name that
 * Log_Path joins to g_run.log_dir at the time of the call. The log directory must therefore be set
 * before those run. Nothing is remembered between calls, and each handle opened here is closed
 * again, except the one Log_Open hands to its caller. Failures come back as 0, -1 or an empty
 * string; the two append helpers return nothing, and what they report goes to the log.
 */
#include "base/file_helpers.h"

#include <cstdio>

#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/codepage.h"

namespace {

bool Has_Wildcard(std::string_view p) { return p.find_first_of("*?") != std::string_view::npos; }

}  // namespace

int File_Exist(std::string_view path) {
  if (path.empty() || Has_Wildcard(path)) return 0;
  Fs_File* f = Fs_Open(path, "rb");
  if (!f) return 0;
  char buf[256];
  // One successful read decides, so an empty file counts as not existing.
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
  // A pattern is refused, since the search below could match some other name.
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
    // The second byte of a CP932 pair may be 0x5C, the code of the backslash. Both bytes are
    // skipped, so 83 5C stays inside its folder name.
    if (Is_Lead_Byte(b) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    // Creates the level that ends here: "a\b\c" gives "a", then "a\b", and the last call the whole
    // path. The result is ignored because upper levels may exist already.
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
  return File_Stamp_Of(info);
}

std::string File_Stamp_Of(const Fs_Info& info) {
  std::string s = Fs_Format_Local(info.mtime, "%Y-%m-%d %H:%M:%S");
  char size[24];
  // Sizes wrap to signed 32 bits: 3000000000 is written as -1294967296.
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

void File_Add(std::string_view src, std::string_view dst) {
  // Opened before dst, so a missing src leaves dst untouched.
  Fs_File* in = Fs_Open(src, "rb");
  if (!in) return;
  Fs_File* out = Fs_Open(dst, "ab");
  if (!out) {
    Fs_Close(in);
    Fs_Copy(src, dst);
    return;
  }
  char buf[1024];
  for (;;) {
    size_t n = Fs_Read(in, buf, sizeof buf);
    // A short read marks the end of src. A src of 2048 bytes takes three reads, the last giving 0.
    bool exhausted = n < sizeof buf;
    size_t w = Fs_Write(out, buf, n);
    if (exhausted) break;
    if (w < n) {
      Log_Line("... Error Dst file space not enough !!  @ File_Add");
      break;
    }
  }
  Fs_Close(out);
  Fs_Close(in);
}

void File_Append_Text(std::string_view path, std::string_view text) {
  Fs_File* f = Fs_Open(path, "at");
  if (!f) {
    Log_Line("... Error " + Fs_Display(path) + " not open !!");
    return;
  }
  Fs_Puts(f, text);
  Fs_Close(f);
}

void Exe_Dir(std::string* module_path) {
  size_t cut = module_path->find_last_of("/\\");
  // Without a separator the path stays as it is; npos + 1 would wrap to 0 and empty it.
  if (cut != std::string::npos) module_path->resize(cut + 1);
}
