#include "base/sibling_write.h"

#include "base/archive_names.h"
#include "base/file_helpers.h"

// An unnamed file goes with its descriptor; a scratch file has to be deleted.
void Sibling_Write::Drop() {
  if (!out_) return;
  out_.Close();
  if (!unnamed_) Fs_Delete(scratch_);
}

Sibling_Write::~Sibling_Write() { Drop(); }

// Forgets what an earlier use left; scratch empty: the target's sibling.
void Sibling_Write::Start(std::string_view target, std::string_view scratch, bool unnamed) {
  Drop();
  target_.assign(target);
  if (scratch.empty()) {
    scratch_ = target_;
    scratch_ += kSiblingSuffix;
  } else {
    scratch_.assign(scratch);
  }
  ok_ = true;
  have_times_ = false;
  times_on_scratch_ = false;
  unnamed_ = unnamed;
}

int Sibling_Write::Open(std::string_view target, const char* mode, std::string_view scratch) {
  Start(target, scratch, false);
  out_ = Fs_Handle(Fs_Open(scratch_, mode));
  return out_ ? 1 : 0;
}

void Sibling_Write::Keep_Times(const Fs_Times& times, Times_When when) {
  times_ = times;
  when_ = when;
  have_times_ = true;
  times_on_scratch_ = false;
}

// put: on the target that now holds the new content, unless the scratch
// file took them along.
void Sibling_Write::Set_Times(bool put) {
  if (!have_times_) return;
  if (put ? !times_on_scratch_ : when_ == Times_When::kAlways) Fs_Set_Times(target_, times_);
}

int Sibling_Write::Open_New(std::string_view target, const char* mode, Fs_New_Result* why) {
  Start(target, {}, true);
  Fs_New_Result r = kFs_New_Failed;
  out_ = Fs_Handle(Fs_Open_Unnamed(target_, mode, &r));
  if (why) *why = r;
  return out_ ? 1 : 0;
}

int Sibling_Write::Close() {
  // An unnamed file stays open until it is named; closing it would lose it.
  if (unnamed_ && out_) {
    if (Fs_Flush(out_.get()) != 1 || Fs_Error(out_.get())) ok_ = false;
    if (!ok_) out_.Close();
  } else {
    // Times kept by now go on the open scratch file (a move keeps them):
    // no second look up of a path. Only a whole file gets them.
    if (have_times_ && out_ && ok_ && !Fs_Error(out_.get()))
      times_on_scratch_ = Fs_Set_Times_Of(out_.get(), times_) == 1;
    if (out_.Close() != 1) ok_ = false;
  }
  if (ok_) return 1;
  // A short scratch file must not replace the target.
  if (!unnamed_) Fs_Delete(scratch_);
  Set_Times(false);
  return 0;
}

Fs_New_Result Sibling_Write::Name_New() {
  if (!unnamed()) return kFs_New_Failed;
  Fs_New_Result r = Fs_Name_File(out_.get(), target_);
  if (r == kFs_New_Done) out_.Close();
  if (r == kFs_New_Failed) Drop();
  return r;
}

int Sibling_Write::Name_Scratch() {
  if (!unnamed()) return 0;
  Fs_Delete(scratch_);
  Fs_New_Result r = Fs_Name_File(out_.get(), scratch_);
  if (r == kFs_New_Unsupported) {
    // Named by a copy of its bytes; the times follow the copy.
    Fs_Handle named(Fs_Open(scratch_, "wb"));
    bool ok = named && Fs_Append_File(named.get(), out_.get()) == 1;
    ok = named.Close() == 1 && ok;
    if (ok && have_times_) Fs_Set_Times(scratch_, times_);
    r = ok ? kFs_New_Done : kFs_New_Failed;
    if (!ok) Fs_Delete(scratch_);
  }
  Drop();
  unnamed_ = false;
  return r == kFs_New_Done ? 1 : 0;
}

int Sibling_Write::Prepend(std::string_view head) {
  if (head.empty()) return 1;
  if (unnamed_) return Prepend_Unnamed(head);
  // Head and content go to a second scratch file that then becomes the
  // scratch file: the target is never written in place.
  std::string both = target_;
  both += kHeadSuffix;
  Fs_Handle out(Fs_Open(both, "wt"));
  Fs_Handle in(Fs_Open(scratch_, "rb"));
  bool ok = out && in && Fs_Puts(out.get(), head) == 1;
  thread_local char buf[65536];  // copy workers write pages at once
  while (ok) {
    size_t n = Fs_Read(in.get(), buf, sizeof buf);
    if (n == 0) break;
    ok = Fs_Write_Raw(out.get(), buf, n) == n;
  }
  ok = ok && !Fs_Error(in.get());
  in.Close();
  ok = out.Close() == 1 && ok;
  times_on_scratch_ = false;  // a new file, with times of its own
  if (ok) ok = Fs_Rename_Over(both, scratch_) == 1;
  if (!ok) {
    Fs_Delete(both);
    Fs_Delete(scratch_);
  }
  return ok ? 1 : 0;
}

// The head and the content in a second unnamed file, which then is the
// file in hand.
int Sibling_Write::Prepend_Unnamed(std::string_view head) {
  Fs_New_Result why;
  Fs_Handle both(Fs_Open_Unnamed(target_, "wt", &why));
  bool ok = both && Fs_Puts(both.get(), head) == 1 && Fs_Append_File(both.get(), out_.get()) == 1;
  out_.Close();
  if (!ok) return 0;
  out_ = std::move(both);
  return 1;
}

int Sibling_Write::Ready(std::string_view head) {
  if (!Prepend(head)) {
    Set_Times(false);
    return 0;
  }
  if (unnamed_) {
    if (have_times_ && !Fs_Set_Times_Of(out_.get(), times_)) {
      out_.Close();
      return 0;
    }
    return 1;
  }
  if (have_times_ && !times_on_scratch_) Fs_Set_Times(scratch_, times_);
  return 1;
}

int Sibling_Write::Put(std::string_view head) {
  if (unnamed_) {
    // Named in place, or, when the name is taken after all, replacing it.
    if (!Ready(head)) return 0;
    Fs_New_Result r = Name_New();
    if (r == kFs_New_Taken || r == kFs_New_Unsupported) return Name_Scratch() && File_Replace(scratch_, target_);
    return r == kFs_New_Done ? 1 : 0;
  }
  // A new target takes one move; one that is there is deleted first.
  int done = Prepend(head) ? (Fs_Move(scratch_, target_) || File_Replace(scratch_, target_)) : 0;
  Set_Times(done != 0);
  return done;
}
