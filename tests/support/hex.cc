/*
 * Converts bytes to hex text and back; the two functions undo each other.
 */
#include "support/hex.h"

#include <sstream>

namespace zelk::testing {

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up cannot give a negative index.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string bytesOf(const std::string& hexText) {
  std::istringstream in(hexText);
  std::string out, word;
  while (in >> word) out += static_cast<char>(std::stoi(word, nullptr, 16));
  return out;
}

}  // namespace zelk::testing
