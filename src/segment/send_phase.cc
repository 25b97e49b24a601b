/*
 * Decides when the own segment is due at the uplink and mails it there as a file attachment.
 * autoSendTrigger turns a reached weekly time into run switches and marks the period as sent in
 * advance; sendOwnSegment later delivers the finished segment file and takes that mark back if an
 * automatic sending fails. checkAttachmentRoom ends the run when an attachment path would be too
 * long for the subject field.
 */
#include "segment/send_phase.h"

#include "common/files.h"
#include "common/format.h"
#include "common/text.h"
#include "intake/scan_phase.h"
#include "mail/netmail.h"
#include "mail/templates.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

namespace {

const char kUplinkTemplate[] = "UPLINK.TPL";
const char kUplinkName[] = "Sysop";

}  // namespace

// Stays true from the set minute until the day ends: with 20:30, 20:29:59 is too early and 21:05
// still counts. Repeats are held off by listSent, not here.
bool weeklyTimeHasCome(const WeeklyTimer& timer, const Date& today, const TimeOfDay& startTime) {
  if (!timer.on || today.weekday != timer.weekday) return false;
  return startTime.hour > timer.hour ||
         (startTime.hour == timer.hour && startTime.minute >= timer.minute);
}

// A configured name wins; otherwise 2:24/100 gives 02240100.UPD.
std::string segmentSendName(const Configuration& config) {
  if (!config.uplinkSendName.empty()) return config.uplinkSendName;
  const NodeAddress& a = config.mainAddress;
  return formatText("%02d%02d%04d.UPD", {Short(a.zone), Short(a.net), Short(a.node)});
}

void checkAttachmentRoom(Run& run) {
  const Configuration& cfg = run.config;
  // The names a file attached in FILES can have: the segment's send name,
  // every name a downlink's update is found under (a rejected update goes
  // back attached), the queued copy of the own segment.
  std::vector<std::string> names = {segmentSendName(cfg),
                                    lastPathComponent(ownSegmentCopyPath(cfg))};
  for (const Downlink& downlink : cfg.downlinks)
    for (const std::string& name : downlinkUpdateNames(downlink)) names.push_back(name);
  std::string longest;
  for (const std::string& name : names)
    if (name.size() > longest.size()) longest = name;
  // Measured in the host's form of the path, directory included; a path of exactly
  // kSubjectFieldChars still passes.
  const std::string attachment = run.host.hostPath(cfg.FILES + longest);
  if (attachment.size() <= kSubjectFieldChars) return;
  endRun(run, kFilesTooLong,
         {run.state.configPath, writtenValue(cfg, "FILES"), attachment,
          Long(static_cast<int64_t>(attachment.size())), Long(kSubjectFieldChars)});
}

void autoSendTrigger(Run& run) {
  RunSwitches& sw = run.state.switches;
  // An autoSend switch that is already on bypasses the timer.
  if (!sw.autoSend &&
      !weeklyTimeHasCome(run.config.autosend, run.state.today, run.state.startTime)) {
    return;
  }
  HistoryRecord& current = run.dataFile.current;
  if (current.listSent) {
    showStatus(run, kAlreadySentStatus, StatusPlacement::NewBullet);
    // The automatic run posts the period's statistics after its data file
    // is kept: one that ended in between leaves them due.
    if (!current.statsDone && (run.config.STATECHO || run.config.STATFILE)) sw.writeStats = true;
    return;
  }
  showStatus(run, kAutoSendStatus, StatusPlacement::NewBullet);
  writeLog(run, kAutoSendLog, 1);
  sw.writeStats = true;
  sw.forceCompile = true;
  sw.sendSegment = true;
  sw.autoSend = true;
  sw.buildSegment = true;
  // Set before anything is sent; buildOwnSegment resets it when a hand-edited segment is waiting,
  // sendOwnSegment when the netmail fails.
  current.listSent = 1;
}

void sendOwnSegment(Run& run, const std::string& segmentFile) {
  const Configuration& cfg = run.config;
  showStatus(run, kSendingStatus, StatusPlacement::Rewrite, {formatAddress(cfg.uplinkAddress)});

  {
    // The block closes the work file before sendNetmail is given its name.
    std::unique_ptr<OutFile> work = run.host.create(kWorkFileName, WriteMode::Truncate);
    if (!work) endRun(run, kOpenFailed, {kWorkFileName, Long(kUplinkWorkFileCode)});
    const std::string name = segmentSendName(cfg);
    run.macros.set(TemplateMacro::FILE, name);
    expandTemplateOrEnd(run, kUplinkTemplate, *work);
    if (!work->commit()) endRun(run, kOpenFailed, {kWorkFileName, Long(kUplinkWorkFileCode)});
  }

  const std::string copy = cfg.FILES + segmentSendName(cfg);
  if (!copyFile(run.host, segmentFile, copy)) endRun(run, kCopyOrMoveFailed, {segmentFile, copy});

  const bool sent = sendNetmail(run, cfg.uplinkAddress, kUplinkName, catalogueText(kUplinkSubject),
                                kWorkFileName, copy, cfg.AUTOCRASH);
  // Removed before the result is looked at, so a failed sending leaves no work file either.
  run.host.remove(kWorkFileName);
  HistoryRecord& current = run.dataFile.current;
  if (!sent) {
    // Nothing went to the uplink: an automatic sending stays due.
    if (run.state.switches.autoSend) current.listSent = 0;
    return;
  }
  // The count stops at 65535.
  if (current.netmailsWritten < 0xFFFF) ++current.netmailsWritten;
  showStatus(run, kOkStatus, StatusPlacement::Continue);
}

}  // namespace zelk
