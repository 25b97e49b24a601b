// The nodelist checksum: the CRC-16 of a nodelist's lines after the first,
// with polynomial 0x1021, initial value 0, bits taken most significant
// first and no final inversion (also known as the XMODEM CRC).
#ifndef ZELK_NODELIST_CRC16_H_
#define ZELK_NODELIST_CRC16_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk {

// The register after feeding n bytes into it; feeding a text in pieces
// gives the same value as feeding it whole.
uint16_t crc16Update(uint16_t crc, const char* data, size_t n);

// The checksum of a whole text (register started at 0).
inline uint16_t crc16(const std::string& bytes) {
  return crc16Update(0, bytes.data(), bytes.size());
}

// The checksum a nodelist file states and the one its bytes give, taken
// from the bytes as they are read, in pieces of any size. The first line
// states it: five digits at its end, after ":" and a blank (a CR and a few
// blanks after the digits are let pass). The bytes give the checksum of every
// byte after that line's LF up to the first Ctrl-Z (0x1A), which ends the
// text, or to the end of the file.
class NodelistChecksum {
 public:
  // Takes the next n bytes of the file.
  void add(const char* data, size_t n);

  // The five digits the first line ends in; empty when it ends in none (a
  // list made by hand, an empty file, bytes that are no nodelist).
  std::string stated() const;
  // The checksum of the bytes after the first line taken so far.
  uint16_t computed() const { return crc_; }
  // True when the first line states the checksum its bytes give.
  bool fits() const;

 private:
  enum class Part { FirstLine, Lines, Ended };
  Part part_ = Part::FirstLine;
  std::string tail_;  // the last bytes of the first line, at most kTail
  uint16_t crc_ = 0;
};

}  // namespace zelk

#endif  // ZELK_NODELIST_CRC16_H_
