// The statistics in a whole run with -S: the table from the data file as
// written back, the statsDone mark, STATFILE and the packet in SECURE, which
// crashmail (Debian's package) tosses into the echo area.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/records.h"
#include "scenario.h"
#include "support/stored_message.h"

namespace zelk::testing {
namespace {

const char kRule[] =
    "---------+----------++--------+--------+--------+--------+--------+--------+\n";

// Earlier history record i (1..8) of net 2490: run date i June 1996,
// nodelist day 150 + i, 37 + i nodes in the segment.
HistoryRecord earlierRecord(int i) {
  HistoryRecord r;
  r.runDate = DateRecord{static_cast<uint8_t>(i), 6, 1996, 0};
  r.nodelistDay = static_cast<uint16_t>(150 + i);
  r.segmentCounts = ListCounts{1, 4, static_cast<uint16_t>(37 + i), 12, 2, 3};
  r.listCounts = r.segmentCounts;
  r.statsDone = 1;
  return r;
}

std::string earlierRow(int i) {
  return "0" + std::to_string(i) + ".06.96 |     " + std::to_string(150 + i) +
         "  ||      1 |      4 |     " + std::to_string(37 + i) +
         " |      3 |      2 |     12 |\n" + kRule;
}

class StatisticsRunTest : public ::testing::Test {
 protected:
  StatisticsRunTest() {
    s.setConfig("AUTOSEND", "");
    s.setConfig("PRESEND", "");
    // Nine history records: eight earlier ones and the current one.
    DataFileHeader h;
    h.text = "Zelk 1.1a9 (history/data file)";
    h.endOfText = 0x1A;
    h.dataVersion = 2;
    h.historyCount = 9;
    h.nodelistDay = 351;
    h.segmentType = 3;  // NET
    h.mainAddress = NodeAddress{2, 2490, 0, 0};
    encodeHeader(h, before);
    for (int i = 1; i <= 8; ++i) encodeHistoryRecord(earlierRecord(i), before);
    HistoryRecord current;
    current.nodelistDay = 351;
    encodeHistoryRecord(current, before);
    s.tree.write("ZELK.DAT", before);
  }

  Scenario s;
  std::string before;
};

TEST_F(StatisticsRunTest, TableOfTheLastFivePeriodsGoesToFileAndEcho) {
  const int code = s.run({"-N", "-S"});
  // -S compiles the nodelist; exit code 10 once the compilation is there.
  EXPECT_TRUE(code == 0 || code == 10) << code;

  const std::string text = s.tree.read("stats.txt");
  const std::string head = "Nodelist-Statistik von 2:2490/0, fidonet Zone 2, vom 22.12.2026\n\n";
  const std::string rows = earlierRow(5) + earlierRow(6) + earlierRow(7) + earlierRow(8);
  ASSERT_EQ(0u, text.find(head + rows + "22.12.26 |     ")) << text;
  const size_t current = (head + rows).size();
  EXPECT_EQ(std::string(kRule) + "\nErstellt von Zelk 1.1a9 fuer Hans Muster.\n",
            text.substr(current + 77))
      << text;

  // Only the current record's statsDone (and what the run itself changed
  // in that record) differ from the earlier records as they were.
  const std::string after = s.tree.read("ZELK.DAT");
  EXPECT_EQ(before.substr(kHeaderSize, 8 * kHistoryRecordSize),
            after.substr(kHeaderSize, 8 * kHistoryRecordSize));
  HistoryRecord last;
  ASSERT_TRUE(decodeHistoryRecord(after.substr(kHeaderSize + 8 * kHistoryRecordSize), last));
  EXPECT_EQ(1, last.statsDone);

  EXPECT_EQ(std::vector<std::string>{"22120000.PKT"}, packetsOf(s));
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
  const std::string log = s.logText();
  EXPECT_TRUE(contains(log, "Statistiken wurden geschrieben (denk' an Quintrell!)\n"));
  EXPECT_TRUE(contains(log, "Statistik wurde in den Nachrichtenbereich 'NET2490.INFO' gelegt\n"));
  EXPECT_TRUE(
      contains(s.consoleText(), "■ Erstelle statistische Daten... -> Echomail in NET2490.INFO"));
}

// An automatic run that keeps its data file (the period marked as sent) but
// ends before it posts the statistics leaves them due: the next run posts
// them once, though the segment is not sent again.
TEST(StatisticsAfterAFailedRunTest, AreStillPostedOnceForThePeriod) {
  Scenario s;
  s.setClock(2026, 12, 18, 20, 30);  // the example's AUTOSEND time
  const std::string template1 = s.tree.read("templates/STAT.TPL");
  std::remove(s.tree.path("templates/STAT.TPL").c_str());
  EXPECT_EQ(120, s.run());
  EXPECT_EQ(1, currentRecord(s).listSent);
  EXPECT_EQ(0, currentRecord(s).statsDone);
  EXPECT_TRUE(packetsOf(s).empty());

  s.tree.write("templates/STAT.TPL", template1);
  for (const int minute : {40, 50}) {
    SCOPED_TRACE(minute);
    s.setClock(2026, 12, 18, 20, minute);
    const int code = s.run();
    EXPECT_TRUE(code == 0 || code == 10) << code;
    EXPECT_EQ(1u, packetsOf(s).size());
    EXPECT_EQ(1, currentRecord(s).statsDone);
  }
  EXPECT_TRUE(contains(s.consoleText(), "Aktuelles Update wurde bereits automatisch verschickt"));
}

TEST_F(StatisticsRunTest, WithoutEchoAndFileNothingIsWritten) {
  s.setConfig("STATECHO", "");
  s.setConfig("STATFILE", "");
  const int code = s.run({"-N", "-S"});
  EXPECT_TRUE(code == 0 || code == 10) << code;
  EXPECT_TRUE(
      contains(s.logText(), "Kann keine Statistik schreiben, weder Echo noch Datei angegeben\n"));
  EXPECT_TRUE(contains(s.consoleText(), "■ Weder Datei noch Echo definiert, Statistik unmöglich"));
  EXPECT_TRUE(packetsOf(s).empty());
  HistoryRecord last;
  decodeHistoryRecord(s.tree.read("ZELK.DAT").substr(kHeaderSize + 8 * kHistoryRecordSize), last);
  EXPECT_EQ(0, last.statsDone);
}

bool crashmailInstalled() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

TEST_F(StatisticsRunTest, CrashmailTossesThePacketIntoTheEchoArea) {
  if (!crashmailInstalled())
    GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail); "
                    "the statistics packet was not tossed";
  const int code = s.run({"-N", "-S"});
  EXPECT_TRUE(code == 0 || code == 10) << code;
  ASSERT_EQ(1u, packetsOf(s).size());

  // crashmail for 2:2490/0, its inbound being Zelk's SECURE directory (the example's
  // INBOUND).
  for (const char* dir : {"cm/outbound", "cm/area", "cm/bad", "cm/tmp", "cm/pktdir", "cm/netmail"})
    s.tree.mkdir(dir);
  const std::string r = s.tree.root();
  s.tree.write("cm/crashmail.prefs",
               "SYSOP \"Hans Muster\"\n"
               "LOGFILE \"" +
                   r +
                   "/cm/crashmail.log\"\n"
                   "LOGLEVEL 6\n"
                   "DUPEFILE \"" +
                   r +
                   "/cm/dupes\" 200\n"
                   "INBOUND \"" +
                   r +
                   "/inbound\"\n"
                   "OUTBOUND \"" +
                   r +
                   "/cm/outbound\"\n"
                   "TEMPDIR \"" +
                   r +
                   "/cm/tmp\"\n"
                   "CREATEPKTDIR \"" +
                   r +
                   "/cm/tmp\"\n"
                   "PACKETDIR \"" +
                   r +
                   "/cm/pktdir\"\n"
                   "AKA 2:2490/0\n"
                   "DOMAIN \"FidoNet\"\n"
                   "NODE 2:2490/0 \"\" \"\"\n"
                   "NETMAIL \"NETMAIL\" 2:2490/0 MSG \"" +
                   r +
                   "/cm/netmail\"\n"
                   "AREA \"BAD\" 2:2490/0 MSG \"" +
                   r +
                   "/cm/bad\"\n"
                   "AREA \"NET2490.INFO\" 2:2490/0 MSG \"" +
                   r +
                   "/cm/area\"\n"
                   "EXPORT 2:2490/0\n");
  const std::string line =
      "cd '" + r + "/cm' && crashmail TOSS SETTINGS crashmail.prefs > out 2>&1";
  ASSERT_EQ(0, std::system(line.c_str()));
  const std::string out = s.tree.read("cm/out");
  EXPECT_TRUE(packetsOf(s).empty()) << out;
  EXPECT_TRUE(s.tree.list("cm/bad").empty()) << out;
  EXPECT_TRUE(contains(s.tree.read("cm/crashmail.log"), "Area NET2490.INFO -- 1 messages"));

  const std::vector<std::string> arrived = s.tree.list("cm/area");
  ASSERT_EQ(1u, arrived.size()) << out;
  const StoredMessageView msg = readStoredMessage(s.tree.read("cm/area/" + arrived[0]));
  EXPECT_EQ("Zelk 1.1a9", msg.from);
  EXPECT_EQ("Alle", msg.to);
  EXPECT_EQ("Zelk Statistik", msg.subject);
  const std::string& body = msg.text;
  std::string rows = earlierRow(7) + earlierRow(8);
  for (char& c : rows)
    if (c == '\n') c = '\r';
  EXPECT_TRUE(contains(body, "Nodelist-Statistik von 2:2490/0, fidonet Zone 2, vom 22.12.2026\r\r"))
      << body;
  EXPECT_TRUE(contains(body, rows)) << body;
  EXPECT_TRUE(contains(body, " * Origin: Net 2490 Nodelist Statistik (2:2490/0)\r")) << body;
}

}  // namespace
}  // namespace zelk::testing
