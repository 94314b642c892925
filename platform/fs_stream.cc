// Open files: the buffered streams with the text mode's line ends.
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstdint>

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <stdio_ext.h>
#include <cstring>
#include <memory>
#include <new>

#include "platform/cpu.h"
#include "platform/fs_internal.h"
#include "platform/fs_text.h"

namespace {

constexpr size_t kStreamBuffer = 65536;
// A file written anew (a page, a list) collects its bytes here and hands
// them to the system in one call when it is full or flushed: a page goes
// out in one write.
constexpr size_t kOutBuffer = 262144;
// A regular file read in text mode is read in bulk here straight from its
// descriptor, the first time sized from its length: a page comes in with
// one read, and its end needs no second one.
constexpr size_t kInBuffer = 1 << 20;

// The buffers start on a page, as a file's pages in the kernel do: its
// copies between the two took more than twice as long from a buffer that
// began 16 bytes past a page (where the allocator puts a large one).
constexpr std::align_val_t kPageAlign{4096};

// One spare buffer of each kind per thread, kept from file to file: a page
// then touches no fresh memory.
template <size_t kSize>
struct Spare {
  static char* Take() {
    char* p = spare();
    if (!p) return static_cast<char*>(::operator new(kSize, kPageAlign));
    spare() = nullptr;
    return p;
  }
  static void Give(char* p) {
    if (!p) return;
    if (spare()) {
      Free(p);
    } else {
      spare() = p;
    }
  }
  static void Free(char* p) { ::operator delete(p, kPageAlign); }
  static char*& spare() {
    static thread_local struct Keep {
      char* p = nullptr;
      ~Keep() { Free(p); }
    } keep;
    return keep.p;
  }
};

}  // namespace

// ---- open files -------------------------------------------------------------

struct Fs_File {
  // The C library's stream, for the files that read or write through one;
  // null for a file that does neither (see Open_Fd), which has only its
  // descriptor.
  FILE* fp = nullptr;
  int fd = -1;
  bool text = false;
  bool owned = true;
  bool error = false;
  std::string path;
  std::unique_ptr<char[]> buffer;  // the stream's (see Wrap_Fd)
  // Opened for reading: its times then, from the look that opening takes.
  bool have_times = false;
  Fs_Times times;

  // Writes collect in `out` (see kOutBuffer) and go to the descriptor
  // directly; the stream itself never writes. For files opened to be
  // written anew.
  bool own_out = false;
  char* out = nullptr;
  size_t out_len = 0;

  // Reads from the descriptor into `in` (see kInBuffer), for a regular file
  // opened only for reading in text mode; the stream then never reads.
  bool direct = false;
  char* in = nullptr;
  size_t in_pos = 0, in_len = 0;
  bool in_end = false;      // the descriptor gave a short read
  bool read_error = false;  // or failed
  bool read_nul = true;     // the last Fs_Read gave (or may have given) a NUL byte
  int64_t in_left = 0;      // bytes the length at opening still promises
};

namespace {

bool Write_Fd(Fs_File* f, const char* p, size_t n) {
  int fd = f->fd;
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      Fs_Note_Error(w < 0 ? errno : ENOSPC);
      f->error = true;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Hands the collected bytes to the system; false when that failed.
bool Drain(Fs_File* f) {
  if (f->out_len == 0) return true;
  size_t n = f->out_len;
  f->out_len = 0;
  return Write_Fd(f, f->out, n);
}

// Before the stream itself reads: nothing of ours may wait.
void Stream_Reads(Fs_File* f) {
  if (f->out_len) Drain(f);
}

// What a file of this layer does with its descriptor, by its mode and the
// look that opening took (st, null when it did not look).
struct File_Way {
  bool own_out, direct, streamless;
};
File_Way Way_Of(bool reads, bool writes, bool text, const struct stat* st) {
  File_Way way;
  // Written anew or appended to: opened only for writing, or for both
  // without a look (a "w+" file). (Appending is the descriptor's own.)
  way.own_out = writes && (!reads || !st);
  way.direct = st && text && reads && !writes && S_ISREG(st->st_mode);
  // Neither reads nor writes through a stream: it needs none (a page read
  // or written so makes no stream, and no system call to set one up).
  way.streamless = (way.own_out && !reads) || way.direct;
  return way;
}

// An open descriptor (and its stream, null for a streamless file) as a
// file of this layer; st: what opening it found (null when it did not look).
Fs_File* Wrap_Fd(int fd, FILE* fp, const File_Way& way, bool text, std::string_view path,
                 const struct stat* st = nullptr) {
  auto* f = new Fs_File;
  f->own_out = way.own_out;
  f->direct = way.direct;
  if (fp) {
    // The stream's own buffer, large: glibc takes a size only together with
    // a buffer, so without one every stream would move 4 KB per call.
    f->buffer.reset(new char[kStreamBuffer]);
    setvbuf(fp, f->buffer.get(), _IOFBF, kStreamBuffer);
  }
  f->fp = fp;
  f->fd = fd;
  f->text = text;
  f->path.assign(path);
  if (st) {
    f->have_times = true;
    f->times.atime_sec = st->st_atim.tv_sec;
    f->times.atime_nsec = st->st_atim.tv_nsec;
    f->times.mtime_sec = st->st_mtim.tv_sec;
    f->times.mtime_nsec = st->st_mtim.tv_nsec;
    f->in_left = st->st_size;
  }
  return f;
}

// An open stream as a file of this layer.
Fs_File* Wrap_Stream(FILE* fp, bool text, std::string_view path, const struct stat* st = nullptr) {
  File_Way way = Way_Of(__freadable(fp) != 0, __fwritable(fp) != 0, text, st);
  return Wrap_Fd(fileno(fp), fp, way, text, path, st);
}

}  // namespace

Fs_File* Fs_Open(std::string_view path, const char* mode) {
  if (mode == nullptr || mode[0] == '\0') return nullptr;
  Fs_At at;
  if (!Fs_Native_At(path, &at)) return nullptr;
  if (Fs_Faulted("open", path)) {
    if (mode[0] != 'r') Fs_Note_Error(ENOSPC);
    return nullptr;
  }
  bool plus = std::strchr(mode, '+') != nullptr;
  bool binary = std::strchr(mode, 'b') != nullptr;
  // The flags and stream modes of the C library's modes, opened below the
  // root's descriptor.
  int flags = 0;
  const char* m = nullptr;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; m = plus ? "r+b" : "rb"; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; m = plus ? "w+b" : "wb"; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; m = plus ? "a+b" : "ab"; break;
    default: return nullptr;
  }
  int fd = openat(at.dir, at.name(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (mode[0] != 'r') Fs_Note_Error(errno);
    return nullptr;
  }
  // Opening a folder "succeeds" for reading on Linux; Windows refuses it.
  // (Writing to one fails by itself.)
  struct stat st;
  bool looked = mode[0] == 'r' && fstat(fd, &st) == 0;
  if (looked && S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  const struct stat* seen = looked ? &st : nullptr;
  File_Way way = Way_Of(mode[0] == 'r' || plus, mode[0] != 'r' || plus, !binary, seen);
  if (way.streamless) return Wrap_Fd(fd, nullptr, way, !binary, path, seen);
  FILE* fp = fdopen(fd, m);
  if (!fp) {
    if (mode[0] != 'r') Fs_Note_Error(errno);
    close(fd);
    return nullptr;
  }
  // Pages and lists are streamed: larger buffers mean far fewer system calls.
  return Wrap_Stream(fp, !binary, path, seen);
}

Fs_File* Fs_Open_Regular(std::string_view path, int64_t* size, Fs_Open_Fail* why) {
  *size = 0;
  *why = kFs_Open_Missing;
  Fs_At at;
  if (!Fs_Native_At(path, &at)) return nullptr;
  if (Fs_Faulted("open", path)) {
    *why = kFs_Open_Denied;
    return nullptr;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int fd = openat(at.dir, at.name(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) ? kFs_Open_Missing : kFs_Open_Denied;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    *why = kFs_Open_Denied;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *why = kFs_Open_Not_Regular;
    return nullptr;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  FILE* fp = fdopen(fd, "rb");
  if (!fp) {
    close(fd);
    *why = kFs_Open_Denied;
    return nullptr;
  }
  Fs_File* f = Wrap_Stream(fp, false, path, &st);
  *size = st.st_size;
  *why = kFs_Open_Ok;
  return f;
}

bool Fs_Error(Fs_File* f) { return f->error || f->read_error || (f->fp && std::ferror(f->fp) != 0); }

int Fs_Flush(Fs_File* f) {
  Drain(f);
  if (f->fp && std::fflush(f->fp) != 0) {
    Fs_Note_Error(errno);
    f->error = true;
  }
  return f->error ? 0 : 1;
}

Fs_File* Fs_Stdout_Text() {
  static Fs_File out = [] {
    Fs_File f;
    f.fp = stdout;
    f.fd = fileno(stdout);
    f.text = true;
    f.owned = false;
    f.path = "<stdout>";
    return f;
  }();
  return &out;
}

int Fs_Close(Fs_File* f) {
  if (!f) return 0;
  bool ok = Drain(f) && !f->error;
  if (f->owned) {
    if (f->fp ? std::fclose(f->fp) != 0 : close(f->fd) != 0) {
      Fs_Note_Error(errno);
      ok = false;
    }
    Spare<kOutBuffer>::Give(f->out);
    Spare<kInBuffer>::Give(f->in);
    delete f;
  } else {
    if (std::fflush(f->fp) != 0) ok = false;
  }
  return ok ? 1 : 0;
}

namespace {

// Refills the bulk read of a file read straight from its descriptor,
// keeping what was not taken yet. True when new bytes came.
bool Refill(Fs_File* f) {
  if (f->in_end) return false;
  if (!f->in) f->in = Spare<kInBuffer>::Take();
  size_t keep = f->in_len - f->in_pos;
  std::memmove(f->in, f->in + f->in_pos, keep);
  f->in_pos = 0;
  f->in_len = keep;
  // One byte more than the length promises: the read that stops short of
  // it is the last, with no second read to see the end.
  size_t want = kInBuffer - keep;
  if (f->in_left >= 0 && static_cast<uint64_t>(f->in_left) < want)
    want = std::max(static_cast<size_t>(f->in_left) + 1, std::min(want, kStreamBuffer));
  ssize_t r;
  do {
    r = read(f->fd, f->in + keep, want);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    f->read_error = true;
    f->in_end = true;
    return false;
  }
  f->in_len += static_cast<size_t>(r);
  f->in_left -= r;
  // Short of the length promised, a short read is not the end yet.
  if (r == 0 || (static_cast<size_t>(r) < want && f->in_left <= 0)) f->in_end = true;
  return r > 0;
}

// A read of a file opened only for writing, which has no stream: it
// fails as the stream's would.
int No_Stream_Read(Fs_File* f) {
  f->error = true;
  return EOF;
}

int Direct_Byte(Fs_File* f) {
  if (f->in_pos == f->in_len && !Refill(f)) return EOF;
  return static_cast<unsigned char>(f->in[f->in_pos++]);
}

int Direct_Getc(Fs_File* f) {
  int c = Direct_Byte(f);
  if (c == '\r' && f->text) {
    int d = Direct_Byte(f);
    if (d == '\n') return '\n';
    if (d != EOF) --f->in_pos;
  }
  return c;
}

}  // namespace

int Fs_Getc(Fs_File* f) {
  if (f->direct) return Direct_Getc(f);
  if (!f->fp) return No_Stream_Read(f);
  Stream_Reads(f);
  int c = getc_unlocked(f->fp);
  if (c == '\r' && f->text) {
    int d = getc_unlocked(f->fp);
    if (d == '\n') return '\n';
    if (d != EOF) ungetc(d, f->fp);
  }
  return c;
}

int Fs_Truncate_Here(Fs_File* f) {
  if (!Drain(f) || (f->fp && std::fflush(f->fp) != 0)) f->error = true;
  // The stream never wrote a file of our own writes: it does not know where
  // the descriptor is.
  off_t at = f->own_out ? lseek(f->fd, 0, SEEK_CUR) : f->fp ? ftello(f->fp) : -1;
  if (f->error || at < 0 || ftruncate(f->fd, at) != 0) {
    f->error = true;
    return 0;
  }
  return 1;
}

bool Fs_Eof(Fs_File* f) {
  if (f->direct) return f->in_end && f->in_pos == f->in_len;
  return f->fp && std::feof(f->fp) != 0;
}

bool Fs_Gets(Fs_File* f, std::string* line, size_t max_chars) {
  line->clear();
  while (line->size() < max_chars) {
    int c = Fs_Getc(f);
    if (c == EOF) break;
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

namespace {

// The text mode's line ends are translated a block at a time (fs_text.h):
// 64 and 32 bytes where the machine has AVX2, else 32 and 16, the bytes
// near the end one by one. Without SSE2 the byte loops below do all of it.
#if defined(__SSE2__)
struct Lane16 {
  using V = __m128i;
  static constexpr size_t kBytes = 16;
  static V Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(char* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static uint32_t Eq(V v, char c) { return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))); }
  static V Min(V a, V b) { return _mm_min_epu8(a, b); }
  static V Ones() { return _mm_set1_epi8(-1); }
};

const size_t g_machine_text_width = Cpu_Vector_Bytes();
// Zero while the program starts up, before this line runs: the narrow steps.
size_t g_text_width = g_machine_text_width;
#endif

// Folds each CR LF of src[0, n) into LF, written to dst (room for n bytes,
// not overlapping src); a lone CR stays. Gives the bytes written. *last_cr:
// src ends in a CR, not written (the byte after it decides). *nul: set when
// src holds a NUL byte.
size_t Fold_Cr_Lf(const char* src, size_t n, char* dst, bool* last_cr, bool* nul) {
  size_t r = 0, w = 0;
  *last_cr = false;
#if defined(__SSE2__)
  if (g_text_width >= 32) w = Fs_Fold_Wide(src, n, dst, &r, w, nul);
  w = Fold_Blocks<Lane16, 2>(src, n, dst, &r, w, nul);
  w = Fold_Blocks<Lane16, 1>(src, n, dst, &r, w, nul);
#endif
  for (; r < n; ++r) {
    if (src[r] == '\0') *nul = true;
    if (src[r] == '\r') {
      if (r + 1 == n) {
        *last_cr = true;
        break;
      }
      if (src[r + 1] == '\n') continue;  // a CR before an LF goes
    }
    dst[w++] = src[r];
  }
  return w;
}

// p[0, n) with every LF as CR LF into out, which has room for 2n bytes.
// Gives the bytes written.
size_t Expand_Lf(const char* p, size_t n, char* out) {
  size_t i = 0, o = 0;
#if defined(__SSE2__)
  if (g_text_width >= 32) o = Fs_Expand_Wide(p, n, out, &i, o);
  o = Expand_Blocks<Lane16, 2>(p, n, out, &i, o);
  o = Expand_Blocks<Lane16, 1>(p, n, out, &i, o);
#endif
  for (; i < n; ++i) {
    if (p[i] == '\n') out[o++] = '\r';
    out[o++] = p[i];
  }
  return o;
}

}  // namespace

void Fs_Limit_Text_Width(size_t bytes) {
#if defined(__SSE2__)
  g_text_width = std::min(g_machine_text_width, bytes);
#endif
}

namespace {

// Fs_Read of a file read straight from its descriptor: the same bytes and
// counts as the stream's way below (every read filled but the last).
size_t Read_Direct(Fs_File* f, char* p, size_t n) {
  size_t k = 0;
  while (k < n) {
    size_t avail = f->in_len - f->in_pos;
    // A CR last in what was read waits for the byte after it.
    if (avail == 0 || (avail == 1 && f->in[f->in_pos] == '\r' && !f->in_end)) {
      if (!Refill(f) && avail == 0) break;
      continue;
    }
    size_t take = std::min(n - k, avail);
    bool last_cr;
    k += Fold_Cr_Lf(f->in + f->in_pos, take, p + k, &last_cr, &f->read_nul);
    f->in_pos += take;
    if (last_cr) {
      // Not written yet, so there is room for one byte.
      if (take < avail) {
        bool lf = f->in[f->in_pos] == '\n';
        p[k++] = lf ? '\n' : '\r';
        f->in_pos += lf;
      } else if (f->in_end) {
        p[k++] = '\r';
      } else {
        --f->in_pos;
      }
    }
  }
  return k;
}

}  // namespace

size_t Fs_Read(Fs_File* f, void* buf, size_t n) {
  f->read_nul = false;
  if (f->direct) return Read_Direct(f, static_cast<char*>(buf), n);
  if (!f->fp) {
    No_Stream_Read(f);
    return 0;
  }
  Stream_Reads(f);
  if (!f->text) {
    f->read_nul = true;  // not looked at
    return std::fread(buf, 1, n, f->fp);
  }
  // The end stays the end (the stream itself would ask the system again).
  if (std::feof(f->fp)) return 0;
  // Read in bulk and fold CR LF into LF on the way to the caller; a CR at
  // the end of what was read looks at the next byte.
  thread_local char raw[kStreamBuffer];
  char* p = static_cast<char*>(buf);
  size_t k = 0;
  while (k < n) {
    size_t want = std::min(n - k, sizeof raw);
    size_t got = std::fread(raw, 1, want, f->fp);
    if (got == 0) break;
    bool last_cr;
    k += Fold_Cr_Lf(raw, got, p + k, &last_cr, &f->read_nul);
    if (last_cr) {
      int d = getc_unlocked(f->fp);
      if (d == '\n') {
        p[k++] = '\n';
      } else {
        p[k++] = '\r';
        if (d != EOF) ungetc(d, f->fp);
      }
    }
    // A short read is the end of the file (or a failure): asking again
    // would only ask the system once more.
    if (got < want) break;
  }
  return k;
}

namespace {

// A write to a file opened only for reading, which has no stream: it fails
// as the stream's would.
size_t No_Stream_Write(Fs_File* f) {
  Fs_Note_Error(EBADF);
  f->error = true;
  return 0;
}

}  // namespace

size_t Fs_Write(Fs_File* f, const void* buf, size_t n) {
  if (!f->text) return Fs_Write_Raw(f, buf, n);
  if (n == 0) return 0;
  if (Fs_Faulted("write", f->path)) {
    f->error = true;
    return 0;
  }
  const char* p = static_cast<const char*>(buf);
  if (f->own_out) {
    // Line ends made while the bytes go into the buffer that goes out.
    if (!f->out) f->out = Spare<kOutBuffer>::Take();
    size_t done = 0;
    while (done < n) {
      size_t room = (kOutBuffer - f->out_len) / 2;
      if (room < std::min(n - done, kStreamBuffer / 16)) {
        if (!Drain(f)) return done;
        room = kOutBuffer / 2;
      }
      size_t take = std::min(n - done, room);
      f->out_len += Expand_Lf(p + done, take, f->out + f->out_len);
      done += take;
    }
    return done;
  }
  if (!f->fp) return No_Stream_Write(f);
  // Translate into a local chunk and hand it over in one call: a listing
  // has a line end for every NUL byte of the index.
  char chunk[65536];
  size_t done = 0;
  while (done < n) {
    size_t take = std::min(n - done, sizeof chunk / 2);
    size_t fill = Expand_Lf(p + done, take, chunk);
    if (std::fwrite(chunk, 1, fill, f->fp) != fill) {
      Fs_Note_Error(errno);
      f->error = true;
      return done;
    }
    done += take;
  }
  return done;
}

int Fs_Put_Front(Fs_File* f, std::string_view text) {
  if (!f->own_out || f->error || text.empty()) return 0;
  if (Fs_Faulted("write", f->path)) return 0;
  size_t room = f->text ? 2 * text.size() : text.size();
  if (f->out_len + room > kOutBuffer) return 0;
  // The file is empty: nothing went to the system yet.
  struct stat st;
  if (fstat(f->fd, &st) != 0 || st.st_size != 0) return 0;
  std::string front(text);
  if (f->text) {
    front.resize(room);
    front.resize(Expand_Lf(text.data(), text.size(), front.data()));
  }
  if (!f->out) f->out = Spare<kOutBuffer>::Take();
  std::memmove(f->out + front.size(), f->out, f->out_len);
  std::memcpy(f->out, front.data(), front.size());
  f->out_len += front.size();
  return 1;
}

size_t Fs_Write_Raw(Fs_File* f, const void* buf, size_t n) {
  if (n == 0) return 0;
  if (Fs_Faulted("write", f->path)) {
    f->error = true;
    return 0;
  }
  if (f->own_out) {
    if (!f->out) f->out = Spare<kOutBuffer>::Take();
    if (n > kOutBuffer - f->out_len) {
      if (!Drain(f)) return 0;
      if (n >= kOutBuffer / 2) return Write_Fd(f, static_cast<const char*>(buf), n) ? n : 0;
    }
    std::memcpy(f->out + f->out_len, buf, n);
    f->out_len += n;
    return n;
  }
  if (!f->fp) return No_Stream_Write(f);
  size_t w = std::fwrite(buf, 1, n, f->fp);
  if (w != n) {
    Fs_Note_Error(errno);
    f->error = true;
  }
  return w;
}

int Fs_Puts(Fs_File* f, std::string_view text) {
  return Fs_Write(f, text.data(), text.size()) == text.size() ? 1 : 0;
}

int Fs_Putc(Fs_File* f, int c) {
  char ch = static_cast<char>(c);
  return Fs_Write(f, &ch, 1) == 1 ? c : EOF;
}

// ---- files named only once they are whole --------------------------------

namespace {

// Learnt once per process: a file system without unnamed files says so at
// every try, and naming through the descriptor itself needs a right that
// only some processes have (naming through /proc serves the others).
std::atomic<bool> g_no_unnamed{false};
std::atomic<bool> g_no_empty_path{false};

bool Unsupported_Errno(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS; }

}  // namespace

void Fs_Set_Unnamed_Files(bool on) {
  g_no_unnamed.store(!on, std::memory_order_relaxed);
  g_no_empty_path.store(false, std::memory_order_relaxed);
}

bool Fs_Unnamed_Files() { return !g_no_unnamed.load(std::memory_order_relaxed); }

int Fs_Unnamed_Fd(const Fs_At& at, mode_t mode, Fs_New_Result* why) {
  *why = kFs_New_Unsupported;
  if (g_no_unnamed.load(std::memory_order_relaxed)) return -1;
  size_t slash = at.path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : at.path.substr(0, slash ? slash : 1);
  int fd = openat(at.dir, folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0) return fd;
  if (Unsupported_Errno(errno)) {
    g_no_unnamed.store(true, std::memory_order_relaxed);
  } else {
    Fs_Note_Error(errno);
    *why = kFs_New_Failed;
  }
  return -1;
}

Fs_New_Result Fs_Name_Fd(int fd, const Fs_At& at) {
  if (!g_no_empty_path.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", at.dir, at.name(), AT_EMPTY_PATH) == 0) return kFs_New_Done;
    if (errno == EEXIST) return kFs_New_Taken;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) {
      Fs_Note_Error(errno);
      return kFs_New_Failed;
    }
    g_no_empty_path.store(true, std::memory_order_relaxed);
  }
  char proc[48];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc, at.dir, at.name(), AT_SYMLINK_FOLLOW) == 0) return kFs_New_Done;
  if (errno == EEXIST) return kFs_New_Taken;
  // No /proc either: the caller writes the content under a scratch name.
  if (errno == ENOENT || errno == EXDEV || errno == EPERM) {
    // ENOENT also when the folder went; the scratch route then fails as it should.
    return kFs_New_Unsupported;
  }
  Fs_Note_Error(errno);
  return kFs_New_Failed;
}

Fs_File* Fs_Open_Unnamed(std::string_view path, const char* mode, Fs_New_Result* why) {
  *why = kFs_New_Failed;
  Fs_At at;
  if (mode == nullptr || mode[0] != 'w' || !Fs_Native_At(path, &at)) return nullptr;
  if (Fs_Faulted("open", path)) {
    Fs_Note_Error(ENOSPC);
    return nullptr;
  }
  int fd = Fs_Unnamed_Fd(at, 0666, why);
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, "w+b");
  if (!fp) {
    close(fd);
    *why = kFs_New_Failed;
    return nullptr;
  }
  Fs_File* f = Wrap_Stream(fp, std::strchr(mode, 'b') == nullptr, path);
  *why = kFs_New_Done;
  return f;
}

Fs_New_Result Fs_Name_File(Fs_File* f, std::string_view path) {
  Fs_At at;
  if (!Fs_Native_At(path, &at) || Fs_Flush(f) != 1) return kFs_New_Failed;
  if (Fs_Faulted("move", path)) return kFs_New_Failed;
  return Fs_Name_Fd(f->fd, at);
}

int Fs_Set_Times_Of(Fs_File* f, const Fs_Times& t) {
  if (Fs_Flush(f) != 1) return 0;
  struct timespec ts[2];
  Fs_Timespecs(t, ts);
  return futimens(f->fd, ts) == 0 ? 1 : 0;
}

int Fs_Append_File(Fs_File* to, Fs_File* from) {
  if (Fs_Flush(to) != 1 || Fs_Flush(from) != 1) return 0;
  int in = from->fd, out = to->fd;
  struct stat st;
  if (fstat(in, &st) != 0) return 0;
  // Fs_Copy_Fd reads from the descriptor's position; the stream's own is
  // put back after, so that nothing else of `from` changes.
  off_t at = lseek(in, 0, SEEK_CUR);
  if (at < 0 || lseek(in, 0, SEEK_SET) != 0) return 0;
  bool ok = Fs_Copy_Fd(in, out, st.st_size);
  lseek(in, at, SEEK_SET);
  if (!ok) to->error = true;
  // The stream of `to` writes on at the descriptor's end.
  if (to->fp ? std::fseek(to->fp, 0, SEEK_END) != 0 : lseek(to->fd, 0, SEEK_END) < 0) return 0;
  return ok ? 1 : 0;
}

size_t Fs_Read_Raw(Fs_File* f, void* buf, size_t n) {
  if (f->direct) {
    char* p = static_cast<char*>(buf);
    size_t k = 0;
    while (k < n && (f->in_pos < f->in_len || Refill(f))) {
      size_t take = std::min(n - k, f->in_len - f->in_pos);
      std::memcpy(p + k, f->in + f->in_pos, take);
      f->in_pos += take;
      k += take;
    }
    return k;
  }
  if (!f->fp) {
    No_Stream_Read(f);
    return 0;
  }
  Stream_Reads(f);
  return std::fread(buf, 1, n, f->fp);
}

bool Fs_Is_Text(Fs_File* f) { return f->text; }

bool Fs_Read_Nul(Fs_File* f) { return f->read_nul; }

int Fs_Open_Times(Fs_File* f, Fs_Times* t) {
  if (!f->have_times) return 0;
  *t = f->times;
  return 1;
}
