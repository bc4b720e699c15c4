// Jobs run by several workers at once and handed back in their order: the files of a run
// converted in parallel, each reported as if they had been converted one after the other.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace kestralo {

class ParallelJobs {
 public:
  // Does job `job` on worker `worker` (0 to workers - 1); a worker does one job at a time,
  // so state kept per worker (an engine) needs no lock. The job's result goes where the
  // caller keeps it; it is read once waitFor has said the job is done.
  using Work = std::function<void(std::size_t job, int worker)>;
  // How much work a job is likely to be (the size of its input), told before it starts.
  using Weigh = std::function<std::uint64_t(std::size_t job)>;

  // Starts `workers` threads over the jobs 0 to count - 1. A job starts only while fewer
  // than `window` jobs have started and not been handed on (handedOn), which bounds what is
  // done but not yet handed on. While fewer than a quarter of the window have, the heaviest
  // job that has not started goes first, wherever it lies, so that no long job starts late
  // and ends the run alone; beyond that the first job that has not started goes, which
  // keeps the first job not handed on from waiting for room. The workers weigh every job
  // with `weigh` before the first starts; without `weigh` the jobs start in their order.
  ParallelJobs(std::size_t count, int workers, std::size_t window, Work work, Weigh weigh = {});
  // Stops and waits for the workers.
  ~ParallelJobs();
  ParallelJobs(const ParallelJobs&) = delete;
  ParallelJobs& operator=(const ParallelJobs&) = delete;

  // Waits until job `job` is done, calling `idle` about every `interval` meanwhile; when
  // `idle` says no, the jobs are stopped. True when the job is done (a job under way at the
  // stop is waited for: it ends early); false when the jobs stopped before it started.
  bool waitFor(std::size_t job, const std::function<bool()>& idle,
               std::chrono::milliseconds interval = std::chrono::milliseconds(20));
  // Job `job` (the first not handed on) has been dealt with: the window moves on.
  void handedOn(std::size_t job);
  // No job starts any more; those under way see stopping() and end early.
  void stop();
  bool stopping() const { return stopping_.load(); }
  // Waits until every worker has ended (after stop, or after the last job).
  void join();

 private:
  enum class State : char { waiting, started, done };
  struct Weighed {
    std::uint64_t weight;
    std::size_t job;
    // The heavier first, then the earlier.
    bool operator<(const Weighed& other) const {
      return weight != other.weight ? weight < other.weight : job > other.job;
    }
  };

  void workLoop(int worker);
  void weighShare();
  // The job to start next, or count_ when none may start now; under the mutex.
  std::size_t nextJob();

  const std::size_t count_;
  const std::size_t window_;
  const std::size_t heavyRoom_;  // how many may be under way before the order takes over
  Work work_;
  Weigh weigh_;
  std::vector<std::uint64_t> weights_;
  std::atomic<std::size_t> nextToWeigh_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under the mutex:
  std::vector<State> states_;              // one per job
  std::priority_queue<Weighed> heaviest_;  // the jobs by weight; those started drop out
  std::size_t firstWaiting_ = 0;           // no job before it waits to start
  std::size_t started_ = 0;
  std::size_t handedOn_ = 0;  // the jobs before it are handed on
  int weighing_ = 0;          // the workers still weighing
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> workers_;
};

}  // namespace kestralo
