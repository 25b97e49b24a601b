#include "mail/netmail.h"

#include <algorithm>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "mail/templates.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

namespace {

// Message numbers are 16-bit in the last-read file; none above is used.
constexpr long kHighestNumber = 65535;

// Appends the body file's lines, each ended by CR, as the message text
// carries them: pieces of up to 79 characters, each cut at its first CR or
// LF; a read at the end of the file that finds nothing still gives an empty
// line.
void appendBody(Host& host, const std::string& bodyFile, std::string& text) {
  std::unique_ptr<InFile> in = host.openRead(bodyFile);
  if (!in) return;
  LineReader reader(*in);
  bool atEnd = false;
  while (!atEnd) {
    std::string piece;
    const bool got = reader.getLine(piece, kBodyPieceChars);
    // The end of the file is reached by a read that finds nothing or stops
    // short of both a line feed and a full piece.
    if (!got || reader.failed() || (piece.back() != '\n' && piece.size() < kBodyPieceChars))
      atEnd = true;
    const size_t cut = piece.find_first_of("\r\n");
    if (cut != std::string::npos) piece.resize(cut);
    text += piece;
    text += '\r';
  }
}

std::string addressText(const NodeAddress& a) { return formatAddress(a); }

}  // namespace

std::string messageDateText(const Date& date, const TimeOfDay& time) {
  return formatText("%02d %s %02d  %02d:%02d:%02d",
                    {Short(date.day), monthAbbrev(date.month), Short(date.year % 100),
                     Short(time.hour), Short(time.minute), Short(time.second)});
}

uint16_t lastReadNumber(Host& host, const std::string& netmailDir) {
  std::unique_ptr<InFile> in = host.openRead(netmailDir + "LASTREAD.");
  if (!in) return 0;
  unsigned char b[2];
  if (in->read(reinterpret_cast<char*>(b), 2) != 2) return 0;
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

namespace {

// The header of a stored message written at `date` `time`.
std::string storedHeader(const StoredMessage& m, const std::string& attachmentName,
                         const Date& date, const TimeOfDay& time) {
  const bool attached = m.attachment.has_value();
  std::string bytes(kStoredHeaderSize, '\0');
  putText(bytes, kMsgFromName, kMsgFromNameSize, m.fromName);
  putText(bytes, kMsgToName, kMsgToNameSize, m.toName);
  putText(bytes, kMsgSubject, kMsgSubjectSize, attached ? attachmentName : m.subject);
  putText(bytes, kMsgDate, kMsgDateSize, messageDateText(date, time));
  putWord(bytes, kMsgDestNode, m.destination.node);
  putWord(bytes, kMsgOrigNode, m.origin.node);
  putWord(bytes, kMsgOrigNet, m.origin.net);
  putWord(bytes, kMsgDestNet, m.destination.net);
  putWord(bytes, kMsgDestZone, m.destination.zone);
  putWord(bytes, kMsgOrigZone, m.origin.zone);
  putWord(bytes, kMsgOrigPoint, m.origin.point);
  uint16_t attributes = kAttrPrivate | kAttrKillSent | kAttrLocal;
  if (attached) attributes |= kAttrFileAttached;
  if (m.crash) attributes |= kAttrCrash;
  putWord(bytes, kMsgAttributes, attributes);
  return bytes;
}

// The host path of the attachment as the subject names it; false when it
// does not fit the field.
bool attachmentNameOf(Host& host, const StoredMessage& message, std::string& name) {
  name.clear();
  if (!message.attachment) return true;
  // The mailer opens the attachment by the name in the subject: a name
  // that does not fit the field cannot be sent at all.
  name = host.hostPath(*message.attachment);
  return name.size() <= kSubjectFieldChars;
}

std::string messagePath(const std::string& netmailDir, long number) {
  return netmailDir + std::to_string(number) + ".msg";
}

// Resolved without regard to case, so N.MSG counts as taken too; so does
// anything else of that name (a directory, a link), which a message could
// not take either.
bool numberTaken(Host& host, const std::string& path) {
  return host.entryKind(path) != EntryKind::None;
}

// The numbers of the messages in the directory (N.msg as the number is
// written, without leading zeros).
std::vector<bool> listedNumbers(Host& host, const std::string& netmailDir) {
  std::vector<bool> listed(kHighestNumber + 1, false);
  for (const std::string& name : host.find(netmailDir + "*.msg")) {
    long n = 0;
    size_t i = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && n <= kHighestNumber; ++i)
      n = n * 10 + (name[i] - '0');
    if (i > 0 && i + 4 == name.size() && name[0] != '0' && n <= kHighestNumber)
      listed[static_cast<size_t>(n)] = true;
  }
  return listed;
}

// The numbers taken as `seen` knows them, listed when it does not yet.
const std::vector<bool>& numbersSeen(Host& host, const std::string& netmailDir,
                                     MessageNumbers& seen) {
  if (seen.taken.empty() || seen.directory != netmailDir) {
    seen.directory = netmailDir;
    seen.taken = listedNumbers(host, netmailDir);
  }
  return seen.taken;
}

// The first number from `from` on without a message in the directory (0
// when none up to 65535 is free). The directory is listed once (or known
// from `seen`); a number free in the listing is looked at once more, so a
// message (or a directory of that name) that came since is passed over.
long firstFreeNumber(Host& host, const std::string& netmailDir, long from, MessageNumbers* seen) {
  std::vector<bool> own;
  if (!seen) own = listedNumbers(host, netmailDir);
  const std::vector<bool>& listed = seen ? numbersSeen(host, netmailDir, *seen) : own;
  for (long n = std::max(from, 1L); n <= kHighestNumber; ++n) {
    if (listed[static_cast<size_t>(n)]) continue;
    if (!numberTaken(host, messagePath(netmailDir, n))) return n;
  }
  return 0;
}

}  // namespace

std::string storedMessageBytes(Host& host, const StoredMessage& m,
                               const std::string& attachmentName) {
  const bool attached = m.attachment.has_value();
  std::string bytes = storedHeader(m, attachmentName, host.today(), host.timeOfDay());
  bytes +=
      formatText("%cINTL %s %s\r", {Char(1), addressText(m.destination), addressText(m.origin)});
  bytes += formatText(attached ? "%cFLAGS PVT %sK/S DIR KFS\r" : "%cFLAGS PVT %sK/S\r",
                      {Char(1), m.crash ? "IMM " : ""});
  bytes += formatText("%cPID: %s\r", {Char(1), m.pid});
  bytes += formatText("%cCHARSET: IBMPC\r", {Char(1)});
  appendBody(host, m.bodyFile, bytes);
  bytes += "--- " + m.pid;
  return bytes;
}

long nextMessageNumber(Host& host, const std::string& netmailDir, MessageNumbers* seen) {
  return firstFreeNumber(host, netmailDir, lastReadNumber(host, netmailDir) + 1L, seen);
}

bool storedMessageInPlace(Host& host, const std::string& netmailDir, long number,
                          const StoredMessage& message) {
  std::string attachmentName;
  if (number <= 0 || !attachmentNameOf(host, message, attachmentName)) return false;
  std::unique_ptr<InFile> in = host.openRead(messagePath(netmailDir, number));
  if (!in) return false;
  std::string found(kStoredHeaderSize, '\0');
  if (in->read(&found[0], found.size()) != found.size()) return false;
  const std::string expected = storedHeader(message, attachmentName, Date(), TimeOfDay());
  // The names, the subject and the addresses; the date, the count of reads,
  // the cost and the attributes are left out (a mail reader or a mailer may
  // have changed them since).
  const std::pair<size_t, size_t> compared[] = {
      {kMsgFromName, kMsgDate}, {kMsgDestNode, kMsgCost}, {kMsgOrigNet, kMsgReplyTo}};
  for (const auto& [from, to] : compared)
    if (found.compare(from, to - from, expected, from, to - from) != 0) return false;
  return true;
}

int writeStoredMessage(Host& host, const std::string& netmailDir, const StoredMessage& message,
                       long firstTry, MessageNumbers* seen) {
  std::string attachmentName;
  if (!attachmentNameOf(host, message, attachmentName)) return 0;
  const std::string bytes = storedMessageBytes(host, message, attachmentName);
  // A number found taken is known to be so from now on.
  auto taken = [&](long n) {
    if (seen && seen->directory == netmailDir && !seen->taken.empty())
      seen->taken[static_cast<size_t>(n)] = true;
  };
  for (long n = firstTry != 0 ? firstTry : nextMessageNumber(host, netmailDir, seen); n != 0;
       n = firstFreeNumber(host, netmailDir, n + 1, seen)) {
    const std::string path = messagePath(netmailDir, n);
    std::unique_ptr<OutFile> out = host.create(path, WriteMode::Exclusive);
    if (!out) {
      if (numberTaken(host, path)) {  // taken since the look
        taken(n);
        continue;
      }
      return 0;
    }
    if (!out->write(bytes)) return 0;
    if (out->commit()) {
      taken(n);
      return static_cast<int>(n);
    }
    if (!numberTaken(host, path)) return 0;  // not taken: the write itself failed
    taken(n);
  }
  return 0;
}

namespace {

// A message that could not be written: logged (level 0), shown where the
// console line stands and kept there (what the run shows next on that line
// comes after it), and noted for the end of the run.
void failedMessage(Run& run, const std::string& toText) {
  writeLog(run, kNetmailFailedLog, 0, {toText});
  showStatus(run, kNetmailFailedStatus, StatusPlacement::Continue);
  run.console.rememberedColumn = run.host.console().column() + 1;
  run.state.workUndone = true;
}

}  // namespace

bool sendNetmail(Run& run, const NodeAddress& destination, const std::string& toName,
                 const std::string& subject, const std::string& bodyFile,
                 const std::optional<std::string>& attachment, bool crash,
                 const MessageNote* note) {
  const Configuration& cfg = run.config;
  NodeAddress to = destination;
  for (const Downlink& d : cfg.downlinks) {
    if (d.address != destination) continue;
    if (d.answerAddress) to = *d.answerAddress;
    break;
  }

  StoredMessage m;
  m.destination = to;
  m.origin = cfg.originAddress;
  m.fromName = kVersionText;
  m.toName = toName;
  m.subject = subject;
  m.bodyFile = bodyFile;
  m.attachment = attachment;
  m.pid = kVersionText;
  m.crash = crash;

  const std::string toText = addressText(to);
  if (note && storedMessageInPlace(run.host, cfg.NETMAIL, note->earlier, m)) {
    writeLog(run, kWrittenBeforeLog, 2, {toText, messagePath(cfg.NETMAIL, note->earlier)});
    return true;
  }
  showStatus(run, kNetmailStatus, StatusPlacement::Continue, {toText});
  long noted = 0;
  if (note) {
    noted = nextMessageNumber(run.host, cfg.NETMAIL, &run.messageNumbers);
    if (noted != 0 && note->record) note->record(noted);
  }
  const long written = writeStoredMessage(run.host, cfg.NETMAIL, m, noted, &run.messageNumbers);
  if (written == 0) {
    failedMessage(run, toText);
    return false;
  }
  // Another writer took the number meanwhile.
  if (note && written != noted && note->record) note->record(written);
  writeLog(run, kNetmailWrittenLog, 2, {toText, crash ? "CRASH" : "NRM"});
  showStatus(run, kEmptyStatus, StatusPlacement::Continue);

  if (!cfg.CC || to == cfg.originAddress) return true;
  const std::string originText = addressText(cfg.originAddress);
  m.destination = cfg.originAddress;
  m.toName = cfg.NAME;
  m.crash = false;
  showStatus(run, kNetmailStatus, StatusPlacement::Continue, {originText});
  if (writeStoredMessage(run.host, cfg.NETMAIL, m, 0, &run.messageNumbers) == 0) {
    failedMessage(run, originText);
    return true;
  }
  writeLog(run, kNetmailWrittenLog, 3, {originText, "CC/NRM"});
  showStatus(run, kEmptyStatus, StatusPlacement::Continue);
  return true;
}

bool sendLinesToCoordinator(Run& run, const std::string& subject,
                            const std::vector<std::string>& lines, long workFileCode) {
  {
    std::unique_ptr<OutFile> work = run.host.create(kWorkFileName, WriteMode::Truncate);
    if (!work) endRun(run, kOpenFailed, {kWorkFileName, Long(workFileCode)});
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    if (!work->write(text) || !work->commit())
      endRun(run, kOpenFailed, {kWorkFileName, Long(workFileCode)});
  }
  const bool sent = sendNetmail(run, run.config.originAddress, run.config.NAME, subject,
                                kWorkFileName, std::nullopt, false);
  run.host.remove(kWorkFileName);
  return sent;
}

}  // namespace zelk
