#include "common/workers.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace zelk {

size_t usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

Workers& Workers::shared() {
  static Workers workers(std::min(usableProcessors(), kMostThreads));
  return workers;
}

Workers::Workers(size_t threads) {
  for (size_t i = 1; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // the threads made so far do the work
    }
  }
}

Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool Workers::callNext(std::unique_lock<std::mutex>& lock) {
  if (!job_ || next_ >= count_) return false;
  const size_t i = next_++;
  lock.unlock();
  std::exception_ptr error;
  try {
    job_(i);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (error && !error_) error_ = error;
  if (++returned_ == count_) done_.notify_all();
  return true;
}

void Workers::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || (job_ && next_ < count_); });
    if (stop_) return;
    // A worker woken for a job wakes the next one while calls are left
    // for it: the caller, who started the job, pays for one waking only.
    if (next_ + 1 < count_) wake_.notify_one();
    callNext(lock);
  }
}

void Workers::start(size_t count, std::function<void(size_t)> job) {
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = std::move(job);
  count_ = count;
  next_ = 0;
  returned_ = 0;
  error_ = nullptr;
  // Waking a thread is dear: one is woken here, and it wakes the next
  // (see work()).
  if (count > 0 && !threads_.empty()) wake_.notify_one();
}

void Workers::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (callNext(lock)) {
  }
  done_.wait(lock, [this] { return returned_ == count_; });
  job_ = nullptr;
  count_ = 0;
  returned_ = 0;
  const std::exception_ptr error = error_;
  error_ = nullptr;
  lock.unlock();
  if (error) std::rethrow_exception(error);
}

}  // namespace zelk
