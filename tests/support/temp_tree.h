// A real temporary directory for tests, removed again at the end.
#ifndef ZELK_TESTS_SUPPORT_TEMP_TREE_H_
#define ZELK_TESTS_SUPPORT_TEMP_TREE_H_

#include <string>
#include <vector>

namespace zelk::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The directory's absolute host path (no trailing slash).
  const std::string& root() const { return root_; }
  // root() + "/" + relative.
  std::string path(const std::string& relative) const;
  // Writes a file (creating its directories); bytes as given.
  void write(const std::string& relative, const std::string& bytes) const;
  // Creates a directory (and its parents).
  void mkdir(const std::string& relative) const;
  // Reads a whole file; throws when it cannot be read.
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  // The names in a directory, sorted.
  std::vector<std::string> list(const std::string& relative = ".") const;
  // Copies a whole directory tree from the host path `from` into `relative`.
  void copyTree(const std::string& from, const std::string& relative) const;

 private:
  std::string root_;
};

// The source tree (from ZELK_SOURCE_DIR, set by CTest).
std::string sourceDir();

// A whole file at a host path; empty when it cannot be read.
std::string readHostFile(const std::string& path);

}  // namespace zelk::testing

#endif  // ZELK_TESTS_SUPPORT_TEMP_TREE_H_
