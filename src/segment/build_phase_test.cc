// The own segment's cut-out rules per segment type, its counts, the preview
// line breaking, the send name and the weekly timer.
#include "segment/build_phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "host/fake_host.h"
#include "nodelist/merge.h"
#include "nodelist/nodelist_writer.h"
#include "segment/send_phase.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using testing::TempTree;

struct CutCase {
  const char* name;
  SegmentType type;
  NodeAddress own;
  bool points;
  std::string nodelist;  // lines joined by "\n"
  std::vector<std::string> expected;
  ListCounts counts;
};

const char kNetList[] =
    ";A nodelist\n;S header with\n;S   lines\n;\n"
    "Host,2409,Before\n,1,Other\n;\n"
    "Host,2410,Net_2410\n,1,Nc_Box\n;\nHub,100,Hub_Box\n\n,101,Node Box\n;\n"
    "Host,2411,After\n,1,Other\n;S\n;S Nodelist generated\n";

const CutCase kCutCases[] = {
    // The ";S" lines among the header comments are passed over.
    {"NetUpToNextHost",
     SegmentType::Net,
     {2, 2410, 0, 0},
     true,
     kNetList,
     {"Host,2410,Net_2410", ",1,Nc_Box", ";", "Hub,100,Hub_Box", ",101,Node_Box", ";"},
     {1, 1, 2, 0, 0, 0}},
    {"HubUpToNextHub",
     SegmentType::Hub,
     {2, 2410, 100, 0},
     true,
     "Host,2410,N\nHub,100,H\n,101,A\nPvt,102,B\nHub,200,C\n,201,D\n",
     {"Hub,100,H", ",101,A", "Pvt,102,B"},
     {0, 1, 1, 0, 1, 0}},
    {"NodeWithPoints",
     SegmentType::Node,
     {2, 2410, 101, 0},
     true,
     "Host,2410,N\n,101,A\nPoint,1,P\nPoint,2,Q\n,102,B\n",
     {",101,A", "Point,1,P", "Point,2,Q"},
     {0, 0, 1, 0, 0, 2}},
    {"NodeWithoutPoints",
     SegmentType::Node,
     {2, 2410, 101, 0},
     false,
     "Host,2410,N\n,101,A\nPoint,1,P\nPoint,2,Q\n,102,B\n",
     {",101,A"},
     {0, 0, 1, 0, 0, 0}},
    // The node 2:2410/101 of another net is not the own one: the zone and
    // net of the search follow the Zone and Host lines.
    {"NodeOfTheRightNet",
     SegmentType::Node,
     {2, 2410, 101, 0},
     true,
     "Zone,1,Z\nHost,2410,X\n,101,Wrong\nZone,2,Z\nHost,2410,N\nHold,101,A\nDown,102,B\n",
     {"Hold,101,A"},
     {0, 0, 0, 1, 0, 0}},
    {"RegionEndsAtNextRegion",
     SegmentType::Region,
     {2, 24, 0, 0},
     true,
     "Zone,2,Z\nRegion,24,R\nHost,2410,N\n,1,A\nRegion,25,S\nHost,2510,M\n",
     {"Region,24,R", "Host,2410,N", ",1,A"},
     {2, 0, 1, 0, 0, 0}},
    // The first ";S" after the header comments ends the search.
    {"NoOwnEntry", SegmentType::Net, {2, 2490, 0, 0}, true, kNetList, {}, {}},
    // Lines as a reader of the file prepares them: blanks become "_", a
    // Ctrl-Z ends the text, the rest of an over-long line is dropped.
    {"ReadAsTheFileIsRead",
     SegmentType::Net,
     {2, 2410, 0, 0},
     true,
     "Host,2410,N\n; a comment\n,1,A\n;" + std::string(kLongestMergedLine, 'x') +
         "\n,2,B\x1A,3,C\n,4,D\n",
     {"Host,2410,N", ";_a_comment", ",1,A", ";" + std::string(kLongestMergedLine - 1, 'x'), ",2,B"},
     {1, 0, 2, 0, 0, 0}},
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class SegmentCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(SegmentCutTest, TakesTheOwnPartOutOfTheNodelist) {
  const CutCase& c = GetParam();
  TempTree tree;
  tree.write("NL.001", c.nodelist);
  FakeHost host(tree.root());
  auto file = host.openRead("NL.001");
  ASSERT_TRUE(file);
  std::vector<std::string> lines;
  ListCounts counts;
  takeSegment(*file, c.type, c.own, c.points, [&](const char* text, size_t length, int kind) {
    lines.emplace_back(text, length);
    countEntry(counts, kind);
  });
  EXPECT_EQ(lines, c.expected);
  EXPECT_EQ(counts.hosts, c.counts.hosts);
  EXPECT_EQ(counts.hubs, c.counts.hubs);
  EXPECT_EQ(counts.nodes, c.counts.nodes);
  EXPECT_EQ(counts.down, c.counts.down);
  EXPECT_EQ(counts.pvt, c.counts.pvt);
  EXPECT_EQ(counts.points, c.counts.points);
}

// The cut of the lines as the compile writes them, before the file is
// read: the same lines as the cut of the file read back.
TEST_P(SegmentCutTest, CutsTheSameOutOfTheLinesAsTheyAreWritten) {
  const CutCase& c = GetParam();
  TempTree tree;
  FakeHost host(tree.root());
  std::vector<std::string> lines;
  ListCounts counts;
  struct Cut : WrittenLines {
    SegmentCutter cutter;
    explicit Cut(SegmentCutter::Emit emit, const CutCase& c)
        : cutter(c.type, c.own, c.points, std::move(emit)) {}
    bool begin() override { return true; }
    void written(const char* text, size_t n) override { cutter.takeWritten(text, n); }
    void flushing() override {}
  } cut(
      [&](const char* text, size_t length, int kind) {
        lines.emplace_back(text, length);
        countEntry(counts, kind);
      },
      c);
  NodelistWriter writer;
  ASSERT_TRUE(createNodelistFile(host, "NL.001", ";A nodelist : ", false, writer));
  writer.tap = &cut;
  for (size_t start = 0; start < c.nodelist.size();) {
    const size_t end = std::min(c.nodelist.find('\n', start), c.nodelist.size());
    writeNodelistLine(writer, c.nodelist.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_TRUE(finishNodelistFile(writer));
  EXPECT_EQ(lines, c.expected);
  EXPECT_EQ(counts.hosts, c.counts.hosts);
  EXPECT_EQ(counts.nodes, c.counts.nodes);
  EXPECT_EQ(counts.points, c.counts.points);

  std::vector<std::string> readBack;
  auto file = host.openRead("NL.001");
  ASSERT_TRUE(file);
  takeSegment(*file, c.type, c.own, c.points,
              [&](const char* text, size_t length, int) { readBack.emplace_back(text, length); });
  EXPECT_EQ(readBack, lines);
}

INSTANTIATE_TEST_SUITE_P(Types, SegmentCutTest, ::testing::ValuesIn(kCutCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A text of `length` characters with commas at the given (1-based) places.
std::string lineWithCommas(size_t length, const std::vector<size_t>& commas) {
  std::string line;
  for (size_t i = 0; i < length; ++i) line += static_cast<char>('a' + i % 26);
  for (size_t at : commas) line[at - 1] = ',';
  return line;
}

TEST(PreviewPiecesTest, BreaksLongLinesAfterTheLastCommaOrAt76) {
  const std::string commas = lineWithCommas(90, {20, 60, 80});
  EXPECT_EQ(previewPieces(commas),
            (std::vector<std::string>{commas.substr(0, 60), "   " + commas.substr(60)}));

  const std::string plain = lineWithCommas(100, {});
  EXPECT_EQ(previewPieces(plain),
            (std::vector<std::string>{plain.substr(0, 76), "   " + plain.substr(76)}));

  const std::string fits = lineWithCommas(76, {10});
  EXPECT_EQ(previewPieces(fits), std::vector<std::string>{fits});

  // A comma as the very first character or after the 72nd is no place to
  // break; the rest is broken again with its three blanks counted.
  const std::string edges = lineWithCommas(160, {1, 73, 100});
  EXPECT_EQ(previewPieces(edges),
            (std::vector<std::string>{edges.substr(0, 76), "   " + edges.substr(76, 24),
                                      "   " + edges.substr(100)}));
}

TEST(SegmentNamesTest, SendNameAndDefaultSegmentFile) {
  Configuration cfg;
  cfg.mainAddress = {2, 24, 100, 0};
  cfg.NLPATH = "C:\\NL\\";
  EXPECT_EQ(segmentSendName(cfg), "02240100.UPD");
  EXPECT_EQ(ownSegmentFileName(cfg), "C:\\NL\\02240100.LST");
  cfg.uplinkSendName = "SEG24.UPD";
  cfg.LISTFILE = "OWN.LST";
  EXPECT_EQ(segmentSendName(cfg), "SEG24.UPD");
  EXPECT_EQ(ownSegmentFileName(cfg), "OWN.LST");
}

TEST(SegmentNamesTest, OwnSegmentAddressPerType) {
  Configuration cfg;
  cfg.mainAddress = {2, 2410, 101, 3};
  const std::pair<SegmentType, NodeAddress> cases[] = {
      {SegmentType::Zone, {2, 0, 0, 0}},      {SegmentType::Region, {2, 2410, 0, 0}},
      {SegmentType::Net, {2, 2410, 0, 0}},    {SegmentType::Hub, {2, 2410, 101, 0}},
      {SegmentType::Node, {2, 2410, 101, 0}},
  };
  for (const auto& [type, expected] : cases) {
    cfg.segmentType = type;
    EXPECT_EQ(formatAddress(ownSegmentAddress(cfg)), formatAddress(expected));
  }
}

TEST(WeeklyTimerTest, ComesOnItsWeekdayFromItsTimeOn) {
  const WeeklyTimer friday2030{true, 5, 20, 30};
  const Date friday{18, 12, 2026, 5};
  const Date saturday{19, 12, 2026, 6};
  EXPECT_FALSE(weeklyTimeHasCome(friday2030, friday, {20, 29, 59, 99}));
  EXPECT_TRUE(weeklyTimeHasCome(friday2030, friday, {20, 30, 0, 0}));
  EXPECT_TRUE(weeklyTimeHasCome(friday2030, friday, {21, 5, 0, 0}));
  EXPECT_FALSE(weeklyTimeHasCome(friday2030, friday, {19, 45, 0, 0}));
  EXPECT_FALSE(weeklyTimeHasCome(friday2030, saturday, {21, 0, 0, 0}));
  EXPECT_FALSE(weeklyTimeHasCome(WeeklyTimer{}, Date{}, {23, 59, 0, 0}));
}

}  // namespace
}  // namespace zelk
