// Writing a file anew without ever leaving it half written. The new content
// goes to a scratch file first (the target's "_new" sibling, unless another
// name is given); only a scratch file that was written and closed completely
// is put in the target's place, and the target then gets the times it is to
// keep. Any failure deletes the scratch file and leaves the target as it
// was. Every stage that replaces a file it rewrote goes through here, so
// that what happens on a failure is decided in one place.
//
//   Sibling_Write w;
//   if (!w.Open(target)) return;         // the scratch file could not be made
//   if (!Fs_Puts(w.file(), text)) w.Fail();
//   if (!w.Close()) return;              // something was short: scratch gone
//   w.Put();                             // replaces the target, sets times
//
// Commit() is Close() followed by Put(). A writer dropped while its scratch
// file is open deletes that file.
#pragma once

#include <string>
#include <string_view>

#include "platform/fs.h"

// When the times given to Keep_Times are set on the target.
enum class Times_When {
  kAfterPut,  // only once the new content is in place
  kAlways,    // also when the content could not be put in place: for a
              // target that was its own source, whose reading touched them
};

class Sibling_Write {
 public:
  Sibling_Write() = default;
  ~Sibling_Write();
  Sibling_Write(const Sibling_Write&) = delete;
  Sibling_Write& operator=(const Sibling_Write&) = delete;

  // Opens the scratch file for writing (mode "wt" or "wb"); scratch empty:
  // the target's "_new" sibling. 0 when it cannot be opened. Forgets what an
  // earlier use of this writer left.
  int Open(std::string_view target, const char* mode = "wt", std::string_view scratch = {});
  Fs_File* file() const { return out_.get(); }
  const std::string& target() const { return target_; }
  const std::string& scratch() const { return scratch_; }

  // A write the caller saw fail: the scratch file will not be put in place.
  void Fail() { ok_ = false; }
  // Times the target is to get (see Times_When).
  void Keep_Times(const Fs_Times& times, Times_When when);

  // Closes the scratch file. 1 when it was written whole (times kept by
  // then are set on it before it closes, and travel with it); else it is
  // deleted, the kAlways times are set back, and 0.
  int Close();
  // Puts the closed scratch file in place: moved there, a target that is
  // there deleted first (see File_Replace). With a head, the scratch
  // file first becomes the head (text mode) followed by its bytes (through
  // a second scratch file, the target's "_new_" sibling). Then the times as
  // kept. 1 when the new content is in place.
  int Put(std::string_view head = {});
  // For a caller that puts the scratch file in place itself: the head as
  // Put adds it, and the kept times set on the scratch file (a move keeps
  // them). 1 when the scratch file holds the final content; else it is
  // deleted, the kAlways times are set back, and 0.
  int Ready(std::string_view head = {});
  int Commit() { return Close() ? Put() : 0; }

  // For a target that does not exist yet: the content is written into a
  // file without a name in the target's folder, which takes the target's
  // name only once it is whole, so no scratch file is ever seen. 0 when no
  // such file can be made (*why: kFs_New_Unsupported where the file system
  // has none; the caller then uses Open). Close and Ready work as for a
  // scratch file, but leave the file open: it is named by Name_New.
  int Open_New(std::string_view target, const char* mode = "wt", Fs_New_Result* why = nullptr);
  bool unnamed() const { return unnamed_ && out_; }
  // After Ready: gives the content the target's name. kFs_New_Done: in
  // place, with the kept times. kFs_New_Taken or kFs_New_Unsupported (the
  // name exists, or this file system cannot name a file late): the content
  // is still in hand, for Name_Scratch. kFs_New_Failed: it is gone.
  Fs_New_Result Name_New();
  // The content in hand becomes the scratch file, as Ready leaves it (an
  // earlier scratch file of the target is replaced). 1 success; else gone.
  int Name_Scratch();

 private:
  void Set_Times(bool put);
  void Drop();
  void Start(std::string_view target, std::string_view scratch, bool unnamed);
  int Prepend(std::string_view head);
  int Prepend_Unnamed(std::string_view head);

  std::string target_, scratch_;
  Fs_Handle out_;
  bool ok_ = true;
  bool unnamed_ = false;
  bool have_times_ = false;
  bool times_on_scratch_ = false;  // set on the closed scratch file already
  Times_When when_ = Times_When::kAfterPut;
  Fs_Times times_;
};
