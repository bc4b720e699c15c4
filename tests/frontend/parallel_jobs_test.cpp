// Jobs done by several workers and handed back in their order, and the stop.
#include "frontend/parallel_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace kestralo {
namespace {

using namespace std::chrono_literals;

// Later jobs finish first; they are still handed back in order, no worker does two jobs at
// once, and no more jobs than the window are ever started and not handed back, also while
// the heavier jobs go first.
TEST(ParallelJobsTest, HandsBackInOrderWithinTheWindow) {
  constexpr std::size_t kJobs = 40;
  constexpr int kWorkers = 4;
  constexpr std::size_t kWindow = 8;
  for (const bool weighed : {false, true}) {
    SCOPED_TRACE(weighed ? "weighed" : "in order");
    std::vector<int> results(kJobs, -1);
    std::vector<std::atomic<bool>> busy(kWorkers);
    std::atomic<bool> overlapped{false};
    std::atomic<std::size_t> started{0}, handedOn{0};
    std::atomic<bool> beyondWindow{false};
    ParallelJobs::Weigh weigh;
    if (weighed) weigh = [](std::size_t job) { return job * 7 % 11; };
    ParallelJobs jobs(
        kJobs, kWorkers, kWindow,
        [&](std::size_t job, int worker) {
          if (busy[worker].exchange(true)) overlapped = true;
          if (++started > handedOn.load() + kWindow) beyondWindow = true;
          std::this_thread::sleep_for(std::chrono::microseconds((kJobs - job) % 7 * 300));
          results[job] = static_cast<int>(job) * 3;
          busy[worker] = false;
        },
        weigh);
    for (std::size_t job = 0; job < kJobs; ++job) {
      ASSERT_TRUE(jobs.waitFor(
          job, [] { return true; }, 1ms));
      EXPECT_EQ(results[job], static_cast<int>(job) * 3);
      handedOn = job + 1;
      jobs.handedOn(job);
    }
    jobs.join();
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(beyondWindow);
  }
}

// The heaviest jobs start first while a quarter of the window is under way; then the first
// jobs in order, so that the first job not handed back never waits for room.
TEST(ParallelJobsTest, StartsTheHeaviestFirstAndThenTheFirstInOrder) {
  constexpr std::size_t kJobs = 12;
  const std::vector<std::uint64_t> weights = {0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 100, 50};
  std::vector<std::size_t> order;
  ParallelJobs jobs(
      kJobs, 1, 8, [&](std::size_t job, int) { order.push_back(job); },
      [&](std::size_t job) { return weights[job]; });
  for (std::size_t job = 0; job < kJobs; ++job) {
    ASSERT_TRUE(jobs.waitFor(
        job, [] { return true; }, 1ms));
    jobs.handedOn(job);
  }
  jobs.join();
  // Past job 4 the order depends on how soon each job is handed back.
  ASSERT_EQ(order.size(), kJobs);
  EXPECT_EQ(std::vector<std::size_t>(order.begin(), order.begin() + 7),
            (std::vector<std::size_t>{10, 5, 0, 1, 2, 3, 4}));
  std::sort(order.begin(), order.end());
  for (std::size_t job = 0; job < kJobs; ++job) EXPECT_EQ(order[job], job);
}

// When the caller says stop while it waits, the job under way sees it and ends early, and the
// jobs that had not started never start.
TEST(ParallelJobsTest, StopEndsTheJobsUnderWayAndStartsNoMore) {
  std::atomic<int> started{0};
  std::vector<char> sawStop(8, 0);
  std::atomic<ParallelJobs*> running{nullptr};
  ParallelJobs jobs(8, 2, 8, [&](std::size_t job, int) {
    ++started;
    while (running.load() == nullptr || !running.load()->stopping()) {
      std::this_thread::sleep_for(1ms);
    }
    sawStop[job] = 1;
  });
  running = &jobs;
  int idleCalls = 0;
  EXPECT_TRUE(jobs.waitFor(
      0, [&] { return ++idleCalls < 3; }, 1ms));
  EXPECT_EQ(sawStop[0], 1);
  EXPECT_FALSE(jobs.waitFor(
      5, [] { return true; }, 1ms));
  jobs.join();
  EXPECT_EQ(started.load(), 2);
}

}  // namespace
}  // namespace kestralo
