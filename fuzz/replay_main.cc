// Runs a fuzz target's entry point once over every file of the directories
// (or files) named on the command line, in name order, so that the seed
// corpus and the kept findings are replayed by the normal test run without
// libFuzzer. A missing directory is reported and skipped; hidden files are
// skipped. Exits 0 when every input was run (a failing input aborts).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

bool runFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long count = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg(argv[i]);
    if (fs::is_regular_file(arg)) {
      ok = runFile(arg) && ok;
      ++count;
      continue;
    }
    if (!fs::is_directory(arg)) {
      std::printf("%s: no such directory, skipped\n", argv[i]);
      continue;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(arg))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      ok = runFile(file) && ok;
      ++count;
    }
  }
  std::printf("%ld inputs replayed\n", count);
  return ok ? 0 : 1;
}
