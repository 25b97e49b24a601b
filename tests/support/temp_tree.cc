/*
 * Gives a test its own directory on the real file system, plus helpers that read host files
 * outside it. The constructor creates the root, path() places the relative names of the other
 * methods under it, and the destructor deletes the whole tree.
 */
#include "support/temp_tree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zelk::testing {

TempTree::TempTree() {
  std::string tmpl = (fs::temp_directory_path() / "zelk-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs the string's writable buffer,
  // and tmpl then holds the created name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
}

TempTree::~TempTree() {
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing out of the
  // destructor.
  fs::remove_all(root_, ec);
}

std::string TempTree::path(const std::string& relative) const { return root_ + "/" + relative; }

void TempTree::write(const std::string& relative, const std::string& bytes) const {
  fs::path p = path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

void TempTree::mkdir(const std::string& relative) const { fs::create_directories(path(relative)); }

std::string TempTree::read(const std::string& relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path(relative));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempTree::exists(const std::string& relative) const { return fs::exists(path(relative)); }

std::vector<std::string> TempTree::list(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path(relative))) names.push_back(e.path().filename());
  // Directory iteration has no specified order, so sorting makes results comparable between runs.
  std::sort(names.begin(), names.end());
  return names;
}

void TempTree::copyTree(const std::string& from, const std::string& relative) const {
  fs::create_directories(path(relative));
  // Without overwrite_existing, a file already present at the target would make the copy fail.
  fs::copy(from, path(relative),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string sourceDir() {
  const char* dir = std::getenv("ZELK_SOURCE_DIR");
  return dir ? dir : ZELK_SOURCE_DIR_DEFAULT;
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that failed to open yields an end iterator at once, hence the empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zelk::testing
