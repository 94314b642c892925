// Run-wide state: one instance, reset at the start of every run, read by
// every stage; and the shared tables that stages of several layers use.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr size_t kSettingsText = 255;  // bytes of each settings text
constexpr int kHistoryDefault = 5000;
constexpr int kHistoryMax = 50000;
constexpr int kRedirectMax = 5000;
constexpr int kOldMapMax = 1000;
constexpr size_t kOldKeyMax = 200;     // key row text
constexpr size_t kOldReplMax = 216;    // replacement row text

struct Redirect_Entry {
  std::string source;  // redirecting address, with its scheme
  std::string target;  // where it led ("http://..."), or empty
};

// The redirects as a read-only table whose every change (and every new
// table) takes a new stamp: what is built from it once for many pages (the
// link localiser's lookup index) sees by the stamp when to build again.
class Redirect_Table {
 public:
  Redirect_Table() { Changed(); }
  Redirect_Table(const Redirect_Table& o) : rows_(o.rows_) { Changed(); }
  Redirect_Table& operator=(const Redirect_Table& o) { return Set(std::vector<Redirect_Entry>(o.rows_)); }
  Redirect_Table& operator=(std::vector<Redirect_Entry> rows) { return Set(std::move(rows)); }
  void push_back(Redirect_Entry e) {
    rows_.push_back(std::move(e));
    Changed();
  }
  void clear() {
    rows_.clear();
    Changed();
  }
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const Redirect_Entry& operator[](size_t i) const { return rows_[i]; }
  const Redirect_Entry& front() const { return rows_.front(); }
  const Redirect_Entry& back() const { return rows_.back(); }
  std::vector<Redirect_Entry>::const_iterator begin() const { return rows_.begin(); }
  std::vector<Redirect_Entry>::const_iterator end() const { return rows_.end(); }
  uint64_t stamp() const { return stamp_; }

 private:
  Redirect_Table& Set(std::vector<Redirect_Entry> rows) {
    rows_ = std::move(rows);
    Changed();
    return *this;
  }
  void Changed();  // a stamp no table had before
  std::vector<Redirect_Entry> rows_;
  uint64_t stamp_ = 0;
};

// Moves of older versions made by this run: key = the entry line of the
// older file, replacement = the line naming its OLD file (or the current
// file again when the versions were equal).
struct Old_Map_Row {
  std::string key;
  std::string replacement;
  int32_t number = 0;  // row of its replacement
};

struct Run_State {
  std::string log_dir, tmp_dir, cache_dir, options;
  int no_cache = 0;
  int japanese = 0;
  int only_standard = 0;  // option S
  int only_jpg = 0;       // option G
  int rapid = 0;          // option R
  int old_delete = 0;     // option D
  int history_limit = kHistoryDefault;
  int saved_count = 0;
  // Threads that write the saved files; 1: the copy loop writes them itself.
  int jobs = 1;
  // Old-version map.
  std::vector<Old_Map_Row> old_map;
  int old_limit_warned = 0;
  // Redirects found in the cache index.
  Redirect_Table redirects;
  // Raw cache index bookkeeping.
  int64_t raw_count = 0;
  // When the run started (seconds since the epoch): what a normal end
  // leaves as the last-run stamp is one second before it.
  int64_t start_time = 0;
  int size_limit_warned = 0;
  // Host-name fragment that marks ".html?" addresses for the redirect stub;
  // empty: none. Configured outside the settings file (its format is fixed).
  std::string special_host;
};

extern Run_State g_run;

// 0 nothing pending, 1 Stop was pressed, -1 settings not ready. Written from
// a signal handler by the command line, hence the type. Log_Reset clears it
// with the log of a new run.
extern volatile std::sig_atomic_t g_abort_state;

// Lives until the program ends; the settings dialog, option V and the
// title-cache conditions set it.
extern int g_exist_check;

// Back to the reset values (keeps the special host, which is not a
// per-run value but a configuration).
void Run_State_Reset();

// Is the option letter in force (anywhere in the option string)?
bool Option(char letter);
