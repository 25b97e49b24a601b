// The decisions behind reminders and orphan notices: the day count with its
// month and year-end quirks, which reminder a downlink is due, what is done
// about an unknown sender's file, and which file names may be deleted.
#include "reports/reminders_phase.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// The time of day is arbitrary, as day counts use only the stamp's date word.
DosStamp stampOn(int day, int month, int year) {
  return dosStampOf(Date{day, month, year, 0}, TimeOfDay{10, 0, 0, 0});
}

DateRecord dateOn(int day, int month, int year) {
  return DateRecord{static_cast<uint8_t>(day), static_cast<uint8_t>(month),
                    static_cast<uint16_t>(year), 0};
}

// The expected values follow from the formula: 1 March 2027 adds 1 + 93 = 94 for day and month, 28
// February adds 28 + 62 = 90, a difference of 4. uint16_t operands are promoted to int before
// subtraction, so the year-end case needs its cast to turn -6 into 65530.
TEST(DayCountTest, EveryMonthCountsThirtyOneDaysAndEveryYear365) {
  EXPECT_EQ(22 + 31 * 12 + 365 * 46, dayCount(22, 12, 2026));
  EXPECT_EQ(4, dayCount(1, 3, 2027) - dayCount(28, 2, 2027));
  // In a leap year 29 February adds 91, which leaves a step of 3.
  EXPECT_EQ(3, dayCount(1, 3, 2028) - dayCount(29, 2, 2028));
  // 31 December to 1 January: the count falls by 6 (unsigned: wraps).
  EXPECT_EQ(65530, static_cast<uint16_t>(dayCount(1, 1, 2027) - dayCount(31, 12, 2026)));
  EXPECT_EQ(dayCount(22, 12, 2026), dayCountOfStamp(stampOn(22, 12, 2026)));
  EXPECT_EQ(dayCount(22, 12, 2026), dayCountOfRecord(dateOn(22, 12, 2026)));
  // reminderCaseFor() relies on this 0 to recognise an update that never came.
  EXPECT_EQ(0, dayCountOfStamp(DosStamp{}));
}

// One downlink's stamps with the settings to judge them by. In both arrays the first value is the
// wait before a first reminder and the second the wait before a repeat; 0 turns that reminder off.
struct ReminderRow {
  const char* what;
  DosStamp ok, bad, sent;
  uint16_t remind1[2];
  uint16_t remind2[2];
  ReminderCase expected;
};

// Rows come in pairs on either side of a limit, because the comparisons are strict. Today counts
// 17184; with a wait of 14 the limit is 17170, so an update on 7 December (17169) is due and one
// on 8 December (17170) is not.
TEST(ReminderCaseTest, FirstCaseThatAppliesIsTaken) {
  const uint16_t today = dayCount(22, 12, 2026);
  const DosStamp none{};
  // Repeats are measured differently: a quiet downlink's from its last accepted update, so even a
  // reminder sent today does not hold back the next, but a rejected one's from the last reminder.
  // When the rejection is the newer stamp the REMIND1 values are not consulted, which is why {60,
  // 14} gives None for an update accepted on 1 October. Equal dates count as accepted.
  const ReminderRow rows[] = {
      {"never sent anything", none, none, none, {14, 7}, {3, 5}, ReminderCase::None},
      {"accepted 15 days ago",
       stampOn(7, 12, 2026),
       none,
       none,
       {14, 7},
       {3, 5},
       ReminderCase::QuietFirst},
      {"accepted 14 days ago",
       stampOn(8, 12, 2026),
       none,
       none,
       {14, 7},
       {3, 5},
       ReminderCase::None},
      {"reminded since the update 15 days ago",
       stampOn(7, 12, 2026),
       none,
       stampOn(21, 12, 2026),
       {14, 7},
       {3, 5},
       ReminderCase::QuietRepeat},
      {"repeat counts from the update, not the reminder",
       stampOn(14, 12, 2026),
       none,
       stampOn(22, 12, 2026),
       {14, 7},
       {3, 5},
       ReminderCase::QuietRepeat},
      {"update 7 days ago, reminded since",
       stampOn(15, 12, 2026),
       none,
       stampOn(21, 12, 2026),
       {14, 7},
       {3, 5},
       ReminderCase::None},
      {"first REMIND1 value off",
       stampOn(1, 10, 2026),
       none,
       none,
       {0, 7},
       {3, 5},
       ReminderCase::None},
      {"rejected 4 days ago",
       stampOn(1, 10, 2026),
       stampOn(18, 12, 2026),
       none,
       {0, 0},
       {3, 5},
       ReminderCase::RejectedFirst},
      {"rejected 3 days ago",
       stampOn(1, 10, 2026),
       stampOn(19, 12, 2026),
       none,
       {60, 14},
       {3, 5},
       ReminderCase::None},
      {"rejected, only update ever",
       none,
       stampOn(18, 12, 2026),
       none,
       {0, 0},
       {3, 5},
       ReminderCase::RejectedFirst},
      {"rejected, reminded 5 days ago",
       none,
       stampOn(10, 12, 2026),
       stampOn(17, 12, 2026),
       {0, 0},
       {3, 5},
       ReminderCase::None},
      {"rejected, reminded 6 days ago",
       none,
       stampOn(10, 12, 2026),
       stampOn(16, 12, 2026),
       {0, 0},
       {3, 5},
       ReminderCase::RejectedRepeat},
      {"rejected with REMIND2 off: no REMIND1 either",
       stampOn(1, 1, 2026),
       stampOn(1, 10, 2026),
       none,
       {14, 7},
       {0, 0},
       ReminderCase::None},
      {"accepted and rejected the same day",
       stampOn(1, 12, 2026),
       stampOn(1, 12, 2026),
       none,
       {14, 7},
       {3, 5},
       ReminderCase::QuietFirst},
  };
  for (const ReminderRow& r : rows) {
    // Three stamps are enough, since reminderCaseFor() reads nothing else from the record.
    DownlinkRecord d;
    d.lastOkStamp = r.ok;
    d.lastBadStamp = r.bad;
    d.lastReminderStamp = r.sent;
    EXPECT_EQ(r.expected, reminderCaseFor(d, today, r.remind1, r.remind2)) << r.what;
  }
}

// The dates of one unknown file, with the day and KILL value to judge it by. A noticeDate with day
// 0 means that no notice has gone out.
struct OrphanRow {
  const char* what;
  DateRecord firstSeen, noticeDate;
  int todayDay;  // in December 2026
  uint16_t kill;
  OrphanAction expected;
};

TEST(OrphanActionTest, NoticeOnceThenDeletionAfterKill) {
  // orphanActionFor() has to test the day of such a record, because its day count is not 0 but
  // wraps to 63732.
  const DateRecord none{};
  // KILL is compared with the sum of two spans. First seen on the 10th and noticed on the 11th, a
  // file has 4 + 5 = 9 days on the 15th and stays, but 5 + 6 = 11 on the 16th and goes with KILL
  // 10. Exactly 10 is not enough. With KILL 0 even 370 + 371 days delete nothing.
  const OrphanRow rows[] = {
      {"first seen today", dateOn(10, 12, 2026), none, 10, 10, OrphanAction::None},
      {"first seen yesterday", dateOn(10, 12, 2026), none, 11, 10, OrphanAction::Notice},
      {"noticed, 4 + 5 days", dateOn(10, 12, 2026), dateOn(11, 12, 2026), 15, 10,
       OrphanAction::None},
      {"noticed, 5 + 6 days", dateOn(10, 12, 2026), dateOn(11, 12, 2026), 16, 10,
       OrphanAction::Delete},
      {"noticed, 4 + 6 days is not more than 10", dateOn(10, 12, 2026), dateOn(12, 12, 2026), 16,
       10, OrphanAction::None},
      {"KILL 0 never deletes", dateOn(1, 1, 2026), dateOn(2, 1, 2026), 31, 0, OrphanAction::None},
      {"KILL 0 still notices", dateOn(1, 1, 2026), none, 31, 0, OrphanAction::Notice},
  };
  for (const OrphanRow& r : rows) {
    UnknownSenderRecord u;
    // The name plays no part in the decision; orphanActionFor() looks only at the two dates.
    u.fileName = "03331234.UPD";
    u.firstSeen = r.firstSeen;
    u.noticeDate = r.noticeDate;
    EXPECT_EQ(r.expected, orphanActionFor(u, dayCount(r.todayDay, 12, 2026), r.kill)) << r.what;
  }
}

// Both kinds of slash are refused wherever they stand, which covers paths leading up as well as
// down. The name ".." needs no rule of its own, as it ends in a full stop. Length is no obstacle:
// the long name passes.
TEST(DeletableFileNameTest, OnlyNamesThatNameThatFileInTheInbound) {
  const struct {
    const char* name;
    bool deletable;
  } rows[] = {
      {"03331234.UPD", true}, {"x.upd", true},       {"..\\ZELK.INI", false},
      {"../ZELK.INI", false}, {"SUB\\X.UPD", false}, {"X.UPD.", false},
      {"..", false},          {"", false},           {"ABCDEFGHIJKLMNOPQRSTUVWXYZ.UPD", true},
  };
  for (const auto& r : rows) EXPECT_EQ(r.deletable, deletableFileName(r.name)) << r.name;
}

}  // namespace
}  // namespace zelk
