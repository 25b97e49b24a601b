// The host of the fuzz targets: a fake host on a working tree made once per
// process from examples/, whose files are never changed. Everything a
// target writes, moves or removes lands in an overlay kept in memory, which
// reset() throws away before the next input, so every input meets the same
// files and no input leaves anything on disk.
#ifndef ZELK_FUZZ_FUZZ_HOST_H_
#define ZELK_FUZZ_FUZZ_HOST_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/console.h"
#include "host/fake_host.h"

namespace zelk::fuzz {

// A file open for reading over bytes held in memory.
class MemoryInFile : public InFile {
 public:
  MemoryInFile(std::string bytes, DosStamp stamp) : bytes_(std::move(bytes)), stamp_(stamp) {}
  size_t read(char* buf, size_t n) override;
  bool seek(uint64_t offset) override;
  uint64_t size() override { return bytes_.size(); }
  DosStamp stamp() override { return stamp_; }
  bool failed() const override { return false; }

 private:
  std::string bytes_;
  DosStamp stamp_;
  size_t pos_ = 0;
};

// A console that keeps only how many lines were finished, so that a long
// fuzzing run does not collect them.
class CountingConsole : public FakeConsole {
 public:
  long finishedLines() const { return lines_; }
  void reset() { lines_ = 0; }

 protected:
  void lineFinished(const std::string&) override { ++lines_; }

 private:
  long lines_ = 0;
};

class FuzzHost : public FakeHost {
 public:
  // root: the working tree (see workTree()). The clock is set to 22
  // December 2026, 12:00.
  explicit FuzzHost(const std::string& root);

  // Forgets everything written since the last reset and the console count.
  void reset();
  // Puts a file into the overlay as if it had been written.
  void putFile(const std::string& path, const std::string& bytes);
  // The overlay's bytes of a file written since the last reset; nullopt when
  // there are none.
  std::optional<std::string> writtenFile(const std::string& path);

  CountingConsole& console() override { return console_; }

  std::unique_ptr<InFile> openRead(const std::string& path) override;
  // Fails, as on disk, when the directory part does not name a directory of
  // the working tree.
  std::unique_ptr<OutFile> create(const std::string& path, WriteMode mode) override;
  bool fileExists(const std::string& path) override;
  bool directoryExists(const std::string& path) override;
  // The working tree holds no links: a file or a directory, or nothing.
  EntryKind entryKind(const std::string& path) override;
  std::string directoryProblem(const std::string& path) override;
  bool remove(const std::string& path) override;
  bool stamp(const std::string& path, DosStamp& stamp) override;
  bool copy(const std::string& source, const std::string& destination) override;
  bool move(const std::string& source, const std::string& destination) override;
  // Remembered per text: the working tree never changes.
  std::string hostPath(const std::string& path) override;
  // Spellings are not kept: the overlay finds names without regard to case.
  void rememberSpelling(const std::string&, const std::string&) override {}
  LockResult acquireLock(const std::string&) override {
    LockResult taken;
    taken.outcome = LockResult::Outcome::Taken;
    return taken;
  }
  void releaseLock() override {}

 private:
  // The overlay's key of a path text: its host path in lower case.
  std::string keyOf(const std::string& path);
  // The bytes a path text names now (overlay first, then the working tree);
  // nullopt when there is no such file.
  std::optional<std::string> contentOf(const std::string& path);
  bool parentExists(const std::string& path);
  DosStamp now();

  // What the working tree holds under a key, read once.
  struct DiskEntry {
    bool file = false;
    bool directory = false;
    std::string bytes;
    DosStamp stamp;
  };
  const DiskEntry& disk(const std::string& path);

  friend class OverlayOutFile;
  std::map<std::string, std::string> hostPaths_;
  std::map<std::string, DiskEntry> disk_;
  // nullopt marks a file removed (or moved away) since the last reset.
  std::map<std::string, std::optional<std::string>> overlay_;
  CountingConsole console_;
};

// The working tree of this process: a temporary directory holding a copy of
// examples/ and the empty directories the example configuration names,
// made on the first call and removed when the process ends. Aborts when
// examples/ cannot be found (ZELK_SOURCE_DIR names the source tree).
const std::string& workTree();

// The host on the working tree shared by all inputs of this process.
FuzzHost& sharedHost();

// Aborts with a message when a property of the code under test fails.
void require(bool condition, const char* what);

}  // namespace zelk::fuzz

#endif  // ZELK_FUZZ_FUZZ_HOST_H_
