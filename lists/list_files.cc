#include "lists/list_files.h"

#include <cstdio>

#include "pipeline/base/file_helpers.h"
#include "pipeline/base/log_console.h"

void File_Add(std::string_view src, std::string_view dst) {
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

// PLACEHOLDER: the rest of this file is being written.
void File_Sort(std::string_view) {}
void File_Dupli_Chk(std::string_view) {}
void Sort_Key_Make(std::string_view line, std::string* key) { key->assign(line); }
void Sort_Key_Undo(std::string_view key, std::string* line) { line->assign(key); }
int Sort_Key_Compare(std::string_view, std::string_view) { return 0; }
int Line_Compare(std::string_view, std::string_view) { return 0; }
int Line_Compare_Desc(std::string_view, std::string_view) { return 0; }
