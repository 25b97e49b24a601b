/*
 * Answers file requests for the fuzz targets from two layers: an overlay map of written files,
 * looked up first, and a cache of what the base class finds on disk, used when the overlay has no
 * entry. An overlay entry without bytes marks a removal and ends the lookup there. Directories
 * come from the disk layer alone. Files opened for writing publish their text into the overlay,
 * either at each write or at commit, and readers get their own copy of the bytes. reset() empties
 * the overlay but keeps both caches, which depend only on the unchanging working tree.
 */
#include "fuzz/fuzz_host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/paths.h"

#ifndef ZELK_SOURCE_DIR_DEFAULT
#define ZELK_SOURCE_DIR_DEFAULT "."
#endif

namespace zelk::fuzz {

namespace fs = std::filesystem;

size_t MemoryInFile::read(char* buf, size_t n) {
  // pos_ never passes the end, so the subtraction cannot wrap. With 10 bytes and pos_ at 8, a
  // request for 5 copies 2, and the next returns 0.
  const size_t left = bytes_.size() - pos_;
  if (n > left) n = left;
  std::memcpy(buf, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

bool MemoryInFile::seek(uint64_t offset) {
  // The end itself is a valid position, from which read() returns 0.
  if (offset > bytes_.size()) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

// A file being written into the overlay. Truncate and Append change the
// overlay with every write (as a file written in place does); Replace and
// Exclusive put the whole text there at commit().
class OverlayOutFile : public OutFile {
 public:
  OverlayOutFile(FuzzHost& host, std::string key, WriteMode mode, std::string start)
      : host_(host), key_(std::move(key)), mode_(mode), data_(std::move(start)) {
    // Truncate and Append make the file visible on opening, before the first write.
    if (inPlace()) host_.overlay_[key_] = data_;
  }

  bool write(const char* data, size_t n) override {
    if (failed_ || committed_) return false;
    data_.append(data, n);
    if (inPlace()) host_.overlay_[key_] = data_;
    return true;
  }

  bool writeAt(uint64_t offset, const char* data, size_t n) override {
    // The offset is tested first so that the subtraction cannot wrap. With 10 bytes held, 2 at
    // offset 8 fit and 3 do not: this call replaces bytes and never extends the text. A refusal
    // sets failed_, which makes later writes and the commit fail too.
    if (failed_ || committed_ || mode_ == WriteMode::Append || offset > data_.size() ||
        n > data_.size() - offset) {
      failed_ = true;
      return false;
    }
    data_.replace(static_cast<size_t>(offset), n, data, n);
    if (inPlace()) host_.overlay_[key_] = data_;
    return true;
  }

  bool commit() override {
    if (failed_ || committed_) return false;
    committed_ = true;
    if (mode_ == WriteMode::Exclusive) {
      auto it = host_.overlay_.find(key_);
      if (it != host_.overlay_.end() && it->second) return false;
    }
    host_.overlay_[key_] = data_;
    return true;
  }

 private:
  bool inPlace() const { return mode_ == WriteMode::Truncate || mode_ == WriteMode::Append; }

  FuzzHost& host_;
  std::string key_;
  WriteMode mode_;
  std::string data_;
  bool failed_ = false;
  bool committed_ = false;
};

FuzzHost::FuzzHost(const std::string& root) : FakeHost(root) {
  setClock(Date{22, 12, 2026, 0}, TimeOfDay{12, 0, 0, 0});
}

void FuzzHost::reset() {
  overlay_.clear();
  console_.reset();
}

void FuzzHost::putFile(const std::string& path, const std::string& bytes) {
  overlay_[keyOf(path)] = bytes;
}

std::optional<std::string> FuzzHost::writtenFile(const std::string& path) {
  auto it = overlay_.find(keyOf(path));
  if (it == overlay_.end()) return std::nullopt;
  return it->second;
}

std::string FuzzHost::keyOf(const std::string& path) { return cp437ToLower(hostPath(path)); }

std::string FuzzHost::hostPath(const std::string& path) {
  auto it = hostPaths_.find(path);
  if (it != hostPaths_.end()) return it->second;
  // Fuzzed texts yield ever new paths, so the cache is emptied once it holds over 20000 entries.
  if (hostPaths_.size() > 20000) hostPaths_.clear();
  return hostPaths_[path] = FakeHost::hostPath(path);
}

const FuzzHost::DiskEntry& FuzzHost::disk(const std::string& path) {
  const std::string key = hostPath(path);
  auto it = disk_.find(key);
  if (it != disk_.end()) return it->second;
  // Emptying the cache invalidates references returned earlier, so a caller must finish with an
  // entry before it looks up another path.
  if (disk_.size() > 20000) disk_.clear();
  DiskEntry& entry = disk_[key];
  entry.directory = FakeHost::directoryExists(path);
  // Opening a directory for reading can succeed on some systems, so the directory flag overrides
  // an opened file.
  if (std::unique_ptr<InFile> file = FakeHost::openRead(path); file && !entry.directory) {
    entry.file = true;
    entry.stamp = file->stamp();
    char buf[16384];
    while (size_t n = file->read(buf, sizeof buf)) entry.bytes.append(buf, n);
  }
  return entry;
}

DosStamp FuzzHost::now() { return dosStampOf(today(), timeOfDay()); }

std::optional<std::string> FuzzHost::contentOf(const std::string& path) {
  auto it = overlay_.find(keyOf(path));
  if (it != overlay_.end()) return it->second;
  const DiskEntry& entry = disk(path);
  if (!entry.file) return std::nullopt;
  return entry.bytes;
}

bool FuzzHost::parentExists(const std::string& path) {
  const PathText split = splitPathText(path);
  if (split.components.empty()) return false;
  if (split.components.size() == 1) return true;  // the root or the current directory
  // Rebuilds the path without its last component: \a\b\c gives \a\b, and a\b gives a.
  std::string parent = split.absolute ? "\\" : "";
  for (size_t i = 0; i + 1 < split.components.size(); ++i) {
    if (i > 0) parent += '\\';
    parent += split.components[i];
  }
  return directoryExists(parent);
}

std::unique_ptr<InFile> FuzzHost::openRead(const std::string& path) {
  auto it = overlay_.find(keyOf(path));
  if (it == overlay_.end()) {
    const DiskEntry& entry = disk(path);
    if (!entry.file) return nullptr;
    return std::make_unique<MemoryInFile>(entry.bytes, entry.stamp);
  }
  if (!it->second) return nullptr;
  return std::make_unique<MemoryInFile>(*it->second, now());
}

std::unique_ptr<OutFile> FuzzHost::create(const std::string& path, WriteMode mode) {
  if (!parentExists(path) || directoryExists(path)) return nullptr;
  std::string start;
  // Append starts from the file's present bytes, so the first one on a working tree file copies it
  // into the overlay and leaves the disk alone.
  if (mode == WriteMode::Append) start = contentOf(path).value_or(std::string());
  return std::make_unique<OverlayOutFile>(*this, keyOf(path), mode, std::move(start));
}

bool FuzzHost::fileExists(const std::string& path) {
  auto it = overlay_.find(keyOf(path));
  if (it != overlay_.end()) return it->second.has_value();
  return disk(path).file;
}

bool FuzzHost::directoryExists(const std::string& path) { return disk(path).directory; }

EntryKind FuzzHost::entryKind(const std::string& path) {
  if (fileExists(path)) return EntryKind::File;
  return directoryExists(path) ? EntryKind::Directory : EntryKind::None;
}

std::string FuzzHost::directoryProblem(const std::string& path) {
  return directoryExists(path) ? std::string() : std::strerror(ENOENT);
}

bool FuzzHost::remove(const std::string& path) {
  if (!fileExists(path)) return false;
  // Erasing the entry instead would bring the working tree's file of that name back into view.
  overlay_[keyOf(path)] = std::nullopt;
  return true;
}

bool FuzzHost::stamp(const std::string& path, DosStamp& stamp) {
  auto it = overlay_.find(keyOf(path));
  if (it == overlay_.end()) {
    const DiskEntry& entry = disk(path);
    if (entry.file) stamp = entry.stamp;
    return entry.file;
  }
  if (!it->second) return false;
  stamp = now();
  return true;
}

bool FuzzHost::copy(const std::string& source, const std::string& destination) {
  std::optional<std::string> bytes = contentOf(source);
  if (!bytes || !parentExists(destination) || directoryExists(destination)) return false;
  overlay_[keyOf(destination)] = *bytes;
  return true;
}

bool FuzzHost::move(const std::string& source, const std::string& destination) {
  std::optional<std::string> bytes = contentOf(source);
  if (!bytes || !parentExists(destination) || directoryExists(destination)) return false;
  const std::string from = keyOf(source), to = keyOf(destination);
  // Two spellings of one file share a key. Without this return, the last assignment would mark the
  // file just stored as removed.
  if (from == to) return true;
  overlay_[to] = *bytes;
  overlay_[from] = std::nullopt;
  return true;
}

namespace {

// Directories the example configuration names that hold no file.
const char* const kEmptyDirectories[] = {"inbound", "netmail", "files",    "bad",
                                         "archive", "secure",  "templates"};

// The working tree, removed when the process ends normally.
struct WorkTree {
  WorkTree() {
    const char* env = std::getenv("ZELK_SOURCE_DIR");
    const fs::path examples = fs::path(env && *env ? env : ZELK_SOURCE_DIR_DEFAULT) / "examples";
    if (!fs::is_directory(examples)) {
      std::fprintf(stderr, "fuzz: no examples directory at %s (set ZELK_SOURCE_DIR)\n",
                   examples.c_str());
      std::abort();
    }
    std::string pattern = (fs::temp_directory_path() / "zelk-fuzz-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own buffer.
    if (!mkdtemp(pattern.data())) {
      std::perror("fuzz: mkdtemp");
      std::abort();
    }
    root = pattern;
    fs::copy(examples, root, fs::copy_options::recursive);
    for (const char* dir : kEmptyDirectories) fs::create_directories(fs::path(root) / dir);
  }
  ~WorkTree() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string root;
};

}  // namespace

const std::string& workTree() {
  static WorkTree tree;
  return tree.root;
}

FuzzHost& sharedHost() {
  // The argument completes the tree before the host, so at exit the host is destroyed first and
  // its directory is still there.
  static FuzzHost host(workTree());
  return host;
}

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz: property failed: %s\n", what);
  // abort() skips static destructors, so the working tree of a failed run stays on disk.
  std::abort();
}

}  // namespace zelk::fuzz
