// The statistics phase on a data file the test lays out: the table rows,
// the frame of templates, the statsDone mark, the packet and the file.
#include "reports/statistics_phase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/fake_host.h"
#include "mail/packet.h"
#include "run/run.h"
#include "support/temp_tree.h"
#include "support/unit_run.h"

namespace zelk {
namespace {

using testing::TempTree;

// Runs writeStatistics on a data file laid out in a temporary tree and compares the files, log
// lines and console lines it leaves with expected bytes. The fixture sets up configuration, clock
// and macros; a test then writes history records, runs the phase and reads the results back.
// Expected rows are put together here from the record number, not with statisticsRow, so a wrong
// column or width in that function shows up as a difference. Running the phase turns a fatal end
// into an exit code, so failures can be checked the same way.
const char kRule[] =
    "---------+----------++--------+--------+--------+--------+--------+--------+\n";
// What STAT.TPL gives with the macros of SetUp: address, domain, zone and date here must change
// together with MYNODE, DOMAIN, ZONE and DATE there.
const char kHead[] = "Nodelist-Statistik von 2:2490/0, fidonet Zone 2, vom 22.12.2026\n\n";
const char kTail[] = "\nErstellt von Zelk 1.1a9 fuer Hans Muster.\n";

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// History record i of a test file: run date i June 1996, nodelist day
// 150 + i, segment counts that name their record.
HistoryRecord recordNumber(int i) {
  HistoryRecord r;
  r.runDate = DateRecord{static_cast<uint8_t>(i), 6, 1996, 0};
  r.nodelistDay = static_cast<uint16_t>(150 + i);
  // Successive records differ in the first and third count: record 3 has 3, 2 and 30. The casts
  // are needed because braces do not accept a narrowing from int.
  r.segmentCounts = ListCounts{static_cast<uint16_t>(i), 2, static_cast<uint16_t>(10 * i), 0, 0, 0};
  // Different from the segment counts, so a table built from the wrong set would not match.
  r.listCounts = ListCounts{9, 9, 9, 9, 9, 9};
  return r;
}

std::string rowOf(int i) {
  // Two digits with a leading zero, as %02d gives them: 9 becomes "09". This holds for 0 to 99.
  char day[3] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10), 0};
  std::string row = std::string(day) + ".06.96 |     " + std::to_string(150 + i) + "  ||";
  char counts[80];
  // Six fields of nine characters and the line end make 55 characters, which fits the buffer.
  snprintf(counts, sizeof counts, " %6d | %6d | %6d | %6d | %6d | %6d |\n", i, 2, 10 * i, 0, 0, 0);
  return row + counts + kRule;
}

class StatisticsTest : public ::testing::Test, public testing::UnitRun {
 protected:
  void SetUp() override {
    tree.copyTree(testing::sourceDir() + "/examples/templates", "templates");
    tree.mkdir("inbound");
    tree.mkdir("secure");
    host.setClock(Date{22, 12, 2026, 0}, TimeOfDay{12, 0, 0, 0});
    Configuration& cfg = run.config;
    cfg.TEMPLATE = "TEMPLATES\\";
    cfg.INBOUND = "INBOUND\\";
    cfg.SECURE = "secure\\";  // as the configuration phase closes "secure"
    cfg.STATECHO = "NET2490.INFO";
    cfg.STATFILE = "stats.txt";
    cfg.STATORIGIN = "Net 2490 Nodelist Statistik";
    // Starts as true so that the test without echo and file can see the phase turn it off.
    run.state.switches.writeStats = true;
    MacroTable& m = run.macros;
    m.set(TemplateMacro::VERSION, "Zelk 1.1a9");
    m.set(TemplateMacro::MYNODE, "2:2490/0");
    m.set(TemplateMacro::MYNAME, "Hans Muster");
    m.set(TemplateMacro::DOMAIN, "fidonet");
    m.set(TemplateMacro::ZONE, "2");
    m.set(TemplateMacro::DATE, "22.12.2026");
    // The phase logs at 0, 2 and 3; this level lies above them, as the tests look for those lines.
    run.log.level = 4;
    openLog(run, "ZELK.LOG", 1);
  }

  // A data file of these history records with one unknown sender and one
  // downlink behind them.
  std::string writeFile(const std::vector<HistoryRecord>& history) {
    DataFileHeader h;
    h.text = "Zelk 1.1a9 (history/data file)";
    h.endOfText = 0x1A;
    h.dataVersion = 2;
    // Must equal the number of records encoded below, since the phase finds the last record by
    // this count.
    h.historyCount = static_cast<uint16_t>(history.size());
    h.unknownCount = 1;
    h.downlinkCount = 1;
    std::string b;
    encodeHeader(h, b);
    for (const HistoryRecord& r : history) encodeHistoryRecord(r, b);
    UnknownSenderRecord u;
    u.fileName = "03331234.UPD";
    u.firstSeen = DateRecord{1, 12, 2026, 2};
    encodeUnknownSenderRecord(u, b);
    DownlinkRecord d;
    parseAddress("2:2490/100", d.address);
    d.lastOkStamp = DosStamp{0x6000, 0x5d81};
    encodeDownlinkRecord(d, b);
    tree.write("ZELK.DAT", b);
    // The exact bytes on disk, for a comparison after the run. The two records behind the history
    // reveal a write-back that cuts off or shifts the rest of the file.
    return b;
  }

  std::vector<HistoryRecord> records(int n) {
    std::vector<HistoryRecord> v;
    for (int i = 1; i <= n; ++i) v.push_back(recordNumber(i));
    return v;
  }

  int runPhase() {
    try {
      writeStatistics(run);
    } catch (const RunEnded& ended) {
      // A fatal end leaves writeStatistics as an exception; the log is not closed on this path,
      // and log() flushes it before reading.
      return ended.exitCode;
    }
    closeLog(run);
    return 0;
  }

  std::string log() {
    flushLog(run);
    return cp437ToUtf8(tree.read("ZELK.LOG"));
  }
  // Whether the console showed this line (UTF-8).
  bool shown(const std::string& line) {
    // Compares the whole line, unlike contains(), so text before or after it makes the match fail.
    for (const std::string& l : console())
      if (l == line) return true;
    return false;
  }
  std::vector<std::string> console() {
    std::vector<std::string> lines;
    host.console().finish();
    for (const std::string& l : host.console().lines()) lines.push_back(cp437ToUtf8(l));
    return lines;
  }
};

TEST(StatisticsRowTest, ExampleRecordGivesItsRowByteForByte) {
  HistoryRecord r;
  r.runDate = DateRecord{7, 6, 1996, 5};
  r.nodelistDay = 159;
  r.segmentCounts.hosts = 1;
  r.segmentCounts.hubs = 4;
  r.segmentCounts.nodes = 37;
  r.segmentCounts.down = 12;
  r.segmentCounts.pvt = 2;
  r.segmentCounts.points = 3;
  r.listCounts = ListCounts{100, 100, 100, 100, 100, 100};  // the segment's counts are shown
  EXPECT_EQ(
      "07.06.96 |     159  ||      1 |      4 |     37 |      3 |      2 |     12 |\n"
      "---------+----------++--------+--------+--------+--------+--------+--------+\n",
      statisticsRow(r));
  // Counts above 32767 print as they are.
  r.segmentCounts.nodes = 40000;
  // The largest 16-bit count: read as signed it would print as -1, and the 40000 above as -25536.
  r.segmentCounts.points = 65535;
  EXPECT_EQ(
      "07.06.96 |     159  ||      1 |      4 |  40000 |  65535 |      2 |     12 |\n"
      "---------+----------++--------+--------+--------+--------+--------+--------+\n",
      statisticsRow(r));
}

TEST_F(StatisticsTest, ThreeRecordsGiveThreeRowsOldestFirst) {
  writeFile(records(3));
  EXPECT_EQ(0, runPhase());
  EXPECT_EQ(kHead + rowOf(1) + rowOf(2) + rowOf(3) + kTail, tree.read("stats.txt"));
  // The work file was moved to stats.txt, not copied.
  EXPECT_FALSE(tree.exists("ZELK.$$$"));
}

TEST_F(StatisticsTest, NineRecordsGiveTheLastFive) {
  writeFile(records(9));
  EXPECT_EQ(0, runPhase());
  // With nine records the rows start at index 9 - 5 = 4, which is record 5 at offset 80 + 79 * 4 =
  // 396.
  EXPECT_EQ(kHead + rowOf(5) + rowOf(6) + rowOf(7) + rowOf(8) + rowOf(9) + kTail,
            tree.read("stats.txt"));
}

TEST_F(StatisticsTest, NoHistoryRecordGivesOnlyTheTemplatesAndNoMark) {
  const std::string before = writeFile({});
  EXPECT_EQ(0, runPhase());
  EXPECT_EQ(std::string(kHead) + kTail, tree.read("stats.txt"));
  // With a history count of 0 the marking step returns before it opens the file.
  EXPECT_EQ(before, tree.read("ZELK.DAT"));
}

TEST_F(StatisticsTest, MarksOnlyTheCurrentRecordAndChangesNothingElse) {
  std::string expected = writeFile(records(3));
  EXPECT_EQ(0, runPhase());
  // Header of 80 bytes, two records of 79 before the last one, then statsDone at 41 within it:
  // offset 279.
  expected[80 + 79 * 2 + 41] = 1;
  EXPECT_EQ(expected, tree.read("ZELK.DAT"));
  EXPECT_TRUE(contains(log(), "Statistiken wurden geschrieben (denk' an Quintrell!)\n"));
}

TEST_F(StatisticsTest, PacketGoesIntoSecureThenTheTextIsMovedToStatfile) {
  writeFile(records(2));
  EXPECT_EQ(0, runPhase());
  // SECURE was written without its separator: the packet still lands inside.
  const std::vector<std::string> packets = tree.list("secure");
  ASSERT_EQ(std::vector<std::string>{"22120000.PKT"}, packets);
  const std::string pkt = tree.read("secure/22120000.PKT");
  EXPECT_TRUE(contains(pkt, "AREA:NET2490.INFO\r\n"));
  const char kNames[] = "Alle\0Zelk 1.1a9\0Zelk Statistik";
  // The names are separated by zero bytes, so the length is given explicitly; sizeof also counts
  // the closing zero. Without it the string would end after the first name.
  EXPECT_TRUE(contains(pkt, std::string(kNames, sizeof kNames)));
  std::string bodyInPacket = kHead + rowOf(1) + rowOf(2) + kTail;
  // Packet text ends its lines with CR where the work file has LF.
  for (char& c : bodyInPacket)
    if (c == '\n') c = '\r';
  EXPECT_TRUE(contains(pkt, bodyInPacket));
  EXPECT_TRUE(contains(pkt, " * Origin: Net 2490 Nodelist Statistik (2:2490/0)\r"));
  EXPECT_EQ(kHead + rowOf(1) + rowOf(2) + kTail, tree.read("stats.txt"));
  EXPECT_TRUE(contains(log(), "Statistik wurde in den Nachrichtenbereich 'NET2490.INFO' gelegt\n"));
  // Two status texts make up this line: the second is shown with StatusPlacement::Continue and so
  // joins the first.
  EXPECT_TRUE(shown("■ Erstelle statistische Daten... -> Echomail in NET2490.INFO"));
}

TEST_F(StatisticsTest, OnlyStatfileWritesNoPacketAndNoEchoLogLine) {
  run.config.STATECHO.reset();
  writeFile(records(1));
  EXPECT_EQ(0, runPhase());
  EXPECT_EQ(kHead + rowOf(1) + kTail, tree.read("stats.txt"));
  EXPECT_TRUE(tree.list("secure").empty());
  EXPECT_TRUE(tree.list("inbound").empty());
  EXPECT_FALSE(contains(log(), "Nachrichtenbereich"));
}

TEST_F(StatisticsTest, OnlyEchoDeletesTheWorkFileAndUsesInboundWithoutSecure) {
  run.config.STATFILE.reset();
  run.config.SECURE = "";
  writeFile(records(1));
  EXPECT_EQ(0, runPhase());
  EXPECT_EQ(std::vector<std::string>{"22120000.PKT"}, tree.list("inbound"));
  EXPECT_FALSE(tree.exists("ZELK.$$$"));
  EXPECT_FALSE(tree.exists("stats.txt"));
}

TEST_F(StatisticsTest, NeitherEchoNorFileTurnsTheSwitchOff) {
  run.config.STATECHO.reset();
  run.config.STATFILE.reset();
  const std::string before = writeFile(records(1));
  EXPECT_EQ(0, runPhase());
  EXPECT_FALSE(run.state.switches.writeStats);
  EXPECT_TRUE(contains(log(), "Kann keine Statistik schreiben, weder Echo noch Datei angegeben\n"));
  EXPECT_TRUE(shown("■ Weder Datei noch Echo definiert, Statistik unmöglich"));
  // The phase returns before it opens the data file, so no record gets marked.
  EXPECT_EQ(before, tree.read("ZELK.DAT"));
  EXPECT_FALSE(tree.exists("ZELK.$$$"));
}

TEST_F(StatisticsTest, MissingDataFileEndsTheRun) {
  // No data file was written, so the first open fails. Fatal error 5 ends with exit code 105, as
  // 20 does with 120 below.
  EXPECT_EQ(105, runPhase());
  EXPECT_TRUE(contains(log(), "Kann Datei nicht öffnen: ZELK.DAT [30]"));
}

TEST_F(StatisticsTest, BrokenTemplateEndsTheRun) {
  writeFile(records(1));
  tree.write("templates/STAT2.TPL", "; no begin line\n");
  EXPECT_EQ(120, runPhase());
  // STAT2.TPL is expanded after the rows but before the move, so the half-built table stays out of
  // STATFILE.
  EXPECT_FALSE(tree.exists("stats.txt"));
}

}  // namespace
}  // namespace zelk
