// Reminders and orphan notices over simulated weeks: a data file laid out by
// the test gives the downlinks' stamps and the unknown senders' files, the
// fake clock moves from run to run, and the netmail directory, the log and
// the written data file show what each run did. The runs use -N, so the
// unknown-sender list is the one the data file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datafile/records.h"
#include "scenario.h"
#include "support/stored_message.h"

namespace zelk::testing {
namespace {

using Mail = StoredMessageView;

DosStamp stampOn(int year, int month, int day, int hour = 10) {
  return dosStampOf(Date{day, month, year, 0}, TimeOfDay{hour, 0, 0, 0});
}

DateRecord dateOn(int year, int month, int day) {
  return DateRecord{static_cast<uint8_t>(day), static_cast<uint8_t>(month),
                    static_cast<uint16_t>(year), static_cast<uint8_t>(weekdayOf(year, month, day))};
}

// The three downlinks of the example configuration, in its order.
const NodeAddress kHub100{2, 2490, 100, 0};
const NodeAddress kHub200{2, 2490, 200, 0};
const NodeAddress kNode10{2, 2490, 10, 0};

// The coordinator of net 2490 with a data file the test lays out.
class Coordinator {
 public:
  Coordinator() {
    // Only reminders and notices are to be written: no timed sending.
    s.setConfig("AUTOSEND", "");
    s.setConfig("PRESEND", "");
    s.setConfig("REMIND1", "REMIND1 0 0");
    s.setConfig("REMIND2", "REMIND2 0 0");
    downlinks = {DownlinkRecord{kHub100, {}, {}, {}, 0}, DownlinkRecord{kHub200, {}, {}, {}, 0},
                 DownlinkRecord{kNode10, {}, {}, {}, 0}};
  }

  // Writes the data file of the coordinator of net 2490 with the downlink
  // records and unknown senders set up so far.
  void writeDataFile() {
    DataFileHeader h;
    h.text = "Zelk 1.1a9 (history/data file)";
    h.endOfText = 0x1A;
    h.dataVersion = 2;
    h.historyCount = 1;
    h.nodelistDay = 351;
    h.segmentType = 3;  // NET
    h.mainAddress = NodeAddress{2, 2490, 0, 0};
    h.unknownCount = static_cast<uint16_t>(unknown.size());
    h.downlinkCount = static_cast<uint16_t>(downlinks.size());
    std::string b;
    encodeHeader(h, b);
    HistoryRecord current;
    current.nodelistDay = 351;
    encodeHistoryRecord(current, b);
    for (const UnknownSenderRecord& u : unknown) encodeUnknownSenderRecord(u, b);
    for (const DownlinkRecord& d : downlinks) encodeDownlinkRecord(d, b);
    s.tree.write("ZELK.DAT", b);
  }

  // One run at noon of the day; returns the messages it wrote.
  std::vector<Mail> runOn(int year, int month, int day) {
    s.setClock(year, month, day, 12, 0, 0);
    const std::vector<std::string> before = s.tree.list("netmail");
    const int code = s.run({"-N"});
    // 10 once the run compiles a nodelist for reasons of its own.
    EXPECT_TRUE(code == 0 || code == 10) << "exit code " << code;
    std::vector<std::string> fresh;
    for (const std::string& name : s.tree.list("netmail"))
      if (std::find(before.begin(), before.end(), name) == before.end()) fresh.push_back(name);
    std::sort(fresh.begin(), fresh.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a) < std::stoi(b);
    });
    std::vector<Mail> mails;
    for (const std::string& name : fresh) {
      mails.push_back(readStoredMessage(s.tree.read("netmail/" + name)));
    }
    return mails;
  }

  // The downlink records and unknown senders of the written data file.
  std::vector<DownlinkRecord> writtenDownlinks() {
    const std::string b = s.tree.read("ZELK.DAT");
    DataFileHeader h;
    decodeHeader(b, h);
    std::vector<DownlinkRecord> out(h.downlinkCount);
    const size_t at = kHeaderSize + kHistoryRecordSize * h.historyCount +
                      kUnknownSenderRecordSize * h.unknownCount;
    for (size_t i = 0; i < out.size(); ++i)
      decodeDownlinkRecord(b.substr(at + i * kDownlinkRecordSize), out[i]);
    return out;
  }
  std::vector<UnknownSenderRecord> writtenUnknown() {
    const std::string b = s.tree.read("ZELK.DAT");
    DataFileHeader h;
    decodeHeader(b, h);
    std::vector<UnknownSenderRecord> out(h.unknownCount);
    const size_t at = kHeaderSize + kHistoryRecordSize * h.historyCount;
    for (size_t i = 0; i < out.size(); ++i)
      decodeUnknownSenderRecord(b.substr(at + i * kUnknownSenderRecordSize), out[i]);
    return out;
  }

  Scenario s;
  std::vector<DownlinkRecord> downlinks;
  std::vector<UnknownSenderRecord> unknown;
};

class ReminderRunTest : public ::testing::Test, public Coordinator {};

std::vector<Mail> runOn(Coordinator& w, int year, int month, int day) {
  return w.runOn(year, month, day);
}

TEST_F(ReminderRunTest, QuietDownlinkIsRemindedAndThenEveryRunUntilAnUpdateArrives) {
  s.setConfig("REMIND1", "REMIND1 14 7");
  downlinks[0].lastOkStamp = stampOn(2026, 12, 7);  // 15 days before the first run
  writeDataFile();

  std::vector<Mail> mails = runOn(2026, 12, 22);
  ASSERT_EQ(1u, mails.size());
  EXPECT_EQ("Sysop", mails[0].to);
  EXPECT_EQ("Automatische Erinnerung", mails[0].subject);
  EXPECT_EQ(2490, mails[0].dest.net);
  EXPECT_EQ(100, mails[0].dest.node);
  EXPECT_TRUE(contains(mails[0].text,
                       "Hallo Sysop von 2:2490/100,\r\rdas letzte angenommene Nodelist-Update von "
                       "Dir kam am 07.12.2026.\r"))
      << mails[0].text;
  EXPECT_TRUE(contains(
      s.logText(), "12:00:00  Keine Updates von 2:2490/100 seit 15 Tagen, schreibe Erinnerung\n"));
  EXPECT_TRUE(contains(s.consoleText(), "■ Schreibe Erinnerung an 2:2490/100"));
  EXPECT_EQ(stampOn(2026, 12, 22, 12), writtenDownlinks()[0].lastReminderStamp);
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));

  // Every later run: more than 7 days since the update.
  for (int day = 23; day <= 26; ++day) {
    SCOPED_TRACE(day);
    mails = runOn(2026, 12, day);
    ASSERT_EQ(1u, mails.size());
    EXPECT_EQ(100, mails[0].dest.node);
    EXPECT_TRUE(contains(
        s.logText(), "Keine Updates von 2:2490/100 seit " + std::to_string(day - 7) + " Tagen"));
  }
  // The two downlinks that never sent anything were never reminded.
  EXPECT_EQ(DosStamp{}, writtenDownlinks()[1].lastReminderStamp);
  EXPECT_EQ(DosStamp{}, writtenDownlinks()[2].lastReminderStamp);
}

TEST_F(ReminderRunTest, RejectedUpdateIsRemindedAfterThreeDaysThenSixDaysAfterTheReminder) {
  s.setConfig("REMIND1", "REMIND1 60 14");
  s.setConfig("REMIND2", "REMIND2 3 5");
  downlinks[1].lastOkStamp = stampOn(2026, 10, 1);  // long ago, but the rejection is newer
  downlinks[1].lastBadStamp = stampOn(2026, 12, 18);
  writeDataFile();

  const struct {
    int day;
    bool reminded;
  } days[] = {{22, true}, {23, false}, {24, false}, {27, false}, {28, true}, {29, false}};
  for (const auto& d : days) {
    SCOPED_TRACE(d.day);
    const std::vector<Mail> mails = runOn(2026, 12, d.day);
    ASSERT_EQ(d.reminded ? 1u : 0u, mails.size());
    if (!d.reminded) continue;
    EXPECT_EQ(200, mails[0].dest.node);
    EXPECT_TRUE(
        contains(mails[0].text, "Dein Nodelist-Update vom 18.12.2026 wurde zurueckgewiesen"))
        << mails[0].text;
    EXPECT_EQ(stampOn(2026, 12, d.day, 12), writtenDownlinks()[1].lastReminderStamp);
  }
  EXPECT_TRUE(contains(s.logText(),
                       "2:2490/200 hat fehlerhaftes Update vom 18.12.2026 noch nicht korrigiert, "
                       "schreibe Erinnerung\n"));
}

TEST_F(ReminderRunTest, DownlinksThatNeverSentAnythingAreNeverReminded) {
  s.setConfig("REMIND1", "REMIND1 1 1");
  s.setConfig("REMIND2", "REMIND2 1 1");
  writeDataFile();
  const int days[][3] = {{2027, 1, 4},  {2027, 1, 11}, {2027, 1, 18},
                         {2027, 1, 25}, {2027, 2, 1},  {2027, 2, 8}};
  for (const auto& d : days) EXPECT_TRUE(runOn(d[0], d[1], d[2]).empty()) << d[1] << "/" << d[2];
  for (const DownlinkRecord& d : writtenDownlinks()) EXPECT_EQ(DosStamp{}, d.lastReminderStamp);
  EXPECT_FALSE(contains(s.logText(), "Erinnerung"));
}

// The day count gives every month 31 days and every year 365: across the end
// of February it runs ahead of the calendar, across the end of the year it
// falls behind it by seven days.
TEST(ReminderDayCountRunTest, DayCountAcrossFebruaryAndTheTurnOfTheYear) {
  const struct {
    const char* what;
    DosStamp lastOk;
    struct {
      int year, month, day;
      bool reminded;
    } runs[3];
  } cases[] = {
      // 27 February to 2 March 2027 counts 6 days: a reminder after 3.
      {"February",
       stampOn(2027, 2, 27),
       {{2027, 3, 1, false}, {2027, 3, 2, true}, {0, 0, 0, false}}},
      // 28 December to 10 January counts 6 days: a reminder after 13, not 6.
      {"year end",
       stampOn(2026, 12, 28),
       {{2027, 1, 3, false}, {2027, 1, 9, false}, {2027, 1, 10, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Coordinator w;
    w.s.setConfig("REMIND1", "REMIND1 5 5");
    w.downlinks[0].lastOkStamp = c.lastOk;
    w.writeDataFile();
    for (const auto& r : c.runs) {
      if (r.year == 0) continue;
      SCOPED_TRACE(r.day);
      EXPECT_EQ(r.reminded ? 1u : 0u, w.runOn(r.year, r.month, r.day).size());
    }
    EXPECT_TRUE(contains(w.s.logText(), "Keine Updates von 2:2490/100 seit 6 Tagen"));
  }
}

// An update file of an unknown sender, first seen on 10 December: noticed on
// the first later day, deleted on the sixth day after first sight with
// KILL 10 (5 days since the notice + 6 since first sight = 11 > 10), never
// with KILL 0.
TEST(OrphanRunTest, NoticedOnceAndDeletedAfterKillDays) {
  const struct {
    const char* kill;
    int deletedOn;  // 0: never
  } cases[] = {{"KILL 10", 16}, {"KILL 0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kill);
    Coordinator w;
    w.s.setConfig("KILL", c.kill);
    w.unknown.push_back(UnknownSenderRecord{"03331234.UPD", dateOn(2026, 12, 10), DateRecord{}});
    w.writeDataFile();
    w.s.tree.write("inbound/03331234.UPD", ";A update of a stranger\r\n");

    for (int day = 10; day <= 40; ++day) {
      SCOPED_TRACE(day);
      const int month = day > 31 ? 1 : 12;
      const std::vector<Mail> mails =
          runOn(w, 2026 + (month == 1), month, day > 31 ? day - 31 : day);
      if (day == 11) {
        ASSERT_EQ(1u, mails.size());
        EXPECT_EQ("Hans Muster", mails[0].to);
        EXPECT_EQ("Update von unbekanntem Sender gefunden", mails[0].subject);
        EXPECT_EQ(0, mails[0].dest.node);
        EXPECT_TRUE(contains(mails[0].text,
                             "Im Inbound liegt die Datei 03331234.UPD von einem unbekannten "
                             "Absender,\rzuerst gesehen am 10.12.2026."))
            << mails[0].text;
        ASSERT_EQ(1u, w.writtenUnknown().size());
        EXPECT_EQ(dateOn(2026, 12, 11), w.writtenUnknown()[0].noticeDate);
      } else if (day == c.deletedOn) {
        ASSERT_EQ(1u, mails.size());
        EXPECT_EQ("Update von unbekanntem Sender *geloescht*", mails[0].subject);
        EXPECT_TRUE(contains(mails[0].text,
                             "Die Datei 03331234.UPD von einem unbekannten "
                             "Absender, zuerst gesehen am\r10.12.2026, wurde"))
            << mails[0].text;
        EXPECT_FALSE(w.s.tree.exists("inbound/03331234.UPD"));
        EXPECT_TRUE(contains(w.s.logText(),
                             "12:00:00  Habe die Datei INBOUND\\03331234.UPD gelöscht, "
                             "unbekannter Sender\n"));
        EXPECT_TRUE(w.writtenUnknown().empty());
      } else {
        EXPECT_TRUE(mails.empty());
      }
    }
    if (c.deletedOn == 0) {
      EXPECT_TRUE(w.s.tree.exists("inbound/03331234.UPD"));
      ASSERT_EQ(1u, w.writtenUnknown().size());
      EXPECT_EQ(dateOn(2026, 12, 11), w.writtenUnknown()[0].noticeDate);
    }
    EXPECT_FALSE(w.s.tree.exists("ZELK.$$$"));
  }
}

// A name longer than the record holds is kept cut, and the file it was cut
// from is still deleted after KILL days.
TEST(OrphanRunTest, LongNameIsDeletedByItsCutName) {
  Coordinator w;
  w.unknown.push_back(
      UnknownSenderRecord{"NET2490-NEUE-LISTE-V", dateOn(2026, 12, 1), dateOn(2026, 12, 2)});
  w.writeDataFile();
  w.s.tree.write("inbound/net2490-neue-liste-vom-montag.upd", ";A update of a stranger\r\n");
  const std::vector<Mail> mails = runOn(w, 2026, 12, 22);
  ASSERT_EQ(1u, mails.size());
  EXPECT_EQ("Update von unbekanntem Sender *geloescht*", mails[0].subject);
  EXPECT_FALSE(w.s.tree.exists("inbound/net2490-neue-liste-vom-montag.upd"));
  EXPECT_TRUE(w.writtenUnknown().empty());
}

// A name in the unknown-sender list that reaches out of the inbound
// directory names no file there: it is never deleted.
TEST(OrphanRunTest, NameLeadingOutOfTheInboundIsNeverDeleted) {
  Coordinator w;
  const std::string config = w.s.tree.read("ZELK.INI");
  for (const char* name : {"..\\ZELK.INI", "../ZELK.INI"})
    w.unknown.push_back(UnknownSenderRecord{name, dateOn(2026, 11, 1), dateOn(2026, 11, 2)});
  w.writeDataFile();
  EXPECT_TRUE(runOn(w, 2026, 12, 22).empty());
  EXPECT_EQ(config, w.s.tree.read("ZELK.INI"));
  EXPECT_FALSE(contains(w.s.logText(), "gelöscht"));
  EXPECT_EQ(2u, w.writtenUnknown().size());
}

}  // namespace
}  // namespace zelk::testing
