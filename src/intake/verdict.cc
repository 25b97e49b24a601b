// The verdict on one update and its consequences.
#include "intake/verdict.h"

#include <algorithm>
#include <optional>

#include "common/address.h"
#include "common/files.h"
#include "intake/scan_phase.h"
#include "intake/taken.h"
#include "mail/netmail.h"
#include "mail/templates.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

const char kReportFooterTemplate[] = "FOOTER.TPL";

namespace {

const char kAnswerName[] = "Sysop";

// How the report, the file and the answer of one verdict go.
struct Verdict {
  Run& run;
  UpdateIntake& intake;
  AcceptedUpdateList& acceptedUpdates;
  const Configuration& cfg;
  bool ownSegment;

  std::string badPath() const { return cfg.BAD + intake.foundName; }
  std::string filesPath() const { return cfg.FILES + intake.foundName; }

  // Appends the template of the case and closes the report.
  void finishReport(const char* templateName) {
    expandTemplateOrEnd(run, templateName, *intake.report);
    if (!intake.report->commit()) endRun(run, kOpenFailed, {kWorkFileName, Long(kReportFileCode)});
  }

  void copyOrEnd(const std::string& from, const std::string& to) {
    if (!copyFile(run.host, from, to)) endRun(run, kCopyOrMoveFailed, {from, to});
  }
  void moveOrEnd(const std::string& from, const std::string& to) {
    if (!moveFile(run.host, from, to)) endRun(run, kCopyOrMoveFailed, {from, to});
  }
  // A rejected update is copied on and leaves ARCHIVE only once the run's
  // results are kept: a run interrupted before leaves it to the next run,
  // which takes it up again, answers it (when it was not answered yet) and
  // counts it. The own segment copy, taken anew by every run, goes at once.
  void leaveArchive() {
    if (ownSegment)
      run.host.remove(intake.archivePath);
    else
      run.state.journal.leavingArchive.push_back(intake.archivePath);
  }

  // Sends the answer; true when it was written. The answer to a
  // downlink's update is noted in the list of taken updates, so that a run
  // taking the update up again after this one was interrupted does not
  // send it twice.
  bool answer(int subjectEntry, bool crash, const std::optional<std::string>& attachment) {
    MessageNote note;
    if (!ownSegment) {
      note.earlier = earlierAnswer(run, intake.archivePath);
      note.record = [this](long number) { recordAnswer(run, intake.archivePath, number); };
    }
    return sendNetmail(run, intake.senderAddress, kAnswerName, catalogueText(subjectEntry),
                       kWorkFileName, attachment, crash, ownSegment ? nullptr : &note);
  }

  DownlinkRecord* downlinkRecord() {
    if (ownSegment) return nullptr;
    std::vector<DownlinkRecord>& records = run.dataFile.downlinks;
    const size_t i = static_cast<size_t>(intake.downlink);
    return i < records.size() ? &records[i] : nullptr;
  }

  void countNetmail() {
    uint16_t& n = run.dataFile.current.netmailsWritten;
    if (n != UINT16_MAX) ++n;
  }

  // A rejection: the downlink's lastBadStamp; the answer, when it was
  // written, counted on every visit or, where `downlinkOnly`, for a
  // configured downlink only.
  void recordRejection(bool answered, bool downlinkOnly) {
    if (answered && (!downlinkOnly || !ownSegment)) countNetmail();
    if (DownlinkRecord* record = downlinkRecord()) record->lastBadStamp = intake.fileStamp;
    // The own segment copy was put on the list when it was queued; what is
    // rejected is not merged.
    if (ownSegment) {
      std::vector<NodeAddress>& list = acceptedUpdates.entries;
      const auto it = std::find(list.begin(), list.end(), intake.senderAddress);
      if (it != list.end()) list.erase(it);
    }
  }

  void rejectedForErrors() {
    showStatus(run, kRejectingStatus, StatusPlacement::Continue);
    writeLog(run, kTooManyErrorsLog, 0, {intake.foundName});
    finishReport("UPD$ERR.TPL");
    copyOrEnd(intake.archivePath, badPath());
    writeLog(run, kTooManyErrorsLog, 0, {badPath()});
    copyOrEnd(intake.archivePath, filesPath());
    recordRejection(answer(kRejectedSubject, cfg.ERRCRASH, filesPath()), false);
    leaveArchive();
  }

  void accepted() {
    finishReport("UPD$OK.TPL");
    const CheckResult& c = intake.counters;
    ListCounts counts;
    counts.hosts = c.hostCount;
    counts.hubs = c.hubCount;
    counts.nodes = c.nodeCount;
    counts.down = c.downCount;
    counts.pvt = c.pvtCount;
    counts.points = c.pointCount;
    acceptedUpdates.counts.push_back({intake.senderAddress, counts});
    const bool answered = answer(kAcceptedSubject, false, std::nullopt);
    showStatus(run, kAcceptingStatus, StatusPlacement::Continue);
    writeLog(run, kAcceptedLog, 1, {intake.foundName});
    if (!ownSegment) {
      if (answered) countNetmail();
      uint16_t& n = run.dataFile.current.updatesAccepted;
      if (n != UINT16_MAX) ++n;
      acceptedUpdates.entries.push_back(intake.senderAddress);
      if (DownlinkRecord* record = downlinkRecord()) record->lastOkStamp = intake.fileStamp;
    }
    if (run.host.fileExists(badPath())) {
      run.host.remove(badPath());
      writeLog(run, kOldBadUpdateLog, 3, {intake.foundName});
    }
  }

  // BadNode and BadDest: the file goes to BAD and, attached, to FILES.
  void rejectedWithAttachment(const char* templateName, int logEntry, int statusEntry,
                              const std::string& statusValue, bool downlinkOnly) {
    finishReport(templateName);
    copyOrEnd(intake.archivePath, badPath());
    writeLog(run, logEntry, 0, {badPath()});
    copyOrEnd(intake.archivePath, filesPath());
    showStatus(run, statusEntry, StatusPlacement::NewIndent, {statusValue});
    recordRejection(answer(kRejectedSubject, cfg.ERRCRASH, filesPath()), downlinkOnly);
    leaveArchive();
  }

  // BadSegment, NoPassword and BadPassword: the file goes to BAD only.
  void rejectedToBad(const char* templateName, int statusEntry, const FormatArgs& statusArgs,
                     int logEntry, const FormatArgs& logArgs, bool downlinkOnly) {
    finishReport(templateName);
    copyOrEnd(intake.archivePath, badPath());
    showStatus(run, statusEntry, StatusPlacement::NewIndent, statusArgs);
    writeLog(run, logEntry, 0, logArgs);
    recordRejection(answer(kRejectedSubject, cfg.ERRCRASH, std::nullopt), downlinkOnly);
    leaveArchive();
  }

  // TooLarge: no template says why, so the report does, after HEADER.TPL.
  // The file goes to BAD only: attached, all of it would go back.
  void tooLarge() {
    const std::string size = std::to_string(intake.size);
    if (!intake.report->write(
            catalogueMessage(kTooLargeReport, {size, std::to_string(kLargestUpdate)})) ||
        !intake.report->commit())
      endRun(run, kOpenFailed, {kWorkFileName, Long(kReportFileCode)});
    moveOrEnd(intake.archivePath, badPath());
    showStatus(run, kTooLarge, StatusPlacement::NewIndent, {badPath(), size});
    writeLog(run, kTooLarge, 0, {badPath(), size});
    recordRejection(answer(kRejectedSubject, cfg.ERRCRASH, std::nullopt), false);
  }

  void otherDomain() {
    const std::string inboundPath = cfg.INBOUND + intake.foundName;
    moveOrEnd(intake.archivePath, inboundPath);
    writeLog(run, kOtherDomainLog, 0, {inboundPath, cfg.domainName});
    showStatus(run, kOtherDomainStatus, StatusPlacement::NewIndent, {cfg.domainName});
    intake.report->commit();  // closed unsent
    if (DownlinkRecord* record = downlinkRecord()) record->lastBadStamp = intake.fileStamp;
  }
};

}  // namespace

std::string countsRow(const CheckResult& r) {
  return catalogueMessage(
      kCountsReport,
      {UShort(r.errorCount), UShort(r.warningCount), UShort(r.hostCount), UShort(r.hubCount),
       UShort(r.nodeCount), UShort(r.pointCount), UShort(r.pvtCount), UShort(r.downCount)});
}

void pronounceVerdict(Run& run, UpdateIntake& intake, AcceptedUpdateList& accepted) {
  Verdict v{run, intake, accepted, run.config, intake.downlink == UpdateIntake::kOwnSegment};
  OutFile& report = *intake.report;
  if (intake.state == HeaderState::Ok) {
    expandTemplateOrEnd(run, kReportFooterTemplate, report);
    if (!report.write(countsRow(intake.counters)))
      endRun(run, kOpenFailed, {kWorkFileName, Long(kReportFileCode)});
  }
  const std::string bad = v.badPath();
  switch (intake.state) {
    case HeaderState::Ok:
      if (intake.counters.rejectUpdate)
        v.rejectedForErrors();
      else
        v.accepted();
      break;
    case HeaderState::BadNode:
      v.rejectedWithAttachment("UPD$NODE.TPL", kInvalidAddressLog, kInvalidAddressStatus,
                               formatAddress(intake.senderAddress), false);
      break;
    case HeaderState::BadDest:
      run.macros.set(TemplateMacro::DEST, intake.destinationText);
      v.rejectedWithAttachment("UPD$DEST.TPL", kNotForUsLog, kNotForUsStatus,
                               intake.destinationText, true);
      break;
    case HeaderState::BadSegment:
      v.rejectedToBad("UPD$SEG.TPL", kNotAnUpdateStatus, {}, kNotAnUpdateLog, {bad}, true);
      break;
    case HeaderState::NoPassword:
      v.rejectedToBad("UPD$NOPW.TPL", kNoPasswordStatus, {}, kNoPasswordLog, {bad}, false);
      break;
    case HeaderState::BadPassword: {
      const std::string masked = maskedPassword(intake.updatePassword);
      v.rejectedToBad("UPD$PW.TPL", kWrongPasswordStatus, {masked}, kWrongPasswordLog,
                      {bad, masked}, false);
      break;
    }
    case HeaderState::OtherDomain:
      v.otherDomain();
      break;
    case HeaderState::TooLarge:
      v.tooLarge();
      break;
  }
}

}  // namespace zelk
