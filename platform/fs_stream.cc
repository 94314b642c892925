// Open files: the buffered streams with the text mode's line ends.
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/fs_internal.h"

namespace {

constexpr size_t kStreamBuffer = 65536;

}  // namespace

// ---- open files -------------------------------------------------------------

struct Fs_File {
  FILE* fp = nullptr;
  bool text = false;
  bool owned = true;
  bool error = false;
  std::string path;
  // The stream's buffer: glibc takes a size only together with a buffer,
  // so without one every stream would move 4 KB per system call.
  std::unique_ptr<char[]> buffer;
};

namespace {

// An open stream as a file of this layer, with a real buffer of its own.
Fs_File* Wrap_Stream(FILE* fp, bool text, std::string_view path) {
  auto* f = new Fs_File;
  f->buffer.reset(new char[kStreamBuffer]);
  setvbuf(fp, f->buffer.get(), _IOFBF, kStreamBuffer);
  f->fp = fp;
  f->text = text;
  f->path.assign(path);
  return f;
}

}  // namespace

Fs_File* Fs_Open(std::string_view path, const char* mode) {
  if (mode == nullptr || mode[0] == '\0') return nullptr;
  std::string native;
  if (!Fs_Native(path, &native)) return nullptr;
  if (Fs_Faulted("open", path)) {
    if (mode[0] != 'r') Fs_Note_Error(ENOSPC);
    return nullptr;
  }
  bool plus = std::strchr(mode, '+') != nullptr;
  bool binary = std::strchr(mode, 'b') != nullptr;
  const char* m = nullptr;
  switch (mode[0]) {
    case 'r': m = plus ? "r+b" : "rb"; break;
    case 'w': m = plus ? "w+b" : "wb"; break;
    case 'a': m = plus ? "a+b" : "ab"; break;
    default: return nullptr;
  }
  FILE* fp = std::fopen(native.c_str(), m);
  if (!fp) {
    if (mode[0] != 'r') Fs_Note_Error(errno);
    return nullptr;
  }
  // Opening a folder "succeeds" for reading on Linux; Windows refuses it.
  // (Writing to one fails by itself.)
  struct stat st;
  if (mode[0] == 'r' && fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    return nullptr;
  }
  // Pages and lists are streamed: larger buffers mean far fewer system calls.
  return Wrap_Stream(fp, !binary, path);
}

Fs_File* Fs_Open_Regular(std::string_view path, int64_t* size, Fs_Open_Fail* why) {
  *size = 0;
  *why = kFs_Open_Missing;
  std::string native;
  if (!Fs_Native(path, &native)) return nullptr;
  if (Fs_Faulted("open", path)) {
    *why = kFs_Open_Denied;
    return nullptr;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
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
  Fs_File* f = Wrap_Stream(fp, false, path);
  *size = st.st_size;
  *why = kFs_Open_Ok;
  return f;
}

bool Fs_Error(Fs_File* f) { return f->error || std::ferror(f->fp) != 0; }

int Fs_Flush(Fs_File* f) {
  if (std::fflush(f->fp) != 0) {
    Fs_Note_Error(errno);
    f->error = true;
  }
  return f->error ? 0 : 1;
}

Fs_File* Fs_Stdout_Text() {
  static Fs_File out{stdout, true, false, false, "<stdout>", nullptr};
  return &out;
}

int Fs_Close(Fs_File* f) {
  if (!f) return 0;
  bool ok = !f->error;
  if (f->owned) {
    if (std::fclose(f->fp) != 0) {
      Fs_Note_Error(errno);
      ok = false;
    }
    delete f;
  } else {
    if (std::fflush(f->fp) != 0) ok = false;
  }
  return ok ? 1 : 0;
}

int Fs_Getc(Fs_File* f) {
  int c = getc_unlocked(f->fp);
  if (c == '\r' && f->text) {
    int d = getc_unlocked(f->fp);
    if (d == '\n') return '\n';
    if (d != EOF) ungetc(d, f->fp);
  }
  return c;
}

int Fs_Truncate_Here(Fs_File* f) {
  if (std::fflush(f->fp) != 0) f->error = true;
  off_t at = ftello(f->fp);
  if (f->error || at < 0 || ftruncate(fileno(f->fp), at) != 0) {
    f->error = true;
    return 0;
  }
  return 1;
}

bool Fs_Eof(Fs_File* f) { return std::feof(f->fp) != 0; }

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

size_t Fs_Read(Fs_File* f, void* buf, size_t n) {
  if (!f->text) return std::fread(buf, 1, n, f->fp);
  // Read in bulk and fold CR LF into LF in place; a CR at the end of what
  // was read looks at the next byte.
  char* p = static_cast<char*>(buf);
  size_t k = 0;
  while (k < n) {
    size_t got = std::fread(p + k, 1, n - k, f->fp);
    if (got == 0) break;
    size_t end = k + got, w = k, r = k;
    // Move the runs between CRs down over the CRs that precede an LF. Runs
    // are often a line or less (a listing is mostly empty lines), so the
    // first bytes of each are looked at one by one before calling memchr.
    while (r < end) {
      size_t stop = r, near = std::min(end, r + 16);
      while (stop < near && p[stop] != '\r') ++stop;
      if (stop == near && near < end) {
        const char* cr = static_cast<const char*>(std::memchr(p + near, '\r', end - near));
        stop = cr ? static_cast<size_t>(cr - p) : end;
      }
      if (w != r) {
        if (stop - r <= 16) {
          for (size_t i = r; i < stop; ++i) p[w + (i - r)] = p[i];
        } else {
          std::memmove(p + w, p + r, stop - r);
        }
      }
      w += stop - r;
      r = stop;
      if (r == end) break;
      // p[r] is a CR. Empty lines go four at a time.
      while (r + 8 <= end && std::memcmp(p + r, "\r\n\r\n\r\n\r\n", 8) == 0) {
        std::memcpy(p + w, "\n\n\n\n", 4);
        w += 4;
        r += 8;
      }
      if (r == end || p[r] != '\r') continue;
      if (r + 1 < end) {
        if (p[r + 1] != '\n') p[w++] = '\r';
        ++r;  // a CR before an LF goes; the LF is kept by the next run
      } else {
        int d = getc_unlocked(f->fp);
        if (d == '\n') {
          p[w++] = '\n';
        } else {
          p[w++] = '\r';
          if (d != EOF) ungetc(d, f->fp);
        }
        ++r;
      }
    }
    k = w;
  }
  return k;
}

size_t Fs_Write(Fs_File* f, const void* buf, size_t n) {
  if (!f->text) return Fs_Write_Raw(f, buf, n);
  if (n == 0) return 0;
  if (Fs_Faulted("write", f->path)) {
    f->error = true;
    return 0;
  }
  const char* p = static_cast<const char*>(buf);
  // Translate into a local chunk and hand it over in one call: a listing
  // has a line end for every NUL byte of the index.
  char chunk[65536];
  size_t fill = 0, done = 0, pending = 0;  // pending: input bytes in chunk
  auto flush = [&]() {
    if (fill && std::fwrite(chunk, 1, fill, f->fp) != fill) {
      Fs_Note_Error(errno);
      f->error = true;
      return false;
    }
    done += pending;
    fill = pending = 0;
    return true;
  };
  size_t i = 0;
  while (i < n) {
    const char* nl = static_cast<const char*>(std::memchr(p + i, '\n', n - i));
    size_t run = (nl ? static_cast<size_t>(nl - p) : n) - i;
    while (run > 0) {
      size_t room = sizeof chunk - fill;
      if (room == 0) {
        if (!flush()) return done;
        room = sizeof chunk;
      }
      size_t take = run < room ? run : room;
      std::memcpy(chunk + fill, p + i, take);
      fill += take;
      pending += take;
      i += take;
      run -= take;
    }
    if (!nl) break;
    if (fill + 2 > sizeof chunk && !flush()) return done;
    chunk[fill++] = '\r';
    chunk[fill++] = '\n';
    ++pending;
    ++i;
  }
  flush();
  return done;
}

size_t Fs_Write_Raw(Fs_File* f, const void* buf, size_t n) {
  if (n == 0) return 0;
  if (Fs_Faulted("write", f->path)) {
    f->error = true;
    return 0;
  }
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

int Fs_Unnamed_Fd(const std::string& native, mode_t mode, Fs_New_Result* why) {
  *why = kFs_New_Unsupported;
  if (g_no_unnamed.load(std::memory_order_relaxed)) return -1;
  size_t slash = native.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash ? slash : 1);
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0) return fd;
  if (Unsupported_Errno(errno)) {
    g_no_unnamed.store(true, std::memory_order_relaxed);
  } else {
    Fs_Note_Error(errno);
    *why = kFs_New_Failed;
  }
  return -1;
}

Fs_New_Result Fs_Name_Fd(int fd, const std::string& native) {
  if (!g_no_empty_path.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", AT_FDCWD, native.c_str(), AT_EMPTY_PATH) == 0) return kFs_New_Done;
    if (errno == EEXIST) return kFs_New_Taken;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) {
      Fs_Note_Error(errno);
      return kFs_New_Failed;
    }
    g_no_empty_path.store(true, std::memory_order_relaxed);
  }
  char proc[48];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc, AT_FDCWD, native.c_str(), AT_SYMLINK_FOLLOW) == 0) return kFs_New_Done;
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
  std::string native;
  if (mode == nullptr || mode[0] != 'w' || !Fs_Native(path, &native)) return nullptr;
  if (Fs_Faulted("open", path)) {
    Fs_Note_Error(ENOSPC);
    return nullptr;
  }
  int fd = Fs_Unnamed_Fd(native, 0666, why);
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
  std::string native;
  if (!Fs_Native(path, &native) || Fs_Flush(f) != 1) return kFs_New_Failed;
  if (Fs_Faulted("move", path)) return kFs_New_Failed;
  return Fs_Name_Fd(fileno(f->fp), native);
}

int Fs_Set_Times_Of(Fs_File* f, const Fs_Times& t) {
  if (Fs_Flush(f) != 1) return 0;
  struct timespec ts[2];
  Fs_Timespecs(t, ts);
  return futimens(fileno(f->fp), ts) == 0 ? 1 : 0;
}

int Fs_Append_File(Fs_File* to, Fs_File* from) {
  if (Fs_Flush(to) != 1 || Fs_Flush(from) != 1) return 0;
  int in = fileno(from->fp), out = fileno(to->fp);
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
  if (std::fseek(to->fp, 0, SEEK_END) != 0) return 0;
  return ok ? 1 : 0;
}

size_t Fs_Read_Raw(Fs_File* f, void* buf, size_t n) { return std::fread(buf, 1, n, f->fp); }

bool Fs_Is_Text(Fs_File* f) { return f->text; }
