/*
 * Builds a mail packet holding one echomail message and writes it to disk under a name made from
 * the clock. writeEchoPacket fills an EchoPacket from the run and passes it to writePacket, which
 * reads the clock, creates the file, has packetBytes compose the content and commits it. Failures
 * come back as an empty name, and only writeEchoPacket turns that into the end of the run.
 */
#include "mail/packet.h"

#include "common/format.h"
#include "common/text.h"
#include "mail/netmail.h"
#include "mail/templates.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

namespace {

// The body is copied in blocks of this many characters.
constexpr size_t kBodyBlockChars = 80;

// The attributes of the packed message: private and local.
constexpr uint16_t kEchoAttributes = 0x0101;

// The body file's text as DOS text mode reads it, line feeds turned into CR.
std::string bodyText(Host& host, const std::string& bodyFile) {
  std::string text;
  std::unique_ptr<InFile> in = host.openRead(bodyFile);
  if (!in) return text;
  LineReader reader(*in);
  // Blocks keep their line feeds and are joined with nothing in between, so the block size leaves
  // no trace: a line of 200 characters stays one line.
  std::string block;
  while (reader.getLine(block, kBodyBlockChars)) text += block;
  for (char& c : text)
    if (c == '\n') c = '\r';
  return text;
}

}  // namespace

std::string packetFileName(const std::string& directory, const Date& date, const TimeOfDay& time) {
  // Month and year are not in the name, so packets written at the same time on the same day of two
  // months share it, as do two within one second.
  return directory + formatText("%02d%02d%02d%02d.PKT", {Short(date.day), Short(time.hour),
                                                         Short(time.minute), Short(time.second)});
}

std::string packetBytes(Host& host, const EchoPacket& p, const Date& date, const TimeOfDay& time,
                        const DosStamp& fileStamp) {
  const NodeAddress& a = p.address;
  // Both headers exist as zeros from the start and are filled in place by offset. The texts of
  // variable length may only be appended after them.
  std::string bytes(kPacketHeaderSize + kPackedMessageHeaderSize, '\0');
  putWord(bytes, kPktOrigNode, a.node);
  putWord(bytes, kPktDestNode, a.node);
  putWord(bytes, kPktYear, static_cast<uint16_t>(date.year));
  // The packet counts months from 0, so March is stored as 2.
  putWord(bytes, kPktMonth, static_cast<uint16_t>(date.month - 1));
  putWord(bytes, kPktDay, static_cast<uint16_t>(date.day));
  putWord(bytes, kPktHour, static_cast<uint16_t>(time.hour));
  putWord(bytes, kPktMinute, static_cast<uint16_t>(time.minute));
  putWord(bytes, kPktSecond, static_cast<uint16_t>(time.second));
  putWord(bytes, kPktType, kPacketType);
  putWord(bytes, kPktOrigNet, a.net);
  putWord(bytes, kPktDestNet, a.net);
  bytes[kPktProductLow] = static_cast<char>(kProductCodeLow);
  bytes[kPktMajorRevision] = static_cast<char>(kMajorRevision);
  putWord(bytes, kPktQOrigZone, a.zone);
  putWord(bytes, kPktQDestZone, a.zone);
  // The copy holds the capability word with its bytes swapped: 0x0001 here becomes 0x0100.
  putWord(bytes, kPktCapabilityCopy, static_cast<uint16_t>(kCapabilityType2Plus << 8));
  putWord(bytes, kPktCapability, kCapabilityType2Plus);
  putWord(bytes, kPktOrigZone, a.zone);
  putWord(bytes, kPktDestZone, a.zone);
  putWord(bytes, kPktOrigPoint, a.point);
  putWord(bytes, kPktDestPoint, a.point);

  const size_t m = kPacketHeaderSize;
  putWord(bytes, m + kPmType, kPackedMessageType);
  putWord(bytes, m + kPmOrigNode, a.node);
  putWord(bytes, m + kPmDestNode, a.node);
  putWord(bytes, m + kPmOrigNet, a.net);
  putWord(bytes, m + kPmDestNet, a.net);
  putWord(bytes, m + kPmAttributes, kEchoAttributes);
  putText(bytes, m + kPmDate, kPmDateSize, messageDateText(date, time));

  // The order is fixed, since only the NULs separate the three texts. They are appended as they
  // are, so a percent sign in them is not read as a format.
  for (const std::string* name : {&p.toName, &p.fromName, &p.subject}) {
    bytes += *name;
    bytes += '\0';
  }
  const std::string address = formatAddress(a);
  bytes += "AREA:" + p.area + "\r\n";
  // The serial number is the DOS date followed by the DOS time, four hex digits each: 0x5c65 and
  // 0x73c4 give 5c6573c4.
  bytes += formatText("%cMSGID: %s %04x%04x\r",
                      {Char(1), address, UShort(fileStamp.date), UShort(fileStamp.time)});
  bytes += formatText("%cPID: %s\r", {Char(1), p.pid});
  bytes += formatText("%cCHARSET: IBMPC\r", {Char(1)});
  bytes += bodyText(host, p.bodyFile);
  // The leading CR ends a last body line that had no line feed; after a body that ends in CR it
  // makes an empty line.
  bytes += "\r--- " + p.pid + "\r";
  bytes += " * Origin: " + p.originText + " (" + address + ")\r";
  bytes += std::string(3, '\0');
  return bytes;
}

std::string writePacket(Host& host, const EchoPacket& packet) {
  // One reading serves both the file name and the header, so the two agree even if the clock moves
  // on while the file is created.
  const Date date = host.today();
  const TimeOfDay time = host.timeOfDay();
  const std::string name = packetFileName(packet.directory, date, time);
  std::unique_ptr<OutFile> out = host.create(name, WriteMode::Replace);
  if (!out) return std::string();
  // The file carries the time it is written at; the MSGID is that stamp.
  const DosStamp stamp = dosStampOf(host.today(), host.timeOfDay());
  // Leaving before commit gives the file up, so no partial packet stays in the directory.
  if (!out->write(packetBytes(host, packet, date, time, stamp))) return std::string();
  if (!out->commit()) return std::string();
  return name;
}

std::string writeEchoPacket(Run& run, const std::string& area, const std::string& subject,
                            const std::string& originText, const std::string& directory) {
  EchoPacket p;
  p.address = run.config.originAddress;
  p.fromName = kVersionText;
  p.toName = catalogueText(kToAll);
  p.subject = subject;
  // The body comes from the work file, which the caller must have written before this call.
  p.bodyFile = kWorkFileName;
  p.area = area;
  p.originText = originText;
  p.pid = kVersionText;
  p.directory = directory;
  const std::string name = writePacket(run.host, p);
  // endRun does not return here: it throws RunEnded, so the name returned below is never empty.
  if (name.empty()) endRun(run, kOpenFailed, {directory, Long(kPacketWriteCode)});
  return name;
}

}  // namespace zelk
