// Jobs run by several workers at once and handed back in their order: the files of a run
// converted in parallel, each reported as if they had been converted one after the other.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestralo {

class ParallelJobs {
 public:
  // Does job `job` on worker `worker` (0 to workers - 1); a worker does one job at a time,
  // so state kept per worker (an engine) needs no lock. The job's result goes where the
  // caller keeps it; it is read once waitFor has said the job is done.
  using Work = std::function<void(std::size_t job, int worker)>;

  // Starts `workers` threads over the jobs 0 to count - 1, taken in order. A job starts only
  // while it lies within `window` jobs of the first that has not been handed on
  // (handedOn), which bounds what is done but not yet handed on.
  ParallelJobs(std::size_t count, int workers, std::size_t window, Work work);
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
  void workLoop(int worker);

  const std::size_t count_;
  const std::size_t window_;
  Work work_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> done_;  // one per job, under the mutex
  std::size_t next_ = 0;    // the next job to start
  std::size_t handedOn_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> workers_;
};

}  // namespace kestralo
