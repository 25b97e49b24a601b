// The file operations, the path rules and the lock file on a POSIX file
// system, shared by the real host and the test host. What differs between
// them (the root of absolute paths, the current directory, the time given to
// files the program writes, injected write faults) comes through the hooks
// below. Files opened through a host must be closed (destroyed) before the
// host is.
#ifndef ZELK_HOST_POSIX_HOST_H_
#define ZELK_HOST_POSIX_HOST_H_

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/paths.h"

namespace zelk {

// The last-write time to give a file the program has written, copied or
// moved.
struct FileTime {
  bool kernelNow = true;    // the system's current time (the other fields unused)
  int64_t seconds = 0;      // seconds since the epoch
  int64_t nanoseconds = 0;  // 0..999999999
};

// The DOS stamp of a time in seconds since the epoch, in local time.
DosStamp dosStampOfEpoch(int64_t seconds);

class PosixHost : public Host {
 public:
  ~PosixHost() override;

  std::unique_ptr<InFile> openRead(const std::string& path) override;
  std::unique_ptr<OutFile> create(const std::string& path, WriteMode mode) override;
  bool fileExists(const std::string& path) override;
  bool directoryExists(const std::string& path) override;
  EntryKind entryKind(const std::string& path) override;
  std::string directoryProblem(const std::string& path) override;
  bool remove(const std::string& path) override;
  bool stamp(const std::string& path, DosStamp& stamp) override;
  std::vector<std::string> find(const std::string& pattern) override;
  bool copy(const std::string& source, const std::string& destination) override;
  bool move(const std::string& source, const std::string& destination) override;
  void closeLater(std::unique_ptr<InFile> file) override;
  void removeLater(const std::vector<std::string>& paths) override;
  void finishRemovals() override;
  std::string finishAsideFiles() override;
  std::vector<RemovedFile> removeLeftoverTemporaries(const std::string& directory) override;
  std::string hostPath(const std::string& path) override;
  std::string shownPath(const std::string& path) override;
  void rememberSpelling(const std::string& programName, const std::string& userSpelling) override;
  LockResult acquireLock(const std::string& path) override;
  void releaseLock() override;
  void deferSyncs() override { deferring_ = true; }
  std::string syncDeferred() override;
  void stopDeferringSyncs() override { deferring_ = false; }

  // Whether the sync of a stored message, a copy or a move waits for the
  // next syncDeferred().
  bool syncsDeferred() const { return deferring_; }
  // Syncs the directory (a host path) now, or at the next syncDeferred()
  // while syncs are deferred.
  void syncDirectoryOrDefer(const std::string& directory);
  // A file (a host path) whose sync waits for the next syncDeferred().
  void deferSyncOf(const std::string& file) { deferredFiles_.insert(file); }
  // Creates a file at a host path resolved already (see create()); an
  // Aside file is written here as a Scratch file.
  std::unique_ptr<OutFile> createResolved(const std::string& target, WriteMode mode);
  // Hands the bytes of an Aside file (`pathText` as the program named it,
  // at the host path `target`) over to be written, with the time it is to
  // carry, and put in place.
  void putAside(const std::string& pathText, const std::string& target, std::string bytes,
                const FileTime& time);

  // --- Hooks of the concrete hosts (also used by the files they open) -----
  // The time to stamp on a file the program has written, copied or moved.
  virtual FileTime fileTime() = 0;
  // Consulted before every write of file data; false makes that write fail
  // as a full disk would (ENOSPC).
  virtual bool writeAllowed() { return true; }
  // Whether a file replaced whole is on the disk before it takes its place
  // (its data written and synced as it grows, then its directory). The
  // program always wants that; a measurement of its own work may not.
  virtual bool syncToDisk() { return true; }
  // Syncs the file system a descriptor is on (see syncDeferred); false on
  // a write error.
  virtual bool syncFileSystem(int fd) { return ::syncfs(fd) == 0; }
  // Syncs one deferred file or directory (see syncDeferred); false on a
  // write error.
  virtual bool syncDeferredEntry(int fd) { return ::fsync(fd) == 0; }
  // The bytes a file opened for reading (by its host path) gives before
  // its reads fail as on a bad disk (EIO); all of them unless a test host
  // says otherwise.
  virtual uint64_t readableBytes(const std::string& hostPath) {
    (void)hostPath;
    return UINT64_MAX;
  }

 protected:
  // root: the host directory that stands in for the file system's root in
  // absolute path texts ("" for the real root).
  explicit PosixHost(std::string root);
  // The current directory of the run as components below the root.
  virtual std::vector<std::string> currentDirectory() = 0;

  // The context path texts are resolved in now.
  PathContext pathContext();

 public:
  // What the run has learnt of its directories (see DirectoryListings).
  DirectoryListings& listings() { return listings_; }

 private:
  struct AsideWriter;
  // Waits for the Aside files of the directory (a host path), when any is
  // still to be put in place there, and takes in where they went.
  void settleAsideIn(const std::string& directory);
  // Waits for every Aside file handed over and takes in where they went.
  void settleAside();

  // Copies as copy() does; with `syncNow` the copy is on the disk before
  // this returns even while syncs are deferred.
  bool copyResolved(const std::string& source, const std::string& destination, bool syncNow);

  std::string root_;
  std::vector<SpellingRule> spellings_;
  DirectoryListings listings_;
  int lockFd_ = -1;
  std::string lockPath_;
  bool deferring_ = false;
  std::set<std::string> deferredDirectories_;  // host paths
  std::set<std::string> deferredFiles_;        // host paths
  std::thread closing_;                        // of closeLater(), joined at the next or the end
  std::thread removing_;                       // of removeLater()
  std::vector<std::string> removingPaths_;     // host paths it removes
  std::vector<bool> removedOnes_;              // which of them it removed
  std::unique_ptr<AsideWriter> aside_;         // writes the Aside files, once there are any
  std::vector<std::string> asideDirectories_;  // where Aside files are still to be settled
};

}  // namespace zelk

#endif  // ZELK_HOST_POSIX_HOST_H_
