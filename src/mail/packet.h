// Echomail as a mail packet (type 2 with the extended header fields)
// holding one message, addressed from the system to itself, for the local
// tosser to import into an echo area.
//
// Packet header, 58 bytes (integers 16-bit little-endian; every address
// field carries the one address given):
//
//   0 orig node   2 dest node   4 year   6 month (0..11)   8 day
//   10 hour   12 minute   14 second   16 baud (0)   18 type (2)
//   20 orig net   22 dest net   24 product low (0x3F)   25 major rev (1)
//   26 password[8] (zero)   34 orig zone   36 dest zone   38 aux net (0)
//   40 capability copy (00 01)   42 product high (0)   43 minor rev (0)
//   44 capability (0x0001)   46 orig zone   48 dest zone
//   50 orig point   52 dest point   54 product data[4] (zero)
//
// Packed message, 34 bytes: 0 type (2), 2 orig node, 4 dest node,
// 6 orig net, 8 dest net, 10 attributes (0x0101), 12 cost (0), 14 date[20];
// then the destination name, the sender's name and the subject, each ended
// by NUL; then the text: "AREA:" line (CR LF), MSGID, PID and CHARSET
// kludges, the body with line feeds turned into CR, a tear line starting
// with a CR of its own, the origin line, a NUL ending the text and two NULs
// ending the packet.
#ifndef ZELK_MAIL_PACKET_H_
#define ZELK_MAIL_PACKET_H_

#include <string>

#include "common/address.h"
#include "host/host.h"

namespace zelk {

struct Run;

constexpr size_t kPacketHeaderSize = 58;
constexpr size_t kPackedMessageHeaderSize = 34;

// Everything one echomail packet is made of.
struct EchoPacket {
  NodeAddress address;  // origin and destination of packet and message
  std::string fromName;
  std::string toName;
  std::string subject;
  std::string bodyFile;  // path text; a file that cannot be opened adds nothing
  std::string area;
  std::string originText;
  std::string pid;
  std::string directory;  // put in front of the file name unchanged
};

// The complete bytes of the packet written at `date` `time`, whose file
// carries the DOS stamp `fileStamp` (the MSGID). The body file is read
// through `host`.
std::string packetBytes(Host& host, const EchoPacket& packet, const Date& date,
                        const TimeOfDay& time, const DosStamp& fileStamp);

// The file name of a packet written at `time` on `date`: the directory
// followed by "%02d%02d%02d%02d.PKT" (day, hour, minute, second).
std::string packetFileName(const std::string& directory, const Date& date, const TimeOfDay& time);

// Writes the packet now (an existing file of the same name is replaced
// whole). Returns the packet's file name (a path text), or the empty text
// when it could not be written; nothing is then left behind. The body file
// is left in place.
std::string writePacket(Host& host, const EchoPacket& packet);

// Fatal error 5 code for an echomail packet that cannot be written (its
// directory is named).
constexpr long kPacketWriteCode = 33;

// Writes the work file as an echomail message into `area`: from the run's
// origin address, with the version text as sender's name and PID, to
// "Alle", into the packet directory `directory`. Returns the packet's file
// name; a packet that cannot be written ends the run with fatal error 5
// (code 33), so that nothing the run then records says it was posted.
std::string writeEchoPacket(Run& run, const std::string& area, const std::string& subject,
                            const std::string& originText, const std::string& directory);

}  // namespace zelk

#endif  // ZELK_MAIL_PACKET_H_
