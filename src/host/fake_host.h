// The host of tests. Files live in a real directory that stands in for the
// file system's root (so "C:\FIDO\IN\" names <root>/FIDO/IN, or <root>/fido/in
// when that is how it is spelt); the clock is set and advanced by the test
// and stamps every file the program writes, copies or moves; the console
// records its finished lines; started programs are scripted; writes can be
// made to fail as on a full disk, or to kill the process as a crash would.
// The lock file uses the real flock, so two hosts on one directory see each
// other's lock.
#ifndef ZELK_HOST_FAKE_HOST_H_
#define ZELK_HOST_FAKE_HOST_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/posix_host.h"

namespace zelk {

// The weekday of a date of the Gregorian calendar (0 = Sunday .. 6 = Saturday).
int weekdayOf(int year, int month, int day);

class FakeHost : public PosixHost {
 public:
  // What a scripted program does: gets the argument vector, returns its exit
  // status.
  using Program = std::function<int(const std::vector<std::string>& argv)>;

  // root: an existing host directory (without trailing slash) holding the
  // test's files. The clock starts at 1 January 1980, 00:00:00.00.
  explicit FakeHost(const std::string& root);

  // --- Clock -------------------------------------------------------------
  // Sets the clock; the weekday is computed from the date (the one given is
  // ignored).
  void setClock(const Date& date, const TimeOfDay& time);
  // Advances the clock (negative values go back), rolling over minutes,
  // hours, days, months and years.
  void advanceSeconds(int64_t seconds);
  void advanceHundredths(int64_t hundredths);
  Date today() override { return date_; }
  TimeOfDay timeOfDay() override { return time_; }

  // --- Console -----------------------------------------------------------
  FakeConsole& console() override { return console_; }

  // --- Files -------------------------------------------------------------
  // The directory that stands in for the root.
  const std::string& root() const { return root_; }
  // Makes the directory a path text names the current directory of relative
  // texts (it starts as the root).
  void setCurrentDirectory(const std::string& pathText);
  // After `count` more writes of file data, every write fails as on a full
  // disk; -1 (the start) lets every write succeed. Starts the count of
  // refusedWrites() afresh.
  void failWritesAfter(int count) {
    writesLeft_ = count;
    refused_ = 0;
  }
  // How many writes failed by failWritesAfter() since it was last called:
  // 0 after a run means the run made no more writes than it allowed.
  int refusedWrites() const { return refused_; }
  // Calls `observer` with the number of each write of file data (1, 2, ...)
  // before the write is made: what the files are then is what a kill at
  // that write leaves. An empty function stops it.
  void watchWrites(std::function<void(int)> observer) { writeObserver_ = std::move(observer); }
  // Makes the `n`th write of file data from now (n >= 1) kill the process
  // that makes it, as SIGKILL from outside would: the process ends at once
  // with that signal, before the write's data is handed on; no destructor
  // runs and no buffer is flushed, so every file stays as the kernel holds
  // it (hidden temporary files and the lock file included), and the system
  // frees the lock. Only for a run in a child process (fork) that stands for
  // the program. 0 (the start) turns it off.
  void crashAtWrite(int n) { crashAt_ = n; }
  // Makes each file opened at the path text give its first `bytes` bytes,
  // then fail its reads as a bad disk would.
  void failReadsOf(const std::string& path, uint64_t bytes) { readLimits_[hostPath(path)] = bytes; }
  // Makes every file created in the directory a path text names fail to be
  // created, as in a directory the program may not write to, until
  // acceptCreates().
  void refuseCreatesIn(const std::string& directory) {
    refusedDirectories_.push_back(hostPath(directory));
  }
  void acceptCreates() { refusedDirectories_.clear(); }
  // Whether replaced files are synced to the disk (the start: yes). A killed
  // process loses nothing it handed to the kernel, only a machine that
  // stops does: tests of killed runs alone may spare the syncs.
  void syncWrites(bool on) { sync_ = on; }
  bool syncToDisk() override { return sync_; }
  // Makes every deferred sync fail (or succeed again), of a file system or
  // of its files, as on a disk that reports a write error (see
  // Host::syncDeferred).
  void failFileSystemSyncs(bool on) { failSyncs_ = on; }
  bool syncFileSystem(int fd) override { return !failSyncs_ && PosixHost::syncFileSystem(fd); }
  bool syncDeferredEntry(int fd) override {
    return !failSyncs_ && PosixHost::syncDeferredEntry(fd);
  }
  std::unique_ptr<OutFile> create(const std::string& path, WriteMode mode) override;

  // --- Process -----------------------------------------------------------
  // Scripts a program: a run whose argv[0] is `name`, or ends in "/" or "\"
  // followed by `name`, calls `program`. Other programs fail to start with
  // ENOENT.
  void scriptProgram(const std::string& name, Program program);
  // Every argument vector runProgram was given, in order.
  const std::vector<std::vector<std::string>>& calls() const { return calls_; }
  ProcessResult runProgram(const std::vector<std::string>& argv) override;

  void setFreeMemory(uint64_t bytes) { freeMemory_ = bytes; }
  uint64_t freeMemory() override { return freeMemory_; }

  // The environment a run sees: LANG=de_DE.UTF-8 alone unless a test sets
  // others (an empty value unsets one).
  void setEnvironment(const std::string& name, const std::string& value) {
    environment_[name] = value;
  }
  std::string environmentValue(const std::string& name) override {
    const auto found = environment_.find(name);
    return found == environment_.end() ? std::string() : found->second;
  }

  // --- Hooks ----------------------------------------------------------------
  // The clock's now, in local time.
  FileTime fileTime() override;
  bool writeAllowed() override;
  uint64_t readableBytes(const std::string& hostPath) override;

 protected:
  std::vector<std::string> currentDirectory() override { return base_; }

 private:
  std::string root_;
  std::vector<std::string> base_;
  Date date_;
  TimeOfDay time_;
  FakeConsole console_;
  std::map<std::string, Program> programs_;
  std::vector<std::vector<std::string>> calls_;
  uint64_t freeMemory_ = 500000;
  std::map<std::string, std::string> environment_ = {{"LANG", "de_DE.UTF-8"}};
  int writesLeft_ = -1;
  int refused_ = 0;
  int crashAt_ = 0;
  int writes_ = 0;
  std::function<void(int)> writeObserver_;
  bool sync_ = true;
  bool failSyncs_ = false;
  std::map<std::string, uint64_t> readLimits_;   // by host path
  std::vector<std::string> refusedDirectories_;  // host paths
};

}  // namespace zelk

#endif  // ZELK_HOST_FAKE_HOST_H_
