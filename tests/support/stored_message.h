// A stored message (.MSG) read back as a mail reader shows it, for the
// tests that decode the messages a run wrote.
#ifndef ZELK_TESTS_SUPPORT_STORED_MESSAGE_H_
#define ZELK_TESTS_SUPPORT_STORED_MESSAGE_H_

#include <cstdint>
#include <string>

#include "common/address.h"

namespace zelk::testing {

struct StoredMessageView {
  std::string from, to, subject, date;
  NodeAddress dest, orig;
  uint16_t attributes = 0;
  std::string text;  // everything after the header, as stored (CP437)
};

// The header fields and the text of a stored message's bytes (a file
// shorter than the header gives what it holds, the rest empty).
StoredMessageView readStoredMessage(const std::string& bytes);

}  // namespace zelk::testing

#endif  // ZELK_TESTS_SUPPORT_STORED_MESSAGE_H_
