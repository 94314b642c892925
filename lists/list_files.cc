#include "lists/list_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/log_console.h"
#include "base/sibling_write.h"
#include "base/run_state.h"
#include "base/text.h"

// ---- comparison and sort key ------------------------------------------------

namespace {

// Case-insensitive comparison of two byte runs. Lines of one folder share
// long prefixes of the same case, so equal 8-byte words are skipped whole.
int Fold_Compare(const char* a, size_t na, const char* b, size_t nb) {
  size_t n = na < nb ? na : nb;
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
    i += 8;
  }
  for (; i < n; ++i) {
    unsigned char ca = Fold(static_cast<unsigned char>(a[i]));
    unsigned char cb = Fold(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

constexpr std::string_view kImageExt[] = {
    ".gif ", ".GIF ", ".jpg ", ".JPG ", ".jpe ", ".JPE ", ".jpeg ", ".JPEG ", ".pjpeg ", ".PJPEG ",
    ".bmp ", ".BMP ", ".png ", ".PNG "};

// Every form is a dot, letters and a blank: an occurrence runs from a dot to
// the first blank after it, so one scan over the dots finds them all.
bool Has_Image_Ext(std::string_view line) {
  for (size_t i = line.find('.'); i != std::string_view::npos; i = line.find('.', i + 1)) {
    size_t j = i + 1;
    while (j < line.size() && j - i < 7 && line[j] != ' ' && line[j] != '.') ++j;
    if (j >= line.size() || line[j] != ' ') continue;
    std::string_view form = line.substr(i, j - i + 1);
    for (std::string_view ext : kImageExt)
      if (form == ext) return true;
  }
  return false;
}

inline bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

// The key transformation on a line held in a writable buffer.
void Key_In_Place(char* s, size_t n) {
  std::string_view line(s, n);
  long slash = Mb_Find_Last(line, '\\');
  if (slash != kNotFound) s[slash] = Has_Image_Ext(line) ? '>' : '<';
  size_t from = slash == kNotFound ? 0 : static_cast<size_t>(slash);
  for (size_t i = from; i + 4 <= n; ++i) {
    if (s[i] != '-' || Fold(static_cast<unsigned char>(s[i + 1])) != 'o' ||
        Fold(static_cast<unsigned char>(s[i + 2])) != 'l' || Fold(static_cast<unsigned char>(s[i + 3])) != 'd')
      continue;
    // Only the first "-OLD" counts; it marks an OLD name when the twelve
    // stamp digits follow.
    if (n - i >= 16 && Is_Digit(s[i + 4]) && Is_Digit(s[i + 15])) {
      const char* mark = s[i + 1] == 'O' ? " *BB" : " *AA";
      std::memcpy(s + i, mark, 4);
      if (s[i + 4] == '9') s[i + 4] = ' ';
    }
    break;
  }
}

void Undo_In_Place(char* s, size_t n) {
  char* p = static_cast<char*>(std::memchr(s, '<', n));
  if (!p) p = static_cast<char*>(std::memchr(s, '>', n));
  if (p) *p = '\\';
  char* star = static_cast<char*>(std::memchr(s, '*', n));
  if (star) {
    size_t at = static_cast<size_t>(star - s);
    // A damaged line may hold a '*' without the marker's room around it.
    if (at >= 1 && at + 3 <= n) {
      bool upper = s[at + 1] == 'B';
      std::memcpy(s + at - 1, upper ? "-OLD" : "-old", 4);
      if (at + 3 < n && s[at + 3] == ' ') s[at + 3] = '9';
    }
  }
}

}  // namespace

void Sort_Key_Make(std::string_view line, std::string* key) {
  key->assign(line);
  Key_In_Place(key->data(), key->size());
}

void Sort_Key_Undo(std::string_view key, std::string* line) {
  line->assign(key);
  Undo_In_Place(line->data(), line->size());
}

int Line_Compare(std::string_view a, std::string_view b) { return Fold_Compare(a.data(), a.size(), b.data(), b.size()); }

int Line_Compare_Desc(std::string_view a, std::string_view b) { return Line_Compare(b, a); }

int Sort_Key_Compare(std::string_view a, std::string_view b) {
  // The merges call this once per line: keep the key buffers.
  static thread_local std::string ka, kb;
  Sort_Key_Make(a, &ka);
  Sort_Key_Make(b, &kb);
  return Line_Compare(ka, kb);
}

// ---- File_Sort --------------------------------------------------------------

namespace {

constexpr size_t kChunkLines = 20000;
constexpr size_t kOffsetLines = 10000;
constexpr size_t kLineChars = 511;               // characters of a list line besides its line end
constexpr size_t kRawLineMax = kLineChars + 2;   // with its CR LF
constexpr size_t kReadBlock = 1 << 18;
constexpr size_t kWriteBlock = 1 << 16;

struct Slot {
  uint32_t off;
  uint32_t len;
};

// Reads a list through a raw handle with the text mode's rules (CR LF is a
// line end, a lone CR stays), chunk by chunk, into one buffer: the sort
// table, the bytes of up to 20000 lines as they were read. A line holds at
// most 511 characters besides its line end; a longer one comes as pieces of
// 511 characters, each of which becomes a line of its own. Nothing but line
// ends is dropped.
class Chunk_Reader {
 public:
  Chunk_Reader() : buf_(kChunkLines * kRawLineMax + kReadBlock + kRawLineMax) {}

  void Start(Fs_File* f) {
    f_ = f;
    begin_ = end_ = consumed_ = 0;
    eof_ = false;
  }

  // Up to `max` lines into `slots`, as places in Data(). The lines fill
  // Data()[0, Bytes()); `exact` tells that every one of them is written
  // there as its characters and CR LF, that is, as this program writes it.
  size_t Read(size_t max, std::vector<Slot>* slots, bool* exact) {
    if (begin_ > 0) {
      std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    slots->clear();
    *exact = true;
    size_t pos = 0;
    while (slots->size() < max) {
      if (end_ - pos < kRawLineMax) Fill(pos);
      size_t avail = end_ - pos;
      if (avail == 0) break;
      const char* p = buf_.data() + pos;
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::min(avail, kRawLineMax)));
      size_t len = kLineChars, step = kLineChars;
      bool crlf = false;
      if (nl) {
        size_t k = static_cast<size_t>(nl - p);
        crlf = k > 0 && p[k - 1] == '\r';
        size_t content = crlf ? k - 1 : k;
        if (content <= kLineChars) {
          len = content;
          step = k + 1;
        } else {
          crlf = false;
        }
      } else if (avail <= kLineChars) {
        len = step = avail;  // the last line, without a line end
      }
      if (!crlf) *exact = false;
      slots->push_back({static_cast<uint32_t>(pos), static_cast<uint32_t>(len)});
      pos += step;
    }
    begin_ = consumed_ = pos;
    return slots->size();
  }

  char* Data() { return buf_.data(); }
  size_t Bytes() const { return consumed_; }

 private:
  void Fill(size_t pos) {
    while (!eof_ && end_ - pos < kRawLineMax) {
      size_t room = std::min(kReadBlock, buf_.size() - end_);
      size_t n = Fs_Read(f_, buf_.data() + end_, room);
      if (n == 0) eof_ = true;
      end_ += n;
    }
  }

  Fs_File* f_ = nullptr;
  std::vector<char> buf_;
  size_t begin_ = 0, end_ = 0, consumed_ = 0;
  bool eof_ = false;
};

// Writes lines with CR LF ends through a raw handle.
class Line_Writer {
 public:
  explicit Line_Writer(Fs_File* f) : f_(f) { buf_.reserve(kWriteBlock + kRawLineMax); }

  void Put(const char* data, size_t len) {
    buf_.insert(buf_.end(), data, data + len);
    buf_.push_back('\r');
    buf_.push_back('\n');
    if (buf_.size() >= kWriteBlock) Flush();
  }
  // Bytes that already are lines with CR LF ends.
  void Put_Block(const char* data, size_t n) {
    Flush();
    Write(data, n);
  }

  // Closes the file; true when every byte reached it (and, when a size was
  // expected, exactly that many).
  bool Close(int64_t expected = -1) {
    Flush();
    bool ok = Fs_Close(f_) == 1 && ok_ && (expected < 0 || written_ == expected);
    f_ = nullptr;
    return ok;
  }
  int64_t Written() const { return written_; }

 private:
  void Flush() {
    Write(buf_.data(), buf_.size());
    buf_.clear();
  }
  void Write(const char* data, size_t n) {
    if (n == 0) return;
    if (ok_ && Fs_Write(f_, data, n) != n) ok_ = false;
    written_ += static_cast<int64_t>(n);
  }

  Fs_File* f_;
  std::vector<char> buf_;
  bool ok_ = true;
  int64_t written_ = 0;
};

// Opens a side that is to receive `size` bytes. A file of exactly that size
// is overwritten in place: nothing stale can remain behind the new bytes,
// and the file system keeps the file's blocks instead of freeing and
// allocating them again on every pass.
Fs_File* Open_Write_Side(std::string_view path, int64_t size) {
  Fs_Info info;
  if (size > 0 && Fs_Stat(path, &info) && !info.is_dir && info.size == size) return Fs_Open(path, "r+b");
  return Fs_Open(path, "wb");
}

// The lines of the last chunk read, in their order.
class Sort_Table {
 public:
  Sort_Table() {
    slots_.reserve(kChunkLines);
    merged_.reserve(kChunkLines);
  }

  Chunk_Reader& Reader() { return reader_; }
  size_t Read(size_t max) {
    in_order_ = true;
    return reader_.Read(max, &slots_, &exact_);
  }

  // A chunk of the first pass is in any order. From the second pass on
  // every block of 10000 lines that a chunk holds is sorted already (the
  // previous pass sorted chunks that held each block whole), so the chunk
  // is two sorted runs split at 10000 lines: a merge finishes it, and none
  // is needed when the runs are in order already.
  void Sort(bool halves_sorted) {
    auto less = [this](const Slot& a, const Slot& b) { return Compare(a, b) < 0; };
    size_t n = slots_.size();
    if (!halves_sorted) {
      std::sort(slots_.begin(), slots_.end(), less);
      in_order_ = false;
      return;
    }
    if (n <= kOffsetLines || !less(slots_[kOffsetLines], slots_[kOffsetLines - 1])) return;
    merged_.resize(n);
    std::merge(slots_.begin(), slots_.begin() + kOffsetLines, slots_.begin() + kOffsetLines, slots_.end(),
               merged_.begin(), less);
    slots_.swap(merged_);
    in_order_ = false;
  }

  // Changes every line in place (its length stays).
  template <typename Fn>
  void Transform(Fn fn) {
    for (const Slot& s : slots_) fn(reader_.Data() + s.off, s.len);
  }

  void Write(Line_Writer* w) {
    if (in_order_ && exact_) {
      w->Put_Block(reader_.Data(), reader_.Bytes());
      return;
    }
    for (const Slot& s : slots_) w->Put(reader_.Data() + s.off, s.len);
  }

 private:
  // Case-insensitive order; lines that differ only in case are ordered by
  // their bytes, so the outcome never depends on the sorting method.
  int Compare(const Slot& a, const Slot& b) {
    const char* pa = reader_.Data() + a.off;
    const char* pb = reader_.Data() + b.off;
    int c = Fold_Compare(pa, a.len, pb, b.len);
    if (c != 0 || a.len != b.len) return c;
    return std::memcmp(pa, pb, a.len);
  }

  Chunk_Reader reader_;
  std::vector<Slot> slots_, merged_;
  bool in_order_ = true, exact_ = true;
};

// A whole-file pass that changes every line in place and keeps the order.
template <typename Fn>
void Transform_Pass(Fs_File* in, Line_Writer* out, Sort_Table* table, Fn fn) {
  table->Reader().Start(in);
  while (table->Read(kChunkLines) > 0) {
    table->Transform(fn);
    table->Write(out);
  }
}

// What the first sort pass finds out.
struct Pass_Counts {
  int chunks = 0;
  bool first_full = false;
  size_t last_chunk = 0;
};

void Sort_Pass(Fs_File* in, Line_Writer* out, Sort_Table* table, bool offset, bool first, Pass_Counts* counts) {
  table->Reader().Start(in);
  if (offset) {
    table->Read(kOffsetLines);
    table->Write(out);
  }
  for (;;) {
    size_t got = table->Read(kChunkLines);
    if (first) {
      ++counts->chunks;
      if (counts->chunks == 1) counts->first_full = got == kChunkLines;
      counts->last_chunk = got;
    }
    if (got > 0) {
      table->Sort(!first);
      table->Write(out);
    }
    if (got < kChunkLines) break;
  }
}

}  // namespace

void File_Sort(std::string_view path) {
  std::string tmp = g_run.tmp_dir + "\\" + kSortScratch;
  Sort_Table table;

  // Key pass. Every later pass writes exactly the bytes it writes.
  int64_t key_bytes = 0;
  Fs_File* src = Fs_Open(path, "rb");
  if (!src) return;
  Fs_File* tf = Fs_Open(tmp, "wb");
  if (!tf) {
    Log_Line("... Error TmpF file not open !!  @ File_Sort");
    Fs_Close(src);
    return;
  }
  {
    Line_Writer out(tf);
    Transform_Pass(src, &out, &table, Key_In_Place);
    Fs_Close(src);
    bool written = out.Close();
    key_bytes = out.Written();
    if (!written) {
      // The list is untouched; a short TmpF must not take its place.
      Log_Line("... Error TmpF file not written !!  @ File_Sort");
      Fs_Delete(tmp);
      return;
    }
  }

  // Sort passes: odd ones read TmpF and write the list, even ones the other
  // way round. Every chunk of 20000 sorts two neighbouring blocks of 10000
  // lines; from the third pass on the odd passes shift the chunks by one
  // block, which makes a block odd-even transposition sort.
  Pass_Counts counts;
  int passes = 2;
  for (int p = 1; p <= passes; ++p) {
    bool odd = (p % 2) == 1;
    std::string_view read_side = odd ? std::string_view(tmp) : path;
    std::string_view write_side = odd ? path : std::string_view(tmp);
    Fs_File* r = Fs_Open(read_side, "rb");
    if (!r) {
      Log_Line("... Error Read_Side file not found !!  @ File_Sort");
      return;
    }
    Fs_File* w = Open_Write_Side(write_side, key_bytes);
    if (!w) {
      Log_Line("... Error Write_Side file not open !!  @ File_Sort");
      Fs_Close(r);
      return;
    }
    Line_Writer out(w);
    bool offset = odd && p >= 3 && counts.first_full;
    Sort_Pass(r, &out, &table, offset, p == 1, &counts);
    Fs_Close(r);
    bool written = out.Close(key_bytes);
    Pump_Messages();
    if (!written) {
      // The read side still holds the whole list of the previous pass.
      Log_Line("... Error Write_Side file not written !!  @ File_Sort");
      return;
    }
    if (p == 1) {
      passes = 2 * counts.chunks;
      // The schedule above makes 2 x chunks - 1 distinct exchange steps; a
      // first pass that ends with a chunk of more than one block leaves one
      // block more than that, so two more passes finish the sort and keep
      // the last pass writing TmpF.
      if (counts.first_full && counts.last_chunk > kOffsetLines) passes += 2;
    }
  }

  // Undo pass.
  Fs_File* r = Fs_Open(tmp, "rb");
  if (!r) {
    Log_Line("... Error TmpF file not found !!  @ File_Sort");
    return;
  }
  Fs_File* w = Open_Write_Side(path, key_bytes);
  if (!w) {
    Log_Line("... Error SrcDst file not open !!  @ File_Sort");
    Fs_Close(r);
    return;
  }
  Line_Writer out(w);
  Transform_Pass(r, &out, &table, Undo_In_Place);
  Fs_Close(r);
  if (!out.Close(key_bytes)) {
    // TmpF holds the only complete copy: keep it.
    Log_Line("... Error SrcDst file not written !!  @ File_Sort");
    return;
  }
  Fs_Delete(tmp);
}

// ---- File_Dupli_Chk ---------------------------------------------------------

namespace {

// The tail of a list line: blank, 19-character time, line end.
constexpr size_t kTail = 21;

bool Is_Duplicate(const std::string& prev, const std::string& cur) {
  if (prev.size() != cur.size()) return false;
  // A piece of an over-long line is no list line: it is always kept.
  if (prev.back() != '\n' || cur.back() != '\n') return false;
  if (prev.size() < kTail) return prev == cur;
  return prev.compare(0, prev.size() - kTail, cur, 0, cur.size() - kTail) == 0;
}

}  // namespace

void File_Dupli_Chk(std::string_view path) {
  std::string tmp = g_run.tmp_dir + "\\" + kDupliScratch;
  Fs_Handle in(Fs_Open(path, "rt"));
  if (!in) return;
  Sibling_Write out;
  if (!out.Open(path, "wt", tmp)) {
    Log_Line("... Error TmpF file not open !!  @ File_Dupli_Chk");
    return;
  }
  std::string prev, cur;
  while (Fs_Gets(in.get(), &cur, kLineChars + 1)) {
    if (!Is_Duplicate(prev, cur) && !prev.empty() && !Fs_Puts(out.file(), prev)) out.Fail();
    prev.swap(cur);
  }
  if (!prev.empty() && !Fs_Puts(out.file(), prev)) out.Fail();
  in.Close();
  if (!out.Close()) {
    Log_Line("... Error TmpF file not written !!  @ File_Dupli_Chk");
    return;
  }
  out.Put();
}
