#include "nodelist/crc16.h"

#include <array>

namespace zelk {

namespace {

constexpr uint16_t kPolynomial = 0x1021;
constexpr int kSlices = 8;

// kTables[0][b]: the register after feeding byte b into a register of 0;
// kTables[k][b]: the same followed by k zero bytes. Eight bytes are then
// taken in one step.
using Tables = std::array<std::array<uint16_t, 256>, kSlices>;

constexpr Tables makeTables() {
  Tables t{};
  for (int b = 0; b < 256; ++b) {
    uint16_t r = static_cast<uint16_t>(b << 8);
    for (int bit = 0; bit < 8; ++bit) {
      r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ kPolynomial : r << 1);
    }
    t[0][b] = r;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (int b = 0; b < 256; ++b) {
      const uint16_t prev = t[k - 1][b];
      t[k][b] = static_cast<uint16_t>((prev << 8) ^ t[0][prev >> 8]);
    }
  }
  return t;
}

constexpr Tables kTables = makeTables();

}  // namespace

uint16_t crc16Update(uint16_t crc, const char* data, size_t n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  while (n >= kSlices) {
    crc = static_cast<uint16_t>(kTables[7][p[0] ^ (crc >> 8)] ^ kTables[6][p[1] ^ (crc & 0xFF)] ^
                                kTables[5][p[2]] ^ kTables[4][p[3]] ^ kTables[3][p[4]] ^
                                kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]]);
    p += kSlices;
    n -= kSlices;
  }
  while (n-- > 0) crc = static_cast<uint16_t>((crc << 8) ^ kTables[0][(crc >> 8) ^ *p++]);
  return crc;
}

}  // namespace zelk
