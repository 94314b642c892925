#include "pipeline/copy_pool.h"

#include <system_error>

#include "base/log_console.h"

namespace {

constexpr size_t kWakeBatch = 4;

}  // namespace

Copy_Pool::Copy_Pool(int threads) {
  for (int i = 0; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { Run_Worker(); });
    } catch (const std::system_error&) {
      break;  // as many as the system gives
    }
  }
  // Enough jobs under way that the workers stay busy while the oldest one,
  // a large page say, holds up the finishing (with 4 per worker they were
  // idle half the time), few enough that a Stop is answered at once.
  window_limit_ = 16 * workers_.size();
  flying_.reserve(4 * window_limit_);
}

Copy_Pool::~Copy_Pool() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  work_cv_.notify_all();
  for (auto& t : workers_) t.join();
}

void Copy_Pool::Run_Worker() {
  for (;;) {
    Slot* slot;
    bool wake_more;
    {
      std::unique_lock<std::mutex> lock(mu_);
      ++idle_;
      work_cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;
      slot = queue_.front();
      queue_.pop_front();
      // More waiting: one more worker joins in. The workers wake each
      // other, so that the loop, which gives the jobs, wakes one only when
      // none is at work (each wake is a system call, on the loop's thread
      // the one cost that grows with every file).
      wake_more = !queue_.empty() && idle_ > 0;
    }
    if (wake_more) work_cv_.notify_one();
    Log_Capture(&slot->job->lines);
    slot->job->Work();
    Log_Capture(nullptr);
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mu_);
      slot->done.store(true, std::memory_order_release);
      wake = awaited_ == slot;
    }
    // Only the job the loop waits for wakes it: every other one it finds
    // done when it gets there.
    if (wake) done_cv_.notify_one();
  }
}

void Copy_Pool::Submit(std::unique_ptr<Job> job) {
  if (workers_.empty()) {
    Log_Capture(&job->lines);
    job->Work();
    Log_Capture(nullptr);
    job->Finish();
    return;
  }
  Finish_Done();
  while (window_.size() >= window_limit_) Finish_Head();
  auto slot = std::make_unique<Slot>();
  for (const std::string& p : job->paths) {
    size_t key = Text_Hash{}(p);
    slot->keys.push_back(key);
    ++flying_[key];
  }
  slot->job = std::move(job);
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(slot.get());
    // A worker is woken only when a few more jobs wait than the workers at
    // work will take: a wake is a system call, and the woken thread may
    // take the loop's processor. Jobs that wait with workers asleep are
    // taken when the loop next waits for one (Finish_Head).
    wake = idle_ > 0 && queue_.size() >= workers_.size() - idle_ + kWakeBatch;
  }
  window_.push_back(std::move(slot));
  if (wake) work_cv_.notify_one();
}

void Copy_Pool::Finish_Head() {
  Slot* head = window_.front().get();
  {
    std::unique_lock<std::mutex> lock(mu_);
    awaited_ = head;
    // Waiting with jobs given and workers asleep would only wait longer.
    if (!head->done && idle_ > 0 && !queue_.empty()) work_cv_.notify_one();
    done_cv_.wait(lock, [head] { return head->done.load(std::memory_order_relaxed); });
    awaited_ = nullptr;
  }
  std::unique_ptr<Slot> slot = std::move(window_.front());
  window_.pop_front();
  for (size_t key : slot->keys) {
    auto it = flying_.find(key);
    if (it != flying_.end() && --it->second == 0) flying_.erase(it);
  }
  slot->job->Finish();
  slot->job->lines.clear();
  if (spares_.size() < window_limit_) spares_.push_back(std::move(slot->job));
}

std::unique_ptr<Copy_Pool::Job> Copy_Pool::Take_Spare() {
  if (spares_.empty()) return nullptr;
  std::unique_ptr<Job> job = std::move(spares_.back());
  spares_.pop_back();
  return job;
}

void Copy_Pool::Finish_Done() {
  // No lock for the look: the loop would otherwise contend for it with
  // every worker at every job it gives.
  while (!window_.empty() && window_.front()->done.load(std::memory_order_acquire)) Finish_Head();
}

void Copy_Pool::Drain() {
  while (!window_.empty()) Finish_Head();
}

bool Copy_Pool::In_Flight(std::string_view path) const {
  return !flying_.empty() && flying_.find(Text_Hash{}(path)) != flying_.end();
}
