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

void putWord(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// The body file's text as DOS text mode reads it, line feeds turned into CR.
std::string bodyText(Host& host, const std::string& bodyFile) {
  std::string text;
  std::unique_ptr<InFile> in = host.openRead(bodyFile);
  if (!in) return text;
  LineReader reader(*in);
  std::string block;
  while (reader.getLine(block, kBodyBlockChars)) text += block;
  for (char& c : text)
    if (c == '\n') c = '\r';
  return text;
}

}  // namespace

std::string packetFileName(const std::string& directory, const Date& date, const TimeOfDay& time) {
  return directory + formatText("%02d%02d%02d%02d.PKT", {Short(date.day), Short(time.hour),
                                                         Short(time.minute), Short(time.second)});
}

std::string packetBytes(Host& host, const EchoPacket& p, const Date& date, const TimeOfDay& time,
                        const DosStamp& fileStamp) {
  const NodeAddress& a = p.address;
  std::string bytes(kPacketHeaderSize + kPackedMessageHeaderSize, '\0');
  putWord(bytes, 0, a.node);
  putWord(bytes, 2, a.node);
  putWord(bytes, 4, static_cast<uint16_t>(date.year));
  putWord(bytes, 6, static_cast<uint16_t>(date.month - 1));
  putWord(bytes, 8, static_cast<uint16_t>(date.day));
  putWord(bytes, 10, static_cast<uint16_t>(time.hour));
  putWord(bytes, 12, static_cast<uint16_t>(time.minute));
  putWord(bytes, 14, static_cast<uint16_t>(time.second));
  putWord(bytes, 18, 2);
  putWord(bytes, 20, a.net);
  putWord(bytes, 22, a.net);
  bytes[24] = 0x3F;
  bytes[25] = 1;
  putWord(bytes, 34, a.zone);
  putWord(bytes, 36, a.zone);
  bytes[40] = 0x00;
  bytes[41] = 0x01;
  putWord(bytes, 44, 0x0001);
  putWord(bytes, 46, a.zone);
  putWord(bytes, 48, a.zone);
  putWord(bytes, 50, a.point);
  putWord(bytes, 52, a.point);

  const size_t m = kPacketHeaderSize;
  putWord(bytes, m + 0, 2);
  putWord(bytes, m + 2, a.node);
  putWord(bytes, m + 4, a.node);
  putWord(bytes, m + 6, a.net);
  putWord(bytes, m + 8, a.net);
  putWord(bytes, m + 10, 0x0101);
  const std::string dateText = messageDateText(date, time);
  bytes.replace(m + 14, dateText.size() < 19 ? dateText.size() : 19, dateText, 0, 19);

  for (const std::string* name : {&p.toName, &p.fromName, &p.subject}) {
    bytes += *name;
    bytes += '\0';
  }
  const std::string address = formatAddress(a);
  bytes += "AREA:" + p.area + "\r\n";
  bytes += formatText("%cMSGID: %s %04x%04x\r",
                      {Char(1), address, UShort(fileStamp.date), UShort(fileStamp.time)});
  bytes += formatText("%cPID: %s\r", {Char(1), p.pid});
  bytes += formatText("%cCHARSET: IBMPC\r", {Char(1)});
  bytes += bodyText(host, p.bodyFile);
  bytes += "\r--- " + p.pid + "\r";
  bytes += " * Origin: " + p.originText + " (" + address + ")\r";
  bytes += std::string(3, '\0');
  return bytes;
}

std::string writePacket(Host& host, const EchoPacket& packet) {
  const Date date = host.today();
  const TimeOfDay time = host.timeOfDay();
  const std::string name = packetFileName(packet.directory, date, time);
  std::unique_ptr<OutFile> out = host.create(name, WriteMode::Replace);
  if (!out) return std::string();
  // The file carries the time it is written at; the MSGID is that stamp.
  const DosStamp stamp = dosStampOf(host.today(), host.timeOfDay());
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
  p.bodyFile = kWorkFileName;
  p.area = area;
  p.originText = originText;
  p.pid = kVersionText;
  p.directory = directory;
  const std::string name = writePacket(run.host, p);
  if (name.empty()) endRun(run, kOpenFailed, {directory, Long(kPacketWriteCode)});
  return name;
}

}  // namespace zelk
