// What the nodelist merge takes from a text, found the plain way, to check
// the merge's own line reader against (in tests and in fuzzing).
#ifndef ZELK_TESTS_SUPPORT_PLAIN_READING_H_
#define ZELK_TESTS_SUPPORT_PLAIN_READING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace zelk::testing {

// A file held in memory, handed out in reads of at most `piece` bytes, so
// that lines fall across a reader's blocks anywhere.
class PieceFile : public InFile {
 public:
  PieceFile(std::string data, size_t piece) : data_(std::move(data)), piece_(piece) {}
  size_t read(char* buf, size_t n) override;
  bool seek(uint64_t offset) override;
  uint64_t size() override { return data_.size(); }
  DosStamp stamp() override { return DosStamp{}; }
  bool failed() const override { return false; }

 private:
  std::string data_;
  size_t piece_;
  size_t pos_ = 0;
};

// The lines as DOS text mode reads them (fgets with `longest` + 1 bytes,
// the rest of a longer line dropped), those whose first character is above
// blank, below 128 and not ";", each ended at its first CR or LF with its
// blanks as "_".
std::vector<std::string> plainEntryLines(const std::string& text, size_t longest);

// True when every character is printable 7-bit text (none below blank,
// none from 128 up).
bool printableText(const std::string& text);

}  // namespace zelk::testing

#endif  // ZELK_TESTS_SUPPORT_PLAIN_READING_H_
