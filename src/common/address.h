// FidoNet node addresses: zone:net/node[.point].
#ifndef ZELK_COMMON_ADDRESS_H_
#define ZELK_COMMON_ADDRESS_H_

#include <cstdint>
#include <string>

namespace zelk {

struct NodeAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;

  bool operator==(const NodeAddress& o) const {
    return zone == o.zone && net == o.net && node == o.node && point == o.point;
  }
  bool operator!=(const NodeAddress& o) const { return !(*this == o); }
  // Field by field, each as an unsigned number (the order of the nodelist).
  bool operator<(const NodeAddress& o) const;
};

// Parses "zone:net/node[.point]". Each number is read as C's atoi reads it
// (blanks, a sign, digits; no digits give 0; the rest ignored) and kept
// modulo 65536. Fails without a ":" or without a "/" after it, and for a
// text longer than 25 characters. `out` is set only on success.
bool parseAddress(const std::string& text, NodeAddress& out);

// "%u:%u/%u.%u", or "%u:%u/%u" when the point is 0: each field as the
// unsigned 16-bit number it is (a node 60095 of a list prints as 60095).
std::string formatAddress(const NodeAddress& address);

// True when `text` begins with `address` as formatAddress writes it and the
// address ends there: what follows that does not go on with the address (a
// domain suffix "@fidonet", a blank) is not looked at, but 2:24/1 is not at
// the start of 2:24/10 or of 2:24/1.5. A point 0 written out ("2:24/1.0",
// "2:24/1.00") is the address without a point.
bool beginsWithAddress(const std::string& text, const NodeAddress& address);

// The number at the start of a text as C's atoi reads it, modulo 2^32
// (leading blanks and tabs skipped, one optional sign, digits up to the
// first non-digit; no digits give 0).
int32_t leadingNumber(const std::string& text);
int32_t leadingNumber(const char* text, size_t length);

}  // namespace zelk

#endif  // ZELK_COMMON_ADDRESS_H_
