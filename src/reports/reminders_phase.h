// Reminders to downlinks that have gone quiet or left a rejected update
// uncorrected, and notices about update files of unknown senders, which are
// deleted after KILL days.
//
// Every comparison uses the day count of a date: day + 31 x month +
// 365 x (year - 1980), an unsigned 16-bit number, so every month counts 31
// days and every year 365. From 28 February to 1 March it grows by 4; from
// 31 December to 1 January it falls by 6. Differences and comparisons are
// unsigned 16-bit as well.
#ifndef ZELK_REPORTS_REMINDERS_PHASE_H_
#define ZELK_REPORTS_REMINDERS_PHASE_H_

#include <cstdint>
#include <string>

#include "datafile/records.h"
#include "host/host.h"

namespace zelk {

struct Run;

// The day count of a calendar date (year as a full year).
uint16_t dayCount(int day, int month, int year);
// The day count of a DOS stamp's date word; 0 for a zero stamp.
uint16_t dayCountOfStamp(const DosStamp& stamp);
// The day count of a date record (a zero record does not give 0: callers
// that mean "none" test the day first).
uint16_t dayCountOfRecord(const DateRecord& date);

// Which reminder a downlink is due, the first that applies in this order.
enum class ReminderCase {
  None,
  RejectedFirst,   // REMIND2.TPL: a rejected update, no reminder since
  RejectedRepeat,  // REMIND2.TPL: a rejected update, the last reminder is old
  QuietFirst,      // REMIND1.TPL: no update for long, no reminder since
  QuietRepeat,     // REMIND1.TPL: still no update, every run
};

// The reminder due for a downlink's stamps on the day count `today`, with
// the REMIND1 and REMIND2 values (first and second, 0 meaning off). A
// downlink whose stamps are both zero is never due.
ReminderCase reminderCaseFor(const DownlinkRecord& downlink, uint16_t today,
                             const uint16_t remind1[2], const uint16_t remind2[2]);

// What is done about one unknown sender's file on the day count `today`.
enum class OrphanAction {
  None,
  Notice,  // ORPHAN1.TPL to the coordinator: first seen on an earlier day
  Delete,  // ORPHAN2.TPL and the file deleted: KILL days are over
};

// The action due for an unknown sender's record: a notice once it was
// first seen on an earlier day; after the notice, deletion once (days since
// the notice) + (days since first sight) exceeds KILL; never with KILL 0.
OrphanAction orphanActionFor(const UnknownSenderRecord& record, uint16_t today, uint16_t kill);

// True when a file name found in the inbound directory names exactly that
// file when put behind the directory: no separator, no trailing full stop
// (which the path rules drop), not "." or "..". Files of other names are
// noticed but never deleted.
bool deletableFileName(const std::string& fileName);

// Phase 13. Sends each configured downlink the reminder it is due (at most
// one per run, setting its lastReminderStamp to now), then deals with the
// current unknown-sender list: a notice to the coordinator for each file
// first seen on an earlier day (setting its noticeDate to today), and
// deletion with a notice after KILL. A deleted file's record leaves the
// list once the file is gone, so the written data file no longer holds it.
// Ends the run with fatal error 5 when the work file cannot be written
// (codes 23 to 26 for the reminder cases, 27 for a deletion notice, 28 for
// a first notice) and fatal error 20 when a template is missing or broken.
// A reminder or notice that cannot be written is reported by the mail
// output and leaves nothing marked: the downlink's lastReminderStamp and
// the record's noticeDate stay as they were, and a file due for deletion
// stays until its notice can be written, so the next run tries again.
void sendRemindersAndNotices(Run& run);

}  // namespace zelk

#endif  // ZELK_REPORTS_REMINDERS_PHASE_H_
