#include "nodelist/entry_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "nodelist/crc16.h"
#include "support/plain_reading.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using testing::PieceFile;
using testing::plainEntryLines;
using testing::printableText;

// The lines the reader gives; each it calls printable must be so.
std::vector<std::string> readLines(const std::string& text, size_t longest, size_t piece,
                                   size_t block = 0) {
  PieceFile file(text, piece);
  EntryLineReader reader(file, longest, EntryLineReader::Lines::Entries, block);
  std::vector<std::string> lines;
  char* line = nullptr;
  size_t length = 0;
  while (reader.next(line, length)) {
    lines.emplace_back(line, length);
    if (reader.printable()) {
      EXPECT_TRUE(printableText(lines.back())) << lines.back();
    }
  }
  return lines;
}

TEST(EntryLineReaderTest, TellsWhichLinesArePrintable) {
  const std::string text = ",1,Plain Box\r\n,2,M\x81ller\r\n,3,Tab\there\r\n,4," +
                           std::string(30, 'y') + "\x84\r\n,5,Last";
  PieceFile file(text, 7);
  EntryLineReader reader(file, 32768);
  std::vector<bool> printable;
  char* line = nullptr;
  size_t length = 0;
  while (reader.next(line, length)) printable.push_back(reader.printable());
  EXPECT_EQ((std::vector<bool>{true, false, false, false, true}), printable);
}

TEST(EntryLineReaderTest, TakesTheLinesAsTextModeReadsThem) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"comments, empty and blank-led lines left out",
       ";A list\r\n\r\nZone,2,Europe\r\n ,1,Blank\r\n;S\r\n,1,Node one\r\n",
       {"Zone,2,Europe", ",1,Node_one"}},
      {"LF only and no end of the last line", ",1,A\n,2,B", {",1,A", ",2,B"}},
      {"a lone CR ends the text of its line", ",1,A\rrest\r\n,2,B\r\n", {",1,A", ",2,B"}},
      {"Ctrl-Z ends the text", ",1,A\r\n,2,B\x1A,3,C\r\n", {",1,A", ",2,B"}},
      {"Ctrl-Z after a lone CR", ",1,A\r\x1A,2,B\r\n", {",1,A"}},
      {"characters from 128 up lead no entry", "\x84,1,A\r\n,2,\x84\r\n", {",2,\x84"}},
      {"control characters inside are kept", ",1,A\tB\r\n", {",1,A\tB"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readLines(c.text, 32768, 1 << 20), c.lines) << c.name;
    EXPECT_EQ(plainEntryLines(c.text, 32768), c.lines) << c.name;
  }
}

// Random texts of the bytes that matter, against the plain reading, with
// short line limits, reads of every size and first blocks smaller than a
// line, so that lines are cut and fall across blocks in every way. Every
// other text is mostly letters: lines of up to some hundred characters, a
// blank, a tab or a character from 128 up anywhere in them.
TEST(EntryLineReaderTest, AgreesWithThePlainReadingOnRandomTexts) {
  const std::string mixed = {'a', ',', '1', ' ', ' ', '\r', '\n', '\n', ';', '\x84', '\t', '\0'};
  const std::string lettered =
      std::string(120, 'a') + std::string{' ', ',', '\x84', '\t', '\r', '\n', '\n', '\x1A'};
  std::mt19937 random(2490);
  for (int round = 0; round < 300; ++round) {
    const std::string& alphabet = round % 2 ? lettered : mixed;
    std::string text;
    const size_t size = round < 296 ? random() % 400 : 700000 + random() % 1000;
    for (size_t i = 0; i < size; ++i) {
      const char c = alphabet[random() % alphabet.size()];
      // A Ctrl-Z only in the last tenth, so that most of the text is read.
      text += c == '\x1A' && i < size - size / 10 ? 'a' : c;
    }
    if (round % 7 == 0) text.insert(random() % (text.size() + 1), 1, '\x1A');
    for (size_t longest : {size_t{3}, size_t{16}, size_t{40}, size_t{32768}}) {
      const size_t piece = 1 + random() % 5000;
      const size_t block = round % 2 ? 0 : 1 + random() % 100;
      ASSERT_EQ(readLines(text, longest, piece, block), plainEntryLines(text, longest))
          << "round " << round << ", longest " << longest << ", piece " << piece << ", block "
          << block;
    }
  }
}

// A file that grew after it was opened (its size said less) is read to its
// end all the same.
TEST(EntryLineReaderTest, ReadsAFileBeyondTheSizeItHadWhenOpened) {
  class GrownFile : public PieceFile {
   public:
    using PieceFile::PieceFile;
    uint64_t size() override { return 10; }
  };
  std::string text;
  for (int i = 1; i <= 500; ++i) text += "," + std::to_string(i) + ",Box\r\n";
  GrownFile file(text, 4096);
  EntryLineReader reader(file, 32768);
  char* line = nullptr;
  size_t length = 0;
  int lines = 0;
  std::string last;
  while (reader.next(line, length)) {
    ++lines;
    last.assign(line, length);
  }
  EXPECT_EQ(500, lines);
  EXPECT_EQ(",500,Box", last);
}

// A line far longer than the limit and than a block is cut, its rest
// passed over, and the lines after it come out whole.
TEST(EntryLineReaderTest, PassesOverTheRestOfAVeryLongLine) {
  const std::string text =
      ",1,A\r\n,2," + std::string(600000, 'x') + " y\r\n,3,After\r\n" + std::string(300000, ';');
  const std::vector<std::string> lines = readLines(text, 32768, 1 << 20);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], ",2," + std::string(32765, 'x'));
  EXPECT_EQ(lines[2], ",3,After");
}

// A file that reports a read error after its first `good` bytes.
class FailingFile : public PieceFile {
 public:
  FailingFile(std::string data, size_t good) : PieceFile(std::move(data), 4096), good_(good) {}
  size_t read(char* buf, size_t n) override {
    if (failed_) return 0;
    const size_t got = PieceFile::read(buf, std::min(n, good_ - done_));
    done_ += got;
    if (got == 0) failed_ = true;
    return got;
  }
  bool failed() const override { return failed_; }

 private:
  size_t good_;
  size_t done_ = 0;
  bool failed_ = false;
};

std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "," + std::to_string(i) + ",Mailbox_in_Musterstadt\r\n";
  return text;
}

// A read error ends the lines early and is reported, in the first block or
// in a later one.
TEST(EntryLineReaderTest, AReadErrorEndsTheLinesAndIsReported) {
  for (int count : {100, 60000}) {
    SCOPED_TRACE(count);
    const std::string text = numberedLines(count);
    FailingFile file(text, text.size() / 2);
    EntryLineReader reader(file, 32768);
    char* line = nullptr;
    size_t length = 0;
    int lines = 0;
    while (reader.next(line, length)) ++lines;
    EXPECT_LT(lines, count);
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(reader.failed());
  }
}

// What a reader gives: its lines and which it calls printable, the
// checksum of the bytes it read and whether it saw a read error.
struct Reading {
  std::vector<std::string> lines;
  std::vector<bool> printable;
  uint16_t checksum = 0;
  bool failed = false;
  bool operator==(const Reading& o) const {
    return lines == o.lines && printable == o.printable && checksum == o.checksum &&
           failed == o.failed;
  }
};

template <class Reader>
Reading readAll(InFile& file, size_t longest) {
  Reader reader(file, longest);
  NodelistChecksum checksum;
  reader.sumInto(&checksum);
  Reading reading;
  char* line = nullptr;
  size_t length = 0;
  while (reader.next(line, length)) {
    reading.lines.emplace_back(line, length);
    reading.printable.push_back(reader.printable());
    // The caller may change a line where it lies (the merge spells its
    // keyword so); the lines after it are not touched.
    for (size_t i = 0; i < length; ++i) line[i] = '#';
  }
  reading.checksum = checksum.computed();
  reading.failed = reader.failed();
  return reading;
}

// Large enough to be read on a thread of its own.
constexpr size_t kReadAheadSize = 5 * 1024 * 1024;

// The lines read ahead are those the reader gives on the caller's thread,
// for texts of short lines, of long ones cut to the limit, of lines longer
// than a block (kept apart from it), with a Ctrl-Z in the middle,
// in reads of any size, for today's real list, and for a small file read
// on the caller's thread.
TEST(EntryLinesAheadTest, GivesWhatTheReaderGives) {
  const char alphabet[] = {'a', ',', '1', ' ', '\r', '\n', '\n', ';', '\x84', '\t'};
  std::mt19937 random(24);
  auto randomText = [&](size_t size, size_t longLines) {
    std::string text;
    while (text.size() < size) {
      if (longLines != 0 && random() % 8 == 0) text += "," + std::string(longLines, 'x') + "\r\n";
      text += alphabet[random() % sizeof alphabet];
    }
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    size_t longest;
  };
  std::string stopped = numberedLines(150000);
  stopped.insert(stopped.size() / 2, "\x1A");
  // Today's real list (Internet nodes, long flag fields, comments), its
  // lines many times over up to the size that is read ahead, with its EOF
  // mark at the end only.
  std::string real;
  {
    std::ifstream in(testing::sourceDir() + "/../shared/testdata/z2daily.067", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string list = content.str();
    if (!list.empty() && list.back() == '\x1A') list.pop_back();
    while (!list.empty() && real.size() < kReadAheadSize) real += list;
    if (!real.empty()) real += '\x1A';
  }
  std::vector<Case> cases = {
      {"short lines", randomText(kReadAheadSize, 0), 32768},
      {"long lines", randomText(kReadAheadSize, 40000), 32768},
      {"lines longer than a block read", randomText(kReadAheadSize, 300000), 32768},
      {"lines cut short", randomText(kReadAheadSize, 200), 16},
      {"a Ctrl-Z in the middle", stopped, 32768},
      {"a small file", numberedLines(500), 32768},
  };
  if (!real.empty()) cases.push_back({"the real list", real, 32768});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t piece = 1 + random() % 300000;
    PieceFile direct(c.text, piece);
    PieceFile ahead(c.text, piece);
    const Reading expected = readAll<EntryLineReader>(direct, c.longest);
    EXPECT_FALSE(expected.lines.empty());
    EXPECT_TRUE(readAll<EntryLinesAhead>(ahead, c.longest) == expected);
  }
}

// A read error on the thread ends the lines where it ends them on the
// caller's, and is reported.
TEST(EntryLinesAheadTest, AReadErrorOnTheThreadIsReported) {
  const std::string text = numberedLines(200000);
  FailingFile direct(text, text.size() / 2);
  FailingFile ahead(text, text.size() / 2);
  const Reading expected = readAll<EntryLineReader>(direct, 32768);
  const Reading reading = readAll<EntryLinesAhead>(ahead, 32768);
  EXPECT_TRUE(reading.failed);
  EXPECT_GT(reading.lines.size(), 0u);
  EXPECT_TRUE(reading == expected);
}

// Running out of memory on the thread reaches the caller, as it would
// on its own thread.
TEST(EntryLinesAheadTest, RunningOutOfMemoryOnTheThreadReachesTheCaller) {
  class ExhaustingFile : public PieceFile {
   public:
    using PieceFile::PieceFile;
    size_t read(char* buf, size_t n) override {
      if (++reads_ > 3) throw std::bad_alloc();
      return PieceFile::read(buf, n);
    }

   private:
    int reads_ = 0;
  };
  ExhaustingFile file(numberedLines(200000), 65536);
  EntryLinesAhead reader(file, 32768);
  char* line = nullptr;
  size_t length = 0;
  size_t lines = 0;
  EXPECT_THROW(
      {
        while (reader.next(line, length)) ++lines;
      },
      std::bad_alloc);
  EXPECT_GT(lines, 0u);
}

// A reader given up before the end stops its thread.
TEST(EntryLinesAheadTest, AReaderGivenUpEarlyStopsItsThread) {
  const std::string text = numberedLines(200000);
  for (int taken : {0, 1, 5000}) {
    PieceFile file(text, 1 << 20);
    EntryLinesAhead reader(file, 32768);
    char* line = nullptr;
    size_t length = 0;
    for (int i = 0; i < taken; ++i) ASSERT_TRUE(reader.next(line, length));
  }
}

}  // namespace
}  // namespace zelk
