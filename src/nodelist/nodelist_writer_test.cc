// The nodelist line writer, the header and footer lines, the flag lists
// and the checksum in the first line, on files written through the test
// host.
#include "nodelist/nodelist_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fake_host.h"
#include "nodelist/crc16.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using testing::TempTree;

const char kStem[] = ";A Test nodelist -- Day number 075 : ";

class NodelistWriterTest : public ::testing::Test {
 protected:
  NodelistWriterTest() : host(tree.root()) {}

  // The ASSERT leaves only this helper, not the test that called it. It may be called again in one
  // test, because creating the file resets the writer.
  void open(bool sevenBit = false) {
    ASSERT_TRUE(createNodelistFile(host, "OUT.075", kStem, sevenBit, writer));
  }

  // Finishes the file and returns what follows its first line; checks that
  // the first line carries the checksum of exactly those bytes.
  std::string finish() {
    EXPECT_TRUE(finishNodelistFile(writer));
    const std::string file = tree.read("OUT.075");
    // The stem holds no CR LF, so the first one found ends the first line.
    const size_t firstEnd = file.find("\r\n") + 2;
    const std::string body = file.substr(firstEnd);
    EXPECT_EQ(std::string(kStem) + checksumText(crc16(body)) + "\r\n", file.substr(0, firstEnd));
    return body;
  }

  // Declared before `host`, whose constructor needs its root; members are built in this order and
  // destroyed in reverse, the writer first.
  TempTree tree;
  FakeHost host;
  NodelistWriter writer;
};

TEST_F(NodelistWriterTest, LinesEndAtNulCrOrLfAndTakeSevenBitReplacement) {
  struct Case {
    std::string line;
    bool sevenBit;
    std::string written;
  };
  // Texts with a NUL inside are built with an explicit length (16 + 1 + 4 = 21 for the longer
  // one), as a plain literal would end at the NUL. DEL is kept even with 7BIT, while \xFF and the
  // tab become "?".
  const std::vector<Case> cases = {
      {"Hub,100,Box,Town,Sysop,-Unpublished-,300", true,
       "Hub,100,Box,Town,Sysop,-Unpublished-,300"},
      {"A\rB", true, "A"},
      {"A\nB", false, "A"},
      {std::string("A\0B", 3), false, "A"},
      {"", true, ""},
      {"M\x84ller", true, "M?ller"},      // a CP437 umlaut
      {"M\x84ller", false, "M\x84ller"},  // written as it is without 7BIT
      {"Tab\there\x7F\xFF", true, "Tab?here\x7F?"},
      // Past the first eight bytes of a line as well.
      {"Hub,100,Box\x84Name,Town_of_Somewhere\rrest", true, "Hub,100,Box?Name,Town_of_Somewhere"},
      {std::string("0123456789abcdef\0rest", 21), true, "0123456789abcdef"},
      {"0123456789abcdefghijklmnop\x1Fq\nrest", true, "0123456789abcdefghijklmnop?q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    open(c.sevenBit);
    writeNodelistLine(writer, c.line);
    // The first line and the one written; an empty text counts as a line too.
    EXPECT_EQ(2, writer.lineCount);
    EXPECT_EQ(c.written + "\r\n", finish());  // the checksum covers the bytes as written
  }
}

TEST_F(NodelistWriterTest, SevenBitChecksumCoversTheQuestionMark) {
  open(true);
  writeNodelistLine(writer, "M\x84ller");
  EXPECT_EQ(crc16("M?ller\r\n"), writtenChecksum(writer));
  // Asking a second time adds nothing to the sum, so both checks see the same value.
  EXPECT_NE(crc16("M\x84ller\r\n"), writtenChecksum(writer));
}

// The literal 57922 ties the checksum of the three bytes ";", CR and LF to a fixed number, whereas
// finish() compares against crc16() itself.
TEST_F(NodelistWriterTest, ChecksumOfASingleSemicolonLine) {
  open();
  writeNodelistLine(writer, ";");
  EXPECT_EQ(";\r\n", finish());
  EXPECT_EQ(";A Test nodelist -- Day number 075 : 57922\r\n;\r\n", tree.read("OUT.075"));
}

// Another stem but the same 57922 as for the single semicolon above, which shows that the first
// line does not enter the sum.
TEST_F(NodelistWriterTest, SevenBitAppliesToTheFirstLineToo) {
  ASSERT_TRUE(createNodelistFile(host, "OUT.075", ";A Fido\x84net : ", true, writer));
  writeNodelistLine(writer, ";");
  ASSERT_TRUE(finishNodelistFile(writer));
  EXPECT_EQ(";A Fido?net : 57922\r\n;\r\n", tree.read("OUT.075"));
}

// Many blocks, their lines written each way a list or a segment is: as
// printable text, line by line, and in runs of whole lines of another list
// (runs of a thousand lines and one larger than a block), the checksum
// asked for before the end as the compile does.
TEST_F(NodelistWriterTest, LargeFileGetsTheChecksumOfAllItsLines) {
  open();
  std::string expected;
  std::string run;
  int32_t runLines = 0;
  for (int i = 1; i <= 130000; ++i) {
    const std::string line = "," + std::to_string(i) + ",Box_" + std::to_string(i) + ",Town";
    expected += line + "\r\n";
    if (i <= 30000) {
      writePrintableNodelistLine(writer, line.data(), line.size());
    } else if (i <= 60000 || i > 120000) {
      writeNodelistLine(writer, line);
    } else {
      run += line + "\r\n";
      ++runLines;
      // From 60001 to 90000 a run is written at each full thousand, about 23000 bytes that fit
      // into the pending buffer. From 90001 on, lines gather until 120000 into one run of 730002
      // bytes, well over the limit of 262144, which takes the direct way to the file.
      if (i <= 90000 ? i % 1000 != 0 : i != 120000) continue;
      writeNodelistBytes(writer, run.data(), run.size(), runLines);
      run.clear();
      runLines = 0;
    }
  }
  EXPECT_EQ(130001, writer.lineCount);
  // Asked for while lines may still be pending; finish() then checks that this has not disturbed
  // the final sum.
  EXPECT_EQ(crc16(expected), writtenChecksum(writer));
  EXPECT_EQ(expected, finish());
}

TEST_F(NodelistWriterTest, QualifyingHeaderLinesAreCopiedWithoutTheirLineEnd) {
  // At 3002 characters it is longer than the 1024 read at a time, so it must be put together from
  // several pieces.
  const std::string longLine = ";S" + std::string(3000, 'x');
  tree.write("HEADER.TXT", std::string(";A Header A\r\n"
                                       ";S\n"
                                       ";\n"
                                       "; not copied: blank after the semicolon\n"
                                       "plain line\n"
                                       ";\x84 not copied: second character from 128 up\n"
                                       ";\x01 not copied: control character\n"
                                       "\n") +
                               longLine + "\n;S last line without line end");
  // The line behind the Ctrl-Z would qualify by its first two characters, so its absence shows
  // that reading stopped there.
  tree.write("FOOTER.TXT", ";S before the end mark\r\n\x1A;S after it\r\n");
  open();
  auto header = host.openRead("HEADER.TXT");
  ASSERT_TRUE(header);
  copyQualifyingLines(writer, *header);
  // The header's last line has no line end of its own, yet the footer starts on a new line because
  // the writer adds CR LF.
  auto footer = host.openRead("FOOTER.TXT");
  ASSERT_TRUE(footer);
  copyQualifyingLines(writer, *footer);
  EXPECT_EQ(";A Header A\r\n;S\r\n" + longLine +
                "\r\n;S last line without line end\r\n;S before the end mark\r\n",
            finish());
}

TEST_F(NodelistWriterTest, FlagListsHaveFourBlocksEvenWhenAGroupIsEmpty) {
  FlagDefinitions flags;
  flags.CALL = {{"ABCD", "vier Zeichen"}};
  // LONGFLAG is wider than the six columns of "%6s" and pushes its description to the right, while
  // X is padded on the left to six. ENTRY and SPECIAL stay empty and still get their titles.
  flags.MAILER = {{"LONGFLAG", "wird nicht gekuerzt"}, {"X", "eins"}};
  // Filled only to show that this group does not appear in the output.
  flags.REPLACE = {{"NOT", "LISTED"}};
  open();
  writeFlagLists(writer, flags);
  EXPECT_EQ(
      ";S\r\n"
      ";S\r\n"
      ";S Liste der unterstuetzten Calling Flags\r\n"
      ";S --------------------------------------\r\n"
      ";S\r\n"
      ";S   Flag  Bedeutung\r\n"
      ";S\r\n"
      ";S   ABCD  vier Zeichen\r\n"
      ";S\r\n"
      ";S\r\n"
      ";S Liste der gueltigen Mailerflags\r\n"
      ";S -------------------------------\r\n"
      ";S\r\n"
      ";S   Flag  Bedeutung\r\n"
      ";S\r\n"
      ";S LONGFLAG  wird nicht gekuerzt\r\n"
      ";S      X  eins\r\n"
      ";S\r\n"
      ";S\r\n"
      ";S Liste der gueltigen Nodelistflags\r\n"
      ";S ---------------------------------\r\n"
      ";S\r\n"
      ";S   Flag  Bedeutung\r\n"
      ";S\r\n"
      ";S\r\n"
      ";S\r\n"
      ";S Liste spezieller Nodelistflags\r\n"
      ";S ------------------------------\r\n"
      ";S\r\n"
      ";S   Flag  Bedeutung\r\n"
      ";S\r\n"
      ";S\r\n"
      ";S\r\n",
      finish());
}

TEST_F(NodelistWriterTest, FailedWriteLeavesTheOldFileAndNothingElse) {
  tree.write("OUT.075", "old list\r\n");
  open();
  // Each line takes 29 bytes with its line end, so these 20000 make 580000 bytes and two blocks
  // are flushed before the failure is set up. The second loop brings the total to 1160000 and
  // flushes two more before the finish.
  for (int i = 0; i < 20000; ++i) writeNodelistLine(writer, ",1,Box,Town,Sysop,1-2-3,300");
  host.failWritesAfter(3);
  for (int i = 0; i < 20000; ++i) writeNodelistLine(writer, ",2,Box,Town,Sysop,1-2-3,300");
  EXPECT_FALSE(finishNodelistFile(writer));
  EXPECT_FALSE(writer.file);
  EXPECT_EQ("old list\r\n", tree.read("OUT.075"));
  // The listing holds just the old file, so the hidden one is gone as well.
  EXPECT_EQ(std::vector<std::string>{"OUT.075"}, tree.list());
}

// One short line stays pending until the finish, so the first write is the flush and the second
// the five digits. This reaches the case where completeNodelistFile() drops the file after all
// lines were handed over.
TEST_F(NodelistWriterTest, FailedChecksumWriteLeavesTheOldFile) {
  tree.write("OUT.075", "old list\r\n");
  open();
  writeNodelistLine(writer, ";");
  host.failWritesAfter(1);  // the lines reach the file, the checksum does not
  EXPECT_FALSE(finishNodelistFile(writer));
  EXPECT_EQ("old list\r\n", tree.read("OUT.075"));
  EXPECT_EQ(std::vector<std::string>{"OUT.075"}, tree.list());
}

TEST_F(NodelistWriterTest, MissingDirectoryCannotBeCreated) {
  EXPECT_FALSE(createNodelistFile(host, "NOWHERE\\OUT.075", kStem, false, writer));
  // With no file set, later line writes on this writer return at once.
  EXPECT_FALSE(writer.file);
}

}  // namespace
}  // namespace zelk
