#include "rewrite/log_migrate.h"

#include <string>
#include <string_view>

#include "lists/file_finder.h"
#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/sibling_write.h"
#include "base/text.h"
#include "base/run_state.h"
#include "platform/codepage.h"
#include "platform/fs.h"

namespace {

constexpr size_t kWorkLine = 511;   // characters of a work-list line besides its line end
constexpr size_t kToken = 4095;     // longest token handled in one piece
constexpr size_t kOutBlock = 1 << 16;

constexpr std::string_view kKeepMarkers[] = {
    ".gif ", ".GIF ", ".jpg ", ".JPG ", ".jpe ", ".JPE ", ".jpeg ", ".JPEG ", ".pjpeg ", ".PJPEG ", ".bmp ",
    ".BMP ", ".png ", ".PNG ", ".lzh ", ".LZH ", ".zip ", ".ZIP ", ".cab ", ".CAB ", ".exe ", ".EXE "};

// Reads one work-list line without its line end. A line longer than the
// work-list bound (a path far longer than any saved path) is read to its end
// and reported as too long, so that no piece of it is taken for a path.
bool Read_Work_Line(Fs_File* f, std::string* line, bool* too_long) {
  std::string piece;
  line->clear();
  *too_long = false;
  bool any = false;
  while (Fs_Gets(f, &piece, kWorkLine + 1)) {
    any = true;
    bool ended = piece.back() == '\n';
    if (ended) piece.pop_back();
    if (!*too_long) {
      if (line->size() + piece.size() > kWorkLine) {
        *too_long = true;
        line->clear();
      } else {
        line->append(piece);
      }
    }
    if (ended) break;
  }
  return any;
}

// The saved path of a work-list line: all but the blank and the time.
bool Line_Path(const std::string& line, std::string* path) {
  if (line.size() < 20) return false;
  path->assign(line, 0, line.size() - 20);
  return !path->empty();
}

// Names the older layouts gave: index.htm, and index-old… / index-OLD…
// ending in .htm. Only those files are renamed, so only references to them
// are rewritten.
bool Old_Layout_Name(std::string_view name) {
  if (name == "index.htm") return true;
  return (name.starts_with("index-old") || name.starts_with("index-OLD")) && name.ends_with(".htm");
}

// Characters that end a file name inside a reference.
bool Is_Separator(unsigned char c) {
  switch (c) {
    case '/': case '\\': case '"': case '\'': case '=': case '(': case ')': case '<': case '>':
    case '#': case '?': case '&': case ';': case ',': case ':': case ' ': case '\t': case '\r':
    case '\n':
      return true;
    default:
      return false;
  }
}

// Starts of the whole file names of a token (double-byte aware: a trail
// byte is never a separator), each with its end.
template <typename Fn>
void For_Each_Name(const std::string& tok, Fn fn) {
  size_t i = 0, n = tok.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(tok[i]);
    if (Is_Separator(c)) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < n) {
      unsigned char b = static_cast<unsigned char>(tok[i]);
      if (Is_Lead_Byte(b) && i + 1 < n) {
        i += 2;
        continue;
      }
      if (Is_Separator(b)) break;
      ++i;
    }
    if (fn(start, i)) return;
  }
}

// One token, the first rule that applies, applied once: a reference to a
// file the rename pass gave its new name gets that name.
void Rewrite_Token(std::string* tok) {
  if (tok->find("index") == std::string::npos) return;
  size_t insert_at = std::string::npos;
  For_Each_Name(*tok, [&](size_t b, size_t e) {
    if (std::string_view(*tok).substr(b, e - b) == "index.htm") {
      insert_at = e;
      return true;
    }
    return false;
  });
  for (std::string_view mark : {std::string_view("index-old"), std::string_view("index-OLD")}) {
    if (insert_at != std::string::npos) break;
    For_Each_Name(*tok, [&](size_t b, size_t e) {
      std::string_view name = std::string_view(*tok).substr(b, e - b);
      if (name.starts_with(mark) && name.ends_with(".htm")) {
        insert_at = e;
        return true;
      }
      return false;
    });
  }
  if (insert_at != std::string::npos) tok->insert(insert_at, 1, 'l');
}

bool Has_Keep_Marker(std::string_view line) {
  for (std::string_view m : kKeepMarkers)
    if (line.find(m) != std::string_view::npos) return true;
  return false;
}

// The rename pass: index.htm -> index.html, index-old….htm -> index-old….html.
void Rename_Pass(const std::string& work) {
  Fs_File* f = Fs_Open(work, "rt");
  if (!f) return;
  std::string line, path;
  bool too_long;
  while (Read_Work_Line(f, &line, &too_long)) {
    if (too_long || !Line_Path(line, &path)) continue;
    long cut = Mb_Find_Last(path, '\\');
    if (cut == kNotFound) continue;
    if (!Old_Layout_Name(std::string_view(path).substr(static_cast<size_t>(cut) + 1))) continue;
    std::string from = Log_Path(path);
    Fs_Info info;
    if (!Fs_Stat(from, &info) || info.is_dir) continue;
    // The move refuses an existing destination: a folder that already holds
    // index.html keeps it, and its index.htm keeps its name.
    Fs_Move(from, from + "l");
  }
  Fs_Close(f);
}

// Where the references of a file are looked for: a saved file is cut into
// tokens at markup and blanks as well; the program's own lists and pages
// keep their lines whole.
enum class File_Kind { kSaved, kOwn };

// The reference pass over one file. Text files are streamed token by token;
// a file with a NUL byte is no text (sound, plug-in content, document) and
// is left as it is.
void Rewrite_File(const std::string& full, File_Kind kind) {
  Fs_Times times;
  if (!Fs_Get_Times(full, &times)) return;
  std::string sibling = full;
  sibling += kSiblingSuffix;
  Fs_Info info;
  // A saved file may carry the sibling's name: never overwrite it.
  if (Fs_Stat(sibling, &info)) return;
  Fs_Handle in(Fs_Open(full, "rt"));
  if (!in) return;
  Sibling_Write out;
  if (!out.Open(full)) return;
  out.Keep_Times(times, Times_When::kAfterPut);
  std::string tok, buf;
  bool binary = false, lead = false;
  auto flush_token = [&]() {
    Rewrite_Token(&tok);
    buf += tok;
    tok.clear();
    if (buf.size() >= kOutBlock) {
      if (!Fs_Puts(out.file(), buf)) out.Fail();
      buf.clear();
    }
  };
  for (int c; (c = Fs_Getc(in.get())) != -1;) {
    if (c == 0) {
      binary = true;
      break;
    }
    tok.push_back(static_cast<char>(c));
    if (c == '\n') {
      lead = false;
      flush_token();
      continue;
    }
    if (lead) {
      lead = false;
    } else if (Is_Lead_Byte(static_cast<unsigned char>(c))) {
      lead = true;
    } else if (kind == File_Kind::kSaved && (c == '<' || c == '>' || c == ')' || c == ' ')) {
      flush_token();
      continue;
    }
    if (tok.size() >= kToken && !lead) flush_token();
  }
  in.Close();
  if (binary) {
    out.Fail();  // no text: the file stays as it is
  } else {
    if (!tok.empty()) flush_token();
    if (!buf.empty() && !Fs_Puts(out.file(), buf)) out.Fail();
  }
  out.Commit();
}

void Rewrite_Pass(const std::string& work) {
  Fs_File* f = Fs_Open(work, "rt");
  if (!f) return;
  std::string own_prefix = g_run.log_dir + "\\";
  own_prefix += kOwnFilePrefix;
  std::string line, path;
  bool too_long;
  while (Read_Work_Line(f, &line, &too_long)) {
    if (too_long || Has_Keep_Marker(line) || !Line_Path(line, &path)) continue;
    std::string full = Log_Path(path);
    Rewrite_File(full, full.find(own_prefix) != std::string::npos ? File_Kind::kOwn : File_Kind::kSaved);
  }
  Fs_Close(f);
}

}  // namespace

void Log_Migrate() {
  std::string work = g_run.tmp_dir + "\\" + kFindScratch;
  int count = 0;

  File_Find(g_run.log_dir, work, &count);
  Rename_Pass(work);
  Fs_Delete(work);

  File_Find(g_run.log_dir, work, &count);
  // The search lists only files in folders below the log directory; the
  // lists at its top are rewritten too.
  for (const char* list : {kNewList, kOldList, kTitleCache})
    File_Append_Text(work, std::string(list) + " 0000-00-00 00:00:00\n");
  Rewrite_Pass(work);
  Fs_Delete(work);
}
