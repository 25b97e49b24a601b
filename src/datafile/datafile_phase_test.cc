// Loading and writing back the data file within one run: the downlink table
// matched by address, files shorter than their counts, a file without a
// history record, the ERR name and the failures of the write-back.
#include "datafile/datafile_phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "datafile/records.h"
#include "host/fake_host.h"
#include "support/temp_tree.h"
#include "support/unit_run.h"

namespace zelk {
namespace {

using testing::TempTree;

// Fixture for one run in memory: a test encodes ZELK.DAT byte by byte into the tree, calls the
// phases on the shared run, and then checks either run.dataFile or the bytes written back.
class DataFilePhaseTest : public ::testing::Test, public testing::UnitRun {
 protected:
  DataFilePhaseTest() {
    // Load measures a list's age against run.state.today but stamps records from host.today(), so
    // both are set to the same day.
    host.setClock(Date{22, 12, 2026, 0}, TimeOfDay{12, 0, 0, 0});
    run.state.today = host.today();
    // The configuration order fixes the table's slots: 0 is node 100, 1 is node 200 and 2 is node
    // 10. The order is not sorted, so a table sorted by node would fail the tests.
    for (const uint16_t node : {uint16_t{100}, uint16_t{200}, uint16_t{10}}) {
      Downlink d;
      d.address = NodeAddress{2, 2490, node, 0};
      run.config.downlinks.push_back(d);
    }
    openLog(run, "ZELK.LOG", 1);
    // This is the highest level that load and write-back pass to writeLog.
    run.log.level = 4;
  }

  // A header of a valid file for the configuration above.
  DataFileHeader validHeader(uint16_t history, uint16_t unknown, uint16_t downlinks) {
    // Version, segment type and main address must all agree with the run, or readValidFile refuses
    // the file. The counts are free, so a header can promise more records than follow it.
    DataFileHeader h;
    h.text = "Zelk 1.1a9 (history/data file)";
    h.endOfText = 0x1A;
    h.dataVersion = 2;
    h.historyCount = history;
    // Any type but MASTER (0) skips the seven-day check, so newPeriod stays false once there is a
    // history record.
    h.segmentType = 3;
    h.mainAddress = run.config.mainAddress;
    h.unknownCount = unknown;
    h.downlinkCount = downlinks;
    return h;
  }

  static DownlinkRecord downlink(uint16_t node, uint16_t received) {
    DownlinkRecord r;
    r.address = NodeAddress{2, 2490, node, 0};
    // The second word differs by node: 0x5504 for 100, 0x550A for 10 and 0x550C for 300. A record
    // that lands in the wrong slot therefore shows in a byte comparison.
    r.lastOkStamp = DosStamp{0x6000, static_cast<uint16_t>(0x5500 + node % 32)};
    r.updatesReceived = received;
    return r;
  }

  // Runs a phase; returns the exit code of a run it ended, -1 otherwise.
  template <typename Phase>
  int attempt(Phase phase) {
    // endRun leaves the phase by throwing RunEnded, and catching it here lets the test go on to
    // look at the files and the console.
    try {
      phase(run);
    } catch (const RunEnded& e) {
      return e.exitCode;
    }
    return -1;
  }
};

TEST_F(DataFilePhaseTest, DownlinkRecordsAreMatchedByAddressAndDroppedWhenUnconfigured) {
  std::string bytes;
  encodeHeader(validHeader(1, 0, 3), bytes);
  encodeHistoryRecord(HistoryRecord(), bytes);
  // In another order than configured; 2:2490/300 is no longer configured and
  // 2:2490/200 is new.
  for (const DownlinkRecord& r : {downlink(10, 7), downlink(300, 9), downlink(100, 5)})
    encodeDownlinkRecord(r, bytes);
  tree.write("ZELK.DAT", bytes);

  loadDataFile(run);
  // The size comes from the configuration, not from the header's count, although both are 3 here.
  ASSERT_EQ(3u, run.dataFile.downlinks.size());
  EXPECT_EQ(5, run.dataFile.downlinks[0].updatesReceived);
  EXPECT_EQ(NodeAddress({2, 2490, 200, 0}), run.dataFile.downlinks[1].address);
  EXPECT_EQ(0, run.dataFile.downlinks[1].updatesReceived);
  EXPECT_EQ(DosStamp(), run.dataFile.downlinks[1].lastOkStamp);
  EXPECT_EQ(7, run.dataFile.downlinks[2].updatesReceived);
  EXPECT_FALSE(run.dataFile.newPeriod);

  writeDataFile(run);
  const std::string written = tree.read("ZELK.DAT");
  ASSERT_EQ(kHeaderSize + kHistoryRecordSize + 3 * kDownlinkRecordSize, written.size());
  std::string table;
  // The expected table is in configuration order, with an empty record for node 200. Its first 8
  // bytes are then replaced by the address, low byte first: 2490 is 0x09BA, so BA 09.
  for (const DownlinkRecord& r : {downlink(100, 5), DownlinkRecord{}, downlink(10, 7)})
    encodeDownlinkRecord(r, table);
  // The new downlink's record carries its address.
  table.replace(kDownlinkRecordSize, 8, std::string("\x02\x00\xba\x09\xc8\x00\x00\x00", 8));
  EXPECT_EQ(table, written.substr(kHeaderSize + kHistoryRecordSize));
}

TEST_F(DataFilePhaseTest, FileShorterThanItsCountsKeepsWhatItHolds) {
  std::string bytes;
  // The header promises 3 history, 2 unknown and 3 downlink records, but the file ends after 80 +
  // 79 + 20 = 179 bytes.
  encodeHeader(validHeader(3, 2, 3), bytes);
  HistoryRecord first;
  first.nodelistDay = 100;
  encodeHistoryRecord(first, bytes);
  bytes += std::string(20, '\x11');  // half of the second record
  tree.write("ZELK.DAT", bytes);

  loadDataFile(run);
  // The missing records are taken as zero; the counts stay.
  EXPECT_EQ(3, run.dataFile.header.historyCount);
  EXPECT_TRUE(run.dataFile.oldUnknown.size() == 2 && run.dataFile.oldUnknown[0].fileName.empty());
  // The current record is the third one, which is wholly absent; 100 here would mean that the
  // first had been taken for it.
  EXPECT_EQ(0, run.dataFile.current.nodelistDay);
  writeDataFile(run);
  const std::string written = tree.read("ZELK.DAT");
  ASSERT_EQ(
      kHeaderSize + 3 * kHistoryRecordSize + 2 * kUnknownSenderRecordSize + 3 * kDownlinkRecordSize,
      written.size());
  // The header is left out because write-back stamps it anew. The 99 bytes after it must come back
  // unchanged, since earlier history is never decoded.
  EXPECT_EQ(bytes.substr(kHeaderSize), written.substr(kHeaderSize, bytes.size() - kHeaderSize));
  EXPECT_EQ(std::string(kHistoryRecordSize - 20, '\0'),
            written.substr(bytes.size(), kHistoryRecordSize - 20));
}

TEST_F(DataFilePhaseTest, FileWithoutHistoryRecordGetsItsFirstOne) {
  std::string bytes;
  encodeHeader(validHeader(0, 1, 0), bytes);
  UnknownSenderRecord u;
  u.fileName = "FREMD.UPD";
  encodeUnknownSenderRecord(u, bytes);
  tree.write("ZELK.DAT", bytes);

  loadDataFile(run);
  ASSERT_EQ(1u, run.dataFile.oldUnknown.size());
  EXPECT_EQ("FREMD.UPD", run.dataFile.oldUnknown[0].fileName);
  EXPECT_TRUE(run.dataFile.newPeriod);
  // Write-back raises the count from 0 to 1 and puts the new record at offset 80, which moves the
  // unknown sender from 80 to 159.
  writeDataFile(run);
  DataFileHeader h;
  const std::string written = tree.read("ZELK.DAT");
  decodeHeader(written, h);
  EXPECT_EQ(1, h.historyCount);
  UnknownSenderRecord back;
  decodeUnknownSenderRecord(written.substr(kHeaderSize + kHistoryRecordSize), back);
  EXPECT_EQ("FREMD.UPD", back.fileName);
}

TEST_F(DataFilePhaseTest, ClearSentFlagClearsTheCurrentRecordOnly) {
  std::string bytes;
  encodeHeader(validHeader(1, 0, 0), bytes);
  HistoryRecord r;
  r.listSent = 1;
  r.prepostDone = 1;
  encodeHistoryRecord(r, bytes);
  tree.write("ZELK.DAT", bytes);
  // The switch is applied at the end of loadDataFile, so it has to be set before the call.
  run.state.switches.clearSentFlag = true;
  loadDataFile(run);
  EXPECT_EQ(0, run.dataFile.current.listSent);
  EXPECT_EQ(1, run.dataFile.current.prepostDone);
}

TEST_F(DataFilePhaseTest, FailedWriteBackIsFatalAndLeavesTheOldFile) {
  std::string bytes;
  encodeHeader(validHeader(1, 0, 0), bytes);
  encodeHistoryRecord(HistoryRecord(), bytes);
  tree.write("ZELK.DAT", bytes);
  loadDataFile(run);
  host.failWritesAfter(0);
  // The lambda supplies the default for `kept`: a default argument is not part of a function's
  // type, so attempt could not call writeDataFile with the run alone. Exit code 105 goes with
  // fatal error 5.
  EXPECT_EQ(105, attempt([](zelk::Run& r) { writeDataFile(r); }));
  EXPECT_EQ(bytes, tree.read("ZELK.DAT"));
  const auto& lines = host.console().lines();
  // The literal is split after \x94 because a hex escape would otherwise take in the f's that
  // follow.
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   "\xFE Kann Datei nicht \x94"
                                   "ffnen: ZELK.DAT [29]"));
}

TEST_F(DataFilePhaseTest, FileOfAnotherCoordinatorThatCannotBeMovedIsFatal) {
  std::string bytes;
  DataFileHeader h = validHeader(1, 0, 0);
  h.mainAddress.net = 2491;
  encodeHeader(h, bytes);
  encodeHistoryRecord(HistoryRecord(), bytes);
  tree.write("ZELK.DAT", bytes);
  tree.mkdir("ZELK.ERR");  // a directory cannot be replaced by the file
  // Exit code 114 goes with fatal error 14. The run ends before a fresh state is made, so nothing
  // can be written over the file.
  EXPECT_EQ(114, attempt(loadDataFile));
  EXPECT_EQ(bytes, tree.read("ZELK.DAT"));
}

TEST(ErrorFileNameTest, LastThreeCharactersBecomeErr) {
  EXPECT_EQ("ZELK.ERR", errorFileName("ZELK.DAT"));
  EXPECT_EQ("C:\\NET\\ZONE2.ERR", errorFileName("C:\\NET\\ZONE2.DAT"));
}

}  // namespace
}  // namespace zelk
