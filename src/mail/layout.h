// The byte layouts of the FTS-0001 stored message (the .MSG file) and of
// the type-2 mail packet, as the writers lay them out and the tests read
// them back. Integers are 16-bit little-endian; a text field holds its text
// followed by at least one NUL.
#ifndef ZELK_MAIL_LAYOUT_H_
#define ZELK_MAIL_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk {

// The stored message: a 190-byte header, then the text.
constexpr size_t kStoredHeaderSize = 190;
constexpr size_t kMsgFromName = 0;  // from name[36]
constexpr size_t kMsgFromNameSize = 36;
constexpr size_t kMsgToName = 36;  // to name[36]
constexpr size_t kMsgToNameSize = 36;
constexpr size_t kMsgSubject = 72;  // subject[72]
constexpr size_t kMsgSubjectSize = 72;
constexpr size_t kMsgDate = 144;  // date[20], "22 Dec 26  12:00:00"
constexpr size_t kMsgDateSize = 20;
constexpr size_t kMsgTimesRead = 164;
constexpr size_t kMsgDestNode = 166;
constexpr size_t kMsgOrigNode = 168;
constexpr size_t kMsgCost = 170;
constexpr size_t kMsgOrigNet = 172;
constexpr size_t kMsgDestNet = 174;
constexpr size_t kMsgDestZone = 176;
constexpr size_t kMsgOrigZone = 178;
constexpr size_t kMsgDestPoint = 180;
constexpr size_t kMsgOrigPoint = 182;
constexpr size_t kMsgReplyTo = 184;
constexpr size_t kMsgAttributes = 186;
constexpr size_t kMsgNextReply = 188;

// The type-2 packet header (with the extended fields), 58 bytes.
constexpr size_t kPacketHeaderSize = 58;
constexpr size_t kPktOrigNode = 0;
constexpr size_t kPktDestNode = 2;
constexpr size_t kPktYear = 4;
constexpr size_t kPktMonth = 6;  // 0..11
constexpr size_t kPktDay = 8;
constexpr size_t kPktHour = 10;
constexpr size_t kPktMinute = 12;
constexpr size_t kPktSecond = 14;
constexpr size_t kPktBaud = 16;
constexpr size_t kPktType = 18;  // kPacketType
constexpr size_t kPktOrigNet = 20;
constexpr size_t kPktDestNet = 22;
constexpr size_t kPktProductLow = 24;     // one byte
constexpr size_t kPktMajorRevision = 25;  // one byte
constexpr size_t kPktPassword = 26;       // password[8]
constexpr size_t kPktQOrigZone = 34;
constexpr size_t kPktQDestZone = 36;
constexpr size_t kPktAuxNet = 38;
constexpr size_t kPktCapabilityCopy = 40;  // the capability word byte-swapped
constexpr size_t kPktProductHigh = 42;     // one byte
constexpr size_t kPktMinorRevision = 43;   // one byte
constexpr size_t kPktCapability = 44;
constexpr size_t kPktOrigZone = 46;
constexpr size_t kPktDestZone = 48;
constexpr size_t kPktOrigPoint = 50;
constexpr size_t kPktDestPoint = 52;
constexpr size_t kPktProductData = 54;  // product data[4]

constexpr uint16_t kPacketType = 2;
constexpr unsigned char kProductCodeLow = 0x3F;
constexpr unsigned char kMajorRevision = 1;
constexpr uint16_t kCapabilityType2Plus = 0x0001;

// The packed message that follows the packet header, 34 bytes; then the
// destination name, the sender's name and the subject, each ended by NUL,
// and the text.
constexpr size_t kPackedMessageHeaderSize = 34;
constexpr size_t kPmType = 0;  // kPackedMessageType
constexpr size_t kPmOrigNode = 2;
constexpr size_t kPmDestNode = 4;
constexpr size_t kPmOrigNet = 6;
constexpr size_t kPmDestNet = 8;
constexpr size_t kPmAttributes = 10;
constexpr size_t kPmCost = 12;
constexpr size_t kPmDate = 14;  // date[20], as in the stored message
constexpr size_t kPmDateSize = 20;

constexpr uint16_t kPackedMessageType = 2;

// Puts a 16-bit little-endian word at `offset`.
inline void putWord(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// Puts a text into a field of `width` bytes, cut so that a NUL ends it (the
// field is taken to be zero already).
inline void putText(std::string& bytes, size_t offset, size_t width, const std::string& text) {
  const size_t n = text.size() < width - 1 ? text.size() : width - 1;
  bytes.replace(offset, n, text, 0, n);
}

// The 16-bit little-endian word at `offset`.
inline uint16_t getWord(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// The text of a field of `width` bytes at `offset`, up to its first NUL.
inline std::string getText(const std::string& bytes, size_t offset, size_t width) {
  const std::string field = bytes.substr(offset, width);
  return field.substr(0, field.find('\0'));
}

}  // namespace zelk

#endif  // ZELK_MAIL_LAYOUT_H_
