/*
 * Serves a text from memory as a file and picks out its entry lines in a simple way, as a
 * yardstick for another reader. PieceFile caps each read, and plainEntryLines pulls lines from one
 * through LineReader.
 */
#include "support/plain_reading.h"

#include <algorithm>

#include "common/text.h"

namespace zelk::testing {

size_t PieceFile::read(char* buf, size_t n) {
  const size_t take = std::min({n, piece_, data_.size() - pos_});
  std::copy(data_.data() + pos_, data_.data() + pos_ + take, buf);
  pos_ += take;
  return take;
}

bool PieceFile::seek(uint64_t offset) {
  // Clamping to the size keeps pos_ from passing the end, so the unsigned subtraction in read()
  // cannot wrap.
  pos_ = static_cast<size_t>(std::min<uint64_t>(offset, data_.size()));
  return true;
}

std::vector<std::string> plainEntryLines(const std::string& text, size_t longest) {
  PieceFile file(text, text.size() + 1);
  LineReader reader(file);
  std::vector<std::string> lines;
  std::string line, rest;
  while (reader.getLine(line, longest)) {
    if (line.size() == longest && line.back() != '\n') {
      // With longest 4, "abcdefg\n" yields "abcd"; this loop then swallows "efg\n".
      while (reader.getLine(rest, longest) && rest.back() != '\n') {
      }
    }
    const unsigned char first = static_cast<unsigned char>(line[0]);
    if (first <= ' ' || first >= 128 || first == ';') continue;
    std::string prepared = line.substr(0, line.find_first_of("\r\n"));
    std::replace(prepared.begin(), prepared.end(), ' ', '_');
    lines.push_back(prepared);
  }
  return lines;
}

bool printableText(const std::string& text) {
  for (unsigned char c : text)
    if (c < ' ' || c >= 128) return false;
  return true;
}

}  // namespace zelk::testing
