#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "host/cp437.h"

namespace zelk {

namespace {

const char kTempPrefix[] = ".zelk-";
const size_t kInBufferSize = 32768;
// Reads of this many bytes and more go straight into the caller's memory.
const size_t kDirectReadSize = 8192;
const size_t kOutBufferSize = 65536;
const size_t kCopyBlock = 32767;
// A file put in place by its commit has the disk start writing it each
// time this much more of it has been handed to the kernel, so that the
// sync of the commit finds little left to write.
const uint64_t kWritebackStep = 1 << 20;
// A file put in place by its commit that grows to this size is handed to
// the kernel by a thread of its own, in blocks of kBackgroundBlock bytes:
// the kernel's taking in of one block then overlaps with the making of the
// next. Smaller files are written without one.
const uint64_t kBackgroundFrom = 1 << 20;
const size_t kBackgroundBlock = 1 << 19;
// An Aside file is kept in memory up to this size; a larger one goes on as
// a Scratch file, written as it grows.
const size_t kAsideLimit = 1 << 20;

std::string directoryOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

struct timespec toTimespec(const FileTime& t) {
  struct timespec ts;
  if (t.kernelNow) {
    ts.tv_sec = 0;
    ts.tv_nsec = UTIME_NOW;
  } else {
    ts.tv_sec = static_cast<time_t>(t.seconds);
    ts.tv_nsec = static_cast<long>(t.nanoseconds);
  }
  return ts;
}

// Sets the last-write time of an open file (the access time is left alone).
bool setFileTime(int fd, const FileTime& t) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = toTimespec(t);
  return ::futimens(fd, times) == 0;
}

bool setPathTime(const std::string& path, const FileTime& t) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = toTimespec(t);
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Writes all n bytes; false on any error.
bool writeAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Writes all n bytes at an absolute offset; false on any error.
bool writeAllAt(int fd, uint64_t offset, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, data, n, static_cast<off_t>(offset));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    offset += static_cast<uint64_t>(w);
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads up to n bytes, retrying short reads until n or the end of the file;
// -1 on a read error.
ssize_t readFull(int fd, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

bool closeChecked(int fd) {
  // A close interrupted by a signal has still released the descriptor on
  // Linux; retrying could close someone else's.
  return ::close(fd) == 0 || errno == EINTR;
}

// Makes a rename or link in the directory durable; errors are not fatal
// (some file systems cannot sync directories).
void syncDirectory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The characters after the prefix of a temporary file's name.
const char kTempChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTempRandomChars = 6;

// True for a name createTemp gives: the prefix and six of kTempChars.
bool isTempName(const std::string& name) {
  const size_t prefix = sizeof(kTempPrefix) - 1;
  if (name.size() != prefix + kTempRandomChars || name.compare(0, prefix, kTempPrefix) != 0)
    return false;
  for (size_t i = prefix; i < name.size(); ++i)
    if (std::strchr(kTempChars, name[i]) == nullptr) return false;
  return true;
}

std::string inDirectory(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// True when the path still names the file open as fd.
bool namesOpenFile(const std::string& path, int fd) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Creates a hidden temporary file in the directory; returns its descriptor
// (and its path in `path`) or -1. The file is locked (flock) for as long
// as it is open, so that a later run's removal of leftover temporaries
// (removeLeftoverTemporaries) passes over it; a file that a removal took
// hold of first is given up for another name.
int createTemp(const std::string& directory, std::string& path) {
  // Each thread that makes files draws its own names.
  static thread_local std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = kTempPrefix;
    for (size_t i = 0; i < kTempRandomChars; ++i)
      name += kTempChars[random() % (sizeof(kTempChars) - 1)];
    path = inDirectory(directory, name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return -1;
      continue;
    }
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // A file system without flock: written unlocked, as no removal can
    // lock it either.
    if (rc != 0 && errno != EWOULDBLOCK) return fd;
    if (rc == 0 && namesOpenFile(path, fd)) return fd;
    ::close(fd);
  }
  return -1;
}

// Gives a temporary file the permissions of the file it replaces.
void keepPermissionsOf(int fd, const std::string& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
}

// Finishes a temporary file written whole (`ok`: its bytes went out): it
// takes the permissions of the file it replaces and the time `stamp` (none:
// as the system stamped it), is synced when `sync`, closed and renamed over
// the target. False, and the temporary removed, when any of it fails.
bool placeTemporary(int fd, const std::string& temp, const std::string& target, bool ok,
                    const FileTime* stamp, bool sync) {
  if (ok) keepPermissionsOf(fd, target);
  if (ok && stamp && !setFileTime(fd, *stamp)) ok = false;
  if (ok && sync && ::fsync(fd) != 0) ok = false;
  if (!closeChecked(fd)) ok = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What a file hands its bytes to as they go to the system (sumAsWritten):
// those from offset `from` on.
struct Summing {
  uint64_t from = 0;
  std::function<void(const char*, size_t)> sum;

  // The n bytes at p, written at `offset`.
  void take(uint64_t offset, const char* p, size_t n) const {
    if (!sum || offset + n <= from) return;
    const size_t skip = offset < from ? static_cast<size_t>(from - offset) : 0;
    sum(p + skip, n - skip);
  }
};

// Writes blocks to a file, one after the other in the order they are
// handed over, on a thread of its own. With `startWriteback` the disk is
// asked to start writing each block once the kernel has it (its errors
// show at the sync of the commit).
class BlockWriter {
 public:
  // Each block written is handed to `summing` (which stays as it is while
  // a block is being written).
  BlockWriter(int fd, uint64_t offset, bool startWriteback, const Summing& summing)
      : fd_(fd),
        offset_(offset),
        startWriteback_(startWriteback),
        summing_(summing),
        thread_([this] { run(); }) {}

  // Waits for the blocks handed over to be written, then stops the thread.
  ~BlockWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_one();
    thread_.join();
  }

  // Takes over the bytes of `block` (which gets back an empty vector of
  // kBackgroundBlock bytes' capacity), waiting while kQueued blocks are
  // still to be written. False, with errno set, once a write has failed.
  bool handOver(std::vector<char>& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return queued_.size() < kQueued; });
    if (failed_) {
      errno = error_;
      return false;
    }
    queued_.push_back(std::move(block));
    if (!spare_.empty()) {
      block = std::move(spare_.back());
      spare_.pop_back();
    } else {
      block = std::vector<char>();
    }
    lock.unlock();
    block.clear();
    block.reserve(kBackgroundBlock);
    work_.notify_one();
    return true;
  }

  // Has the blocks handed over so far put on the disk once they are
  // written (fdatasync on the thread); a failure fails the file.
  void syncAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      syncWanted_ = true;
    }
    work_.notify_one();
  }

  // Waits until every block handed over is written (and a sync asked for
  // is done). False, with errno set, when a write failed.
  bool finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return queued_.empty() && !syncWanted_ && !syncing_; });
    if (failed_) errno = error_;
    return !failed_;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // The writer of a large file hands a block over every half
      // millisecond or so: the thread looks for it in short naps for a
      // while before it sleeps until woken, as waking a sleeping thread
      // costs the waker more than the naps cost this one (on a virtual
      // machine, some 20 microseconds a time).
      const auto idleSince = std::chrono::steady_clock::now();
      while (queued_.empty() && !stop_ && !syncWanted_ &&
             std::chrono::steady_clock::now() - idleSince < kLookFor) {
        lock.unlock();
        std::this_thread::sleep_for(kNap);
        lock.lock();
      }
      work_.wait(lock, [this] { return !queued_.empty() || stop_ || syncWanted_; });
      if (queued_.empty()) {
        // A file dropped is not synced.
        if (stop_) return;
        syncWanted_ = false;
        syncing_ = true;
        lock.unlock();
        // After a failed block there is nothing to sync.
        const bool ok = failed_ || ::fdatasync(fd_) == 0;
        const int error = errno;
        lock.lock();
        syncing_ = false;
        if (!ok) {
          failed_ = true;
          error_ = error;
        }
        done_.notify_all();
        continue;
      }
      // The first block stays in the queue while it is written.
      std::vector<char>& block = queued_.front();
      lock.unlock();
      // After a failed block none is written (only the thread sets failed_).
      const bool ok = !failed_ && writeAll(fd_, block.data(), block.size());
      const int error = errno;
      if (ok) summing_.take(offset_, block.data(), block.size());
      if (ok && startWriteback_)
        ::sync_file_range(fd_, static_cast<off_t>(offset_), static_cast<off_t>(block.size()),
                          SYNC_FILE_RANGE_WRITE);
      offset_ += block.size();
      lock.lock();
      if (!ok && !failed_) {
        failed_ = true;
        error_ = error;
      }
      spare_.push_back(std::move(queued_.front()));
      queued_.pop_front();
      done_.notify_all();
    }
  }

  // The blocks handed over and not yet written, the one being written
  // among them: while the kernel is slow to take one, the next ones wait
  // here instead of the file's writer.
  static constexpr size_t kQueued = 3;
  static constexpr std::chrono::microseconds kNap{50};
  static constexpr std::chrono::milliseconds kLookFor{2};

  const int fd_;
  uint64_t offset_;  // where the next block goes
  const bool startWriteback_;
  const Summing& summing_;
  std::mutex mutex_;
  std::condition_variable work_;  // a block handed over, or the stop
  std::condition_variable done_;  // a block written
  std::deque<std::vector<char>> queued_;
  std::vector<std::vector<char>> spare_;  // blocks written, to be filled again
  bool syncWanted_ = false;               // a sync once the blocks are written
  bool syncing_ = false;
  bool stop_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::thread thread_;  // last: started when the rest is ready
};

class PosixInFile : public InFile {
 public:
  // The buffer is filled by reads before any byte of it is used: it needs
  // no clearing (a run opens a file for every template and update).
  // `openedSize`: the size the file had when it was opened, when known;
  // it serves until the file is first read (a run asks most files their
  // size right after opening them).
  PosixInFile(int fd, uint64_t readable, int64_t openedSize = -1)
      : fd_(fd), readable_(readable), buffer_(new char[kInBufferSize]), openedSize_(openedSize) {}
  ~PosixInFile() override { ::close(fd_); }

  size_t read(char* buf, size_t n) override {
    openedSize_ = -1;
    if (failed_) return 0;
    size_t done = 0;
    while (done < n) {
      if (pos_ < len_) {
        size_t take = std::min(n - done, len_ - pos_);
        std::copy(buffer_.get() + pos_, buffer_.get() + pos_ + take, buf + done);
        pos_ += take;
        done += take;
        continue;
      }
      if (atEnd_) break;
      if (n - done >= kDirectReadSize) {
        const size_t want = n - done;
        ssize_t r = limitedRead(buf + done, want);
        if (r < 0) {
          failed_ = true;
          return 0;
        }
        done += static_cast<size_t>(r);
        if (static_cast<size_t>(r) < want) atEnd_ = true;
        break;
      }
      ssize_t r = limitedRead(buffer_.get(), kInBufferSize);
      if (r < 0) {
        failed_ = true;
        return 0;
      }
      pos_ = 0;
      len_ = static_cast<size_t>(r);
      if (len_ < kInBufferSize) atEnd_ = true;
      if (len_ == 0) break;
    }
    return done;
  }

  bool seek(uint64_t offset) override {
    openedSize_ = -1;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    pos_ = len_ = 0;
    atEnd_ = false;
    return true;
  }

  uint64_t size() override {
    if (openedSize_ >= 0) return static_cast<uint64_t>(openedSize_);
    struct stat st;
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
  }

  DosStamp stamp() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return DosStamp{};
    return dosStampOfEpoch(st.st_mtime);
  }

  bool failed() const override { return failed_; }

 private:
  // readFull within the bytes the host lets the file give: a read that
  // reaches past them gives what is left and fails the file.
  ssize_t limitedRead(char* buf, size_t n) {
    if (n <= readable_) {
      const ssize_t r = readFull(fd_, buf, n);
      if (r > 0 && readable_ != UINT64_MAX) readable_ -= static_cast<uint64_t>(r);
      return r;
    }
    const ssize_t r = readFull(fd_, buf, static_cast<size_t>(readable_));
    if (r < 0) return r;
    readable_ -= static_cast<uint64_t>(r);
    failed_ = true;
    errno = EIO;
    return r;
  }

  int fd_;
  uint64_t readable_;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  int64_t openedSize_;  // -1 once read or unknown
};

class PosixOutFile : public OutFile {
 public:
  PosixOutFile(PosixHost& host, int fd, WriteMode mode, std::string target, std::string temp)
      : host_(host), fd_(fd), mode_(mode), target_(std::move(target)), temp_(std::move(temp)) {
    if (mode_ != WriteMode::Append) buffer_.reserve(kOutBufferSize);
  }

  ~PosixOutFile() override {
    if (fd_ < 0) return;
    if (placedByCommit()) {
      background_.reset();
      ::close(fd_);
      ::unlink(temp_.c_str());
    } else {
      flush();
      if (!failed_ && !stampedNow()) setFileTime(fd_, host_.fileTime());
      ::close(fd_);
    }
  }

  bool write(const char* data, size_t n) override {
    if (failed_ || fd_ < 0) return false;
    if (!host_.writeAllowed()) {
      errno = ENOSPC;
      failed_ = true;
      return false;
    }
    if (mode_ == WriteMode::Append) {
      // The log is written through at once, so that a crash loses no line.
      if (!writeAll(fd_, data, n)) failed_ = true;
      if (!failed_) touched_ = true;
      return !failed_;
    }
    if (!background_ && !writingAlone_ && placedByCommit() && written_ + n >= kBackgroundFrom &&
        !startBackground())
      return false;
    written_ += n;
    if (background_) {
      // Full blocks go to the writing thread.
      while (n > 0) {
        const size_t take = std::min(n, kBackgroundBlock - buffer_.size());
        buffer_.insert(buffer_.end(), data, data + take);
        data += take;
        n -= take;
        if (buffer_.size() == kBackgroundBlock && !flush()) return false;
      }
      return true;
    }
    if (buffer_.size() + n > kOutBufferSize) {
      if (!flush()) return false;
      if (n >= kOutBufferSize) {
        if (!writeAll(fd_, data, n)) failed_ = true;
        if (!failed_) {
          touched_ = true;
          withSystem(data, n);
          startWriteback();
        }
        return !failed_;
      }
    }
    buffer_.insert(buffer_.end(), data, data + n);
    return true;
  }

  void syncAhead() override {
    if (!background_ || failed_ || !durable() || deferred() || !flush()) return;
    background_->syncAhead();
  }

  bool writeAt(uint64_t offset, const char* data, size_t n) override {
    if (failed_ || fd_ < 0) return false;
    if (mode_ == WriteMode::Append || offset > written_ || n > written_ - offset) {
      failed_ = true;
      return false;
    }
    if (!host_.writeAllowed()) {
      errno = ENOSPC;
      failed_ = true;
      return false;
    }
    if (background_ && !background_->finish()) {
      failed_ = true;
      return false;
    }
    // The part still in the buffer is patched there, the rest on disk.
    const uint64_t buffered = written_ - buffer_.size();
    size_t onDisk =
        offset < buffered ? static_cast<size_t>(std::min<uint64_t>(n, buffered - offset)) : 0;
    if (onDisk > 0 && !writeAllAt(fd_, offset, data, onDisk)) {
      failed_ = true;
      return false;
    }
    if (onDisk > 0) touched_ = true;
    if (onDisk < n) {
      std::copy(data + onDisk, data + n,
                buffer_.begin() + static_cast<ptrdiff_t>(offset + onDisk - buffered));
    }
    return true;
  }

  bool commit() override {
    if (fd_ < 0) return false;
    bool ok = flush();
    if (background_) {
      if (ok && !background_->finish()) ok = false;
      background_.reset();
    }
    if (ok && !stampedNow() && !setFileTime(fd_, host_.fileTime())) ok = false;
    if (!placedByCommit()) {
      if (!closeChecked(fd_)) ok = false;
      fd_ = -1;
      // Written in place while syncs wait for their pass (a note added to
      // the list of taken updates): on the disk after the pass.
      if (ok && durable() && host_.syncsDeferred()) host_.deferSyncOf(target_);
      return ok;
    }
    // A new name has no permissions to keep.
    if (ok && mode_ != WriteMode::Exclusive) keepPermissionsOf(fd_, target_);
    if (ok && durable() && !deferred() && ::fsync(fd_) != 0) ok = false;
    if (!closeChecked(fd_)) ok = false;
    fd_ = -1;
    if (ok) ok = place();
    if (!ok) ::unlink(temp_.c_str());
    if (ok && durable() && deferred()) host_.deferSyncOf(target_);
    return ok;
  }

  bool sumAsWritten(uint64_t from, std::function<void(const char*, size_t)> sum) override {
    // Bytes already with the system or the writing thread could not be
    // handed over any more.
    if (fd_ < 0 || failed_ || mode_ == WriteMode::Append || background_ || withSystem_ > from)
      return false;
    summing_.from = from;
    summing_.sum = std::move(sum);
    return true;
  }

  bool finishSums() override {
    if (fd_ < 0 || !flush()) return false;
    if (background_ && !background_->finish()) failed_ = true;
    return !failed_;
  }

  std::unique_ptr<InFile> readBack() override {
    if (fd_ < 0 || failed_ || mode_ == WriteMode::Append || !flush()) return nullptr;
    if (background_) {
      if (!background_->finish()) {
        failed_ = true;
        return nullptr;
      }
      background_.reset();
    }
    const std::string& path = placedByCommit() ? temp_ : target_;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixInFile>(fd, host_.readableBytes(path));
  }

 private:
  bool placedByCommit() const {
    return mode_ == WriteMode::Replace || mode_ == WriteMode::Exclusive ||
           mode_ == WriteMode::Scratch;
  }

  // Whether the system's stamp of the file's last write is the stamp it
  // is to carry: it was written in this opening, and files carry the
  // current time (the stamp set at its close would differ from it by a
  // moment and cost a call per file).
  bool stampedNow() const { return touched_ && host_.fileTime().kernelNow; }

  // Whether the file is on the disk before it takes its place.
  bool durable() const { return mode_ != WriteMode::Scratch && host_.syncToDisk(); }
  // Whether its syncs wait for the host's next pass (see Host::deferSyncs).
  bool deferred() const { return mode_ == WriteMode::Exclusive && host_.syncsDeferred(); }
  // The file was put in place in the directory.
  void placedIn(const std::string& directory) {
    host_.listings().added(target_);
    if (durable()) host_.syncDirectoryOrDefer(directory);
  }

  // The n bytes at p were handed to the system by this thread.
  void withSystem(const char* p, size_t n) {
    summing_.take(withSystem_, p, n);
    withSystem_ += n;
  }

  bool flush() {
    if (failed_) return false;
    if (background_) {
      if (!buffer_.empty()) {
        if (!background_->handOver(buffer_)) failed_ = true;
        touched_ = true;  // by the thread, before the commit
      }
      return !failed_;
    }
    if (!buffer_.empty()) {
      if (!writeAll(fd_, buffer_.data(), buffer_.size())) failed_ = true;
      if (!failed_) {
        touched_ = true;
        withSystem(buffer_.data(), buffer_.size());
      }
      buffer_.clear();
      if (!failed_) startWriteback();
    }
    // A file written in place loses what it held beyond the new bytes once
    // they are with the system.
    if (mode_ == WriteMode::Truncate && !cut_ && !failed_) {
      if (::ftruncate(fd_, static_cast<off_t>(withSystem_)) != 0) failed_ = true;
      if (!failed_) touched_ = true;
      cut_ = true;
    }
    return !failed_;
  }

  // Starts (without waiting) the writing to disk of what the kernel holds
  // of a file that its commit will sync, once kWritebackStep more of it is
  // there. Its errors show at the sync.
  void startWriteback() {
    if (!placedByCommit() || !durable()) return;
    const uint64_t inKernel = written_ - buffer_.size();
    if (inKernel - writebackFrom_ < kWritebackStep) return;
    ::sync_file_range(fd_, static_cast<off_t>(writebackFrom_),
                      static_cast<off_t>(inKernel - writebackFrom_), SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = inKernel;
  }

  // Hands what is buffered to the kernel and starts the writing thread;
  // from now on the buffer takes blocks for it. A thread the system will
  // not give leaves the file written as a small one.
  bool startBackground() {
    if (!flush()) return false;
    try {
      background_ = std::make_unique<BlockWriter>(fd_, withSystem_, durable(), summing_);
    } catch (const std::system_error&) {
      writingAlone_ = true;
      return true;
    }
    buffer_.reserve(kBackgroundBlock);
    return true;
  }

  // Puts the finished temporary file in place of the target.
  bool place() {
    const std::string directory = directoryOf(target_);
    if (mode_ == WriteMode::Replace || mode_ == WriteMode::Scratch) {
      if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
      placedIn(directory);
      return true;
    }
    // Only where no file has the name: in one call where the file system
    // can, else linked and the temporary name removed.
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
      placedIn(directory);
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP) return false;
    if (::link(temp_.c_str(), target_.c_str()) == 0) {
      ::unlink(temp_.c_str());
      placedIn(directory);
      return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOTSUP) return false;
    // A file system without hard links: take the name first, then put the
    // content in place over the empty file.
    int fd = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      ::unlink(target_.c_str());
      return false;
    }
    placedIn(directory);
    return true;
  }

  PosixHost& host_;
  int fd_;
  WriteMode mode_;
  std::string target_;
  std::string temp_;
  std::vector<char> buffer_;
  uint64_t written_ = 0;        // bytes accepted by write(), buffered or not
  uint64_t withSystem_ = 0;     // bytes this thread has handed to the system
  uint64_t writebackFrom_ = 0;  // where the disk has not yet been asked to write
  bool failed_ = false;
  Summing summing_;                          // before background_, which uses it
  std::unique_ptr<BlockWriter> background_;  // the writing thread of a large file
  bool writingAlone_ = false;                // no thread could be started for it
  bool cut_ = false;                         // Truncate: what lay beyond is gone
  bool touched_ = false;                     // bytes written or cut in this opening
};

// A file of WriteMode::Aside: its bytes are kept here and handed to the
// host at the commit; one that grows beyond kAsideLimit goes on as a
// Scratch file written here.
class AsideOutFile : public OutFile {
 public:
  AsideOutFile(PosixHost& host, std::string pathText, std::string target)
      : host_(host), pathText_(std::move(pathText)), target_(std::move(target)) {}

  bool write(const char* data, size_t n) override {
    if (failed_ || committed_) return false;
    if (file_) return file_->write(data, n);
    if (!host_.writeAllowed()) {
      errno = ENOSPC;
      failed_ = true;
      return false;
    }
    if (bytes_.size() + n > kAsideLimit) {
      file_ = host_.createResolved(target_, WriteMode::Scratch);
      if (!file_ || !file_->write(bytes_) || !file_->write(data, n)) failed_ = true;
      bytes_ = std::string();
      return !failed_;
    }
    bytes_.append(data, n);
    return true;
  }

  bool writeAt(uint64_t offset, const char* data, size_t n) override {
    if (failed_ || committed_) return false;
    if (file_) return file_->writeAt(offset, data, n);
    if (offset > bytes_.size() || n > bytes_.size() - offset || !host_.writeAllowed()) {
      failed_ = true;
      return false;
    }
    bytes_.replace(static_cast<size_t>(offset), n, data, n);
    return true;
  }

  bool commit() override {
    if (failed_ || committed_) return false;
    committed_ = true;
    if (file_) return file_->commit();
    host_.putAside(pathText_, target_, std::move(bytes_), host_.fileTime());
    return true;
  }

 private:
  PosixHost& host_;
  const std::string pathText_;
  const std::string target_;
  std::string bytes_;
  std::unique_ptr<OutFile> file_;  // once it grew too large to be kept
  bool failed_ = false;
  bool committed_ = false;
};

// Writes the bytes of an Aside file under a temporary name in its
// directory and puts it in place, as a Scratch file's commit does.
bool writeAsideFile(const std::string& target, const std::string& bytes, const FileTime& time) {
  std::string temp;
  const int fd = createTemp(directoryOf(target), temp);
  if (fd < 0) return false;
  const bool ok = writeAll(fd, bytes.data(), bytes.size());
  // The system stamped the last write already when files carry its time.
  const bool stamp = bytes.empty() || !time.kernelNow;
  return placeTemporary(fd, temp, target, ok, stamp ? &time : nullptr, false);
}

}  // namespace

// The thread that writes the Aside files, one after the other in the order
// they were committed, and what became of them.
struct PosixHost::AsideWriter {
  struct File {
    std::string pathText;
    std::string target;
    std::string bytes;
    FileTime time;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<File> queued;          // the first one while it is written
  std::vector<std::string> placed;  // targets put in place, not yet settled
  std::string failed;               // path text of the first that failed, until told
  bool stop = false;
  std::thread thread;

  // Writes one file; where it went is noted for the run's thread.
  void writeOne(const File& file) {
    const bool ok = writeAsideFile(file.target, file.bytes, file.time);
    std::lock_guard<std::mutex> lock(mutex);
    if (ok)
      placed.push_back(file.target);
    else if (failed.empty())
      failed = file.pathText;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stop || !queued.empty(); });
      if (queued.empty()) return;
      lock.unlock();
      writeOne(queued.front());
      lock.lock();
      queued.pop_front();
      changed.notify_all();
    }
  }
};

DosStamp dosStampOfEpoch(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (!::localtime_r(&t, &tm)) return DosStamp{};
  Date date{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_wday};
  TimeOfDay time{tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
  return dosStampOf(date, time);
}

DosStamp dosStampOf(const Date& date, const TimeOfDay& time) {
  DosStamp s;
  s.time = static_cast<uint16_t>(((time.hour & 0x1F) << 11) | ((time.minute & 0x3F) << 5) |
                                 ((time.second / 2) & 0x1F));
  if (date.year >= 1980) {
    int years = std::min(date.year - 1980, 127);
    s.date = static_cast<uint16_t>((years << 9) | ((date.month & 0x0F) << 5) | (date.day & 0x1F));
  }
  return s;
}

PosixHost::PosixHost(std::string root) : root_(std::move(root)) {
  listings_.beforeLooking = [this](const std::string& directory) { settleAsideIn(directory); };
}

PosixHost::~PosixHost() {
  settleAside();
  if (aside_ && aside_->thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(aside_->mutex);
      aside_->stop = true;
    }
    aside_->changed.notify_all();
    aside_->thread.join();
  }
  releaseLock();
  finishRemovals();
  if (closing_.joinable()) closing_.join();
}

namespace {

// Removes a file (a host path) that is no directory; false when there is
// none.
bool removeFile(const std::string& hostPath) {
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(hostPath.c_str()) == 0;
}

}  // namespace

void PosixHost::removeLater(const std::vector<std::string>& paths) {
  finishRemovals();
  for (const std::string& path : paths) removingPaths_.push_back(hostPath(path));
  removedOnes_.assign(removingPaths_.size(), false);
  const auto removeAll = [this] {
    for (size_t i = 0; i < removingPaths_.size(); ++i)
      removedOnes_[i] = removeFile(removingPaths_[i]);
  };
  try {
    removing_ = std::thread(removeAll);
  } catch (const std::system_error&) {
    removeAll();  // here, then
  }
}

void PosixHost::finishRemovals() {
  if (removing_.joinable()) removing_.join();
  // What the run knows of the directories follows once the thread is done.
  for (size_t i = 0; i < removingPaths_.size(); ++i)
    if (removedOnes_[i]) listings_.removed(removingPaths_[i]);
  removingPaths_.clear();
  removedOnes_.clear();
}

void PosixHost::putAside(const std::string& pathText, const std::string& target, std::string bytes,
                         const FileTime& time) {
  AsideWriter::File file{pathText, target, std::move(bytes), time};
  if (!aside_) aside_ = std::make_unique<AsideWriter>();
  const std::string directory = directoryOf(target);
  if (std::find(asideDirectories_.begin(), asideDirectories_.end(), directory) ==
      asideDirectories_.end())
    asideDirectories_.push_back(directory);
  if (!aside_->thread.joinable()) {
    try {
      aside_->thread = std::thread([writer = aside_.get()] { writer->run(); });
    } catch (const std::system_error&) {
      aside_->writeOne(file);  // here, then
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(aside_->mutex);
    aside_->queued.push_back(std::move(file));
  }
  aside_->changed.notify_all();
}

void PosixHost::settleAsideIn(const std::string& directory) {
  if (std::find(asideDirectories_.begin(), asideDirectories_.end(), directory) !=
      asideDirectories_.end())
    settleAside();
}

void PosixHost::settleAside() {
  if (!aside_) return;
  std::vector<std::string> placed;
  {
    std::unique_lock<std::mutex> lock(aside_->mutex);
    aside_->changed.wait(lock, [this] { return aside_->queued.empty(); });
    placed.swap(aside_->placed);
  }
  asideDirectories_.clear();
  // What the run knows of the directories follows.
  for (const std::string& target : placed) listings_.added(target);
}

std::string PosixHost::finishAsideFiles() {
  settleAside();
  if (!aside_) return std::string();
  std::lock_guard<std::mutex> lock(aside_->mutex);
  std::string failed;
  failed.swap(aside_->failed);
  return failed;
}

void PosixHost::closeLater(std::unique_ptr<InFile> file) {
  if (!file) return;
  // One close at a time: a run lets go of one old list, and a host that
  // serves many runs (the tests, the fuzz targets) keeps no ended thread,
  // and its stack, for each.
  if (closing_.joinable()) closing_.join();
  try {
    // Shared with the thread's function: a thread that cannot be started
    // leaves the file to be closed here.
    auto handed = std::make_shared<std::unique_ptr<InFile>>(std::move(file));
    closing_ = std::thread([handed] { handed->reset(); });
  } catch (const std::system_error&) {
    // closed here, when the shared pointer goes
  }
}

PathContext PosixHost::pathContext() {
  PathContext context;
  context.root = root_;
  context.base = currentDirectory();
  context.spellings = spellings_;
  context.listings = &listings_;
  return context;
}

std::string PosixHost::hostPath(const std::string& path) {
  return resolvePath(path, pathContext());
}

std::string PosixHost::shownPath(const std::string& path) {
  const PathContext context = pathContext();
  std::string shown = resolvePath(path, context);
  // The directory the text is taken from: the current one for a relative
  // text, the root (which a test host puts elsewhere) for an absolute one.
  const std::string from = splitPathText(path).absolute ? root_ : resolvePath("", context);
  if (!from.empty() && shown.compare(0, from.size(), from) == 0 &&
      (shown.size() == from.size() || shown[from.size()] == '/')) {
    const bool absolute = splitPathText(path).absolute;
    shown.erase(0, from.size() + (absolute || shown.size() == from.size() ? 0 : 1));
    if (shown.empty()) shown = absolute ? "/" : ".";
  }
  if (!path.empty() && (path.back() == '/' || path.back() == '\\') && shown.back() != '/')
    shown += '/';
  return programName(shown);
}

void PosixHost::rememberSpelling(const std::string& programName, const std::string& userSpelling) {
  for (SpellingRule& rule : spellings_) {
    if (cp437EqualNoCase(rule.programName, programName)) {
      rule.userSpelling = userSpelling;
      return;
    }
  }
  spellings_.push_back(SpellingRule{programName, userSpelling});
}

std::unique_ptr<InFile> PosixHost::openRead(const std::string& path) {
  const std::string p = hostPath(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixInFile>(fd, readableBytes(p), static_cast<int64_t>(st.st_size));
}

std::unique_ptr<OutFile> PosixHost::create(const std::string& path, WriteMode mode) {
  const std::string target = hostPath(path);
  if (mode != WriteMode::Aside) return createResolved(target, mode);
  // A file that replaces another does not replace a directory, and one
  // whose directory is not there is refused now, as it would be written.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
  if (::stat(directoryOf(target).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  return std::make_unique<AsideOutFile>(*this, path, target);
}

std::unique_ptr<OutFile> PosixHost::createResolved(const std::string& target, WriteMode mode) {
  // What is still to be put in place there goes first, so that a file of
  // the same name made now is not replaced by it.
  settleAsideIn(directoryOf(target));
  // Written here, an Aside file is a Scratch file.
  if (mode == WriteMode::Aside) mode = WriteMode::Scratch;
  int fd = -1;
  std::string temp;
  switch (mode) {
    case WriteMode::Replace:
    case WriteMode::Exclusive:
    case WriteMode::Scratch:
    case WriteMode::Aside: {
      // Nothing may stand under the name of an exclusive file; a file
      // that replaces another does not replace a directory.
      struct stat st;
      if (mode == WriteMode::Exclusive ? ::lstat(target.c_str(), &st) == 0
                                       : ::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return nullptr;
      fd = createTemp(directoryOf(target), temp);
      break;
    }
    case WriteMode::Truncate:
      // Written over from its start and cut to the bytes written: emptying
      // it at once would have the file system free its blocks and, seeing
      // a file replaced so, write the new ones out at its close.
      fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      break;
    case WriteMode::Append:
      fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      break;
  }
  if (fd < 0) return nullptr;
  if (mode == WriteMode::Truncate || mode == WriteMode::Append) listings_.added(target);
  return std::make_unique<PosixOutFile>(*this, fd, mode, target, temp);
}

bool PosixHost::fileExists(const std::string& path) { return isRegularFile(hostPath(path)); }

bool PosixHost::directoryExists(const std::string& path) {
  struct stat st;
  return ::stat(hostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

EntryKind PosixHost::entryKind(const std::string& path) {
  struct stat st;
  if (::lstat(hostPath(path).c_str(), &st) != 0) return EntryKind::None;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

std::string PosixHost::directoryProblem(const std::string& path) {
  const std::string p = hostPath(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if (::access(p.c_str(), R_OK | W_OK | X_OK) != 0) return std::strerror(errno);
  return std::string();
}

bool PosixHost::remove(const std::string& path) {
  const std::string p = hostPath(path);
  if (!removeFile(p)) return false;
  listings_.removed(p);
  return true;
}

bool PosixHost::stamp(const std::string& path, DosStamp& stamp) {
  struct stat st;
  if (::stat(hostPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp = dosStampOfEpoch(st.st_mtime);
  return true;
}

std::vector<std::string> PosixHost::find(const std::string& pattern) {
  std::string directory, last;
  resolveDirectoryPart(pattern, pathContext(), directory, last);
  std::vector<std::string> names;
  if (last.empty()) return names;
  settleAsideIn(directory);
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return names;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.compare(0, sizeof(kTempPrefix) - 1, kTempPrefix) == 0) continue;
    if (!matchesPattern(name, last)) continue;
    // The entry's type as the directory gives it; a link (to a file, or
    // not) and a type not given are looked at.
    if (e->d_type != DT_REG) {
      if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
      if (!isRegularFile(directory == "/" ? "/" + name : directory + "/" + name)) continue;
    }
    names.push_back(programName(name));
  }
  ::closedir(dir);
  // By the upper-case form, then as written; each form made once.
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names) keyed.emplace_back(cp437ToUpper(name), std::move(name));
  std::sort(keyed.begin(), keyed.end());
  for (size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].second);
  return names;
}

bool PosixHost::copyResolved(const std::string& source, const std::string& destination,
                             bool syncNow) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  struct stat dst;
  if (::stat(destination.c_str(), &dst) == 0 && S_ISDIR(dst.st_mode)) {
    ::close(in);
    return false;
  }
  std::string temp;
  int out = createTemp(directoryOf(destination), temp);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> block(kCopyBlock);
  for (;;) {
    ssize_t r = readFull(in, block.data(), block.size());
    if (r < 0) {
      ok = false;
      break;
    }
    if (r == 0) break;
    if (!writeAllowed() || !writeAll(out, block.data(), static_cast<size_t>(r))) {
      ok = false;
      break;
    }
    if (static_cast<size_t>(r) < block.size()) break;
  }
  ::close(in);
  const bool deferred = deferring_ && !syncNow;
  const FileTime time = fileTime();
  if (!placeTemporary(out, temp, destination, ok, &time, !deferred)) return false;
  listings_.added(destination);
  if (deferred) {
    deferSyncOf(destination);
    syncDirectoryOrDefer(directoryOf(destination));
  } else {
    syncDirectory(directoryOf(destination));
  }
  return true;
}

bool PosixHost::copy(const std::string& source, const std::string& destination) {
  return copyResolved(hostPath(source), hostPath(destination), false);
}

bool PosixHost::move(const std::string& source, const std::string& destination) {
  const std::string from = hostPath(source);
  const std::string to = hostPath(destination);
  if (!isRegularFile(from)) return false;
  if (::rename(from.c_str(), to.c_str()) == 0) {
    listings_.removed(from);
    listings_.added(to);
    // The moved file carries the time of the move.
    setPathTime(to, fileTime());
    syncDirectoryOrDefer(directoryOf(to));
    return true;
  }
  if (errno != EXDEV) return false;
  // To another file system: the copy is on the disk before the source
  // goes, deferred or not.
  if (!copyResolved(from, to, true)) return false;
  if (::unlink(from.c_str()) != 0) return false;
  listings_.removed(from);
  return true;
}

void PosixHost::syncDirectoryOrDefer(const std::string& directory) {
  if (deferring_)
    deferredDirectories_.insert(directory);
  else
    syncDirectory(directory);
}

namespace {

// Up to this many deferred files and directories are synced one by one;
// more, and one sync of each file system they are on is quicker.
constexpr size_t kSyncedOneByOne = 32;

}  // namespace

std::string PosixHost::syncDeferred() {
  std::set<std::string> directories, files;
  directories.swap(deferredDirectories_);
  files.swap(deferredFiles_);
  if (!syncToDisk()) return std::string();
  bool oneByOne = files.size() + directories.size() <= kSyncedOneByOne;
  if (oneByOne) {
    // The files first, then the directories that name them; a file or a
    // directory gone since took what it held with it. One that cannot be
    // opened otherwise is synced with its file system below.
    for (const std::set<std::string>* entries : {&files, &directories}) {
      for (const std::string& path : std::set<std::string>(*entries)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
          if (errno != ENOENT && errno != ENOTDIR) {
            oneByOne = false;
            directories.insert(directoryOf(path));
          }
          continue;
        }
        const bool ok = syncDeferredEntry(fd);
        ::close(fd);
        if (!ok) return path;
      }
    }
    if (oneByOne) return std::string();
  }
  // One sync of each file system the files went to: the data of every file
  // on it and every directory entry, in one pass of the disk.
  std::set<dev_t> synced;
  for (const std::string& directory : directories) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;  // gone since, with what it held
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && synced.insert(st.st_dev).second) ok = syncFileSystem(fd);
    ::close(fd);
    if (!ok) return directory;
  }
  return std::string();
}

std::vector<RemovedFile> PosixHost::removeLeftoverTemporaries(const std::string& directory) {
  std::vector<RemovedFile> removed;
  if (lockFd_ < 0) return removed;
  std::string dir, last;
  resolveDirectoryPart(directory + "*", pathContext(), dir, last);
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d))
      if (isTempName(e->d_name)) names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = inDirectory(dir, name);
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // A file still being written is locked by the program writing it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        namesOpenFile(path, fd) && ::unlink(path.c_str()) == 0)
      removed.push_back(RemovedFile{name, static_cast<uint64_t>(st.st_size)});
    ::close(fd);
  }
  if (!removed.empty()) syncDirectory(dir);
  return removed;
}

namespace {

LockResult lockUnusable(int error) {
  LockResult r;
  r.outcome = LockResult::Outcome::Unusable;
  r.problem = std::strerror(error);
  return r;
}

}  // namespace

LockResult PosixHost::acquireLock(const std::string& path) {
  LockResult byAnother;
  byAnother.outcome = LockResult::Outcome::HeldByAnother;
  if (lockFd_ >= 0) return byAnother;
  const std::string p = hostPath(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Never through a symbolic link, and without waiting on a FIFO or a
    // device: only a regular file of this name is emptied and locked.
    const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return lockUnusable(errno);
    struct stat held, named;
    if (::fstat(fd, &held) != 0) {
      const int error = errno;
      ::close(fd);
      return lockUnusable(error);
    }
    if (!S_ISREG(held.st_mode)) {
      ::close(fd);
      LockResult r;
      r.outcome = LockResult::Outcome::Unusable;
      r.problem = "Not a regular file";
      return r;
    }
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return byAnother;
      return lockUnusable(error);
    }
    // The holder before us may have removed the file between our open and
    // our flock: then we hold a lock on a name nobody sees. Try again.
    if (::lstat(p.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    if (::ftruncate(fd, 0) != 0) {
      const int error = errno;
      ::close(fd);
      return lockUnusable(error);
    }
    lockFd_ = fd;
    lockPath_ = p;
    LockResult taken;
    taken.outcome = LockResult::Outcome::Taken;
    return taken;
  }
  // The name was replaced a hundred times while we tried: other processes
  // are at it.
  return byAnother;
}

void PosixHost::releaseLock() {
  if (lockFd_ < 0) return;
  // The next run may make files of the names still being removed.
  finishRemovals();
  // Remove the name only while it still names the file we hold.
  struct stat held, named;
  if (::fstat(lockFd_, &held) == 0 && ::stat(lockPath_.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    ::unlink(lockPath_.c_str());
  ::close(lockFd_);
  lockFd_ = -1;
  lockPath_.clear();
}

}  // namespace zelk
