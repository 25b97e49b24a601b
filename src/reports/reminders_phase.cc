#include "reports/reminders_phase.h"

#include <memory>
#include <optional>

#include "common/address.h"
#include "common/format.h"
#include "host/cp437.h"
#include "mail/netmail.h"
#include "mail/templates.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

namespace {

// The place codes of fatal error 5 for the work file.
constexpr int kDeletionNoticeCode = 27;
constexpr int kFirstNoticeCode = 28;

// What each reminder case writes: its template and the place code of its
// work file, in the order of ReminderCase after None.
struct ReminderKind {
  ReminderCase which;
  const char* templateName;
  int openCode;
  bool rejected;  // about a rejected update (LAST is its date), else about silence
};

const ReminderKind kReminderKinds[] = {
    {ReminderCase::RejectedFirst, "REMIND2.TPL", 23, true},
    {ReminderCase::RejectedRepeat, "REMIND2.TPL", 24, true},
    {ReminderCase::QuietFirst, "REMIND1.TPL", 25, false},
    {ReminderCase::QuietRepeat, "REMIND1.TPL", 26, false},
};

const ReminderKind& kindOf(ReminderCase which) {
  for (const ReminderKind& k : kReminderKinds)
    if (k.which == which) return k;
  return kReminderKinds[0];  // not reached: None is never looked up
}

uint16_t minus(uint16_t a, uint16_t b) { return static_cast<uint16_t>(a - b); }

// Creates the work file, expands the template into it and closes it. The
// `beforeClose` step runs while the file is still open (the reminder takes
// its stamp then). Ends the run on failure.
template <typename Step>
void writeWorkFile(Run& run, const char* templateName, int openCode, Step beforeClose) {
  std::unique_ptr<OutFile> work = run.host.create(kWorkFileName, WriteMode::Truncate);
  if (!work) endRun(run, kOpenFailed, {kWorkFileName, Long(openCode)});
  expandTemplateOrEnd(run, templateName, *work);
  beforeClose();
  if (!work->commit()) endRun(run, kOpenFailed, {kWorkFileName, Long(openCode)});
}

void remindDownlink(Run& run, DownlinkRecord& downlink, uint16_t today) {
  const Configuration& cfg = run.config;
  const std::string address = formatAddress(downlink.address);
  run.macros.set(TemplateMacro::NODE, address);
  const ReminderCase which = reminderCaseFor(downlink, today, cfg.remind1, cfg.remind2);
  if (which == ReminderCase::None) return;
  const ReminderKind& kind = kindOf(which);

  const DosStamp& lastStamp = kind.rejected ? downlink.lastBadStamp : downlink.lastOkStamp;
  const std::string last = formatStampDate(lastStamp);
  run.macros.set(TemplateMacro::LAST, last);
  const DosStamp reminded = downlink.lastReminderStamp;
  writeWorkFile(run, kind.templateName, kind.openCode, [&] {
    downlink.lastReminderStamp = dosStampOf(run.host.today(), run.host.timeOfDay());
  });
  if (kind.rejected) {
    writeLog(run, kUncorrectedReminderLog, 2, {address, last});
  } else {
    writeLog(run, kNoUpdatesReminderLog, 2,
             {address, Long(minus(today, dayCountOfStamp(downlink.lastOkStamp)))});
  }
  showStatus(run, kReminderStatus, StatusPlacement::NewBullet, {address});
  // A reminder that was not written is not one: the next run tries again.
  if (!sendNetmail(run, downlink.address, "Sysop", catalogueText(kReminderSubject), kWorkFileName,
                   std::nullopt, false))
    downlink.lastReminderStamp = reminded;
  run.host.remove(kWorkFileName);
}

// Sends the coordinator a notice built from `templateName`; true when it
// was written.
bool noticeToCoordinator(Run& run, const char* templateName, int openCode, int subjectEntry) {
  writeWorkFile(run, templateName, openCode, [] {});
  const bool sent = sendNetmail(run, run.config.originAddress, run.config.NAME,
                                catalogueText(subjectEntry), kWorkFileName, std::nullopt, false);
  run.host.remove(kWorkFileName);
  return sent;
}

// Deals with one unknown sender's file; returns false when its record is to
// leave the list (the file was deleted and is gone).
bool handleOrphan(Run& run, UnknownSenderRecord& record, uint16_t today) {
  run.macros.set(TemplateMacro::FILE, record.fileName);
  run.macros.set(TemplateMacro::NODE, "");
  run.macros.set(TemplateMacro::ORPHAN, formatDateRecord(record.firstSeen));

  switch (orphanActionFor(record, today, run.config.KILL)) {
    case OrphanAction::None:
      return true;
    case OrphanAction::Notice:
      // Noted only once the coordinator has been told.
      if (noticeToCoordinator(run, "ORPHAN1.TPL", kFirstNoticeCode, kUnknownSenderSubject))
        record.noticeDate = dateRecordOf(run.state.today);
      return true;
    case OrphanAction::Delete:
      break;
  }
  // The files are those of the inbound directory that the record names,
  // by the name as it was recorded (upper case, cut to the record's room),
  // so a long name is deleted as well; a path is only ever formed from a
  // name found in the directory.
  std::vector<std::string> files;
  for (const std::string& onDisk : run.host.find(run.config.INBOUND + "*.UPD")) {
    if (cp437ToUpper(onDisk).substr(0, kUnknownFileNameRoom) == record.fileName &&
        deletableFileName(onDisk))
      files.push_back(onDisk);
  }
  // No such file (a record of a damaged list, or a file removed by hand):
  // there is nothing to delete or to tell.
  if (files.empty()) return true;
  // Nothing is deleted without the coordinator being told: the next run
  // tries both again.
  if (!noticeToCoordinator(run, "ORPHAN2.TPL", kDeletionNoticeCode, kUnknownDeletedSubject))
    return true;
  bool left = false;
  for (const std::string& onDisk : files) {
    const std::string path = run.config.INBOUND + onDisk;
    run.host.remove(path);
    writeLog(run, kUnknownDeletedLog, 1, {path});
    left = left || run.host.fileExists(path);
  }
  return left;
}

}  // namespace

uint16_t dayCount(int day, int month, int year) {
  return static_cast<uint16_t>(day + 31 * month + 365 * (year - 1980));
}

uint16_t dayCountOfStamp(const DosStamp& stamp) {
  return dayCount(stamp.date & 0x1F, (stamp.date >> 5) & 0x0F, 1980 + (stamp.date >> 9));
}

uint16_t dayCountOfRecord(const DateRecord& date) {
  return dayCount(date.day, date.month, date.year);
}

ReminderCase reminderCaseFor(const DownlinkRecord& downlink, uint16_t today,
                             const uint16_t remind1[2], const uint16_t remind2[2]) {
  const uint16_t ok = dayCountOfStamp(downlink.lastOkStamp);
  const uint16_t bad = dayCountOfStamp(downlink.lastBadStamp);
  const uint16_t sent = dayCountOfStamp(downlink.lastReminderStamp);
  if (bad > ok && bad != 0) {
    if (sent <= bad && remind2[0] != 0 && minus(today, remind2[0]) > bad)
      return ReminderCase::RejectedFirst;
    if (sent > bad && remind2[1] != 0 && minus(today, remind2[1]) > sent)
      return ReminderCase::RejectedRepeat;
  }
  if (ok >= bad && ok != 0) {
    if (sent <= ok && remind1[0] != 0 && minus(today, remind1[0]) > ok)
      return ReminderCase::QuietFirst;
    if (sent > ok && remind1[1] != 0 && minus(today, remind1[1]) > ok)
      return ReminderCase::QuietRepeat;
  }
  return ReminderCase::None;
}

OrphanAction orphanActionFor(const UnknownSenderRecord& record, uint16_t today, uint16_t kill) {
  const uint16_t first = dayCountOfRecord(record.firstSeen);
  const uint16_t notice = record.noticeDate.day == 0 ? 0 : dayCountOfRecord(record.noticeDate);
  if (notice != 0) {
    const uint16_t days = static_cast<uint16_t>(minus(today, notice) + minus(today, first));
    return kill != 0 && days > kill ? OrphanAction::Delete : OrphanAction::None;
  }
  return today > first ? OrphanAction::Notice : OrphanAction::None;
}

bool deletableFileName(const std::string& fileName) {
  if (fileName.empty()) return false;
  if (fileName.find_first_of("\\/") != std::string::npos) return false;
  return fileName.back() != '.';
}

void sendRemindersAndNotices(Run& run) {
  DataFile& df = run.dataFile;
  const Date& d = run.state.today;
  const uint16_t today = dayCount(d.day, d.month, d.year);
  for (DownlinkRecord& downlink : df.downlinks) remindDownlink(run, downlink, today);

  std::vector<UnknownSenderRecord> kept;
  for (UnknownSenderRecord& record : df.unknown)
    if (handleOrphan(run, record, today)) kept.push_back(record);
  df.unknown = kept;
}

}  // namespace zelk
