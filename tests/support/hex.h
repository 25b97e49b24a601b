// Bytes as hex text and back, for tests that compare binary files with a
// layout worked out by hand.
#ifndef ZELK_TESTS_SUPPORT_HEX_H_
#define ZELK_TESTS_SUPPORT_HEX_H_

#include <string>

namespace zelk::testing {

// "5a 65 6c": two lower-case digits a byte, separated by blanks.
std::string hex(const std::string& bytes);

// Hex text (blanks and line breaks ignored) to bytes.
std::string bytesOf(const std::string& hexText);

}  // namespace zelk::testing

#endif  // ZELK_TESTS_SUPPORT_HEX_H_
