// A few threads that share a piece of work with the run's thread: the
// calls of one job, numbered 0 to count - 1, are taken by whichever thread
// is free, the caller's own among them, and the caller goes on once all of
// them are done. Made when first asked for and kept until the program ends;
// a system that will not give a thread leaves the work to the caller.
#ifndef ZELK_COMMON_WORKERS_H_
#define ZELK_COMMON_WORKERS_H_

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zelk {

// The processors this program may run on (a container or `taskset` may
// give it fewer than the machine has).
size_t usableProcessors();

class Workers {
 public:
  // The threads of the program, made on the first call: as many as the
  // processors the program may run on, at most kMostThreads with the
  // caller's.
  static Workers& shared();

  static constexpr size_t kMostThreads = 4;

  // The threads that take calls, the caller's counted.
  size_t threads() const { return threads_.size() + 1; }

  // Calls job(i) for every i below count and returns when every call has
  // returned. A call that throws does not stop the others; the first
  // exception is thrown here once all are done. Not to be called from a job.
  void runAll(size_t count, std::function<void(size_t)> job) {
    start(count, std::move(job));
    wait();
  }

  // Hands the calls of a job to the workers and returns at once; the
  // caller may do other work until wait(). One job at a time.
  void start(size_t count, std::function<void(size_t)> job);
  // Makes the calls of the started job that no worker has taken yet and
  // returns once all have returned (at once when there is no job); the
  // first exception of a call is thrown here.
  void wait();

  explicit Workers(size_t threads);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

 private:
  void work();
  // Makes the next call of the job while there is one; false when none is
  // left. Called with the lock held, which it gives up during the call.
  bool callNext(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;  // a job with calls left, or the end
  std::condition_variable done_;  // the last call of a job returned
  std::function<void(size_t)> job_;
  size_t count_ = 0;     // calls of the job
  size_t next_ = 0;      // the next call to make
  size_t returned_ = 0;  // calls that have returned
  std::exception_ptr error_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zelk

#endif  // ZELK_COMMON_WORKERS_H_
