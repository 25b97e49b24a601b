// The record layout: each record's bytes worked out by hand from the layout,
// the reader giving back what the writer wrote, and short input.
#include "datafile/records.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/hex.h"

namespace zelk {
namespace {

using testing::bytesOf;
using testing::hex;

// Supplies the header that both the layout test and the short-input test use. It and
// kKnownHeaderBytes describe the same record, so a change to one needs the matching change in the
// other.
DataFileHeader knownHeader() {
  DataFileHeader h;
  h.text = "Zelk 1.1a9 (history/data file)";
  h.endOfText = 0x1A;
  h.dataVersion = 2;
  h.historyCount = 3;
  h.lastRunDate = DateRecord{22, 12, 2026, 2};
  h.lastRunTime = TimeRecord{12, 34, 56, 78};
  h.nodelistDay = 356;
  h.segmentType = 3;
  h.mainAddress = NodeAddress{2, 2490, 0, 0};
  h.downlinkCount = 2;
  h.unknownCount = 1;
  h.segmentFileStamp = DosStamp{0x6000, 0x5596};
  return h;
}

// Two-byte numbers stand low byte first: 356 is 0x0164 and is stored as 64 01, 2490 is 0x09ba and
// is stored as ba 09. The fields add up to 40+1+2+2+5+4+2+2+8+2+2+4+6 = 80 bytes, so a widened or
// moved field shifts everything behind it.
const char kKnownHeaderBytes[] =
    "5a 65 6c 6b 20 31 2e 31 61 39 20 28 68 69 73 74 6f 72 79 2f 64 61 74 61 20 66 69 6c 65 29"
    " 00 00 00 00 00 00 00 00 00 00"  // text, 40 bytes
    " 1a"                             // end of text
    " 02 00"                          // dataVersion
    " 03 00"                          // historyCount
    " 16 0c ea 07 02"                 // lastRunDate 22.12.2026, Tuesday
    " 0c 22 38 4e"                    // lastRunTime 12:34:56.78
    " 64 01"                          // nodelistDay 356
    " 03 00"                          // segmentType NET
    " 02 00 ba 09 00 00 00 00"        // mainAddress 2:2490/0.0
    " 02 00"                          // downlinkCount
    " 01 00"                          // unknownCount
    " 00 60 96 55"                    // segmentFileStamp
    " 00 00 00 00 00 00";             // reserved

TEST(RecordsTest, HeaderBytesFollowTheLayout) {
  std::string out;
  encodeHeader(knownHeader(), out);
  ASSERT_EQ(kHeaderSize, out.size());
  EXPECT_EQ(hex(bytesOf(kKnownHeaderBytes)), hex(out));

  // Encoding the decoded header again compares the whole record at once, so a non-zero field that
  // the reader loses shows up even if it is not checked by name below.
  DataFileHeader back;
  EXPECT_TRUE(decodeHeader(out, back));
  std::string again;
  encodeHeader(back, again);
  EXPECT_EQ(out, again);
  EXPECT_EQ("Zelk 1.1a9 (history/data file)", back.text);
  EXPECT_EQ(NodeAddress({2, 2490, 0, 0}), back.mainAddress);
  EXPECT_EQ(356, back.nodelistDay);
}

TEST(RecordsTest, HistoryRecordBytesFollowTheLayout) {
  HistoryRecord r;
  r.runDate = DateRecord{3, 1, 2027, 0};
  r.runTime = TimeRecord{8, 5, 0, 0};
  r.nodelistDay = 3;
  r.updatesTotal = 5;
  r.updatesAccepted = 4;
  // Two different bytes make the order visible: 0x1234 must come out as 34 12. The counts below
  // differ from one another, so swapped counts would show as well.
  r.netmailsWritten = 0x1234;
  r.listCounts = ListCounts{1, 2, 3, 4, 5, 6};
  r.segmentCounts = ListCounts{0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606};
  r.statsDone = 1;
  r.listSent = 0;
  r.prepostDone = 1;
  std::string out;
  encodeHistoryRecord(r, out);
  ASSERT_EQ(kHistoryRecordSize, out.size());
  std::string expected =
      "03 01 eb 07 00"                             // runDate
      " 08 05 00 00"                               // runTime
      " 03 00 05 00 04 00 34 12"                   // nodelistDay, total, accepted, netmails
      " 01 00 02 00 03 00 04 00 05 00 06 00"       // hosts hubs nodes down pvt points
      " 01 01 02 02 03 03 04 04 05 05 06 06"       // the segment's
      " 01 00 01";                                 // statsDone listSent prepostDone
  // The fields above take 5+4+8+12+12+3 = 44 bytes; with these 35 the record is 79 bytes long.
  for (int i = 0; i < 35; ++i) expected += " 00";  // reserved
  EXPECT_EQ(hex(bytesOf(expected)), hex(out));

  HistoryRecord back;
  EXPECT_TRUE(decodeHistoryRecord(out, back));
  std::string again;
  encodeHistoryRecord(back, again);
  EXPECT_EQ(out, again);
}

TEST(RecordsTest, UnknownSenderAndDownlinkBytesFollowTheLayout) {
  UnknownSenderRecord u;
  u.fileName = "02240005.UPD";
  u.firstSeen = DateRecord{20, 12, 2026, 0};
  std::string out;
  encodeUnknownSenderRecord(u, out);
  EXPECT_EQ(hex(bytesOf("30 32 32 34 30 30 30 35 2e 55 50 44 00 00 00 00 00 00 00 00 00"
                        " 14 0c ea 07 00"
                        " 00 00 00 00 00")),
            hex(out));

  DownlinkRecord d;
  d.address = NodeAddress{2, 2490, 100, 1};
  d.lastOkStamp = DosStamp{0x1234, 0x5678};
  d.lastBadStamp = DosStamp{0x9abc, 0xdef0};
  d.lastReminderStamp = DosStamp{0x0001, 0x0002};
  d.updatesReceived = 300;
  out.clear();
  encodeDownlinkRecord(d, out);
  // Eight address bytes, three stamps of 4 bytes and a 2-byte count make 22. A stamp's first
  // member is stored first, each half low byte first: {0x1234, 0x5678} gives 34 12 78 56. The
  // count 300 is 0x012c, hence 2c 01.
  EXPECT_EQ(hex(bytesOf("02 00 ba 09 64 00 01 00 34 12 78 56 bc 9a f0 de 01 00 02 00 2c 01")),
            hex(out));
  DownlinkRecord back;
  EXPECT_TRUE(decodeDownlinkRecord(out, back));
  EXPECT_EQ(d.address, back.address);
  EXPECT_EQ(d.lastBadStamp, back.lastBadStamp);
  EXPECT_EQ(300, back.updatesReceived);
}

TEST(RecordsTest, TextsAreCutToTheirRoomAndEndAtTheirNul) {
  UnknownSenderRecord u;
  u.fileName = std::string(30, 'A');
  std::string out;
  encodeUnknownSenderRecord(u, out);
  ASSERT_EQ(kUnknownSenderRecordSize, out.size());
  // The writer keeps the last of the field's 21 bytes for the NUL, so 20 of the 30 letters
  // survive.
  EXPECT_EQ(std::string(20, 'A') + '\0', out.substr(0, 21));

  // A damaged record without a NUL gives at most the field's bytes.
  std::string raw(kUnknownSenderRecordSize, 'B');
  UnknownSenderRecord back;
  EXPECT_TRUE(decodeUnknownSenderRecord(raw, back));
  // With no NUL to stop at, the reader has to end at the field's edge; running on would pick up
  // the bytes behind it, which are also 'B', and give a longer text.
  EXPECT_EQ(std::string(21, 'B'), back.fileName);

  DataFileHeader h;
  h.text = std::string(50, 'x');
  out.clear();
  encodeHeader(h, out);
  ASSERT_EQ(kHeaderSize, out.size());
  EXPECT_EQ('\0', out[39]);
}

TEST(RecordsTest, ShortInputReadsAsZeroAndIsReported) {
  std::string full;
  encodeHeader(knownHeader(), full);
  // Cut inside dataVersion: the text survives, everything after is zero.
  DataFileHeader h;
  // 40 bytes of text, 1 for the end of text and the low byte of dataVersion make 42. The missing
  // high byte counts as zero, so 02 alone still reads as 2.
  EXPECT_FALSE(decodeHeader(full.substr(0, 42), h));
  EXPECT_EQ("Zelk 1.1a9 (history/data file)", h.text);
  EXPECT_EQ(2, h.dataVersion);  // the low byte was there
  EXPECT_EQ(0, h.historyCount);
  // The one missing byte lies in the reserved part, yet the input is still reported as short: the
  // result tells of the length, not of whether a named field was lost.
  EXPECT_FALSE(decodeHeader(full.substr(0, 79), h));
  EXPECT_TRUE(decodeHeader(full, h));

  DownlinkRecord d;
  EXPECT_FALSE(decodeDownlinkRecord(std::string(), d));
  EXPECT_EQ(NodeAddress(), d.address);
}

TEST(RecordsTest, DatesAndStampsPrintAsDayMonthYear) {
  EXPECT_EQ("22.12.2026", formatDateRecord(DateRecord{22, 12, 2026, 2}));
  EXPECT_EQ("00.00.0000", formatDateRecord(DateRecord{}));
  // The time is cut to the minute, not rounded: 59.99 seconds do not turn 07:05 into 07:06.
  EXPECT_EQ("07:05", formatTimeRecord(TimeRecord{7, 5, 59, 99}));
  // 22.12.2026 12:00:00 in DOS form.
  const DosStamp s = dosStampOf(Date{22, 12, 2026, 2}, TimeOfDay{12, 0, 0, 0});
  EXPECT_EQ("22.12.2026", formatStampDate(s));
  EXPECT_EQ("12:00", formatStampTime(s));
  // The year field of a zero stamp counts from 1980, while day and month print as plain zeros.
  EXPECT_EQ("00.00.1980", formatStampDate(DosStamp{}));
  EXPECT_EQ("00:00", formatStampTime(DosStamp{}));
}

}  // namespace
}  // namespace zelk
