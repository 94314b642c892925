#include "pipeline/copy_loop.h"

#include <algorithm>
#include <memory>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "pipeline/copy_pool.h"
#include "pipeline/listing_entries.h"
#include "pipeline/made_dirs.h"
#include "pipeline/protect.h"
#include "pipeline/saved_lists.h"
#include "platform/codepage.h"
#include "rewrite/html_rewrite.h"

namespace {

constexpr int kFlushPeriodMs = 200;

using Entry = Listing_Entry;

// One file on its way from the cache to its place. The serial loop keeps
// one; with workers every job has its own.
struct Save {
  Entry e;  // its names, as the entry had them
  std::string cache_path, dir_path, local, sibling, stamp;
  Fs_Info cache;
  bool fresh = false;  // its folder was made by this run
  bool alone = false;  // no file can be at its place: no older version to keep
  // Folders a worker makes before it writes the file (their making planned
  // by the loop), and whether the last of them was found there already.
  std::vector<std::string> make_levels;
  bool planned = false;  // `alone` rests on a folder planned, not yet made
  bool found_dir = false;
  bool look_up = false;  // the worker reads `cache` and makes `stamp`
  bool gone = false;     // it found no file there: passed over
  size_t mark = 0;     // the record that names it
  Fs_Record* record = nullptr;
  int written = 0;     // the sibling is whole
  int placed = -1;     // put in place by a worker (1), or not (0); -1: not tried
  int device_error = 0;
  Html_Pending pending;
};

struct Loop {
  Loop(Fs_File* list, const std::vector<std::string>& f, const std::string& last)
      : new_list(list), folders(f), last_run_stamp(last) {}
  Fs_File* new_list;
  const std::vector<std::string>& folders;
  const std::string& last_run_stamp;
  Copy_Counts counts;
  bool seen_html = false;
  std::string cache_path, old_name, scratch;
  Save one;  // the serial loop's
  Made_Dirs dirs;
  // Workers, when the run has them; then a record per file under way.
  std::unique_ptr<Copy_Pool> pool;
  std::vector<Fs_Record*> marks;
  std::vector<bool> mark_busy;
};

// Before the loop logs a line, or works where a job under way writes, the
// jobs under way are finished: the log and the files follow the listing.
void Settle(Loop* lp) {
  if (lp->pool) lp->pool->Drain();
}

// Endings the server contradicted: a page sent as a GIF, a program sent as
// a page.
void Fix_Extension(std::string* name, const Header_Facts& header) {
  size_t n = name->size();
  bool gif = header.gif_type;
  if (n >= 5 && Str_Ends_Ci(*name, ".html") && gif) {
    name->resize(n - 5);
    *name += ".gif";
  } else if (n >= 4 && Str_Ends_Ci(*name, ".htm") && gif) {
    name->resize(n - 4);
    *name += ".gif";
  } else if (n >= 4 && Str_Ends_Ci(*name, ".exe") && header.html_type) {
    name->resize(n - 4);
    *name += n >= kEntryTextMax ? ".htm" : ".html";
  }
}

// The longest prefix of at most max bytes that does not split a double-byte
// character.
size_t Char_Boundary(std::string_view s, size_t max) {
  size_t i = 0;
  while (i < s.size()) {
    size_t step = (Is_Lead_Byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    if (i + step > max) break;
    i += step;
  }
  return i;
}

// A name that makes the local path too long is cut to fit, with "-cut" and
// the cache file's short stamp after it. False (counted and logged) when the
// folders leave no room even for that.
bool Shorten_Name(Loop* lp, Entry* e) {
  Settle(lp);
  Log_Blank();
  std::string suffix = "-cut" + File_Stamp_Short(lp->cache_path);
  long room = static_cast<long>(kLocalPathMax) - static_cast<long>(g_run.log_dir.size() + e->url.size() + 2);
  if (room <= static_cast<long>(suffix.size()) + 16) {
    ++lp->counts.dropped;
    Log_Line("... Error long file name !!");
    Log_Line(e->display);
    Log_Line("");
    return false;
  }
  size_t keep = static_cast<size_t>(room) - suffix.size();
  e->name.resize(Char_Boundary(e->name, keep));
  e->name += suffix;
  ++lp->counts.shortened;
  Log_Line("... Warning long file name !!");
  Log_Line(e->display);
  Log_Line("");
  return true;
}

// The saved file in hand, in the record kCopyMark: "w dir\name" while its
// new version is written beside it, "p dir\name" once that is whole and
// it is being put in place. One system call each; a run that dies leaves
// the record for the next one (Copy_Recover). With workers, each file
// under way has a record of its own (Mark_Name).
void Mark(const Save& s, char step) {
  if (!s.record) return;
  std::string t(1, step);
  t += ' ';
  t += s.e.url;
  t += '\\';
  t += s.e.name;
  t += '\n';
  Fs_Record_Put(s.record, t);
}

// The record of file slot k: kCopyMark, the others numbered before its
// ending ("log_index_copy1.tmp").
std::string Mark_Name(size_t k) {
  std::string n(kCopyMark);
  if (k > 0) n.insert(n.rfind('.'), std::to_string(k));
  return n;
}

// A free record for a file about to be under way; the lowest one, so that
// the records in use are always numbered from 0 without a gap.
size_t Take_Mark(Loop* lp) {
  size_t k = 0;
  while (k < lp->mark_busy.size() && lp->mark_busy[k]) ++k;
  if (k == lp->mark_busy.size()) {
    lp->mark_busy.push_back(false);
    lp->marks.push_back(Fs_Record_Open(Log_Path(Mark_Name(k))));
  }
  lp->mark_busy[k] = true;
  return k;
}

// A write that fails is tried once more after its folder is made again
// from the root (should the first try still find the folder missing).
template <class Try>
auto With_Folder(const Save* s, Try attempt) {
  auto done = attempt();
  if (done) return done;
  Make_Dir(s->dir_path);
  return attempt();
}

// A page to be rewritten is made straight from the cache file: the same
// content and times as copying it and rewriting the copy, with one file
// written instead of two.
int Begin_Page(Save* s) {
  const Entry& e = s->e;
  return With_Folder(s, [s, &e] {
    return Html_Rewrite_Begin(s->cache_path, e.url, e.name, s->stamp, e.special, &s->pending);
  });
}

// Writes the new version whole into the sibling of its place, with the
// times it is to have. 1 when the sibling is complete. Touches nothing but
// the file's own paths: workers run it.
int Save_To_Sibling(Save* s) {
  if (s->e.html || s->e.special) return Begin_Page(s) && Html_Rewrite_Ready(&s->pending);
  return With_Folder(s, [s] { return Fs_Copy(s->cache_path, s->sibling); });
}

// A file with no older version to keep is written without a name and gets
// its own name once whole: nothing partial can be seen, so it needs no
// sibling and no record. Taken or Unsupported: it goes by the sibling
// after all (a page's content still in hand, see Save_File).
Fs_New_Result Save_New(Save* s) {
  if (!Fs_Unnamed_Files()) return kFs_New_Unsupported;
  if (s->e.html || s->e.special) {
    Html_Pending& p = s->pending;
    p.new_file = true;
    int begun = Begin_Page(s);
    p.new_file = false;
    if (!begun) return Fs_Unnamed_Files() ? kFs_New_Failed : kFs_New_Unsupported;
    if (!Html_Rewrite_Ready(&p)) return kFs_New_Failed;
    return p.out.Name_New();
  }
  return With_Folder(s, [s] { return Fs_Copy_New(s->cache_path, s->local); });
}

// Writes the new version whole: in place at once when no older version can
// be there (s->placed 1), else into the sibling, recorded first. 1 when
// written.
int Save_File(Save* s) {
  if (s->alone) {
    Fs_New_Result r = Save_New(s);
    if (r == kFs_New_Done) {
      s->placed = 1;
      return 1;
    }
    if (r == kFs_New_Failed) return 0;
    // A file at the place after all: the older-version steps decide. So
    // they do where only the unnamed file's naming could have told whether
    // a planned folder was there before.
    if (r == kFs_New_Taken || s->planned) s->alone = false;
  }
  Mark(*s, 'w');
  if (s->pending.out.unnamed()) return s->pending.out.Name_Scratch();
  return Save_To_Sibling(s);
}

// A file that could not be written for a reason of the device (full,
// read only, no rights) is a failure of the run: logged, counted, and saved
// by the next run, for the stamp does not move. One whose name the file
// system refuses, or whose cache file went, is skipped without a word.
void Not_Saved(Loop* lp, Save* s) {
  Fs_Delete(s->sibling);
  int err = Fs_Take_Device_Error();
  if (s->device_error == 0 && err == 0) return;
  ++lp->counts.failed;
  Log_Line("... Error file not written !!");
  Log_Line(Fs_Display(s->local));
}

// Pages saved are listed in the log, the first after a blank line; a page
// whose name was cut has had its address logged already.
void Log_Saved_Page(Loop* lp, const Entry& e) {
  if (!e.html) return;
  if (!lp->seen_html) {
    lp->seen_html = true;
    Log_Line("");
  }
  if (!e.long_name) Log_Line(e.display);
}

// Puts the whole sibling in its place. Most places are empty (or were just
// emptied): one move; an equal or a short file there is replaced.
int Put_In_Place(Save* s, Protect_Step step) {
  Mark(*s, 'p');
  int placed = step != Protect_Step::kEqual && Fs_Move(s->sibling, s->local);
  if (!placed && step != Protect_Step::kMovedAside) placed = File_Replace(s->sibling, s->local);
  return placed;
}

// What follows the sibling's writing, on the loop's thread and in the
// listing's order: the older version, the move into place (unless a worker
// made it already: a file with no older version to keep), the list line,
// the log lines.
void Place(Loop* lp, Save* s) {
  const Entry& e = s->e;
  Protect_Step step = Protect_Step::kPlace;
  if (s->placed < 0) {
    if (!s->written) return Not_Saved(lp, s);
    // The new version is whole: only now may an older one move aside. In a
    // folder this run made, only a file this run saved can be an older one.
    if (!s->alone) step = Protect_Before_Copy(e.url, e.name, s->sibling, e.html, s->cache, s->stamp, &lp->old_name);
    if (step == Protect_Step::kRefused) {
      Fs_Delete(s->sibling);
      return;
    }
    s->placed = Put_In_Place(s, step);
  }
  if (!s->placed) return Not_Saved(lp, s);
  if (s->fresh) Made_Dirs_Saved(&lp->dirs, s->local);

  ++g_run.saved_count;
  if (!New_List_Add(lp->new_list, e.url, e.name, s->stamp)) ++lp->counts.failed;
  Log_Saved_Page(lp, e);
  Protect_After_Copy(step);
}

// A worker makes the folders the loop planned for its file. One found
// there already was made by an earlier run (or by a job that needed it
// first): an older version may then be at the place.
void Make_Planned_Dirs(Save* s) {
  if (s->make_levels.empty()) return;
  bool made = false;
  for (const std::string& level : s->make_levels) made = Fs_Mkdir(level) == 0;
  if (made) return;
  s->found_dir = true;
  s->alone = false;
}

// One file for a worker: the sibling is written there, the rest is done
// back on the loop's thread in turn, with the lines the writing logged
// first.
struct Save_Job : Copy_Pool::Job {
  Save_Job(Loop* l) : lp(l) {}
  void Work() override {
    Fs_Take_Device_Error();  // what counts is this file's failures
    if (save.look_up) {
      // As the loop would have: a file that went, or a folder, is passed over.
      save.gone = !Fs_Stat(save.cache_path, &save.cache) || save.cache.is_dir;
      if (save.gone) return;
      save.stamp = File_Stamp_Of(save.cache);
    }
    Make_Planned_Dirs(&save);
    save.written = Save_File(&save);
    // With no older version to keep, nothing of this file waits for the
    // files before it: it goes into place here.
    if (save.written && save.alone && save.placed < 0) save.placed = Put_In_Place(&save, Protect_Step::kPlace);
    if (!save.written || save.placed == 0) Fs_Delete(save.sibling);
    if (int err = Fs_Take_Device_Error()) save.device_error = err;
  }
  void Finish() override {
    if (save.found_dir) Made_Dirs_Found(&lp->dirs, save.dir_path);
    for (const std::string& line : lines) Log_Line(line);
    Fs_Take_Device_Error();  // the loop's own, from before: not this file's
    if (!save.gone) Place(lp, &save);
    lp->mark_busy[save.mark] = false;
  }
  Loop* lp;
  Save save;
};

// Jobs under way that write where this file goes (its place or its
// sibling), or where one of its folders is to be, are finished first.
void Make_Room(Loop* lp, const Save& s) {
  Copy_Pool& pool = *lp->pool;
  if (pool.Idle()) return;
  std::string& folder = lp->scratch;  // the place and the sibling as folders a job makes
  folder.assign(s.local);
  folder += '\\';
  bool clash = pool.In_Flight(s.local) || pool.In_Flight(s.sibling) || pool.In_Flight(folder);
  if (!clash) {
    folder.assign(s.sibling);
    folder += '\\';
    clash = pool.In_Flight(folder);
  }
  size_t root = Fs_Root_Length(s.dir_path);
  for (size_t i = root + 1; !clash && i <= s.dir_path.size(); ++i) {
    if (i < s.dir_path.size()) {
      unsigned char b = static_cast<unsigned char>(s.dir_path[i]);
      if (Is_Lead_Byte(b) && i + 1 < s.dir_path.size()) {
        ++i;
        continue;
      }
      if (b != '\\') continue;
    }
    clash = pool.In_Flight(std::string_view(s.dir_path).substr(0, i));
  }
  if (clash) pool.Drain();
}

// What the response header says of the file: a page to rewrite, or an
// ending the server contradicted. An ftp entry has no header.
void Classify(Entry* e, const Header_Facts& header) {
  if (!header.present) {
    e->html = false;
    e->special = false;
    return;
  }
  e->html = header.html_type || header.js_type;
  Fix_Extension(&e->name, header);
}

// An entry whose cache file is in lp->cache_path and not known missing.
void Copy_Entry(Loop* lp, Entry_Event* ev) {
  Entry* e = &ev->e;
  // On a first run every file that is there is saved: with workers, the
  // worker looks the file up itself and passes over one that went, so
  // that the loop, which all of them wait on, does not wait for the disk.
  // Only where the worker makes the file's folders too (see below): a file
  // passed over leaves no folder made for it. Otherwise the listing's
  // reader has looked the file up, on its own thread.
  bool plan_dirs = lp->pool && Fs_Unnamed_Files();
  bool look_later = plan_dirs && lp->last_run_stamp.empty() && !e->long_name;
  Fs_Info cache;
  std::string saved_stamp;
  if (!look_later) {
    if (ev->looked) {
      cache = ev->cache;
      saved_stamp.swap(ev->stamp);
    } else {
      if (!Fs_Stat(lp->cache_path, &cache) || cache.is_dir) return;
      saved_stamp = File_Stamp_Of(cache);
      if (!Newer_Than(lp->last_run_stamp, saved_stamp)) return;
    }
    if (e->long_name && !Shorten_Name(lp, e)) return;
  }
  Classify(e, ev->header);

  std::unique_ptr<Save_Job> job;
  if (lp->pool) {
    // Every job of the pool is a Save_Job; a finished one serves again.
    job.reset(static_cast<Save_Job*>(lp->pool->Take_Spare().release()));
    if (!job) job = std::make_unique<Save_Job>(lp);
  }
  Save& s = job ? job->save : lp->one;
  // Swapped, not copied: the texts' buffers go back to the listing's reader.
  std::swap(s.e, *e);
  s.look_up = look_later;
  s.gone = false;
  s.cache_path.swap(lp->cache_path);
  s.cache = cache;
  s.stamp = saved_stamp;
  s.dir_path.assign(g_run.log_dir);
  s.dir_path += '\\';
  s.dir_path += s.e.url;
  s.local.assign(s.dir_path);
  s.local += '\\';
  s.local += s.e.name;
  s.sibling.assign(s.local);
  s.sibling += kSiblingSuffix;
  s.written = 0;
  s.placed = -1;
  if (job) Make_Room(lp, s);
  // Each folder is made when its first entry comes: with workers, by the
  // worker that writes that entry, so that the loop's thread, which all of
  // them wait on, does not. Only where files are named once whole: that
  // naming then tells whether a folder planned as new held the file.
  s.found_dir = false;
  s.planned = plan_dirs;
  if (s.planned) {
    s.fresh = Made_Dirs_Plan(&lp->dirs, s.dir_path, &s.make_levels);
  } else {
    s.make_levels.clear();
    s.fresh = Made_Dirs_Ensure(&lp->dirs, s.dir_path);
  }
  s.alone = s.fresh && !Made_Dirs_May_Hold(lp->dirs, s.local);

  Fs_Take_Device_Error();  // what counts is this file's failures
  s.device_error = 0;
  if (job) {
    s.mark = Take_Mark(lp);
    s.record = lp->marks[s.mark];
    // The folders it makes are among the paths it writes, marked as folders
    // (a backslash at the end): a later file at such a path waits for them,
    // as it would find them made in turn; a later file below them need not.
    job->paths.resize(3 + s.make_levels.size());
    job->paths[0] = s.local;
    job->paths[1] = s.sibling;
    job->paths[2] = s.local;
    job->paths[2] += kHeadSuffix;
    for (size_t k = 0; k < s.make_levels.size(); ++k) {
      job->paths[3 + k] = s.make_levels[k];
      job->paths[3 + k] += '\\';
    }
    lp->pool->Submit(std::move(job));
    return;
  }
  s.mark = 0;
  s.record = lp->marks[0];
  s.written = Save_File(&s);
  Place(lp, &s);
}

void On_Entry(Loop* lp, Entry_Event* ev) {
  switch (ev->kind) {
    case Entry_Event::kCopy:
      lp->cache_path.swap(ev->cache_path);
      Copy_Entry(lp, ev);
      break;
    case Entry_Event::kUnsafe:
      Settle(lp);
      Log_Line("... Warning unsafe file name !!");
      Log_Line(ev->e.display);
      break;
    case Entry_Event::kLongCache:
      Settle(lp);
      ++lp->counts.dropped;
      Log_Line("... Error long cache file name !!");
      Log_Line(ev->e.cache_name);
      Log_Line("");
      break;
  }
}

}  // namespace

Copy_Counts Copy_Loop(Fs_File* listing, Fs_File* new_list, const std::vector<std::string>& folders,
                      const std::string& last_run_stamp) {
  // Every path of the loop is looked up from its root's folder on; the
  // roots are let go once the reader and the workers are done.
  struct Held_Roots {
    Held_Roots() { Fs_Hold_Roots(); }
    ~Held_Roots() { Fs_Release_Roots(); }
  } held;
  Loop lp(new_list, folders, last_run_stamp);
  if (!listing) return lp.counts;
  lp.marks.push_back(Fs_Record_Open(Log_Path(kCopyMark)));
  lp.mark_busy.push_back(false);
  // The archive goes out to the device while the loop copies, not all at
  // the run's end, where the one sync that makes it survive a power cut
  // would otherwise wait for all of it.
  Fs_Flusher* flusher = Fs_Flusher_Start(g_run.log_dir, kFlushPeriodMs);
  // Workers write the files; the loop itself stays the one reader of the
  // listing and the one writer of the list and the log.
  if (g_run.jobs > 1) {
    lp.pool = std::make_unique<Copy_Pool>(g_run.jobs);
    if (!lp.pool->Started()) lp.pool.reset();
  }
  // The listing is read on a thread of its own; the entries come here in
  // its order, with the count of lines read, so that the pump comes every
  // 1000 lines as if the loop read them itself.
  // The reader also looks the cache files up, except where the workers do
  // (a first run that plans the folders for them).
  bool workers_look = lp.pool && Fs_Unnamed_Files() && last_run_stamp.empty();
  Entry_Feed feed(listing, folders, workers_look ? nullptr : &last_run_stamp);
  long lines = 0;
  auto pass_lines = [&lines](long to) {
    while (lines / 1000 < to / 1000) {
      lines = (lines / 1000 + 1) * 1000;
      Pump_Messages();
      if (g_abort_state == 1) return false;
    }
    lines = to;
    return g_abort_state != 1;
  };
  bool go = true;
  while (go) {
    Entry_Batch* batch = feed.Take();
    if (!batch) break;
    for (size_t k = 0; go && k < batch->count; ++k) {
      Entry_Event& ev = batch->slots[k];
      go = pass_lines(ev.lines);
      if (go) On_Entry(&lp, &ev);
    }
    go = go && pass_lines(batch->lines);
  }
  // Also after a Stop: every file under way is finished.
  lp.pool.reset();
  Fs_Flusher_Stop(flusher);
  for (Fs_Record* r : lp.marks) Fs_Record_Close(r, true);
  return lp.counts;
}

namespace {

// One record of a run that died, if it names a file at `step`: a file
// being written ("w") is dropped; one whole and on its way into a place
// that is empty ("p") goes there, anything else of it is dropped. The next
// run saves the file again.
void Recover_Mark(const std::string& text, char step) {
  size_t end = text.find('\n');
  if (text.size() > 2 && text[0] == step && text[1] == ' ' && end != std::string::npos &&
      Rel_Path_Safe(std::string_view(text).substr(2, end - 2))) {
    std::string local = g_run.log_dir + "\\" + text.substr(2, end - 2);
    std::string sibling = local + std::string(kSiblingSuffix);
    Fs_Info info;
    if (step == 'p' && !Fs_Stat(local, &info) && Fs_Stat(sibling, &info) && !info.is_dir)
      Fs_Move(sibling, local);
    else
      Fs_Delete(sibling);
    Fs_Delete(local + std::string(kHeadSuffix));
  }
}

}  // namespace

void Copy_Recover() {
  // With workers a run has a record per file under way, numbered from 0.
  // A record of a file long put in place may still say "p": the files
  // being written go first, so that such a record cannot move a partly
  // written sibling of the same name into place.
  std::vector<std::string> texts;
  for (size_t k = 0;; ++k) {
    std::string text;
    if (!Fs_Record_Read(Log_Path(Mark_Name(k)), &text)) break;
    texts.push_back(std::move(text));
  }
  if (texts.empty()) return;
  for (char step : {'w', 'p'})
    for (const std::string& text : texts) Recover_Mark(text, step);
  for (size_t k = 0; k < texts.size(); ++k) Log_Delete(Mark_Name(k));
}
