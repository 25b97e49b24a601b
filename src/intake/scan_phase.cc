// The inbound scan and the files of unknown senders.
#include "intake/scan_phase.h"

#include <memory>
#include <utility>
#include <vector>

#include "common/address.h"
#include "common/files.h"
#include "common/format.h"
#include "host/cp437.h"
#include "intake/checker.h"
#include "intake/taken.h"
#include "intake/verdict.h"
#include "mail/templates.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

const char kReportHeaderTemplate[] = "HEADER.TPL";

namespace {

constexpr size_t kHeaderLineChars = 254;
// Where the value of a segment header line begins.
constexpr size_t kHeaderValueOffset = 16;
// A third header line of this length or less (line end counted) carries no
// version text: the update comes without a password.
constexpr size_t kShortThirdLine = 20;
// The lines searched for "@PASSWORD:" in an update without segment header.
constexpr int kPasswordSearchLines = 4;

const char kUplinkLine[] = ";A nlc uplink";    // 13 characters, case significant
const char kPasswordLine[] = ";A password";    // 11 characters, case significant
const char kAtPasswordLine[] = ";A @passwor";  // the first 11 characters of ";A @password"
const char kPasswordMark[] = "@PASSWORD:";

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool startsWithNoCase(const std::string& text, size_t from, const std::string& prefix) {
  if (from > text.size() || text.size() - from < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (cp437Upper(static_cast<unsigned char>(text[from + i])) !=
        cp437Upper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Reads the next header line with its line end, up to kHeaderLineChars
// characters; the rest of a longer line is passed over, never read as a
// line of its own. False past the end of the file.
bool readHeaderLine(LineReader& reader, std::string& line) {
  if (!reader.getLine(line, kHeaderLineChars)) return false;
  if (line.size() == kHeaderLineChars && line.back() != '\n') reader.skipRestOfLine();
  return true;
}

// The next header line with its line end, or the empty line past the end
// of the file.
std::string nextLine(LineReader& reader) {
  std::string line;
  if (!readHeaderLine(reader, line)) line.clear();
  return line;
}

std::string withoutLineEnd(const std::string& line) {
  return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
}

// The text of a header line from its seventeenth character on.
std::string valueAtOffset(const std::string& line) {
  const std::string text = withoutLineEnd(line);
  return text.size() > kHeaderValueOffset ? text.substr(kHeaderValueOffset) : std::string();
}

// The full segment header, from its second line on.
void readFullHeader(Run& run, LineReader& reader, UpdateIntake& intake) {
  nextLine(reader);  // the second line says nothing
  const std::string third = nextLine(reader);
  if (!startsWith(third, ";A") || third.size() <= kShortThirdLine) {
    showStatus(run, kType1NoPasswordStatus, StatusPlacement::Continue);
    return;
  }
  const std::string version = valueAtOffset(third);
  NodeAddress sender;
  if (!parseAddress(valueAtOffset(nextLine(reader)), sender)) {
    intake.state = HeaderState::BadNode;
    return;
  }
  // A downlink speaks for its own system only: a header naming another
  // sender would let it replace that system's entries with its password.
  // Such an update is refused as one whose sender cannot be taken, and the
  // answer goes to the downlink it came from.
  if (intake.downlink != UpdateIntake::kOwnSegment && sender != intake.configuredAddress) {
    intake.state = HeaderState::BadNode;
    return;
  }
  intake.senderAddress = sender;
  const std::string dateTime = valueAtOffset(nextLine(reader));
  showStatus(run, kUpdateStampStatus, StatusPlacement::Continue, {version, dateTime});

  const std::string uplink = nextLine(reader);
  if (!startsWith(uplink, kUplinkLine)) {
    intake.state = HeaderState::BadSegment;
    return;
  }
  const std::string addressedTo = valueAtOffset(uplink);
  bool ours = beginsWithAddress(addressedTo, run.config.mainAddress);
  for (size_t i = 0; !ours && i < run.config.akaAddresses.size(); ++i)
    ours = beginsWithAddress(addressedTo, run.config.akaAddresses[i]);
  if (!ours) {
    intake.state = HeaderState::BadDest;
    intake.destinationText = addressedTo;
    return;
  }
  const std::string password = nextLine(reader);
  if (!startsWith(password, kPasswordLine) && !startsWith(password, kAtPasswordLine)) {
    intake.state = HeaderState::BadSegment;
    return;
  }
  intake.updatePassword = valueAtOffset(password);
}

// An update without segment header may carry "@PASSWORD:" on one of its
// first lines.
void findPasswordLine(Run& run, LineReader& reader, std::string line, UpdateIntake& intake) {
  for (int i = 0; i < kPasswordSearchLines; ++i) {
    if (i > 0 && !readHeaderLine(reader, line)) return;
    const size_t at = line.find('@');
    if (at != std::string::npos && startsWithNoCase(line, at, kPasswordMark)) {
      intake.updatePassword = withoutLineEnd(line.substr(at + sizeof kPasswordMark - 1));
      showStatus(run, kType1PasswordStatus, StatusPlacement::Continue);
      return;
    }
  }
}

bool isForgivable(HeaderState state) {
  return state == HeaderState::BadSegment || state == HeaderState::NoPassword ||
         state == HeaderState::BadPassword;
}

// Relaxed checking turns a fault of the header or the password back to Ok.
void forgiveIfRelaxed(Run& run, UpdateIntake& intake) {
  if (!run.state.switches.relaxedCheck || !isForgivable(intake.state)) return;
  intake.state = HeaderState::Ok;
  showStatus(run, kRelaxedStatus, StatusPlacement::Continue);
}

void applyPasswordRules(Run& run, UpdateIntake& intake) {
  const std::string& expected = run.config.downlinks[intake.downlink].password;
  const std::string& offered = intake.updatePassword;
  if (!expected.empty()) {
    if (offered.empty())
      intake.state = HeaderState::NoPassword;
    else if (!passwordsEqual(expected, offered))
      intake.state = HeaderState::BadPassword;
  } else if (!offered.empty()) {
    writeLog(run, kIgnoredPasswordLog, 1, {maskedPassword(offered), intake.archivePath});
  }
}

// What lies under the name of an update. Only a plain file is taken. A
// symbolic link is never followed, wherever it points: read, it would
// show the sender what it names, and moved on to BAD or FILES, the answer
// would attach its target. A directory or a pipe cannot be read as an
// update. Anything but a plain file is shown, logged and left where it is.
EntryKind lookAtUpdateName(Run& run, const std::string& path) {
  const EntryKind kind = run.host.entryKind(path);
  if (kind != EntryKind::File && kind != EntryKind::None) {
    showStatus(run, kNotPlainFile, StatusPlacement::NewIndent, {path});
    writeLog(run, kNotPlainFile, 0, {path});
    // The next line of the scan is drawn over this empty one, not over the
    // note.
    showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
  }
  return kind;
}

void countUp(uint16_t& counter) {
  if (counter != UINT16_MAX) ++counter;
}

// Takes one found file through the intake, the check and the verdict.
void takeUpdate(Run& run, int downlink, const NodeAddress& configured, const std::string& foundName,
                AcceptedUpdateList& accepted, const std::string& nextPath = std::string()) {
  const Configuration& cfg = run.config;
  const bool ownSegment = downlink == UpdateIntake::kOwnSegment;
  showStatus(run, kFoundStatus, StatusPlacement::Rewrite, {foundName});
  const bool named = !ownSegment && !cfg.downlinks[downlink].fileName.empty();
  showStatus(run, named ? kConfiguredNameStatus : kComputedNameStatus, StatusPlacement::Continue);

  UpdateIntake intake;
  intake.downlink = downlink;
  intake.foundName = foundName;
  intake.archivePath = cfg.ARCHIVE + foundName;
  intake.configuredAddress = configured;
  intake.senderAddress = configured;
  intake.nextPath = nextPath;

  // A downlink's update is in the list of taken updates by now; the own
  // segment copy is made anew by the segment watch of the next run.
  const std::string inboundPath = cfg.INBOUND + foundName;
  if (!run.host.openRead(inboundPath))
    endRun(run, kOpenFailed, {inboundPath, Long(kInboundOpenCode)});
  if (!moveFile(run.host, inboundPath, intake.archivePath))
    endRun(run, kCopyOrMoveFailed, {inboundPath, intake.archivePath});
  {
    std::unique_ptr<InFile> archived = run.host.openRead(intake.archivePath);
    if (!archived) endRun(run, kOpenFailed, {intake.archivePath, Long(kArchiveOpenCode)});
    intake.fileStamp = dosStampOf(run.host.today(), run.host.timeOfDay());
    intake.size = archived->size();
    if (!ownSegment) countUp(run.dataFile.downlinks[downlink].updatesReceived);
    // Far larger than any segment: neither its header nor its lines are
    // read, and its answer says why.
    if (intake.size > kLargestUpdate) {
      intake.state = HeaderState::TooLarge;
    } else if (!ownSegment) {
      LineReader reader(*archived);
      readSegmentHeader(run, reader, intake);
    }
    if (!ownSegment) countUp(run.dataFile.current.updatesTotal);
  }
  if (!ownSegment) forgiveIfRelaxed(run, intake);

  run.macros.set(TemplateMacro::FILE, intake.foundName);
  run.macros.set(TemplateMacro::NODE, formatAddress(intake.senderAddress));
  intake.report = run.host.create(kWorkFileName, WriteMode::Truncate);
  if (!intake.report) endRun(run, kOpenFailed, {kWorkFileName, Long(kReportFileCode)});
  expandTemplateOrEnd(run, kReportHeaderTemplate, *intake.report);

  if (!ownSegment && intake.state == HeaderState::Ok) {
    applyPasswordRules(run, intake);
    forgiveIfRelaxed(run, intake);
  }

  if (intake.state == HeaderState::Ok) checkUpdate(run, intake);
  pronounceVerdict(run, intake, accepted);
  intake.report.reset();
  // The work file is written over by the next update's report and removed
  // once the last is answered (removeWorkFile).
  showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
}

void removeWorkFile(Run& run) { run.host.remove(kWorkFileName); }

// The first of a downlink's names under which a file lies in the inbound
// directory (with -B after moving a file of that name back from BAD);
// empty when there is none.
std::string findDownlinkFile(Run& run, const Downlink& downlink) {
  const Configuration& cfg = run.config;
  for (const std::string& name : downlinkUpdateNames(downlink)) {
    const std::string inboundPath = cfg.INBOUND + name;
    // A file of that name in the inbound is newer than the one rejected
    // before: it is taken, and the copy in BAD stays (it goes once an
    // update of that name is accepted). Whatever else lies under the name
    // keeps it: the copy in BAD never replaces it.
    const EntryKind kind = lookAtUpdateName(run, inboundPath);
    if (kind == EntryKind::File) return name;
    if (kind != EntryKind::None || !run.state.switches.reprocessBad) continue;
    const std::string badPath = cfg.BAD + name;
    if (lookAtUpdateName(run, badPath) != EntryKind::File) continue;
    if (!moveFile(run.host, badPath, inboundPath))
      endRun(run, kCopyOrMoveFailed, {badPath, inboundPath});
    return name;
  }
  return std::string();
}

}  // namespace

std::string ownSegmentCopyPath(const Configuration& config) {
  const NodeAddress& a = config.mainAddress;
  return formatText("%s%04d%04d.%03d",
                    {config.INBOUND, Short(a.net), Short(a.node), Short(a.zone)});
}

std::vector<std::string> downlinkUpdateNames(const Downlink& downlink) {
  const NodeAddress& a = downlink.address;
  std::vector<std::string> names = {
      formatText("%02d%02d%04d.UPD", {Short(a.zone), Short(a.net), Short(a.node)}),
      formatText("%02d%02d%d.UPD", {Short(a.zone), Short(a.net), Short(a.node)}),
  };
  if (!downlink.fileName.empty()) {
    std::string name = downlink.fileName;
    const size_t tail = name.size() < 4 ? 0 : name.size() - 4;
    if (name.find('.', tail) == std::string::npos) name += ".UPD";
    names.push_back(name);
  }
  std::vector<std::string> distinct;
  for (const std::string& name : names) {
    bool seen = false;
    for (const std::string& earlier : distinct) seen = seen || cp437EqualNoCase(earlier, name);
    if (!seen) distinct.push_back(name);
  }
  return distinct;
}

bool passwordsEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && cp437EqualNoCase(a, b);
}

std::string maskedPassword(const std::string& password) {
  return std::string(password.size(), '*');
}

void readSegmentHeader(Run& run, LineReader& reader, UpdateIntake& intake) {
  const std::string first = nextLine(reader);
  if (startsWith(first, ";A") && first.size() > 4) {
    if (startsWithNoCase(first, 3, run.config.domainName)) {
      readFullHeader(run, reader, intake);
    } else if (startsWithNoCase(first, 3, "Zone") || startsWithNoCase(first, 3, "Region") ||
               startsWithNoCase(first, 3, "Host") || startsWithNoCase(first, 3, "Hub")) {
      showStatus(run, kMakenlStatus, StatusPlacement::Continue);
    } else {
      intake.state = HeaderState::OtherDomain;
    }
    return;
  }
  findPasswordLine(run, reader, first, intake);
}

void scanInbound(Run& run, bool ownSegmentQueued, AcceptedUpdateList& accepted) {
  const Configuration& cfg = run.config;
  // First the search, so that one write of the list of taken updates, on
  // the disk before the first of them moves, names them all.
  std::vector<std::pair<size_t, std::string>> found;       // downlink, name
  std::vector<std::pair<std::string, std::string>> taken;  // inbound, archive path
  for (size_t i = 0; i < cfg.downlinks.size(); ++i) {
    const Downlink& downlink = cfg.downlinks[i];
    showStatus(run, kSearchStatus, StatusPlacement::Rewrite, {formatAddress(downlink.address)});
    const std::string name = findDownlinkFile(run, downlink);
    if (name.empty()) continue;
    // A name two downlinks share is the first one's update.
    bool earlier = false;
    for (const auto& f : found) earlier = earlier || cp437EqualNoCase(f.second, name);
    if (earlier) continue;
    found.emplace_back(i, name);
    taken.emplace_back(cfg.INBOUND + name, cfg.ARCHIVE + name);
  }
  recordTakenUpdates(run, taken);

  // What the intake writes besides (the moves into ARCHIVE, the copies to
  // BAD and FILES, the answers) goes to the disk in one pass after the
  // compile and the build of the own segment (syncDeferredWrites), before
  // the run's results are kept: the list of taken updates stays until then,
  // and a run that takes the updates up again after a crash does all of it
  // anew. The corrected copies the compile merges and deletes on the way
  // never need to reach the disk.
  run.host.deferSyncs();
  // The check of an update may look at the next one ahead.
  forgetCheckAhead();
  for (size_t k = 0; k < found.size(); ++k) {
    const auto& [i, name] = found[k];
    const Downlink& downlink = cfg.downlinks[i];
    showStatus(run, kSearchStatus, StatusPlacement::Rewrite, {formatAddress(downlink.address)});
    takeUpdate(run, static_cast<int>(i), downlink.address, name, accepted,
               k + 1 < found.size() ? taken[k + 1].first : std::string());
  }
  forgetCheckAhead();
  if (!found.empty()) removeWorkFile(run);
  if (ownSegmentQueued) takeOwnSegmentCopy(run, accepted);
}

void syncDeferredWrites(Run& run) {
  const std::string unsynced = run.host.syncDeferred();
  run.host.stopDeferringSyncs();
  if (!unsynced.empty()) endRun(run, kOpenFailed, {unsynced, Long(kIntakeSyncCode)});
}

void takeOwnSegmentCopy(Run& run, AcceptedUpdateList& accepted) {
  forgetCheckAhead();
  const Configuration& cfg = run.config;
  showStatus(run, kSearchStatus, StatusPlacement::Rewrite, {formatAddress(cfg.mainAddress)});
  const std::string copyPath = ownSegmentCopyPath(cfg);
  if (lookAtUpdateName(run, copyPath) == EntryKind::File) {
    takeUpdate(run, UpdateIntake::kOwnSegment, cfg.mainAddress, lastPathComponent(copyPath),
               accepted);
    removeWorkFile(run);
  }
}

void listUnknownSenders(Run& run, size_t acceptedCount) {
  DataFile& df = run.dataFile;
  const std::vector<std::string> found = run.host.find(run.config.INBOUND + "*.UPD");
  std::vector<UnknownSenderRecord> list;
  for (const std::string& onDisk : found) {
    writeLog(run, kUnknownLeftLog, 3, {onDisk});
    UnknownSenderRecord record;
    record.fileName = cp437ToUpper(onDisk).substr(0, kUnknownFileNameRoom);
    record.firstSeen = dateRecordOf(run.state.today);
    for (const UnknownSenderRecord& old : df.oldUnknown) {
      if (old.fileName != record.fileName) continue;
      record.firstSeen = old.firstSeen;
      record.noticeDate = old.noticeDate;
      break;
    }
    list.push_back(record);
  }
  if (list.empty()) {
    if (acceptedCount == 0)
      showStatus(run, kNoUpdatesStatus, StatusPlacement::Rewrite);
    else
      showStatus(run, kTotalStatus, StatusPlacement::Rewrite, {Long(acceptedCount)});
  } else {
    showStatus(run, kUnknownStatus, StatusPlacement::Rewrite, {Long(list.size())});
    run.state.unknownLeft = true;
  }
  df.unknown = list;
  df.header.unknownCount = static_cast<uint16_t>(list.size());
  showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
}

}  // namespace zelk
