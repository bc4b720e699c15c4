/*
 * Runs numbered jobs on a fixed set of threads, while a caller takes the results in order through
 * waitFor and then handedOn. When a weigher was given, the workers first share the weighing; each
 * then loops, waiting until nextJob offers a job and running it with the mutex released. A call to
 * handedOn is what makes room in the window, so a caller that leaves it out stalls the workers
 * once the window is full.
 */
#include "frontend/parallel_jobs.h"

namespace kestralo {

ParallelJobs::ParallelJobs(std::size_t count, int workers, std::size_t window, Work work,
                           Weigh weigh)
    : count_(count),
      window_(window < 1 ? 1 : window),
      heavyRoom_(window_ / 4),
      work_(std::move(work)),
      weigh_(std::move(weigh)),
      weights_(count, 0),
      states_(count, State::waiting),
      weighing_(weigh_ ? workers : 0) {
  workers_.reserve(static_cast<std::size_t>(workers));
  for (int worker = 0; worker < workers; ++worker) {
    // workers_ is the last member declared, so everything the threads use is already built when
    // the first one starts.
    workers_.emplace_back([this, worker] { workLoop(worker); });
  }
}

ParallelJobs::~ParallelJobs() {
  stop();
  join();
}

// Each worker weighs the jobs that are left to weigh, one after the other; the last to end
// puts them in their order of weight.
void ParallelJobs::weighShare() {
  // The atomic counter gives each job to one worker, so the writes to weights_ need no lock.
  for (std::size_t job = nextToWeigh_++; job < count_ && !stopping_.load(); job = nextToWeigh_++) {
    weights_[job] = weigh_(job);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (--weighing_ > 0) return;
  for (std::size_t job = 0; job < count_; ++job) heaviest_.push({weights_[job], job});
  changed_.notify_all();
}

std::size_t ParallelJobs::nextJob() {
  // After a stop, jobs that never started may have been handed on.
  const std::size_t underWay = started_ > handedOn_ ? started_ - handedOn_ : 0;
  // Past this line some job is still waiting, so neither loop below can run off its end.
  if (weighing_ > 0 || started_ == count_ || underWay >= window_) return count_;
  // With a window of 16, the heaviest job goes while 0 to 3 are under way, the first waiting one
  // from 4 to 15. A window below 4 leaves no heavy room.
  if (weigh_ && underWay < heavyRoom_) {
    while (states_[heaviest_.top().job] != State::waiting) heaviest_.pop();
    return heaviest_.top().job;
  }
  while (states_[firstWaiting_] != State::waiting) ++firstWaiting_;
  return firstWaiting_;
}

void ParallelJobs::workLoop(int worker) {
  if (weigh_) weighShare();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::size_t job = count_;
    changed_.wait(lock, [&] {
      if (stopping_.load() || started_ == count_) return true;
      job = nextJob();
      return job < count_;
    });
    if (stopping_.load() || started_ == count_) return;
    states_[job] = State::started;
    ++started_;
    lock.unlock();
    work_(job, worker);
    lock.lock();
    states_[job] = State::done;
    changed_.notify_all();
  }
}

bool ParallelJobs::waitFor(std::size_t job, const std::function<bool()>& idle,
                           std::chrono::milliseconds interval) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (states_[job] == State::done) return true;
    // A job that has not started by the stop never will.
    if (stopping_.load() && states_[job] == State::waiting) return false;
    if (changed_.wait_for(lock, interval, [&] { return states_[job] == State::done; })) {
      return true;
    }
    // stop() takes the same mutex, so holding it here would deadlock; releasing it also lets
    // workers record finished jobs while idle runs.
    lock.unlock();
    const bool goOn = idle();
    if (!goOn) stop();
    lock.lock();
  }
}

void ParallelJobs::handedOn(std::size_t job) {
  std::lock_guard<std::mutex> lock(mutex_);
  // This sets the mark rather than counting, so jobs must be handed on in ascending order.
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
