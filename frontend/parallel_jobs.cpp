#include "frontend/parallel_jobs.h"

namespace kestralo {

ParallelJobs::ParallelJobs(std::size_t count, int workers, std::size_t window, Work work)
    : count_(count), window_(window < 1 ? 1 : window), work_(std::move(work)), done_(count, 0) {
  workers_.reserve(static_cast<std::size_t>(workers));
  for (int worker = 0; worker < workers; ++worker) {
    workers_.emplace_back([this, worker] { workLoop(worker); });
  }
}

ParallelJobs::~ParallelJobs() {
  stop();
  join();
}

void ParallelJobs::workLoop(int worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(
        lock, [&] { return stopping_.load() || next_ >= count_ || next_ < handedOn_ + window_; });
    if (stopping_.load() || next_ >= count_) return;
    const std::size_t job = next_++;
    lock.unlock();
    work_(job, worker);
    lock.lock();
    done_[job] = 1;
    changed_.notify_all();
  }
}

bool ParallelJobs::waitFor(std::size_t job, const std::function<bool()>& idle,
                           std::chrono::milliseconds interval) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (done_[job]) return true;
    // A job that has not started by the stop never will.
    if (stopping_.load() && job >= next_) return false;
    if (changed_.wait_for(lock, interval, [&] { return done_[job] != 0; })) return true;
    lock.unlock();
    const bool goOn = idle();
    if (!goOn) stop();
    lock.lock();
  }
}

void ParallelJobs::handedOn(std::size_t job) {
  std::lock_guard<std::mutex> lock(mutex_);
  handedOn_ = job + 1;
  changed_.notify_all();
}

void ParallelJobs::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_.store(true);
  changed_.notify_all();
}

void ParallelJobs::join() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

}  // namespace kestralo
