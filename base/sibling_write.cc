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

int Sibling_Write::Prepend(std::string_view head) {
  if (head.empty()) return 1;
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
  if (ok) ok = Fs_Rename_Over(both, scratch_) == 1;
  if (!ok) {
    Fs_Delete(both);
    Fs_Delete(scratch_);
  }
  return ok ? 1 : 0;
}

int Sibling_Write::Ready(std::string_view head) {
  if (!Prepend(head)) {
    Set_Times(false);
    return 0;
  }
  if (have_times_) Fs_Set_Times(scratch_, times_);
  return 1;
}

int Sibling_Write::Put(std::string_view head) {
  int done = Prepend(head) ? File_Replace(scratch_, target_) : 0;
  Set_Times(done != 0);
  return done;
}
