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

}  // namespace zelk

#endif  // ZELK_NODELIST_CRC16_H_
