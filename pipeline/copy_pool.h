// Worker threads that save files while the copy loop reads on. The loop
// stays the one owner of the lists and the log: a job's Work runs on a
// worker and touches only the files it names; its Finish runs back on the
// loop's thread, strictly in the order the jobs were given, and is where
// its list line and log lines go out. A job's log lines from Work are kept
// (Log_Capture) and belong to Finish to log. At most a window of jobs is
// under way; giving one more first finishes the oldest.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/text.h"

class Copy_Pool {
 public:
  struct Job {
    virtual ~Job() = default;
    virtual void Work() = 0;    // on a worker
    virtual void Finish() = 0;  // on the loop's thread, in order
    // The paths Work writes (archive paths). Until the job is finished,
    // In_Flight answers true for them (and, as the paths are kept as
    // hashes, now and then for another path: that only finishes jobs
    // sooner).
    std::vector<std::string> paths;
    std::vector<std::string> lines;  // logged by Work
  };

  // `threads` workers; fewer when the system gives fewer. Started() is
  // false when none could be started: the caller then works serially.
  explicit Copy_Pool(int threads);
  ~Copy_Pool();  // finishes every job, then ends the workers
  Copy_Pool(const Copy_Pool&) = delete;
  Copy_Pool& operator=(const Copy_Pool&) = delete;

  bool Started() const { return !workers_.empty(); }
  // Hands the job to a worker; first finishes the oldest jobs while the
  // window is full. Without workers, Work and Finish run here at once.
  void Submit(std::unique_ptr<Job> job);
  // Finishes the jobs at the head that are done, without waiting.
  void Finish_Done();
  // Waits for every job and finishes it.
  void Drain();
  // A finished job, kept for reuse (its texts keep their buffers), or null.
  // The caller knows the jobs it gave.
  std::unique_ptr<Job> Take_Spare();
  // Is a job that writes this path under way?
  bool In_Flight(std::string_view path) const;
  bool Idle() const { return window_.empty(); }

 private:
  struct Slot {
    std::unique_ptr<Job> job;
    std::vector<size_t> keys;  // the hashes of its paths in flying_
    // Set under mu_ (so that a wait on done_cv_ cannot miss it), read
    // without it where the loop only looks whether the oldest job is done.
    std::atomic<bool> done{false};
  };
  void Run_Worker();
  void Finish_Head();  // waits for the oldest job, finishes it

  std::vector<std::thread> workers_;
  size_t window_limit_ = 0;
  std::deque<std::unique_ptr<Slot>> window_;  // the loop's thread only
  std::unordered_map<size_t, int> flying_;  // path hashes; the loop's thread only
  std::vector<std::unique_ptr<Job>> spares_;  // the loop's thread only

  std::mutex mu_;
  std::condition_variable work_cv_, done_cv_;
  std::deque<Slot*> queue_;  // given, not yet taken by a worker
  size_t idle_ = 0;          // workers waiting for a job
  Slot* awaited_ = nullptr;  // the job the loop waits for
  bool stop_ = false;
};
