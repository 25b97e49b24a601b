// The nodediff: the difference of two lists applied gives the new list
// byte for byte (random edits, moved blocks, repeated lines, lines that
// share a hash), with near the fewest lines; two differences in a row
// made into one; and the faults of a received difference.
#include "nodelist/nodediff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "nodelist/crc16.h"
#include "support/plain_reading.h"

namespace zelk {
namespace {

using testing::PieceFile;

class StringOutFile : public OutFile {
 public:
  explicit StringOutFile(long failAfter = -1) : failAfter_(failAfter) {}
  bool write(const char* data, size_t n) override {
    if (failAfter_ >= 0 && static_cast<long>(text.size() + n) > failAfter_) return false;
    text.append(data, n);
    return true;
  }
  bool writeAt(uint64_t, const char*, size_t) override { return false; }
  bool commit() override { return true; }
  std::string text;

 private:
  long failAfter_;
};

std::vector<uint64_t> hashesOf(const std::string& text) {
  PieceFile file(text, 4093);
  std::vector<uint64_t> hashes;
  EXPECT_TRUE(hashLines(file, hashes));
  return hashes;
}

// The nodediff of two texts, made as the MASTER makes it; `hashes`
// replaces the lines' hashes when given (to make lines share one).
std::string nodediffOf(const std::string& oldText, const std::string& newText,
                       NodediffCounts* counts = nullptr,
                       const std::vector<uint64_t>* oldHashes = nullptr,
                       const std::vector<uint64_t>* newHashes = nullptr) {
  const EditScript script = diffLines(oldHashes ? *oldHashes : hashesOf(oldText),
                                      newHashes ? *newHashes : hashesOf(newText));
  PieceFile firstFile(oldText, 1000), oldFile(oldText, 1000), newFile(newText, 333);
  std::string first;
  EXPECT_TRUE(readFirstLine(firstFile, first));
  StringOutFile out;
  EXPECT_TRUE(writeNodediff(out, first, script, newFile, &oldFile, counts));
  return out.text;
}

NodediffApplying applied(const std::string& oldText, const std::string& diff, std::string& made) {
  PieceFile oldFile(oldText, 501), diffFile(diff, 257);
  StringOutFile out;
  NodelistChecksum checksum;
  const NodediffApplying result = applyNodediff(oldFile, diffFile, out, checksum);
  made = out.text;
  return result;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A list of `count` lines: node lines that differ, with separators and
// flag comments among them that repeat.
std::vector<std::string> listLines(int count, int seed) {
  std::vector<std::string> lines = {";A list " + std::to_string(seed) + " : 00000"};
  for (int i = 1; i < count; ++i) {
    if (i % 17 == 0)
      lines.push_back(";");
    else if (i % 29 == 0)
      lines.push_back(";S");
    else
      lines.push_back("," + std::to_string(i) + ",Box_" + std::to_string(i) +
                      ",Town,Sysop,-Unpublished-,300,IBN");
  }
  return lines;
}

void expectRoundTrip(const std::string& oldText, const std::string& newText) {
  const std::string diff = nodediffOf(oldText, newText);
  std::string made;
  EXPECT_EQ(NodediffApplying::Applied, applied(oldText, diff, made).result);
  EXPECT_TRUE(made == newText) << "the list made differs";
}

TEST(NodediffTest, RandomEditsMakeTheNewListByteForByte) {
  std::mt19937 random(21);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> oldLines = listLines(1 + static_cast<int>(random() % 400), round);
    std::vector<std::string> newLines = oldLines;
    const int edits = static_cast<int>(random() % 12);
    for (int e = 0; e < edits && !newLines.empty(); ++e) {
      const size_t at = random() % newLines.size();
      switch (random() % 5) {
        case 0:
          newLines.erase(newLines.begin() + static_cast<long>(at));
          break;
        case 1:
          newLines.insert(newLines.begin() + static_cast<long>(at),
                          ",9" + std::to_string(e) + ",New");
          break;
        case 2:
          newLines[at] += ",CM";
          break;
        case 3:
          newLines.insert(newLines.begin() + static_cast<long>(at), ";");
          break;
        default: {
          // A block moved elsewhere, as a net that changes its region.
          const size_t length = std::min<size_t>(1 + random() % 40, newLines.size() - at);
          std::vector<std::string> block(newLines.begin() + static_cast<long>(at),
                                         newLines.begin() + static_cast<long>(at + length));
          newLines.erase(newLines.begin() + static_cast<long>(at),
                         newLines.begin() + static_cast<long>(at + length));
          const size_t to = newLines.empty() ? 0 : random() % newLines.size();
          newLines.insert(newLines.begin() + static_cast<long>(to), block.begin(), block.end());
        }
      }
    }
    std::string oldText = joinLines(oldLines), newText = joinLines(newLines);
    if (round % 3 == 0) oldText += "\x1A";         // an EOF mark after the old list
    if (round % 7 == 0) newText += "no line end";  // a last line without one
    expectRoundTrip(oldText, newText);
  }
}

TEST(NodediffTest, EdgesOfTheListsAndLongLines) {
  const std::string list = joinLines(listLines(200, 1));
  std::string longLine(600000, 'x');  // longer than a block read at a time
  const std::string cases[][2] = {
      {list, list},                                                          // no change
      {list, ";A other first line\r\n" + list.substr(list.find('\n') + 1)},  // the first line
      {list, list + ",999,Last\r\n"},               // a line after the last
      {list + ",999,Last\r\n", list},               // the last line gone
      {list, ""},                                   // to nothing
      {list, longLine + "\r\n" + list + longLine},  // long lines
      {";A only line\r\n", ";A only line"},         // a line end lost
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[1].substr(0, 40));
    expectRoundTrip(c[0], c[1]);
  }
}

TEST(NodediffTest, AWeeksChangesTakeFewLines) {
  std::vector<std::string> oldLines = listLines(5000, 2);
  std::vector<std::string> newLines = oldLines;
  newLines[0] = ";A list of the next week : 12345";
  for (size_t i = 100; i < newLines.size(); i += 500) newLines[i] += ",INA:new.example.org";
  // A net of 60 lines moved to the end.
  std::vector<std::string> net(newLines.begin() + 2000, newLines.begin() + 2060);
  newLines.erase(newLines.begin() + 2000, newLines.begin() + 2060);
  newLines.insert(newLines.end(), net.begin(), net.end());
  NodediffCounts counts;
  const std::string diff = nodediffOf(joinLines(oldLines), joinLines(newLines), &counts);
  // 1 first line + 10 changed lines (+ the moved net, 60 lines once
  // deleted and once added).
  EXPECT_EQ(71u, counts.added);
  EXPECT_EQ(71u, counts.deleted);
  EXPECT_EQ(oldLines.size() - 71, counts.copied);
  EXPECT_EQ(0u,
            diff.find(oldLines[0] + "\r\nD1\r\nA1\r\n" + newLines[0] + "\r\nC99\r\nD1\r\nA1\r\n"))
      << diff.substr(0, 200);
}

TEST(NodediffTest, LinesThatShareAHashAreNeverCopiedForEachOther) {
  const std::string oldText = ";A one\r\nalpha\r\nbeta\r\ngamma\r\n";
  const std::string newText = ";A two\r\nalpha\r\nBETA\r\ngamma\r\n";
  const std::vector<uint64_t> same(4, 42);  // every line one hash
  NodediffCounts counts;
  const std::string diff = nodediffOf(oldText, newText, &counts, &same, &same);
  EXPECT_EQ(";A one\r\nD1\r\nA1\r\n;A two\r\nC1\r\nD1\r\nA1\r\nBETA\r\nC1\r\n", diff);
  EXPECT_EQ(2u, counts.added);
  std::string made;
  EXPECT_EQ(NodediffApplying::Applied, applied(oldText, diff, made).result);
  EXPECT_EQ(newText, made);

  // The same confirmed apart from the writing (a second compile of a day).
  EditScript script = diffLines(same, same);
  PieceFile oldFile(oldText, 5), newFile(newText, 5), addedFrom(newText, 5);
  ASSERT_TRUE(confirmCopies(oldFile, newFile, script));
  EXPECT_EQ(2u, script.added());
  StringOutFile out;
  ASSERT_TRUE(writeNodediff(out, ";A one\r\n", script, addedFrom));
  EXPECT_EQ(diff, out.text);
  // The last line of a list without a line end is added after the deletes.
  const std::string noEnd = ";A two\r\nalpha\r\nBETA";
  const std::vector<uint64_t> three(3, 42);
  const std::string last = nodediffOf(oldText, noEnd, nullptr, &same, &three);
  EXPECT_EQ(";A one\r\nD1\r\nA1\r\n;A two\r\nC1\r\nD1\r\nD1\r\nA1\r\nBETA", last);
  EXPECT_EQ(NodediffApplying::Applied, applied(oldText, last, made).result);
  EXPECT_EQ(noEnd, made);
}

TEST(NodediffTest, TwoDifferencesInARowMakeOne) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> lines = listLines(300, round);
    const std::string first = joinLines(lines);
    lines[0] = ";A second";
    for (int e = 0; e < 5; ++e)
      lines[1 + random() % (lines.size() - 1)] += ",X" + std::to_string(e);
    const std::string second = joinLines(lines);
    lines[0] = ";A third";
    for (int e = 0; e < 5; ++e) {
      const size_t at = 1 + random() % (lines.size() - 1);
      if (e % 2)
        lines.erase(lines.begin() + static_cast<long>(at));
      else
        lines[at] += ",Y" + std::to_string(e);
    }
    const std::string third = joinLines(lines);

    const std::string diff = nodediffOf(first, second);
    NodediffScript read;
    PieceFile diffFile(diff, 99);
    ASSERT_EQ(NodediffReading::Read, readNodediffScript(diffFile, read));
    EXPECT_TRUE(nodediffMakes(read, hashesOf(second)));
    EXPECT_FALSE(nodediffMakes(read, hashesOf(third)));
    EditScript onward = diffLines(hashesOf(second), hashesOf(third));
    PieceFile secondFile(second, 300), thirdRead(third, 300);
    ASSERT_TRUE(confirmCopies(secondFile, thirdRead, onward));
    EditScript composed;
    ASSERT_TRUE(composeScripts(read.script, onward, composed));
    PieceFile thirdFile(third, 500);
    StringOutFile out;
    ASSERT_TRUE(writeNodediff(out, read.firstLine, composed, thirdFile));
    std::string made;
    EXPECT_EQ(NodediffApplying::Applied, applied(first, out.text, made).result);
    EXPECT_TRUE(made == third);
  }
  EditScript oneLine, twoLines, composed;
  oneLine.push(EditKind::Add, 1);
  twoLines.push(EditKind::Copy, 2);
  EXPECT_FALSE(composeScripts(oneLine, twoLines, composed));
}

TEST(NodediffTest, AReceivedDifferenceThatDoesNotFitIsTold) {
  const std::string oldList = ";A list : 00000\r\none\r\ntwo\r\n";
  struct Case {
    const char* diff;
    NodediffApplying::Result result;
    long line;
    const char* made;  // for a list written whole
  };
  const Case cases[] = {
      {";A list : 00000\r\nC1\r\nD1\r\nA 2\r\nTWO\r\nthree\r\n", NodediffApplying::Applied, 0,
       ";A list : 00000\r\nTWO\r\nthree\r\n"},
      // a Ctrl-Z ends the difference; the old list's rest is left out
      {";A list : 00000\r\nC2\r\n\x1A", NodediffApplying::Applied, 0, ";A list : 00000\r\none\r\n"},
      // the first line alike but for its line end
      {";A list : 00000\nC3\n", NodediffApplying::Applied, 0, ";A list : 00000\r\none\r\ntwo\r\n"},
      {";A list : 11111\r\nC3\r\n", NodediffApplying::FirstLineDiffers, 1, nullptr},
      {"", NodediffApplying::Broken, 1, nullptr},
      {";A list : 00000\r\nC1\r\nX2\r\n", NodediffApplying::Broken, 3, nullptr},
      {";A list : 00000\r\nC1\r\n\r\n", NodediffApplying::Broken, 3, nullptr},
      {";A list : 00000\r\nc3\r\n", NodediffApplying::Broken, 2, nullptr},
      {";A list : 00000\r\nC2x\r\n", NodediffApplying::Broken, 2, nullptr},
      {";A list : 00000\r\nD1\r\nC5\r\n", NodediffApplying::Broken, 3, nullptr},
      {";A list : 00000\r\nC1\r\nA3\r\nlast\r\n", NodediffApplying::Broken, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diff);
    std::string made;
    const NodediffApplying outcome = applied(oldList, c.diff, made);
    EXPECT_EQ(c.result, outcome.result);
    EXPECT_EQ(c.line, outcome.line);
    if (c.made) {
      EXPECT_EQ(c.made, made);
    }
  }
  // A disk that fills up while the list is written.
  PieceFile oldFile(joinLines(listLines(20000, 3)), 4096);
  const std::string copyAll = ";A list 3 : 00000\r\nC20000\r\n";
  PieceFile diffFile(copyAll, 64);
  StringOutFile full(100000);
  NodelistChecksum checksum;
  EXPECT_EQ(NodediffApplying::WriteFailed, applyNodediff(oldFile, diffFile, full, checksum).result);
}

TEST(NodediffTest, TheListMadeCarriesTheChecksumOfItsBytes) {
  const std::string body = "one\r\n";
  char first[64];
  std::snprintf(first, sizeof first, ";A list : %05u\r\n", static_cast<unsigned>(crc16(body)));
  const std::string oldList = std::string(first) + body;
  PieceFile oldFile(oldList, 8), diffFile(std::string(first) + "C2\r\n", 8);
  StringOutFile out;
  NodelistChecksum checksum;
  ASSERT_EQ(NodediffApplying::Applied, applyNodediff(oldFile, diffFile, out, checksum).result);
  EXPECT_EQ(oldList, out.text);
  EXPECT_TRUE(checksum.fits());
}

}  // namespace
}  // namespace zelk
