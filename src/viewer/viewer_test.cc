// The viewer's output for data files laid out byte by byte: the whole
// fixture, the missing file, zero dates, and every cut of a small file.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "datafile/records.h"
#include "host/fake_host.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using testing::TempTree;

// A MASTER data file with two history records, one unknown sender with a
// notice and one without, and two downlinks.
std::string fixtureFile() {
  // Each encode call appends to this string, so the order of the calls is the layout of the file:
  // header, history, unknown senders, downlinks.
  std::string b;
  DataFileHeader h;
  h.text = "Zelk 1.1a9 (history/data file)";
  h.endOfText = 0x1A;
  h.dataVersion = 2;
  h.historyCount = 2;
  h.lastRunDate = DateRecord{22, 12, 2026, 2};
  h.lastRunTime = TimeRecord{9, 5, 33, 12};
  h.nodelistDay = 351;
  h.segmentType = 0;
  h.mainAddress = NodeAddress{2, 2490, 0, 0};
  // Both counts must match the records appended below, because the viewer finds the sections by
  // counting.
  h.downlinkCount = 2;
  h.unknownCount = 2;
  h.segmentFileStamp = dosStampOf(Date{18, 12, 2026, 5}, TimeOfDay{20, 30, 0, 0});
  encodeHeader(h, b);

  HistoryRecord r1;
  r1.runDate = DateRecord{14, 12, 2026, 1};
  r1.runTime = TimeRecord{23, 59, 0, 0};
  r1.nodelistDay = 344;
  r1.updatesTotal = 12;
  r1.updatesAccepted = 9;
  r1.netmailsWritten = 13;
  // Down and points are 4 and 40, so mixing up the two fields would show in the expected line.
  r1.listCounts = ListCounts{3, 5, 120, 4, 2, 40};  // hosts hubs nodes down pvt points
  r1.segmentCounts = r1.listCounts;
  r1.statsDone = 1;
  r1.listSent = 1;
  r1.prepostDone = 1;
  encodeHistoryRecord(r1, b);

  HistoryRecord r2;
  r2.runDate = DateRecord{22, 12, 2026, 2};
  r2.runTime = TimeRecord{9, 5, 0, 0};
  r2.nodelistDay = 351;
  // One update and none accepted, which must print as 0/1. listSent and prepostDone stay zero to
  // get the "Nope" and "w/o" wording.
  r2.updatesTotal = 1;
  r2.statsDone = 1;
  encodeHistoryRecord(r2, b);

  UnknownSenderRecord u1;
  u1.fileName = "02240005.UPD";
  u1.firstSeen = DateRecord{1, 12, 2026, 2};
  u1.noticeDate = DateRecord{2, 12, 2026, 3};
  encodeUnknownSenderRecord(u1, b);
  UnknownSenderRecord u2;
  u2.fileName = "NET999.A12";
  // No notice date is set, which gives the 00.00.0000 in the expected output.
  u2.firstSeen = DateRecord{21, 12, 2026, 1};
  encodeUnknownSenderRecord(u2, b);

  DownlinkRecord d1;
  d1.address = NodeAddress{2, 2490, 100, 0};
  d1.lastOkStamp = dosStampOf(Date{5, 11, 2026, 4}, TimeOfDay{10, 0, 0, 0});
  d1.lastBadStamp = dosStampOf(Date{1, 3, 2025, 6}, TimeOfDay{11, 0, 0, 0});
  d1.lastReminderStamp = dosStampOf(Date{31, 1, 2026, 6}, TimeOfDay{12, 0, 0, 0});
  d1.updatesReceived = 17;
  encodeDownlinkRecord(d1, b);
  DownlinkRecord d2;
  d2.address = NodeAddress{2, 2490, 60095, 1};  // numbers above 32767 print as they are
  encodeDownlinkRecord(d2, b);
  // Bytes behind the last record. The counts end the reading before them, so they must not appear
  // in the output.
  b += "stale tail";
  return b;
}

// Written out by hand and not built with the viewer's own formats, so a change of any width, order
// or wording shows up. The banner has no line end of its own; the line break before "Contents"
// belongs to the next piece.
const char kFixtureOutput[] =
    "\nZELKVIEW 0.28   for Zelk versions above 1.0a5 (DATVER 2)"
    "\nContents of internal data file: ZELK.DAT\n\n"
    "Adress...... 2:2490/0.0  [segment type ID 0]\n"
    "Nodelist.... 351         Last Update...... 22.12.2026, 09:05\n"
    "Data Version 2           Segment File..... 18.12.2026, 20:30\n"
    "History #... 2           Orphans.......... 002         Downlinks....... 002\n"
    "\n*** History record #1\n"
    "Nodelist.... 344         last update...... 14.12.2026, 23:59\n"
    "Total UPDs..  12         accepted/rejected 9/3\n"
    "UPD sent?... Yep  (w/ preposting)  stat's were already processed\n"
    "Netmails....  13\n"
    "NL (total)..   3 Hosts,   5 Hubs, 120 Nodes,  40 Points,   2 Pvt,   4 Down\n"
    "NL (segment)   3 Hosts,   5 Hubs, 120 Nodes,  40 Points,   2 Pvt,   4 Down\n"
    "\n*** History record #2\n"
    "Nodelist.... 351         last update...... 22.12.2026, 09:05\n"
    "Total UPDs..   1         accepted/rejected 0/1\n"
    "UPD sent?... Nope (w/o preposting)  stat's were already processed\n"
    "Netmails....   0\n"
    "NL (total)..   0 Hosts,   0 Hubs,   0 Nodes,   0 Points,   0 Pvt,   0 Down\n"
    "NL (segment)   0 Hosts,   0 Hubs,   0 Nodes,   0 Points,   0 Pvt,   0 Down\n"
    "\n*** UPDs from unknown senders ***\n"
    "02240005.UPD  first: 01.12.2026  remind: 02.12.2026\n"
    "NET999.A12  first: 21.12.2026  remind: 00.00.0000\n"
    "\n*** Downlinks' information ***\n"
    "2:2490/100.0 ok: 05.11.2026 bad: 01.03.2025 msg: 31.01.2026 total: 17\n"
    "2:2490/60095.1 ok: 00.00.1980 bad: 00.00.1980 msg: 00.00.1980 total: 0\n";

class ViewerTest : public ::testing::Test {
 protected:
  ViewerTest() : host(tree.root()) {}
  int view(const std::vector<std::string>& args) {
    // viewDataFile appends, so without this a second call in the same test would see the text of
    // the first.
    out.clear();
    return viewDataFile(host, args, out);
  }
  // Must stay declared before host, which is built from its root: members are initialised in the
  // order of declaration.
  TempTree tree;
  FakeHost host;
  std::string out;
};

TEST_F(ViewerTest, PrintsTheWholeFixture) {
  tree.write("ZELK.DAT", fixtureFile());
  EXPECT_EQ(0, view({}));
  EXPECT_EQ(kFixtureOutput, out);
}

TEST_F(ViewerTest, FileNamedByTheFirstArgumentFoundWithoutRegardToCase) {
  // Stored in lower case with a slash and asked for in upper case with a backslash. The output
  // must name the file as it was asked for, and the second argument must have no effect.
  tree.write("net/zone2.dat", fixtureFile());
  EXPECT_EQ(0, view({"NET\\ZONE2.DAT", "ignored"}));
  EXPECT_NE(std::string::npos, out.find("Contents of internal data file: NET\\ZONE2.DAT\n"));
}

TEST_F(ViewerTest, MissingFileIsNamedAndEndsWithOne) {
  EXPECT_EQ(1, view({}));
  EXPECT_EQ("\nCan't open file: ZELK.DAT\n", out);
  EXPECT_EQ(1, view({"OTHER.DAT"}));
  EXPECT_EQ("\nCan't open file: OTHER.DAT\n", out);
}

// A header as this version of the program writes it, with the given
// counts.
DataFileHeader zelkHeader() {
  // The counts start at zero, so a test sets just those it needs.
  DataFileHeader h;
  h.text = "Zelk 1.1a9 (history/data file)";
  h.endOfText = 0x1A;
  h.dataVersion = 2;
  return h;
}

TEST_F(ViewerTest, NoHistoryRecordsStillShowsTheLists) {
  std::string b;
  DataFileHeader h = zelkHeader();
  h.unknownCount = 1;
  h.downlinkCount = 1;
  encodeHeader(h, b);
  UnknownSenderRecord u;
  u.fileName = std::string("BAD\r\a\x1b.UPD");
  encodeUnknownSenderRecord(u, b);
  // A default record, so the address prints as 0:0/0.0 and the three stamps as 00.00.1980.
  encodeDownlinkRecord(DownlinkRecord(), b);
  tree.write("ZELK.DAT", b);
  EXPECT_EQ(0, view({}));
  EXPECT_EQ(
      "\nZELKVIEW 0.28   for Zelk versions above 1.0a5 (DATVER 2)"
      "\nContents of internal data file: ZELK.DAT\n\n"
      "Adress...... 0:0/0.0  [segment type ID 0]\n"
      "Nodelist.... 000         Last Update...... 00.00.0000, 00:00\n"
      "Data Version 2           Segment File..... 00.00.1980, 00:00\n"
      "History #... 0           Orphans.......... 001         Downlinks....... 001\n"
      "\n*** UPDs from unknown senders ***\n"
      "BAD???.UPD  first: 00.00.0000  remind: 00.00.0000\n"
      "\n*** Downlinks' information ***\n"
      "0:0/0.0 ok: 00.00.1980 bad: 00.00.1980 msg: 00.00.1980 total: 0\n",
      out);
}

// A file whose header is not that of a data file of this version is not
// printed: its bytes would come out as numbers that mean nothing.
TEST_F(ViewerTest, FileThatIsNoDataFileOfThisVersionIsRefused) {
  std::string random;
  // A fixed seed makes the same 100 bytes on every run. The top byte of each step is taken, as the
  // low bits of such a generator repeat quickly.
  uint32_t x = 12345;
  for (int i = 0; i < 100; ++i) {
    x = x * 1103515245u + 12345u;
    random.push_back(static_cast<char>(x >> 24));
  }
  std::string noEndOfText = fixtureFile();
  // The title fills bytes 0 to 39, so index 40 is the end-of-text byte; the rest of the file stays
  // valid.
  noEndOfText[40] = ' ';
  std::string otherTitle = fixtureFile();
  // Both replacements are as long as what they overwrite, 10 and 20 characters, so the fields
  // behind the title keep their places and only the title is wrong.
  otherTitle.replace(0, 10, "Noch was  ");
  otherTitle.replace(11, 20, "(ganz andere Datei) ");
  const std::pair<std::string, std::string> notOurs[] = {
      {"random bytes", random},
      {"empty", ""},
      {"a text", "Hallo Welt, dies ist keine Datendatei.\n"},
      {"no end-of-text byte", noEndOfText},
      {"another title", otherTitle},
      {"cut inside the title", fixtureFile().substr(0, 42)},
  };
  for (const auto& [what, bytes] : notOurs) {
    SCOPED_TRACE(what);
    tree.write("ZELK.DAT", bytes);
    // All the cases must give the same message, whichever of the header checks turns them down.
    EXPECT_EQ(1, view({}));
    EXPECT_EQ("\nNot a Zelk data file: ZELK.DAT\n", out);
  }
  std::string b;
  DataFileHeader h = zelkHeader();
  // Title and end-of-text byte are right here, so the refusal comes from the version check, whose
  // message names the version found.
  h.dataVersion = 1;
  encodeHeader(h, b);
  tree.write("OLD.DAT", b);
  EXPECT_EQ(1, view({"OLD.DAT"}));
  EXPECT_EQ("\nNot a Zelk data file of version 2: OLD.DAT (data version 1)\n", out);
}

// Every cut of the fixture prints a beginning of the full output made of
// whole records, and never more than the file holds.
TEST_F(ViewerTest, EveryTruncationPrintsWholeRecordsAndStops) {
  const std::string full = fixtureFile();
  const std::string fullOutput = kFixtureOutput;
  // The end of the last record; the stale bytes behind it are left out of the cuts.
  const size_t end = full.size() - std::string("stale tail").size();
  std::string previous;
  // Cut before the data version the file cannot be told for one.
  for (size_t length = 43; length <= end; ++length) {
    SCOPED_TRACE(length);
    tree.write("ZELK.DAT", full.substr(0, length));
    // A cut file is still a success, as long as the 43 identifying bytes are there.
    ASSERT_EQ(0, view({}));
    // Position 0 means that the output is a beginning of the full text, so no half record and no
    // made-up value was printed.
    ASSERT_EQ(0u, fullOutput.find(out));
    // One byte more in the file must not lead to less output.
    EXPECT_GE(out.size(), previous.size());
    previous = out;
  }
  // Here out still holds the result of the longest cut, the complete file without its tail.
  EXPECT_EQ(fullOutput, out);
  // A cut inside the header after the data version prints the banner only;
  // a cut inside the first downlink record ends right after the downlinks'
  // title.
  tree.write("ZELK.DAT", full.substr(0, kHeaderSize - 1));
  view({});
  EXPECT_EQ("\nZELKVIEW 0.28   for Zelk versions above 1.0a5 (DATVER 2)", out);
  // Going back two downlink records and forward five bytes ends the file inside the first of the
  // two.
  tree.write("ZELK.DAT", full.substr(0, end - 2 * kDownlinkRecordSize + 5));
  view({});
  EXPECT_EQ(fullOutput.substr(0, fullOutput.find("2:2490/100.0 ok:")), out);
}

TEST_F(ViewerTest, HugeCountsInATinyFileStopAtItsEnd) {
  std::string b;
  DataFileHeader h = zelkHeader();
  h.historyCount = 65535;
  h.unknownCount = 65535;
  h.downlinkCount = 65535;
  encodeHeader(h, b);
  // Room for one whole history record and three bytes of a second, so record #1 prints and record
  // #2 ends the output despite the count of 65535.
  b += std::string(kHistoryRecordSize + 3, '\xff');
  tree.write("ZELK.DAT", b);
  EXPECT_EQ(0, view({}));
  // The count line prints 65535 as a signed 16-bit number.
  EXPECT_NE(std::string::npos, out.find("History #... -1 "));
  EXPECT_NE(std::string::npos, out.find("*** History record #1\n"));
  EXPECT_EQ(std::string::npos, out.find("*** History record #2\n"));
}

// The program itself: what reaches standard output off a terminal.
std::string runBinary(const std::string& dir, const std::string& args, int& code) {
  // Changes into the directory first, so that the default file name is looked up there. The macro
  // is a string literal joined to its neighbours at compile time, and the quotes keep paths with
  // blanks in one piece for the shell.
  const std::string command = "cd '" + dir + "' && '" ZELKVIEW_BINARY "' " + args;
  // The pipe carries standard output only; error output is not part of the returned text.
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  const int status = pclose(pipe);
  // The status from pclose is not the exit code itself and must be unpacked. A program ended by a
  // signal gives -1, which no expected code equals.
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

TEST(ViewerProgramTest, PrintsToStandardOutputAndEndsWithItsCode) {
  TempTree tree;
  int code = -1;
  EXPECT_EQ("\nCan't open file: ZELK.DAT\n", runBinary(tree.root(), "", code));
  EXPECT_EQ(1, code);
  // Stored in lower case, while the program looks for ZELK.DAT, so the real host must find it
  // without regard to case too.
  tree.write("zelk.dat", fixtureFile());
  EXPECT_EQ(kFixtureOutput, runBinary(tree.root(), "", code));
  EXPECT_EQ(0, code);
  // The argument goes from UTF-8 to CP437 in main and has to come back as UTF-8 in the message,
  // which the umlaut proves.
  EXPECT_EQ("\nCan't open file: MÜLL.DAT\n", runBinary(tree.root(), "MÜLL.DAT", code));
  EXPECT_EQ(1, code);
  // Long enough to pass the length check, but the 0x1A stands at index 100 and not at 40, so the
  // header check refuses the file.
  tree.write("random.bin", std::string(100, '\x07') + "\x1A");
  EXPECT_EQ("\nNot a Zelk data file: random.bin\n", runBinary(tree.root(), "random.bin", code));
  EXPECT_EQ(1, code);
  // Neither switch is taken for a file name.
  const std::string help = runBinary(tree.root(), "--help", code);
  EXPECT_EQ(0, code);
  // Only the start of the help is compared, so its wording further down can change without
  // touching this test.
  EXPECT_EQ(0u, help.find("Usage: zelkview [FILE]\n")) << help;
  EXPECT_EQ("ZELKVIEW 0.28   for Zelk versions above 1.0a5 (DATVER 2)\n",
            runBinary(tree.root(), "--version", code));
  EXPECT_EQ(0, code);
}

}  // namespace
}  // namespace zelk
