/*
 * Decodes the bytes of a stored message into a view by reading fixed header offsets and taking the
 * remainder as text. It works on a padded copy, so the caller's bytes stay unchanged.
 */
#include "support/stored_message.h"

#include "mail/layout.h"

namespace zelk::testing {

StoredMessageView readStoredMessage(const std::string& bytes) {
  std::string b = bytes;
  // Without this padding, substr() below would throw on input shorter than the header; at exactly
  // the header size it gives an empty text.
  if (b.size() < kStoredHeaderSize) b.resize(kStoredHeaderSize, '\0');
  StoredMessageView m;
  m.from = getText(b, kMsgFromName, kMsgFromNameSize);
  m.to = getText(b, kMsgToName, kMsgToNameSize);
  m.subject = getText(b, kMsgSubject, kMsgSubjectSize);
  m.date = getText(b, kMsgDate, kMsgDateSize);
  m.dest = NodeAddress{getWord(b, kMsgDestZone), getWord(b, kMsgDestNet), getWord(b, kMsgDestNode),
                       getWord(b, kMsgDestPoint)};
  m.orig = NodeAddress{getWord(b, kMsgOrigZone), getWord(b, kMsgOrigNet), getWord(b, kMsgOrigNode),
                       getWord(b, kMsgOrigPoint)};
  m.attributes = getWord(b, kMsgAttributes);
  m.text = b.substr(kStoredHeaderSize);
  return m;
}

}  // namespace zelk::testing
