#include "base/sibling_write.h"

#include "base/archive_names.h"
#include "base/file_helpers.h"

Sibling_Write::~Sibling_Write() {
  if (out_) {
    out_.Close();
    Fs_Delete(scratch_);
  }
}

int Sibling_Write::Open(std::string_view target, const char* mode, std::string_view scratch) {
  if (out_) {
    out_.Close();
    Fs_Delete(scratch_);
  }
  target_.assign(target);
  if (scratch.empty()) {
    scratch_ = target_;
    scratch_ += kSiblingSuffix;
  } else {
    scratch_.assign(scratch);
  }
  ok_ = true;
  have_times_ = false;
  out_ = Fs_Handle(Fs_Open(scratch_, mode));
  return out_ ? 1 : 0;
}

void Sibling_Write::Keep_Times(const Fs_Times& times, Times_When when) {
  times_ = times;
  when_ = when;
  have_times_ = true;
}

void Sibling_Write::Set_Times(bool put) {
  if (have_times_ && (put || when_ == Times_When::kAlways)) Fs_Set_Times(target_, times_);
}

int Sibling_Write::Close() {
  if (out_.Close() != 1) ok_ = false;
  if (ok_) return 1;
  // A short scratch file must not replace the target.
  Fs_Delete(scratch_);
  Set_Times(false);
  return 0;
}

int Sibling_Write::Put(std::string_view head) {
  int done;
  if (head.empty()) {
    done = File_Replace(scratch_, target_);
  } else {
    Fs_Handle f(Fs_Open(target_, "wt"));
    // Without its target the page keeps its old content: appending to it
    // could leave both there.
    done = f ? 1 : 0;
    if (f) {
      Fs_Puts(f.get(), head);
      f.Close();
      File_Add(scratch_, target_);
    }
    Fs_Delete(scratch_);
  }
  Set_Times(done != 0);
  return done;
}
