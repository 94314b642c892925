#include "pipeline/copy_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/log_console.h"

namespace {

struct Record {
  std::vector<int> finished;
  std::vector<std::string> logged;
  std::atomic<int> working{0}, most_at_once{0};
};

// Work sleeps for a time that falls as the number rises, so that later jobs
// tend to be done first; it logs a line, which Finish hands on.
struct Test_Job : Copy_Pool::Job {
  Test_Job(Record* r, int n) : rec(r), number(n) { paths.push_back("p" + std::to_string(n % 7)); }
  void Work() override {
    int now = ++rec->working;
    for (int m = rec->most_at_once; now > m && !rec->most_at_once.compare_exchange_weak(m, now);) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50 * (40 - number % 40)));
    Log_Line("line " + std::to_string(number));
    --rec->working;
  }
  void Finish() override {
    rec->finished.push_back(number);
    rec->logged.insert(rec->logged.end(), lines.begin(), lines.end());
  }
  Record* rec;
  int number;
};

TEST(CopyPoolTest, JobsFinishInTheOrderGivenWithTheirLinesWhateverTheWorkersDo) {
  for (int threads : {0, 1, 4, 8}) {
    SCOPED_TRACE(threads);
    Record rec;
    std::vector<int> want;
    std::vector<std::string> want_lines;
    {
      Copy_Pool pool(threads);
      EXPECT_EQ(pool.Started(), threads > 0);
      for (int n = 0; n < 200; ++n) {
        pool.Submit(std::make_unique<Test_Job>(&rec, n));
        want.push_back(n);
        want_lines.push_back("line " + std::to_string(n));
        if (n == 120) {
          pool.Drain();
          EXPECT_TRUE(pool.Idle());
          EXPECT_EQ(rec.finished.size(), 121u);
        }
      }
    }  // the pool finishes what is left as it goes
    EXPECT_EQ(rec.finished, want);
    EXPECT_EQ(rec.logged, want_lines);
    if (threads > 1) EXPECT_GT(rec.most_at_once.load(), 1);
    EXPECT_LE(rec.most_at_once.load(), threads > 0 ? threads : 1);
  }
}

TEST(CopyPoolTest, APathIsInFlightUntilItsJobIsFinished) {
  Record rec;
  Copy_Pool pool(2);
  ASSERT_TRUE(pool.Started());
  EXPECT_FALSE(pool.In_Flight("p3"));
  pool.Submit(std::make_unique<Test_Job>(&rec, 3));
  pool.Submit(std::make_unique<Test_Job>(&rec, 10));  // also p3
  EXPECT_TRUE(pool.In_Flight("p3"));
  EXPECT_FALSE(pool.In_Flight("p4"));
  pool.Drain();
  EXPECT_FALSE(pool.In_Flight("p3"));
  EXPECT_EQ(rec.finished, (std::vector<int>{3, 10}));
  // Lines logged on the loop's own thread are not kept.
  Log_Reset();
  Log_Line("direct");
  EXPECT_EQ(g_log.ring[0], "direct");
}

}  // namespace
