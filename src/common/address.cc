// FidoNet node addresses: parsing from text, printing and ordering.
#include "common/address.h"

#include <cstddef>
#include <tuple>

namespace zelk {

namespace {

// The longest address text the parser takes.
constexpr size_t kMaxAddressText = 25;

// Spelled out rather than taken from isspace, so neither the locale nor a negative char can change
// the result.
bool isAtoiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading number of text[begin, end) as atoi reads it, modulo 2^32.
uint32_t numberIn(const char* text, size_t begin, size_t end) {
  size_t i = begin;
  while (i < end && isAtoiSpace(text[i])) ++i;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned, so a long run of digits wraps modulo 2^32 where a signed value would overflow with
  // undefined behaviour: "4294967297" gives 1.
  uint32_t value = 0;
  while (i < end && text[i] >= '0' && text[i] <= '9') {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    ++i;
  }
  // Negation modulo 2^32: "-1" gives 4294967295, which fieldIn cuts to 65535 and leadingNumber
  // returns as -1.
  return negative ? 0u - value : value;
}

// Keeps the low 16 bits, so 70000 becomes 4464. The earlier wrap at 2^32 does no harm, because
// 65536 divides it.
uint16_t fieldIn(const std::string& text, size_t begin, size_t end) {
  return static_cast<uint16_t>(numberIn(text.data(), begin, end) & 0xFFFFu);
}

}  // namespace

bool NodeAddress::operator<(const NodeAddress& o) const {
  return std::tie(zone, net, node, point) < std::tie(o.zone, o.net, o.node, o.point);
}

bool parseAddress(const std::string& text, NodeAddress& out) {
  if (text.size() > kMaxAddressText) return false;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  // Searching from after the colon refuses "2/240:1", whose only slash comes first.
  const size_t slash = text.find('/', colon + 1);
  if (slash == std::string::npos) return false;
  const size_t dot = text.find('.', slash + 1);
  NodeAddress a;
  a.zone = fieldIn(text, 0, colon);
  a.net = fieldIn(text, colon + 1, slash);
  if (dot == std::string::npos) {
    a.node = fieldIn(text, slash + 1, text.size());
  } else {
    a.node = fieldIn(text, slash + 1, dot);
    a.point = fieldIn(text, dot + 1, text.size());
  }
  out = a;
  return true;
}

std::string formatAddress(const NodeAddress& address) {
  // A log line may name an address for each line of a large update.
  char text[4 * 5 + 3];
  // Four fields of up to five digits and three separators fill the 23 characters exactly. There is
  // no room for a terminating NUL, so the string is built from the two pointers.
  char* end = text;
  auto field = [&](uint16_t v) {
    char digits[5];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse; testing at the end lets 0 still
    // give one digit.
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v = static_cast<uint16_t>(v / 10);
    } while (v != 0);
    while (n > 0) *end++ = digits[--n];
  };
  field(address.zone);
  *end++ = ':';
  field(address.net);
  *end++ = '/';
  field(address.node);
  if (address.point != 0) {
    *end++ = '.';
    field(address.point);
  }
  return std::string(text, end);
}

bool beginsWithAddress(const std::string& text, const NodeAddress& address) {
  const std::string written = formatAddress(address);
  if (text.compare(0, written.size(), written) != 0) return false;
  size_t end = written.size();
  // Needs a zero after the dot, so for "2:24/1." the end stays on the dot and the check below
  // refuses it. "2:24/1.05" passes the zero and is refused at the 5.
  if (address.point == 0 && end + 1 < text.size() && text[end] == '.' && text[end + 1] == '0') {
    end += 2;
    while (end < text.size() && text[end] == '0') ++end;
  }
  if (end == text.size()) return true;
  const char next = text[end];
  return !(next >= '0' && next <= '9') && next != '.' && next != '/' && next != ':';
}

int32_t leadingNumber(const std::string& text) { return leadingNumber(text.data(), text.size()); }

int32_t leadingNumber(const char* text, size_t length) {
  return static_cast<int32_t>(numberIn(text, 0, length));
}

}  // namespace zelk
