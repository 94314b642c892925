// The file layer: the only code that knows files live on Linux.
//
// Paths handed to this layer are "archive paths": a native folder (one of
// the registered roots: the log, temp and cache folders, UTF-8, as the user
// typed them) followed by a backslash-separated part in CP932 bytes, exactly
// as the rest of the system builds them ("%s\%s"). Just before each system
// call the relative part is turned into a native one: its backslashes
// (double-byte aware) become "/". The native root is never scanned.
//
// A relative part holding a component that the Windows file system would
// refuse (\ / : * ? " < > | or a byte below 0x20), or an empty, "." or ".."
// component, is refused: the call fails as a refused name would there. This
// keeps every write inside its root.
//
// Files opened in text mode ("t" or no "b") behave like the Windows C
// runtime's text mode: "\n" is written as "\r\n", "\r\n" reads as "\n", a
// lone "\r" stays. Unlike that runtime, a 0x1A byte does not end the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- roots and path conversion --------------------------------------------

// Replaces the registered roots. Empty texts are ignored.
void Fs_Set_Roots(const std::vector<std::string>& roots);

// While the roots are held, the file layer keeps a descriptor of each
// root's folder and looks every path below it up from there, not from "/":
// the walk through a root's own folders was a large share of the system
// time a harvest spends per file. The roots' folders must stay where they
// are meanwhile. Holds nest; replacing the roots drops them. Like replacing
// the roots, holding and releasing them must not race other file calls.
void Fs_Hold_Roots();
void Fs_Release_Roots();

// Length of the longest registered root that path begins with, followed by a
// backslash or the end of the path; 0 when none matches.
size_t Fs_Root_Length(std::string_view path);

// The native path for an archive path; false when the relative part holds a
// refused component. A path under no root is used unchanged.
bool Fs_Native(std::string_view path, std::string* native);

// The path as CP932 text for log lines: root converted from UTF-8.
std::string Fs_Display(std::string_view path);

// One name below a root as the file layer accepts it: not empty, "." or
// "..", and free of control bytes and \ / : * ? " < > | outside double-byte
// characters.
bool Fs_Component_Ok(std::string_view name);

// ---- open files -------------------------------------------------------------

struct Fs_File;

// mode: "r", "w", "a" followed by "t" or "b" ("rt", "wb", ...); "r+b" opens
// an existing file for raw reading and writing. Null on failure.
Fs_File* Fs_Open(std::string_view path, const char* mode);
// The process's standard output as a text-mode file (never closed by Fs_Close).
Fs_File* Fs_Stdout_Text();
int Fs_Close(Fs_File* f);  // 1 success, 0 failure (write error on flush)

// Opens an existing regular file (or a link to one) for raw reading. A FIFO,
// device, folder or socket is refused without waiting on it (a FIFO would
// block the open, a device never end). *size: its size when opened, which
// is as far as a reader should go. Null on failure, *why telling why.
enum Fs_Open_Fail { kFs_Open_Ok = 0, kFs_Open_Missing, kFs_Open_Denied, kFs_Open_Not_Regular };
Fs_File* Fs_Open_Regular(std::string_view path, int64_t* size, Fs_Open_Fail* why);
// True when a read or write on f has failed (a short count at the end of
// the input is no failure).
bool Fs_Error(Fs_File* f);
// Hands what is buffered to the system (a kill no longer loses it; a power
// cut still may). 1 success.
int Fs_Flush(Fs_File* f);
// Ends the file at the current position: for a writer that writes over an
// existing file ("r+" modes) instead of emptying it first. 1 success.
int Fs_Truncate_Here(Fs_File* f);

// fgets with a bound of max_chars characters (a longer line comes in pieces;
// the line end is kept). False at the end of the input with nothing read.
bool Fs_Gets(Fs_File* f, std::string* line, size_t max_chars);
// fread/fwrite: the counts of bytes moved (text translation applies).
size_t Fs_Read(Fs_File* f, void* buf, size_t n);
size_t Fs_Write(Fs_File* f, const void* buf, size_t n);
// Puts `text` in front of all that was written to f, as Fs_Write would
// have written it first, where all of that is still in f's buffer (a file
// written anew, not flushed, with room left). 1 done; 0 nothing changed.
int Fs_Put_Front(Fs_File* f, std::string_view text);
// Writes the bytes as they are, also on a text-mode file: for writers that
// make their own CR LF line ends in bulk. The count written.
size_t Fs_Write_Raw(Fs_File* f, const void* buf, size_t n);
// Reads the bytes as they are, also from a text-mode file: for readers that
// take CR LF as a line end themselves. The count read.
size_t Fs_Read_Raw(Fs_File* f, void* buf, size_t n);
// True for a file opened in text mode.
bool Fs_Is_Text(Fs_File* f);
// False when the last Fs_Read is known to have given no NUL byte (a text
// mode read looks at every byte on its way anyway); true when it gave one
// or may have.
bool Fs_Read_Nul(Fs_File* f);
// At most `bytes` (16 or 32) per vector in the text mode's translation,
// whatever the machine has: the tests compare every width.
void Fs_Limit_Text_Width(size_t bytes);
// fputs: 1 when every byte was written.
int Fs_Puts(Fs_File* f, std::string_view text);
int Fs_Putc(Fs_File* f, int c);
int Fs_Getc(Fs_File* f);  // -1 at the end
bool Fs_Eof(Fs_File* f);

// Owns an open file and closes it when it goes out of scope, so that no exit
// path forgets it. Close() closes it early and gives Fs_Close's result (a
// failed flush shows only there, so a writer that must know calls it);
// Release() hands the file on unclosed.
class Fs_Handle {
 public:
  Fs_Handle() = default;
  explicit Fs_Handle(Fs_File* f) : f_(f) {}
  ~Fs_Handle() { Close(); }
  Fs_Handle(Fs_Handle&& o) noexcept : f_(o.Release()) {}
  Fs_Handle& operator=(Fs_Handle&& o) noexcept {
    if (this != &o) {
      Close();
      f_ = o.Release();
    }
    return *this;
  }
  Fs_Handle(const Fs_Handle&) = delete;
  Fs_Handle& operator=(const Fs_Handle&) = delete;

  Fs_File* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }
  // 1 when the file closed cleanly; 0 on a failed flush; 1 when none was open.
  int Close() {
    if (!f_) return 1;
    Fs_File* f = f_;
    f_ = nullptr;
    return Fs_Close(f);
  }
  Fs_File* Release() {
    Fs_File* f = f_;
    f_ = nullptr;
    return f;
  }

 private:
  Fs_File* f_ = nullptr;
};

// ---- whole-file operations ------------------------------------------------

struct Fs_Info {
  bool is_dir = false;
  int64_t size = 0;
  int64_t mtime = 0;  // seconds since the epoch
  int64_t atime = 0;
  int64_t mtime_nsec = 0;  // the part of the write time below the second
};

// 1 when the path names an existing entry (following links).
int Fs_Stat(std::string_view path, Fs_Info* info);
// Copy, replacing the destination; keeps the source's last-write time.
int Fs_Copy(std::string_view src, std::string_view dst);
// Move; fails when the destination exists. Keeps all times.
int Fs_Move(std::string_view src, std::string_view dst);
// Rename that replaces the destination in one step: at every moment the
// destination names either its old or its new content. (Slower than a
// delete and a move on ext4, which then writes the new file out at once:
// for the few files whose loss could not be repaired.)
int Fs_Rename_Over(std::string_view src, std::string_view dst);
// A second name for a file (a hard link); fails when the name is taken.
int Fs_Link(std::string_view existing, std::string_view name);
int Fs_Delete(std::string_view path);
// 0 created, -1 failed (also when it exists), as the Windows call reports.
int Fs_Mkdir(std::string_view path);

// Last-access and last-write times. Linux keeps no settable creation time,
// so a "set the three times back" keeps these two.
constexpr int64_t kFsTimeNow = -1;  // as a nsec value: the current time
struct Fs_Times {
  int64_t atime_sec = 0, atime_nsec = 0;
  int64_t mtime_sec = 0, mtime_nsec = 0;
};
int Fs_Get_Times(std::string_view path, Fs_Times* t);
int Fs_Set_Times(std::string_view path, const Fs_Times& t);
// The times a file opened for reading had when it was opened (opening
// looks at it anyway): Fs_Get_Times without a second look up of the path.
// 0 for a file opened to write.
int Fs_Open_Times(Fs_File* f, Fs_Times* t);

// ---- files named only once they are whole --------------------------------

// A new file can be written before it has a name (O_TMPFILE) and be given
// its name only once it is complete: a run that dies while writing it
// leaves nothing behind, so the file needs neither a scratch name nor a
// record of its own. The name must be free.
enum Fs_New_Result {
  kFs_New_Failed = 0,       // a failure of the device, a missing folder, a source gone
  kFs_New_Done = 1,
  kFs_New_Taken = 2,        // the name exists: nothing was written there
  kFs_New_Unsupported = 3,  // the file system has no unnamed files: use a scratch name
};
// Opens a file without a name in the folder of `path`, the name it is to
// get (used for the fault hook and Fs_Error messages); read and write, mode
// "wt" or "wb" as for Fs_Open. Null on failure, *why telling why.
Fs_File* Fs_Open_Unnamed(std::string_view path, const char* mode, Fs_New_Result* why);
// Gives a file from Fs_Open_Unnamed the name `path` after flushing it.
// Stays open (Fs_Close it); an unnamed file that is closed is gone.
Fs_New_Result Fs_Name_File(Fs_File* f, std::string_view path);
// Sets the times on an open file, after flushing what it buffers (a later
// write would set the write time again). 1 success.
int Fs_Set_Times_Of(Fs_File* f, const Fs_Times& t);
// Appends the whole content of `from` (from its start, whatever its
// position) to `to`, both flushed first. For `from` opened for reading and
// writing. 1 success.
int Fs_Append_File(Fs_File* to, Fs_File* from);
// False once a try found that the file system has no unnamed files (the
// log folder is one file system: learnt once per process).
bool Fs_Unnamed_Files();
// Fs_Copy into a new file that gets its name `dst` only once it is whole,
// with the times Fs_Copy gives.
Fs_New_Result Fs_Copy_New(std::string_view src, std::string_view dst);

// ---- read-only mappings ---------------------------------------------------

// A whole regular file mapped read-only. Null when it cannot be mapped (not
// found, not a regular file, or the mapping failed); an empty file maps to
// size 0.
struct Fs_Map;
Fs_Map* Fs_Map_Open(std::string_view path, const unsigned char** data, size_t* size);
void Fs_Map_Close(Fs_Map* m);

// ---- directory search -------------------------------------------------------

struct Fs_Entry {
  std::string name;      // as the file system reports it
  bool is_dir = false;   // a real folder (a link to a folder is not one)
  bool is_link_dir = false;
  int64_t mtime = 0;
};
struct Fs_Search;
// pattern_path: a folder, a backslash and a Windows wildcard pattern
// ("*.*" every entry, "?" one character, "*" any run). "." and ".." are never
// reported; entries come in readdir order. Null when nothing can be searched.
Fs_Search* Fs_Find_First(std::string_view pattern_path);
bool Fs_Find_Next(Fs_Search* s, Fs_Entry* e);
void Fs_Find_Close(Fs_Search* s);
// Windows wildcard match of a name (case-insensitive for ASCII, as there).
bool Fs_Wildcard_Match(std::string_view pattern, std::string_view name);

// ---- time formatting --------------------------------------------------------

// strftime of a time in local time (TZ).
std::string Fs_Format_Local(int64_t epoch, const char* fmt);

// ---- process ---------------------------------------------------------------

// The executable's full path (from /proc/self/exe).
std::string Fs_Exe_Path();
// Is the folder writable by this process?
bool Fs_Writable_Dir(std::string_view native_dir);
// Milliseconds of sleep.
void Fs_Sleep_Ms(int ms);

// ---- durability and failures of the device --------------------------------

// Writes everything of the file system that holds the folder to the device
// (syncfs): one call makes a whole run's files survive a power cut. 1 success.
int Fs_Sync_Tree(std::string_view folder);

// Writes the file system that holds the folder out to the device in the
// background, every `period_ms`, while the run writes on: the device
// works while the run copies, and the run's one syncfs at its end finds
// little left to write. Null when it cannot start (the run then loses
// nothing but the overlap). Stop waits for a write under way.
struct Fs_Flusher;
Fs_Flusher* Fs_Flusher_Start(std::string_view folder, int period_ms);
void Fs_Flusher_Stop(Fs_Flusher* f);

// The error of the last failed write, create, copy, move or folder creation
// that failed for a reason of the device or its rights (full, quota, read
// only, input/output error, permission), as an errno value; 0 when none
// failed so since the last call. Refused names and names taken by a file or
// folder of another kind are no such failure. Clears it.
int Fs_Take_Device_Error();

// A small record file rewritten in place with one system call: for a
// marker that must be current at every moment, such as the file a run is
// working on. The text (at most kFsRecordMax bytes) replaces the previous one.
constexpr size_t kFsRecordMax = 1024;
struct Fs_Record;
Fs_Record* Fs_Record_Open(std::string_view path);
int Fs_Record_Put(Fs_Record* r, std::string_view text);
// Closes it; with `remove`, the file is deleted.
void Fs_Record_Close(Fs_Record* r, bool remove);
// What a record file holds, up to its first NUL; false when it cannot be read.
bool Fs_Record_Read(std::string_view path, std::string* text);

// ---- failure injection for tests -------------------------------------------

// When set, every open, write, copy, move and mkdir consults the hook with the
// operation's name ("open", "write", "copy", "move", "mkdir") and the archive
// path; a nonzero answer makes the operation fail as a full or broken device
// would.
using Fs_Fault_Hook = int (*)(const char* op, std::string_view path);
void Fs_Set_Fault_Hook(Fs_Fault_Hook hook);
// Off: the file layer acts as on a file system without unnamed files
// (Fs_Open_Unnamed and Fs_Copy_New give kFs_New_Unsupported). On: as it
// finds the file system again.
void Fs_Set_Unnamed_Files(bool on);
