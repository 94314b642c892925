// Whole files, folders and times: stat, copy, move, delete, mkdir, the
// times, read-only mappings, directory search with Windows wildcards, local
// time formatting, and the few process facts the run needs.
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/ascii.h"
#include "platform/fs_internal.h"

// ---- whole-file operations ------------------------------------------------

int Fs_Stat(std::string_view path, Fs_Info* info) {
  Fs_At at;
  if (!Fs_Native_At(path, &at)) return 0;
  struct stat st;
  // Flags 0 follow a symbolic link, so a link to a folder reports as a folder and a dangling link
  // fails. On failure *info is left as it was.
  if (fstatat(at.dir, at.name(), &st, 0) != 0) return 0;
  info->is_dir = S_ISDIR(st.st_mode);
  info->size = st.st_size;
  info->mtime = st.st_mtim.tv_sec;
  info->atime = st.st_atim.tv_sec;
  info->mtime_nsec = st.st_mtim.tv_nsec;
  return 1;
}

// Both loops work through the descriptors' own offsets, so the plain read and write loop can take
// over at any point and continue where the kernel copy stopped.
bool Fs_Copy_Fd(int in, int out, off_t size) {
  bool use_cfr = true;
  off_t left = size;
  for (;;) {
    ssize_t n = -1;
    if (use_cfr) {
      // A source whose size reads 0 is still asked for 64 KiB instead of being taken as empty; a
      // length of 0 would copy nothing and look like the end of the file.
      n = copy_file_range(in, nullptr, out, nullptr, left > 0 ? static_cast<size_t>(left) : 65536, 0);
      // These errors mean that the kernel or the file systems cannot do this kind of copy, not
      // that the data is bad, so the buffer loop gets its turn before anything counts as a
      // failure.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        use_cfr = false;
        continue;
      }
      if (n < 0) {
        Fs_Note_Error(errno);
        return false;
      }
      // The source ended early, for example because it shrank after its size was taken; what was
      // there counts as a complete copy.
      if (n == 0) return true;
      left -= n;
      if (left <= 0) return true;  // done; a file that grows meanwhile is cut here
      continue;
    }
    char buf[65536];
    n = read(in, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    // A write may take fewer bytes than offered: if 40000 of 65536 go out, the next round offers
    // the remaining 25536 from offset 40000.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = write(out, buf + off, static_cast<size_t>(n - off));
      if (w <= 0) {
        // A write that returns 0 sets no errno, so a full device is noted in its place.
        Fs_Note_Error(w < 0 ? errno : ENOSPC);
        return false;
      }
      off += w;
    }
  }
}

namespace {

// The source of a copy: open, a regular file. -1 otherwise.
int Open_Copy_Source(const Fs_At& at, struct stat* st) {
  int in = openat(at.dir, at.name(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  // The check is made on the open descriptor, so the file checked is the one that will be read,
  // even if the name is replaced meanwhile.
  if (fstat(in, st) != 0 || !S_ISREG(st->st_mode)) {
    close(in);
    return -1;
  }
  return in;
}

// Like the system copy call: the copy keeps the source's last-write time.
bool Copy_Times(int out, const struct stat& st) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  // Entry 0 is the access time and entry 1 the write time. With UTIME_NOW the kernel ignores
  // tv_sec and uses the current time.
  ts[0].tv_nsec = UTIME_NOW;
  ts[1] = st.st_mtim;
  return futimens(out, ts) == 0;
}

}  // namespace

int Fs_Copy(std::string_view src, std::string_view dst) {
  Fs_At ns, nd;
  if (!Fs_Native_At(src, &ns) || !Fs_Native_At(dst, &nd)) return 0;
  if (Fs_Faulted("copy", dst)) return 0;
  struct stat st;
  // The source is opened before the destination, because O_TRUNC empties an existing destination
  // at once; a missing or unsuitable source must leave it alone.
  int in = Open_Copy_Source(ns, &st);
  if (in < 0) return 0;
  int out = openat(nd.dir, nd.name(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    Fs_Note_Error(errno);
    close(in);
    return 0;
  }
  // The times are set after the data, since each write would move the write time again.
  bool ok = Fs_Copy_Fd(in, out, st.st_size) && Copy_Times(out, st);
  // Some file systems report a failed write only at close, so the copy counts as done only after
  // this succeeds.
  if (close(out) != 0) {
    Fs_Note_Error(errno);
    ok = false;
  }
  close(in);
  // A failed copy leaves no partial file under the destination name.
  if (!ok) unlinkat(nd.dir, nd.name(), 0);
  return ok ? 1 : 0;
}

// Builds the copy in an unnamed file and names it last, so the destination name never shows a
// half-written file. The result tells the caller why it failed, including a file system that has
// no unnamed files.
Fs_New_Result Fs_Copy_New(std::string_view src, std::string_view dst) {
  Fs_At ns, nd;
  if (!Fs_Native_At(src, &ns) || !Fs_Native_At(dst, &nd)) return kFs_New_Failed;
  if (Fs_Faulted("copy", dst)) return kFs_New_Failed;
  Fs_New_Result why = kFs_New_Failed;
  int out = Fs_Unnamed_Fd(nd, 0644, &why);
  if (out < 0) return why;
  struct stat st;
  int in = Open_Copy_Source(ns, &st);
  if (in < 0) {
    close(out);
    return kFs_New_Failed;
  }
  // The && chain keeps the order: data, then times, then the name. Any earlier failure skips the
  // naming, and closing the descriptor then discards the data.
  why = Fs_Copy_Fd(in, out, st.st_size) && Copy_Times(out, st) ? Fs_Name_Fd(out, nd) : kFs_New_Failed;
  close(in);
  close(out);  // unnamed, it is gone with its descriptor
  return why;
}

int Fs_Move(std::string_view src, std::string_view dst) {
  Fs_At ns, nd;
  if (!Fs_Native_At(src, &ns) || !Fs_Native_At(dst, &nd)) return 0;
  if (Fs_Faulted("move", dst)) return 0;
  // RENAME_NOREPLACE makes the kernel refuse an existing destination in the same step as the
  // rename. That refusal returns 0 and is not noted as a device error.
  if (renameat2(ns.dir, ns.name(), nd.dir, nd.name(), RENAME_NOREPLACE) == 0) return 1;
  // The file system or kernel does not know the flag, so the destination is looked up first and
  // then a plain rename is made. AT_SYMLINK_NOFOLLOW makes a dangling link count as an existing
  // destination too.
  if (errno == EINVAL || errno == ENOSYS) {
    struct stat st;
    if (fstatat(nd.dir, nd.name(), &st, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (renameat(ns.dir, ns.name(), nd.dir, nd.name()) == 0) return 1;
  }
  // errno comes from whichever rename ran last; only EXDEV, two different file systems, leads on
  // to the copy.
  if (errno != EXDEV) {
    Fs_Note_Error(errno);
    return 0;
  }
  // Across file systems: copy with both times, then remove the source.
  Fs_Times t;
  // The times are read before the copy, because reading the source may change its access time.
  if (!Fs_Get_Times(src, &t) || !Fs_Copy(src, dst)) return 0;
  // Fs_Copy has already kept the write time; this also brings back the access time, which it set
  // to now.
  Fs_Set_Times(dst, t);
  unlinkat(ns.dir, ns.name(), 0);
  return 1;
}

// Unlike Fs_Move this replaces an existing destination, in one step, and it fails across file
// systems instead of copying.
int Fs_Rename_Over(std::string_view src, std::string_view dst) {
  Fs_At ns, nd;
  if (!Fs_Native_At(src, &ns) || !Fs_Native_At(dst, &nd)) return 0;
  if (Fs_Faulted("move", dst)) return 0;
  if (renameat(ns.dir, ns.name(), nd.dir, nd.name()) == 0) return 1;
  Fs_Note_Error(errno);
  return 0;
}

// Adds a second name to the same file and fails when that name exists. The fault hook sees it as
// "move", so a hook cannot tell it from a rename by the operation.
int Fs_Link(std::string_view existing, std::string_view name) {
  Fs_At ne, nn;
  if (!Fs_Native_At(existing, &ne) || !Fs_Native_At(name, &nn)) return 0;
  if (Fs_Faulted("move", name)) return 0;
  if (linkat(ne.dir, ne.name(), nn.dir, nn.name(), 0) == 0) return 1;
  Fs_Note_Error(errno);
  return 0;
}

int Fs_Delete(std::string_view path) {
  Fs_At at;
  if (!Fs_Native_At(path, &at)) return 0;
  // Flags 0 remove files and links but not folders. A failure is only returned, not noted for
  // Fs_Take_Device_Error.
  return unlinkat(at.dir, at.name(), 0) == 0 ? 1 : 0;
}

// Returns 0 on success and -1 on failure, unlike the neighbouring calls, where 0 means failure. An
// existing folder is also -1, but is not noted as a device error. The umask narrows the 0777.
int Fs_Mkdir(std::string_view path) {
  Fs_At at;
  if (!Fs_Native_At(path, &at)) return -1;
  if (Fs_Faulted("mkdir", path)) return -1;
  if (mkdirat(at.dir, at.name(), 0777) == 0) return 0;
  Fs_Note_Error(errno);
  return -1;
}

int Fs_Get_Times(std::string_view path, Fs_Times* t) {
  Fs_At at;
  if (!Fs_Native_At(path, &at)) return 0;
  struct stat st;
  if (fstatat(at.dir, at.name(), &st, 0) != 0) return 0;
  t->atime_sec = st.st_atim.tv_sec;
  t->atime_nsec = st.st_atim.tv_nsec;
  t->mtime_sec = st.st_mtim.tv_sec;
  t->mtime_nsec = st.st_mtim.tv_nsec;
  return 1;
}

void Fs_Timespecs(const Fs_Times& t, struct timespec ts[2]) {
  ts[0].tv_sec = t.atime_sec;
  // kFsTimeNow in a nanosecond field asks for the current time; each of the two times can ask for
  // it on its own, and its seconds are then ignored.
  ts[0].tv_nsec = t.atime_nsec == kFsTimeNow ? UTIME_NOW : t.atime_nsec;
  ts[1].tv_sec = t.mtime_sec;
  ts[1].tv_nsec = t.mtime_nsec == kFsTimeNow ? UTIME_NOW : t.mtime_nsec;
}

int Fs_Set_Times(std::string_view path, const Fs_Times& t) {
  Fs_At at;
  if (!Fs_Native_At(path, &at)) return 0;
  struct timespec ts[2];
  Fs_Timespecs(t, ts);
  return utimensat(at.dir, at.name(), ts, 0) == 0 ? 1 : 0;
}

// ---- durability -------------------------------------------------------------

int Fs_Sync_Tree(std::string_view folder) {
  std::string native;
  if (!Fs_Native(folder, &native)) return 0;
  int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // syncfs writes out the whole file system that holds the folder, so the descriptor only serves
  // to pick it.
  int r = syncfs(fd);
  if (r != 0) Fs_Note_Error(errno);
  close(fd);
  return r == 0 ? 1 : 0;
}

// State shared between the owner and the background thread. stop is read and written only under
// mu; fd and the object itself must outlive the thread, which is why Fs_Flusher_Stop joins before
// it closes and frees.
struct Fs_Flusher {
  int fd = -1;
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
};

Fs_Flusher* Fs_Flusher_Start(std::string_view folder, int period_ms) {
  std::string native;
  if (!Fs_Native(folder, &native)) return nullptr;
  auto* f = new Fs_Flusher;
  f->fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f->fd < 0) {
    delete f;
    return nullptr;
  }
  try {
    f->thread = std::thread([f, period_ms] {
      std::unique_lock<std::mutex> lock(f->mu);
      // wait_for returns the predicate's value: false after a full period without a stop, which
      // starts a sync, and true once stop is set, which ends the loop. The period counts from the
      // end of a sync: with 5000 ms and a sync of 2 s, syncs start about 7 s apart.
      while (!f->cv.wait_for(lock, std::chrono::milliseconds(period_ms), [f] { return f->stop; })) {
        // The lock is dropped during the slow sync so that Fs_Flusher_Stop can set stop meanwhile;
        // the predicate is checked before the next wait, so that request is not lost.
        lock.unlock();
        syncfs(f->fd);  // failures show at the run's own syncfs
        lock.lock();
      }
    });
  } catch (const std::system_error&) {
    close(f->fd);
    delete f;
    return nullptr;
  }
  return f;
}

void Fs_Flusher_Stop(Fs_Flusher* f) {
  if (!f) return;
  {
    std::lock_guard<std::mutex> lock(f->mu);
    f->stop = true;
  }
  f->cv.notify_one();
  // Waits for a sync under way to finish, so this call can take as long as one syncfs.
  f->thread.join();
  close(f->fd);
  delete f;
}

struct Fs_Record {
  int fd = -1;
  std::string path;
};

Fs_Record* Fs_Record_Open(std::string_view path) {
  Fs_At at;
  if (!Fs_Native_At(path, &at) || Fs_Faulted("open", path)) return nullptr;
  // O_NOFOLLOW refuses a symbolic link at the record's own name, so the truncation cannot hit a
  // file elsewhere.
  int fd = openat(at.dir, at.name(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    Fs_Note_Error(errno);
    return nullptr;
  }
  auto* r = new Fs_Record;
  r->fd = fd;
  r->path.assign(path);
  return r;
}

int Fs_Record_Put(Fs_Record* r, std::string_view text) {
  if (!r) return 0;
  // Always the whole record: a shorter text leaves no tail of a longer one.
  char buf[kFsRecordMax] = {};
  // A text longer than kFsRecordMax is cut to it; a shorter one is followed by the zeros of buf,
  // which Fs_Record_Read takes as its end.
  size_t n = text.size() < kFsRecordMax ? text.size() : kFsRecordMax;
  std::memcpy(buf, text.data(), n);
  if (Fs_Faulted("write", r->path)) return 0;
  // pwrite at offset 0 overwrites the same bytes on each call and does not depend on the file
  // offset.
  if (pwrite(r->fd, buf, sizeof buf, 0) == static_cast<ssize_t>(sizeof buf)) return 1;
  Fs_Note_Error(errno);
  return 0;
}

void Fs_Record_Close(Fs_Record* r, bool remove) {
  if (!r) return;
  close(r->fd);
  if (remove) Fs_Delete(r->path);
  delete r;
}

bool Fs_Record_Read(std::string_view path, std::string* text) {
  text->clear();
  std::string native;
  if (!Fs_Native(path, &native)) return false;
  int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  char buf[kFsRecordMax];
  ssize_t n = -1;
  // Reads at most one record. An empty file gives 0 bytes and so true with an empty text; anything
  // but a regular file leaves n at -1 and fails.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = pread(fd, buf, sizeof buf, 0);
  close(fd);
  if (n < 0) return false;
  text->assign(buf, static_cast<size_t>(n));
  // The text ends at the first zero byte; a text that fills the whole record has none and is kept
  // entire.
  size_t nul = text->find('\0');
  if (nul != std::string::npos) text->resize(nul);
  return true;
}

// ---- read-only mappings ---------------------------------------------------

struct Fs_Map {
  void* addr = nullptr;
  size_t len = 0;
};

Fs_Map* Fs_Map_Open(std::string_view path, const unsigned char** data, size_t* size) {
  std::string native;
  if (!Fs_Native(path, &native) || Fs_Faulted("open", path)) return nullptr;
  // O_NONBLOCK: a FIFO must not block the open; only regular files map.
  int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  auto* m = new Fs_Map;
  m->len = static_cast<size_t>(st.st_size);
  // mmap refuses a length of 0, so an empty file gets a valid handle with null data and size 0.
  // Callers must tell failure by the returned handle, not by the data pointer.
  if (m->len > 0) {
    m->addr = mmap(nullptr, m->len, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m->addr == MAP_FAILED) {
      close(fd);
      delete m;
      return nullptr;
    }
    madvise(m->addr, m->len, MADV_SEQUENTIAL);
  }
  // The mapping holds its own reference to the file, so the descriptor is not needed until
  // Fs_Map_Close.
  close(fd);
  *data = static_cast<const unsigned char*>(m->addr);
  *size = m->len;
  return m;
}

void Fs_Map_Close(Fs_Map* m) {
  if (!m) return;
  if (m->addr) munmap(m->addr, m->len);
  delete m;
}

// ---- directory search -------------------------------------------------------

struct Fs_Search {
  DIR* dir = nullptr;
  std::string folder;   // native
  std::string pattern;
  bool single = false;  // exact name: one lookup, no listing
  bool single_done = false;
};

namespace {

bool Fill_Entry(const std::string& folder, const char* name, unsigned char dtype, Fs_Entry* e) {
  e->name = name;
  e->is_dir = false;
  e->is_link_dir = false;
  e->mtime = 0;
  std::string full = folder + "/" + name;
  struct stat st;
  // When the listing already says folder, the entry stands even if stat fails; its time is then 0.
  if (dtype == DT_DIR) {
    e->is_dir = true;
    if (stat(full.c_str(), &st) == 0) e->mtime = st.st_mtim.tv_sec;
    return true;
  }
  if (lstat(full.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (stat(full.c_str(), &target) == 0) {
      // A link to a folder sets only is_link_dir and leaves is_dir false, so a caller that
      // descends on is_dir alone does not follow links.
      if (S_ISDIR(target.st_mode)) e->is_link_dir = true;
      // The target's time replaces the link's own; a dangling link keeps its own time and is still
      // reported.
      st = target;
    }
  } else if (S_ISDIR(st.st_mode)) {
    e->is_dir = true;
  }
  e->mtime = st.st_mtim.tv_sec;
  return true;
}

// Matches bytes without recursion by remembering only the latest star. On a mismatch that star
// takes one more byte and matching resumes behind it. For "a*bc" and "abxbc", the star first takes
// nothing, "b" fits but "x" is not "c"; it then grows to "b" and "bx", after which "bc" fits.
bool Glob(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (pi < p.size() && (p[pi] == '?' || Ascii_Eq(p[pi], n[ni]))) {
      ++pi;
      ++ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

// "*.*" matches every name, with or without a dot. For "readme.*" and the name "readme", the first
// Glob fails at the dot, and the second try with "readme" succeeds.
bool Fs_Wildcard_Match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (Glob(pattern, name)) return true;
  // "x.*" also matches a name without any extension, as on Windows.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return Glob(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

Fs_Search* Fs_Find_First(std::string_view pattern_path) {
  // Split off the last component: after the last backslash of the relative
  // part, or after the last '/' of a native path.
  size_t rl = Fs_Root_Length(pattern_path);
  std::string folder_arch, pattern;
  if (rl > 0 && rl < pattern_path.size()) {
    std::string_view rel = pattern_path.substr(rl + 1);
    // The split must know double-byte characters, since a trail byte may itself be a backslash.
    // With root "/d/arc" and path "/d/arc\sub\*.txt" (16 bytes), the pattern is "*.txt", cut is 16
    // - 5 - 1 = 10 and the folder is "/d/arc\sub".
    auto parts = Fs_Split_Rel(rel);
    pattern.assign(parts.back());
    size_t cut = pattern_path.size() - pattern.size() - 1;
    folder_arch.assign(pattern_path.substr(0, cut));
  } else {
    size_t slash = pattern_path.rfind('/');
    if (slash == std::string_view::npos) return nullptr;
    // A slash at position 0 is kept, so "/name" searches "/" and not an empty folder.
    folder_arch.assign(pattern_path.substr(0, slash == 0 ? 1 : slash));
    pattern.assign(pattern_path.substr(slash + 1));
  }
  if (pattern.empty()) return nullptr;
  std::string folder;
  if (!Fs_Native(folder_arch, &folder)) return nullptr;
  bool wild = pattern.find_first_of("*?") != std::string::npos;
  // The name is joined to the folder by hand below, so it must pass the component check here; "."
  // and ".." are refused too.
  if (!wild && !Fs_Component_Ok(pattern)) return nullptr;
  auto* s = new Fs_Search;
  s->folder = folder;
  s->pattern = pattern;
  if (!wild) {
    s->single = true;
    struct stat st;
    // lstat is tried second so that a dangling link is still found. An exact name that does not
    // exist gives null at once, while a wildcard that matches nothing gives a handle whose first
    // Fs_Find_Next returns false.
    if (stat((folder + "/" + pattern).c_str(), &st) != 0 && lstat((folder + "/" + pattern).c_str(), &st) != 0) {
      delete s;
      return nullptr;
    }
    return s;
  }
  s->dir = opendir(folder.c_str());
  if (!s->dir) {
    delete s;
    return nullptr;
  }
  return s;
}

bool Fs_Find_Next(Fs_Search* s, Fs_Entry* e) {
  if (!s) return false;
  if (s->single) {
    if (s->single_done) return false;
    s->single_done = true;
    return Fill_Entry(s->folder, s->pattern.c_str(), DT_UNKNOWN, e);
  }
  while (struct dirent* d = readdir(s->dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    if (!Fs_Wildcard_Match(s->pattern, d->d_name)) continue;
    // An entry that vanished between the listing and its lstat is skipped and the search goes on.
    // Names come in the directory's own order, unsorted.
    if (Fill_Entry(s->folder, d->d_name, d->d_type, e)) return true;
  }
  return false;
}

void Fs_Find_Close(Fs_Search* s) {
  if (!s) return;
  if (s->dir) closedir(s->dir);
  delete s;
}

// ---- time formatting --------------------------------------------------------

std::string Fs_Format_Local(int64_t epoch, const char* fmt) {
  time_t t = static_cast<time_t>(epoch);
  struct tm tmv;
  if (!localtime_r(&t, &tmv)) return std::string();
  char buf[128];
  // strftime returns 0 when the text does not fit in buf, which gives an empty string.
  size_t n = strftime(buf, sizeof buf, fmt, &tmv);
  return std::string(buf, n);
}

// ---- process ---------------------------------------------------------------

std::string Fs_Exe_Path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminating zero, so the string is built from the returned length.
  return std::string(buf, static_cast<size_t>(n));
}

bool Fs_Writable_Dir(std::string_view native_dir) {
  std::string d(native_dir);
  // Creating files in a folder needs search permission as well as write permission, hence both
  // bits.
  return access(d.c_str(), W_OK | X_OK) == 0;
}

void Fs_Sleep_Ms(int ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  // tv_nsec must stay below one second, so 1500 ms becomes 1 s and 500000000 ns.
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  nanosleep(&ts, nullptr);
}
