// Today's nodelist in whole runs (FTS5000 YES, as the example sets it): the
// region coordinators of the real Zone 2 list take in their nets' blocks of
// it as updates, and those blocks come out of the compile and into the
// segment sent up byte for byte; the same blocks under the dial-up rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "real_list.h"
#include "scenario.h"
#include "support/nodelist_check.h"

namespace zelk::testing {
namespace {

using Lines = std::vector<std::string>;

const char kCleanCheck[] = "Keine Warnungen, keine Fehler. Super!";

class RealRegionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zone = realZoneTwo();
    ASSERT_EQ(16u, zone.regions.size()) << "the real nodelist z2daily.067 of the shared test data";
  }

  const RealRegion& region(int number) {
    for (const RealRegion& r : zone.regions)
      if (r.number == number) return r;
    throw std::runtime_error("no region " + std::to_string(number));
  }

  // One run of the region's coordinator with every net's update in the
  // inbound, on Friday 18 December 2026.
  int takeInAllNets(Scenario& s, const RealRegion& r) {
    becomeRealRegion(s, zone, r);
    for (const RealNet& net : r.nets)
      s.tree.write("inbound/NET" + std::to_string(net.number) + ".UPD", realNetUpdate(net));
    s.setClock(2026, 12, 18, 9, 0);
    return s.run();
  }

  RealZone zone;
};

TEST_F(RealRegionsTest, EveryNetsBlockIsAcceptedCleanAndKeptByteForByte) {
  size_t entries = 0, kept = 0;
  for (const RealRegion& r : zone.regions) {
    SCOPED_TRACE("Region " + std::to_string(r.number));
    if (r.nets.empty()) continue;
    Scenario s;
    ASSERT_EQ(10, takeInAllNets(s, r)) << s.consoleText();

    const std::vector<ShownMessage> answers = netmailMessages(s);
    ASSERT_EQ(r.nets.size(), answers.size());
    for (size_t i = 0; i < answers.size(); ++i) {
      SCOPED_TRACE(answers[i].text);
      EXPECT_EQ("Nodelist Update akzeptiert", answers[i].subject);
      EXPECT_TRUE(contains(answers[i].text, kCleanCheck));
    }

    Lines expected = {zone.zoneLine};
    expected.insert(expected.end(), r.own.begin(), r.own.end());
    for (const RealNet& net : r.nets)
      expected.insert(expected.end(), net.lines.begin(), net.lines.end());
    const std::string list = s.tree.read(realRegionListFile(r));
    EXPECT_EQ("", nodelistChecksumProblem(list));
    const Lines compiled = entryLines(list);
    EXPECT_EQ(expected, compiled);
    for (const std::string& line : expected) {
      ++entries;
      kept += std::find(compiled.begin(), compiled.end(), line) != compiled.end();
    }
  }
  EXPECT_EQ(entries, kept);
  EXPECT_GT(entries, 700u);
}

// The regions whose nets carry availability and mail-hour flags, and
// Region 24 with its five nets: the segment each sends to the zone keeps
// every line.
TEST_F(RealRegionsTest, TheSegmentSentUpKeepsTheNetsLines) {
  for (const int number : {20, 24, 46, 50}) {
    SCOPED_TRACE("Region " + std::to_string(number));
    const RealRegion& r = region(number);
    Scenario s;
    ASSERT_EQ(10, takeInAllNets(s, r)) << s.consoleText();
    EXPECT_EQ(10, s.run({"-Y"}));
    const std::string sent = s.tree.read("files/REGION" + std::to_string(number) + ".UPD");
    EXPECT_EQ("", nodelistChecksumProblem(sent));
    Lines expected = r.own;
    for (const RealNet& net : r.nets)
      expected.insert(expected.end(), net.lines.begin(), net.lines.end());
    EXPECT_EQ(expected, entryLines(sent));
  }
  EXPECT_EQ(5u, region(24).nets.size());
}

// With FTS5000 NO the same blocks are checked by the dial-up rules, which
// change most of today's lines, and the sender is told.
TEST_F(RealRegionsTest, DialUpRulesChangeTodaysLinesAndSaySo) {
  const RealRegion& r = region(24);
  Scenario s;
  s.setConfig("FTS5000", "FTS5000     NO");
  ASSERT_EQ(10, takeInAllNets(s, r)) << s.consoleText();
  const std::string list = s.tree.read(realRegionListFile(r));
  EXPECT_TRUE(contains(list, "\r\n,77,Monobox,Moerfelden-Walldorf,Kai_Richter,,300,CM,MO,IBN\r\n"))
      << list;
  bool warned = false;
  for (const ShownMessage& m : netmailMessages(s))
    warned = warned || contains(m.text, "Warnung - Flag zu lang: 'INA:MONOBOX.SPDNS.ORG'");
  EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace zelk::testing
