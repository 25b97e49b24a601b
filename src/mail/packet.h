// Echomail as a mail packet (type 2 with the extended header fields)
// holding one message, addressed from the system to itself, for the local
// tosser to import into an echo area.
//
// The packet header (58 bytes) and the packed message header (34 bytes)
// are laid out in mail/layout.h; every address field carries the one
// address given, the baud, password, aux net, product high, minor revision
// and product data fields stay zero, the packed message's attributes are
// 0x0101 and its cost 0. After the packed message header come the
// destination name, the sender's name and the subject, each ended
// by NUL; then the text: "AREA:" line (CR LF), MSGID, PID and CHARSET
// kludges, the body with line feeds turned into CR, a tear line starting
// with a CR of its own, the origin line, a NUL ending the text and two NULs
// ending the packet.
#ifndef ZELK_MAIL_PACKET_H_
#define ZELK_MAIL_PACKET_H_

#include <string>

#include "common/address.h"
#include "host/host.h"
#include "mail/layout.h"

namespace zelk {

struct Run;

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
