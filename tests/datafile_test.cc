// Whole runs with a data file the test lays out: created, continued,
// a new nodelist period for a MASTER, set aside for another coordinator,
// renewed for another version, and never written after a fatal error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "config/config.h"
#include "datafile/records.h"
#include "scenario.h"
#include "support/hex.h"

namespace zelk::testing {
namespace {

const char kTitle[] = "Zelk 1.1a9 (history/data file)";
const char kLoadLine[] = "■ Lese ZELK.DAT (Internes und Verkettungen).... ";

DataFileHeader headerFor(NodeAddress address, SegmentType type, uint16_t history, uint16_t unknown,
                         uint16_t downlinks) {
  DataFileHeader h;
  h.text = kTitle;
  h.endOfText = 0x1A;
  h.dataVersion = 2;
  h.historyCount = history;
  h.lastRunDate = DateRecord{20, 12, 2026, 0};
  h.lastRunTime = TimeRecord{18, 30, 0, 0};
  h.segmentType = static_cast<uint16_t>(type);
  h.mainAddress = address;
  h.unknownCount = unknown;
  h.downlinkCount = downlinks;
  return h;
}

const NodeAddress kNet2490{2, 2490, 0, 0};

// A history record of an earlier period in bytes no writer would make (its
// reserved bytes are not zero), so that a rewrite would show.
std::string patternRecord(int seed) {
  std::string r;
  for (size_t i = 0; i < kHistoryRecordSize; ++i)
    r += static_cast<char>((seed * 37 + i * 11) % 251);
  return r;
}

struct Loaded {
  DataFileHeader header;
  std::vector<HistoryRecord> history;
  std::vector<UnknownSenderRecord> unknown;
  std::vector<DownlinkRecord> downlinks;
};

Loaded decodeFile(const std::string& bytes) {
  Loaded f;
  EXPECT_TRUE(decodeHeader(bytes, f.header));
  size_t pos = kHeaderSize;
  for (int i = 0; i < f.header.historyCount; ++i, pos += kHistoryRecordSize) {
    HistoryRecord r;
    EXPECT_TRUE(decodeHistoryRecord(bytes.substr(pos), r));
    f.history.push_back(r);
  }
  for (int i = 0; i < f.header.unknownCount; ++i, pos += kUnknownSenderRecordSize) {
    UnknownSenderRecord r;
    EXPECT_TRUE(decodeUnknownSenderRecord(bytes.substr(pos), r));
    f.unknown.push_back(r);
  }
  for (int i = 0; i < f.header.downlinkCount; ++i, pos += kDownlinkRecordSize) {
    DownlinkRecord r;
    EXPECT_TRUE(decodeDownlinkRecord(bytes.substr(pos), r));
    f.downlinks.push_back(r);
  }
  EXPECT_EQ(pos, bytes.size());
  return f;
}

class DataFileRunTest : public ::testing::Test {
 protected:
  void becomeMaster() {
    s.setConfig("TYPE", "TYPE MASTER");
    s.setConfig("DOWNLINK", "DOWNLINK 2:2490/100 HUB100PW\nDOWNLINK 2:2490/200 HUB200PW HUB200");
  }
  // A MASTER file: `earlier` history records of a pattern, then a current
  // record of nodelist day `day`.
  std::string masterFile(int earlier, uint16_t day) {
    DataFileHeader h =
        headerFor(kNet2490, SegmentType::Master, static_cast<uint16_t>(earlier + 1), 0, 0);
    h.nodelistDay = day;
    std::string b;
    encodeHeader(h, b);
    for (int i = 0; i < earlier; ++i) b += patternRecord(i + 1);
    HistoryRecord current;
    current.nodelistDay = day;
    current.updatesTotal = 7;
    current.netmailsWritten = 9;
    encodeHistoryRecord(current, b);
    return b;
  }
  Scenario s;
};

TEST_F(DataFileRunTest, FirstRunCreatesTheFileWithOneRecordAndTheDownlinkTable) {
  // A fresh data file begins a nodelist period: the net compiles its list.
  EXPECT_EQ(10, s.run({"-N"}));
  EXPECT_TRUE(hasLine(s.consoleLines(), std::string(kLoadLine) + "erstelle neue Datei"));
  EXPECT_TRUE(contains(s.logText(), "# 12:00:00  Erstelle (neue) Datendatei: ZELK.DAT\n"));
  EXPECT_TRUE(contains(s.logText(), "- 12:00:00  Schreibe Daten in die Datei ZELK.DAT\n"));
  const std::string bytes = s.tree.read("ZELK.DAT");
  const Loaded f = decodeFile(bytes);
  EXPECT_EQ(kTitle, f.header.text);
  EXPECT_EQ('\x1A', bytes[40]);
  EXPECT_EQ(1, f.header.historyCount);
  EXPECT_EQ(3, f.header.segmentType);
  EXPECT_EQ(kNet2490, f.header.mainAddress);
  EXPECT_TRUE(f.header.lastRunDate == (DateRecord{22, 12, 2026, 2}));
  EXPECT_TRUE(f.history[0].runDate == (DateRecord{22, 12, 2026, 2}));
  ASSERT_EQ(3u, f.downlinks.size());
  EXPECT_EQ(NodeAddress({2, 2490, 100, 0}), f.downlinks[0].address);
  EXPECT_EQ(NodeAddress({2, 2490, 200, 0}), f.downlinks[1].address);
  EXPECT_EQ(NodeAddress({2, 2490, 10, 0}), f.downlinks[2].address);
}

TEST_F(DataFileRunTest, MasterFileIsWrittenAsWorkedOutByHand) {
  becomeMaster();
  // No reminder or notice is due: the file is written back as it was read.
  s.setConfig("REMIND1", "REMIND1 0 0");
  s.setConfig("REMIND2", "REMIND2 0 0");
  DataFileHeader h = headerFor(kNet2490, SegmentType::Master, 3, 1, 3);
  h.nodelistDay = 352;
  std::string b;
  encodeHeader(h, b);
  const std::string earlier = patternRecord(1) + patternRecord(2);
  b += earlier;
  HistoryRecord current;
  current.runDate = DateRecord{20, 12, 2026, 0};
  current.nodelistDay = 352;
  current.updatesTotal = 7;
  current.updatesAccepted = 5;
  current.netmailsWritten = 9;
  current.listCounts = ListCounts{10, 20, 300, 4, 5, 60};
  current.segmentCounts = current.listCounts;
  current.listSent = 1;
  encodeHistoryRecord(current, b);
  UnknownSenderRecord u;
  u.fileName = "02240005.UPD";
  u.firstSeen = DateRecord{22, 12, 2026, 2};
  encodeUnknownSenderRecord(u, b);
  DownlinkRecord gone, hub200, hub100;
  gone.address = NodeAddress{2, 2490, 300, 0};
  gone.updatesReceived = 99;
  hub200.address = NodeAddress{2, 2490, 200, 0};
  hub200.lastBadStamp = DosStamp{0x5000, 0x5590};
  hub200.lastReminderStamp = DosStamp{0x4000, 0x5591};
  hub200.updatesReceived = 2;
  hub100.address = NodeAddress{2, 2490, 100, 0};
  hub100.lastOkStamp = DosStamp{0x6000, 0x5596};
  hub100.updatesReceived = 4;
  for (const DownlinkRecord& r : {gone, hub200, hub100}) encodeDownlinkRecord(r, b);
  b += "stale tail of an in-place write";
  s.tree.write("ZELK.DAT", b);

  EXPECT_EQ(0, s.run({"-N"}));
  EXPECT_TRUE(hasLine(s.consoleLines(), std::string(kLoadLine) + "ok"));

  const std::string expected =
      // header
      "5a 65 6c 6b 20 31 2e 31 61 39 20 28 68 69 73 74 6f 72 79 2f 64 61 74 61 20 66 69 6c 65 29"
      " 00 00 00 00 00 00 00 00 00 00"  // "Zelk 1.1a9 (history/data file)"
      " 1a 02 00"                       // end of text, dataVersion 2
      " 03 00"                          // historyCount: the same period
      " 16 0c ea 07 02 0c 00 00 00"     // written Tuesday 22.12.2026, 12:00:00.00
      " 60 01 00 00"                    // nodelistDay 352, MASTER
      " 02 00 ba 09 00 00 00 00"        // 2:2490/0.0
      " 02 00 01 00"                    // two downlinks, one unknown sender
      " 00 00 00 00 00 00 00 00 00 00"  // segmentFileStamp, reserved
      // the current record (after the two earlier ones)
      " 16 0c ea 07 02 0c 00 00 00"           // runDate, runTime of this run
      " 60 01 07 00 05 00 09 00"              // day 352, 7 updates, 5 accepted, 9 netmails
      " 0a 00 14 00 2c 01 04 00 05 00 3c 00"  // list counts
      " 0a 00 14 00 2c 01 04 00 05 00 3c 00"  // segment counts
      " 00 01 00"                             // statsDone, listSent, prepostDone
      " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"  // reserved (35)
      // the unknown sender
      " 30 32 32 34 30 30 30 35 2e 55 50 44 00 00 00 00 00 00 00 00 00"  // 02240005.UPD
      " 16 0c ea 07 02 00 00 00 00 00"  // first seen 22.12.2026, no notice
      // the downlinks in configuration order; 2:2490/300 is gone
      " 02 00 ba 09 64 00 00 00 00 60 96 55 00 00 00 00 00 00 00 00 04 00"
      " 02 00 ba 09 c8 00 00 00 00 00 00 00 00 50 90 55 00 40 91 55 02 00";
  const std::string written = s.tree.read("ZELK.DAT");
  ASSERT_EQ(
      kHeaderSize + 3 * kHistoryRecordSize + kUnknownSenderRecordSize + 2 * kDownlinkRecordSize,
      written.size());
  EXPECT_EQ(earlier, written.substr(kHeaderSize, 2 * kHistoryRecordSize));
  EXPECT_EQ(hex(bytesOf(expected)), hex(written.substr(0, kHeaderSize) +
                                        written.substr(kHeaderSize + 2 * kHistoryRecordSize)));
}

TEST_F(DataFileRunTest, MasterRunsThreeDaysApartShareOneHistoryRecord) {
  becomeMaster();
  s.tree.write("ZELK.DAT", masterFile(0, 355));
  EXPECT_EQ(0, s.run({"-N"}));
  s.setClock(2026, 12, 25, 9, 15);
  EXPECT_EQ(0, s.run({"-N"}));
  const Loaded f = decodeFile(s.tree.read("ZELK.DAT"));
  ASSERT_EQ(1, f.header.historyCount);
  EXPECT_TRUE(f.history[0].runDate == (DateRecord{25, 12, 2026, 5}));
  EXPECT_TRUE(f.history[0].runTime == (TimeRecord{9, 15, 0, 0}));
  EXPECT_EQ(355, f.history[0].nodelistDay);
  EXPECT_EQ(7, f.history[0].updatesTotal);
  EXPECT_EQ(9, f.history[0].netmailsWritten);
  EXPECT_FALSE(contains(s.logText(), "älter als 7 Tage"));
  EXPECT_TRUE(contains(
      s.logText(), "- 09:15:00  Letzter Durchgang mit Nodeliste 355 am 22.12.2026 um 12:00h\n"));
}

struct PeriodCase {
  uint16_t nodelistDay;
  int year, month, day;
  bool newPeriod;
};

const PeriodCase kPeriodCases[] = {
    {356, 2026, 12, 22, false},  // same day
    {350, 2026, 12, 22, false},  // six days
    {349, 2026, 12, 22, true},   // seven days
    {357, 2026, 12, 22, true},   // a later day of the year
    {360, 2027, 1, 3, true},     // 26 December of the old year, today 3 January: eight days
    {361, 2027, 1, 3, true},     // seven days across the turn of the year
    {362, 2027, 1, 3, false},    // six days across the turn of the year
    {366, 2025, 1, 4, false},    // 31 December of a year of 366 days, four days
    {0, 2027, 1, 3, true},       // no day number
};

TEST_F(DataFileRunTest, MasterBeginsANewPeriodWhenItsListIsSevenDaysOldByDate) {
  for (const PeriodCase& c : kPeriodCases) {
    SCOPED_TRACE(c.nodelistDay);
    Scenario run;
    run.setConfig("TYPE", "TYPE MASTER");
    run.setClock(c.year, c.month, c.day, 8, 0);
    const std::string before = masterFile(1, c.nodelistDay);
    run.tree.write("ZELK.DAT", before);
    // A new period is compiled under today's day number.
    EXPECT_EQ(c.newPeriod ? 10 : 0, run.run({"-N"}));
    const std::string after = run.tree.read("ZELK.DAT");
    const Loaded f = decodeFile(after);
    const std::string log = run.logText();
    char line[80];
    std::snprintf(line, sizeof line, "Nodeliste %03d älter als 7 Tage, aktualisere Liste und Daten",
                  c.nodelistDay);
    EXPECT_EQ(c.newPeriod, contains(log, line));
    // Records already in the file are never rewritten.
    const size_t kept = c.newPeriod ? 2 : 1;
    EXPECT_EQ(before.substr(kHeaderSize, kept * kHistoryRecordSize),
              after.substr(kHeaderSize, kept * kHistoryRecordSize));
    ASSERT_EQ(c.newPeriod ? 3 : 2, f.header.historyCount);
    const HistoryRecord& current = f.history.back();
    EXPECT_TRUE(current.runDate == dateRecordOf(run.host.today()));
    EXPECT_EQ(c.newPeriod ? 0 : 7, current.updatesTotal);
    EXPECT_EQ(c.newPeriod ? dayNumber(run.host.today()) : c.nodelistDay, current.nodelistDay);
  }
}

TEST_F(DataFileRunTest, NetKeepsOneRecordOverAnyNumberOfRuns) {
  const int dates[][3] = {{2026, 12, 22}, {2027, 1, 3}, {2027, 3, 20}, {2027, 12, 31}};
  for (const auto& d : dates) {
    s.setClock(d[0], d[1], d[2]);
    EXPECT_EQ(&d == &dates[0] ? 10 : 0, s.run({"-N"}));  // the first run compiles
  }
  const Loaded f = decodeFile(s.tree.read("ZELK.DAT"));
  EXPECT_EQ(1, f.header.historyCount);
  EXPECT_TRUE(f.history[0].runDate == (DateRecord{31, 12, 2027, 5}));
}

TEST_F(DataFileRunTest, ClearSentSwitchClearsTheMarkOfTheCurrentRecord) {
  DataFileHeader h = headerFor(kNet2490, SegmentType::Net, 1, 0, 0);
  HistoryRecord r;
  r.listSent = 1;
  r.prepostDone = 1;
  std::string b;
  encodeHeader(h, b);
  encodeHistoryRecord(r, b);
  s.tree.write("ZELK.DAT", b);
  // The own segment file does not exist yet: the first run builds it.
  EXPECT_EQ(10, s.run({"-N"}));
  EXPECT_EQ(1, decodeFile(s.tree.read("ZELK.DAT")).history[0].listSent);
  EXPECT_EQ(0, s.run({"-N", "-Z"}));
  const Loaded f = decodeFile(s.tree.read("ZELK.DAT"));
  EXPECT_EQ(0, f.history[0].listSent);
  EXPECT_EQ(1, f.history[0].prepostDone);
}

TEST_F(DataFileRunTest, FileOfAnotherCoordinatorIsMovedToTheErrName) {
  const DataFileHeader others[] = {
      headerFor(NodeAddress{2, 2490, 0, 1}, SegmentType::Net, 1, 0, 0),  // another point
      headerFor(kNet2490, SegmentType::Hub, 1, 0, 0),                    // another type
  };
  for (const DataFileHeader& other : others) {
    Scenario run;
    std::string b;
    encodeHeader(other, b);
    HistoryRecord r;
    r.updatesTotal = 42;
    encodeHistoryRecord(r, b);
    run.tree.write("ZELK.DAT", b);
    run.tree.write("ZELK.ERR", "an older one");
    EXPECT_EQ(10, run.run({"-N"}));  // a fresh data file: the list is compiled
    EXPECT_EQ(b, run.tree.read("ZELK.ERR"));
    EXPECT_TRUE(contains(run.logText(),
                         "! 12:00:00  Datei ZELK.DAT (umbenannt nach: ZELK.ERR) ist ungültig, "
                         "habe sie ignoriert\n"));
    EXPECT_TRUE(contains(run.logText(), "# 12:00:00  Erstelle (neue) Datendatei: ZELK.DAT\n"));
    EXPECT_TRUE(hasLine(run.consoleLines(), std::string(kLoadLine) + "erstelle neue Datei"));
    const Loaded f = decodeFile(run.tree.read("ZELK.DAT"));
    EXPECT_EQ(1, f.header.historyCount);
    EXPECT_EQ(0, f.history[0].updatesTotal);
    EXPECT_EQ(3, f.header.segmentType);
  }
}

TEST_F(DataFileRunTest, ErrNameFollowsTheSpellingOfTheConfigurationFile) {
  std::string ini = s.tree.read("ZELK.INI");
  s.tree.write("net/zone2.ini", ini);
  std::string b;
  encodeHeader(headerFor(NodeAddress{1, 1, 1, 0}, SegmentType::Net, 1, 0, 0), b);
  encodeHistoryRecord(HistoryRecord(), b);
  s.tree.write("net/zone2.dat", b);
  EXPECT_EQ(10, s.run({"-N", "-I=net/zone2.ini"}));  // a fresh data file: compiled
  EXPECT_EQ(b, s.tree.read("net/zone2.err"));
  EXPECT_FALSE(s.tree.exists("net/ZONE2.ERR"));
  EXPECT_EQ(1, decodeFile(s.tree.read("net/zone2.dat")).header.historyCount);
}

TEST_F(DataFileRunTest, OlderVersionIsReplacedInPlaceWithoutErrFile) {
  DataFileHeader h = headerFor(kNet2490, SegmentType::Net, 4, 0, 0);
  h.dataVersion = 1;
  std::string b;
  encodeHeader(h, b);
  b += std::string(500, '\x55');
  s.tree.write("ZELK.DAT", b);
  EXPECT_EQ(10, s.run({"-N"}));  // a fresh data file: the list is compiled
  EXPECT_FALSE(s.tree.exists("ZELK.ERR"));
  EXPECT_TRUE(contains(s.logText(),
                       "! 12:00:00  Datei ZELK.DAT ist eine ältere Version, werde sie erneuern\n"));
  // The console shows the creation over the notice, on the same line.
  EXPECT_TRUE(hasLine(s.consoleLines(), std::string(kLoadLine) + "erstelle neue Datei"));
  const Loaded f = decodeFile(s.tree.read("ZELK.DAT"));
  EXPECT_EQ(2, f.header.dataVersion);
  EXPECT_EQ(1, f.header.historyCount);
  EXPECT_EQ(3u, f.downlinks.size());
}

TEST_F(DataFileRunTest, DetailedLogShowsTheCountsAndTheWriteBack) {
  s.setConfig("LOGLEVEL", "LOGLEVEL 4");
  EXPECT_EQ(10, s.run({"-N"}));  // the first run compiles the list of day 351
  s.setClock(2026, 12, 23, 7, 45);
  EXPECT_EQ(0, s.run({"-N"}));
  const std::string log = s.logText();
  EXPECT_TRUE(contains(log, "- 07:45:00  Lese Daten: ZELK.DAT\n"));
  EXPECT_TRUE(contains(log, "$ 07:45:00  #NL: 1, #DATDL: 3, #DATUPD: 0\n"));
  EXPECT_TRUE(
      contains(log, "- 07:45:00  Filedatum der eigenen Segmentdatei war 22.12.2026, 12:00h\n"));
  EXPECT_TRUE(
      contains(log, "$ 07:45:00  Letzter Durchgang mit Nodeliste 351 am 23.12.2026 um 07:45h\n"));
  EXPECT_TRUE(contains(log, "- 07:45:00  Schreibe Daten in die Datei ZELK.DAT\n"));
}

TEST_F(DataFileRunTest, FatalErrorLeavesTheDataFileAsItWas) {
  becomeMaster();
  const std::string before = masterFile(1, 355);
  s.tree.write("ZELK.DAT", before);
  EXPECT_EQ(116, s.run({"-X"}));  // a MASTER's segment build without -F
  EXPECT_EQ(before, s.tree.read("ZELK.DAT"));
  EXPECT_FALSE(contains(s.logText(), "Schreibe Daten"));
}

}  // namespace
}  // namespace zelk::testing
