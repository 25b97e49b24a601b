// Whole runs with NODEDIFF YES: a MASTER's week of updates to the real
// Zone 2 list published as NODEDIFF, which ifcico's nlpatch and a
// coordinator's Zelk below it both turn into the new list byte for byte;
// the first compile, a day without changes, a second compile of the day
// and the packing; and the received differences that do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "nodelist/crc16.h"
#include "real_list.h"
#include "scenario.h"
#include "support/nodelist_check.h"

namespace zelk::testing {
namespace {

using Lines = std::vector<std::string>;

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// What ifcico's nlpatch makes of `oldList` (as `oldName`) and the nodediff
// (as `diffName`): the list it writes, empty when it writes none; its exit
// code in `code`.
std::string nlpatched(const std::string& oldList, const std::string& oldName,
                      const std::string& diff, const std::string& diffName, int& code) {
  return testing::nlpatchApplied(nlpatchProgram(), oldList, oldName, diff, diffName, code);
}

// The example tree as a MASTER that writes the nodediff, without timers.
void becomeMaster(Scenario& s) {
  s.setConfig("TYPE", "TYPE        MASTER");
  s.setConfig("NODEDIFF", "NODEDIFF    YES");
  for (const char* timer : {"AUTOSEND", "PRESEND", "REMIND1", "REMIND2"}) s.setConfig(timer, "");
}

// The example tree as the net's coordinator below a MASTER whose lists
// and nodediffs he receives: NODEDIFF YES, the nodediffs arriving in
// `nodediff/`, no timers. His first run (on Monday 14 December 2026)
// makes his data file and own segment; then `list` is put in as the list
// received, named `listName` (in nodelist/).
// The MASTER of zone 2 (2:2/0) whose regions 29 and 30 send REGION29.UPD
// and REGION30.UPD (passwords PW29, PW30), its list of day 067 `list`,
// with the flags the real list uses.
void becomeZoneMaster(Scenario& s, const std::string& list) {
  becomeMaster(s);
  s.setConfig("ADRESS", "ADRESS      2:2/0");
  s.setConfig("AKA", "");
  s.setConfig("DOWNLINK", "DOWNLINK    2:29/0 PW29 REGION29\nDOWNLINK    2:30/0 PW30 REGION30");
  addTheRealListsOtherFlags(s);
  std::remove(s.tree.path("nodelist/NET2490.351").c_str());
  s.tree.write("nodelist/NET2490.067", list);
}

void becomeReceiver(Scenario& s, const std::string& listName, const std::string& list) {
  s.setConfig("NODEDIFF", "NODEDIFF    YES");
  s.setConfig("DIFFPATH", "DIFFPATH    nodediff");
  for (const char* timer : {"AUTOSEND", "PRESEND", "REMIND1", "REMIND2"}) s.setConfig(timer, "");
  s.tree.mkdir("nodediff");
  std::remove(s.tree.path("nodelist/NET2490.351").c_str());
  s.tree.write("nodelist/" + listName, list);
  s.setClock(2026, 12, 14, 9, 0);
  ASSERT_EQ(10, s.run({"-N"})) << s.consoleText();
  s.tree.write("nodelist/" + listName, list);
}

// --- The real list through a week ---------------------------------------------

// The line with its field `index` (0: the keyword) replaced.
std::string withField(const std::string& line, int index, const std::string& value) {
  size_t from = 0;
  for (int i = 0; i < index; ++i) from = line.find(',', from) + 1;
  const size_t to = line.find(',', from);
  return line.substr(0, from) + value + line.substr(to);
}

const RealRegion& regionOf(const RealZone& zone, int number) {
  for (const RealRegion& r : zone.regions)
    if (r.number == number) return r;
  throw std::runtime_error("no region " + std::to_string(number));
}

TEST(RealWeekTest, NlpatchAndTheZelkBelowMakeTheMastersNewListFromItsNodediff) {
  if (nlpatchProgram().empty()) GTEST_SKIP() << "nlpatch is not installed (apt-get install ifcico)";
  const std::string published = readHostFile(sourceDir() + "/../shared/testdata/z2daily.067");
  const RealZone zone = realZoneTwo();
  ASSERT_FALSE(published.empty() || zone.regions.empty()) << "the real list z2daily.067";
  const RealRegion& belgium = regionOf(zone, 29);
  const RealRegion& next = regionOf(zone, 30);
  ASSERT_EQ(2u, belgium.nets.size());
  ASSERT_GE(belgium.nets[0].lines.size(), 4u);

  // The week's updates of Regions 29 and 30: in net 291 a node gone, one
  // changed and one new; net 292 moved from Region 29 to Region 30.
  Lines net291 = belgium.nets[0].lines;
  const std::string gone = net291[2];
  net291.erase(net291.begin() + 2);
  const std::string changed = withField(net291[1], 4, "Neuer_Sysop");
  net291[1] = changed;
  net291.push_back(",999,Neue_Box,Bruxelles,Nina_Neu,-Unpublished-,300,CM,IBN");
  Lines region29 = belgium.own;
  region29.insert(region29.end(), net291.begin(), net291.end());
  Lines region30 = next.own;
  for (const RealNet& net : next.nets)
    region30.insert(region30.end(), net.lines.begin(), net.lines.end());
  const Lines& moved = belgium.nets[1].lines;
  region30.insert(region30.end(), moved.begin(), moved.end());

  Scenario s;
  becomeZoneMaster(s, published);
  s.tree.write("inbound/REGION29.UPD", "@PASSWORD:PW29\r\n" + joined(region29));
  s.tree.write("inbound/REGION30.UPD", "@PASSWORD:PW30\r\n" + joined(region30));
  s.setClock(2025, 3, 15, 10, 0);  // a week after the list of day 067
  ASSERT_EQ(10, s.run()) << s.consoleText();

  EXPECT_EQ((Lines{"NET2490.074", "NODEDIFF.074"}), s.tree.list("nodelist"));
  const std::string list = s.tree.read("nodelist/NET2490.074");
  const std::string diff = s.tree.read("nodelist/NODEDIFF.074");
  const Lines entries = entryLines(list);
  auto position = [&](const std::string& line) {
    return std::find(entries.begin(), entries.end(), line) - entries.begin();
  };
  ASSERT_LT(position(net291.back()), static_cast<long>(entries.size())) << "the updates are merged";
  EXPECT_LT(position(changed), position(net291.back()));
  EXPECT_EQ(static_cast<long>(entries.size()), position(gone));
  EXPECT_LT(position(next.nets.back().lines.back()), position(moved[0]));
  EXPECT_EQ(0u, diff.find(published.substr(0, published.find('\n') + 1)));
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Aktualisiere NET2490.067 -> NET2490.074"));
  bool shown = false;
  for (const std::string& line : s.consoleLines())
    shown = shown || line.rfind("■ Nodediff NODEDIFF.074 geschrieben: ", 0) == 0;
  EXPECT_TRUE(shown) << s.consoleText();
  EXPECT_TRUE(contains(s.logText(), "Nodediff NODELIST\\NODEDIFF.074 geschrieben: "));

  int code = -1;
  const std::string patched = nlpatched(published, "NET2490.067", diff, "NODEDIFF.074", code);
  EXPECT_EQ(0, code);
  EXPECT_TRUE(patched == list) << "nlpatch made " << patched.size() << " bytes, not the "
                               << list.size() << " of the list";
  // The difference is a small part of the list.
  EXPECT_LT(diff.size(), list.size());

  Scenario below;
  becomeReceiver(below, "NET2490.067", published);
  below.tree.write("nodediff/NODEDIFF.074", diff);
  below.setClock(2025, 3, 15, 11, 0);
  ASSERT_EQ(10, below.run({"-N"})) << below.consoleText();
  EXPECT_TRUE(below.tree.read("nodelist/NET2490.074") == list) << "Zelk's own applying differs";
  EXPECT_FALSE(below.tree.exists("nodelist/NET2490.067"));
  EXPECT_EQ(diff, below.tree.read("archive/NODEDIFF.074"));
  EXPECT_EQ(Lines{}, below.tree.list("nodediff"));
  EXPECT_TRUE(hasLine(below.consoleLines(),
                      "■ Wende Nodediff NODEDIFF.074 auf NET2490.067 an -> NET2490.074"))
      << below.consoleText();
  EXPECT_TRUE(contains(below.logText(),
                       "Nodeliste NODELIST\\NET2490.074 aus Nodediff NODEDIFF\\NODEDIFF.074 "
                       "erstellt, Nodediff nach ARCHIVE\\NODEDIFF.074 verschoben\n"))
      << below.logText();
}

// The zone's MASTER (2:2/0) on the real list through two weeks, for the
// coordinator below him: the list of day 067 as published, and the lists
// and nodediffs of days 074 (Regions 29 and 30: in net 291 a node gone,
// one changed, one new) and 081 (Region 30's first net under a new
// coordinator).
struct RealZoneWeeks {
  std::string list067, list074, diff074, list081, diff081;
  std::string changed291, new291, gone291, changed30;
};

const RealZoneWeeks& realZoneWeeks() {
  static const RealZoneWeeks weeks = [] {
    RealZoneWeeks w;
    w.list067 = readHostFile(sourceDir() + "/../shared/testdata/z2daily.067");
    const RealZone zone = realZoneTwo();
    if (w.list067.empty() || zone.regions.empty()) return w;
    const RealRegion& belgium = regionOf(zone, 29);
    const RealRegion& swiss = regionOf(zone, 30);
    Lines region29 = belgium.own;
    for (const RealNet& net : belgium.nets)
      region29.insert(region29.end(), net.lines.begin(), net.lines.end());
    Lines region30 = swiss.own;
    for (const RealNet& net : swiss.nets)
      region30.insert(region30.end(), net.lines.begin(), net.lines.end());
    const size_t net291 = belgium.own.size();
    w.gone291 = region29[net291 + 2];
    region29.erase(region29.begin() + static_cast<long>(net291) + 2);
    w.changed291 = withField(region29[net291 + 1], 4, "Neuer_Sysop");
    region29[net291 + 1] = w.changed291;
    w.new291 = ",999,Neue_Box,Bruxelles,Nina_Neu,-Unpublished-,300,CM,IBN";
    region29.insert(region29.begin() + static_cast<long>(net291 + belgium.nets[0].lines.size()) - 1,
                    w.new291);

    Scenario m;
    becomeZoneMaster(m, w.list067);
    m.tree.write("inbound/REGION29.UPD", "@PASSWORD:PW29\r\n" + joined(region29));
    m.setClock(2025, 3, 15, 10, 0);
    EXPECT_EQ(10, m.run()) << m.consoleText();
    w.list074 = m.tree.read("nodelist/NET2490.074");
    w.diff074 = m.tree.read("nodelist/NODEDIFF.074");

    const size_t host30 = swiss.own.size();
    w.changed30 = withField(region30[host30], 4, "Neue_Koordinatorin");
    region30[host30] = w.changed30;
    m.tree.write("inbound/REGION30.UPD", "@PASSWORD:PW30\r\n" + joined(region30));
    m.setClock(2025, 3, 22, 10, 0);
    EXPECT_EQ(10, m.run()) << m.consoleText();
    w.list081 = m.tree.read("nodelist/NET2490.081");
    w.diff081 = m.tree.read("nodelist/NODEDIFF.081");
    return w;
  }();
  return weeks;
}

// Region 24's coordinator below that MASTER merges his nets' updates into
// the zone's list every week, and each Saturday the zone's nodediff
// arrives: it is applied to the list as published, which Zelk keeps, and
// his new list is the zone's new one with his region as he compiled it.
TEST(RealWeekTest, ACoordinatorWhoseNetsSendEveryWeekGetsEachNodediffApplied) {
  const RealZoneWeeks& w = realZoneWeeks();
  ASSERT_FALSE(w.list067.empty() || w.diff081.empty()) << "the real list z2daily.067";
  const RealZone zone = realZoneTwo();
  const RealRegion& germany = regionOf(zone, 24);
  ASSERT_GE(germany.nets.size(), 2u);

  Scenario s;
  becomeRealRegion(s, zone, germany);
  std::remove(s.tree.path(realRegionListFile(germany)).c_str());
  s.setConfig("NODELIST", "NODELIST    Z2DAILY");
  s.setConfig("NODEDIFF", "NODEDIFF    YES");
  s.setConfig("DIFFPATH", "DIFFPATH    nodediff");
  s.tree.mkdir("nodediff");
  s.tree.write("nodelist/Z2DAILY.067", w.list067);

  // An update of one of his nets: its Host line under a new sysop and a
  // node added.
  auto sendUpdate = [&](const RealNet& net, const std::string& sysop, Lines& sent) {
    sent = net.lines;
    sent[0] = withField(sent[0], 4, sysop);
    sent.push_back(",4711,Neue_Box_" + sysop + ",Hamburg,Nina_Neu,-Unpublished-,300,CM,IBN");
    s.tree.write("inbound/NET" + std::to_string(net.number) + ".UPD",
                 "@PASSWORD:PW" + std::to_string(net.number) + "\r\n" + joined(sent));
  };
  auto expectHolds = [](const std::string& list, const Lines& lines) {
    const Lines entries = entryLines(list);
    auto at = std::search(entries.begin(), entries.end(), lines.begin(), lines.end());
    EXPECT_TRUE(at != entries.end()) << "not in the list: " << lines.front();
  };

  // The entry lines of Region 24, up to the next Region line.
  auto region24 = [](const std::string& list) {
    const Lines entries = entryLines(list);
    auto from = std::find_if(entries.begin(), entries.end(), [](const std::string& line) {
      return line.rfind("Region,24,", 0) == 0;
    });
    auto to = std::find_if(from + (from != entries.end()), entries.end(),
                           [](const std::string& line) { return line.rfind("Region,", 0) == 0; });
    return Lines(from, to);
  };

  // Week 1: net A's update is merged; his list has a first line of its own.
  Lines sentA, sentB;
  sendUpdate(germany.nets[0], "Anna_Neu", sentA);
  s.setClock(2025, 3, 10, 9, 0);  // Monday, day 069
  ASSERT_EQ(10, s.run()) << s.consoleText();
  EXPECT_EQ((Lines{"Z2DAILY.067", "Z2DAILY.P067", "region24.seg"}), s.tree.list("nodelist"));
  EXPECT_TRUE(s.tree.read("nodelist/Z2DAILY.P067") == w.list067);
  const std::string week1 = s.tree.read("nodelist/Z2DAILY.067");
  ASSERT_NE(week1.substr(0, week1.find('\n')), w.list067.substr(0, w.list067.find('\n')));
  expectHolds(week1, sentA);
  EXPECT_TRUE(contains(s.logText(),
                       "Nodeliste NODELIST\\Z2DAILY.067 als veröffentlichte Liste aufbewahrt: "
                       "NODELIST\\Z2DAILY.P067\n"))
      << s.logText();

  // Week 2: the zone's nodediff of day 074.
  s.tree.write("nodediff/NODEDIFF.074", w.diff074);
  s.setClock(2025, 3, 15, 11, 0);
  ASSERT_EQ(10, s.run()) << s.consoleText();
  EXPECT_TRUE(
      hasLine(s.consoleLines(), "■ Wende Nodediff NODEDIFF.074 auf Z2DAILY.067 an -> Z2DAILY.074"))
      << s.consoleText();
  EXPECT_EQ((Lines{"Z2DAILY.074", "Z2DAILY.P074", "region24.seg"}), s.tree.list("nodelist"));
  EXPECT_TRUE(s.tree.read("nodelist/Z2DAILY.P074") == w.list074) << "the list as published";
  EXPECT_EQ(w.diff074, s.tree.read("archive/NODEDIFF.074"));
  const std::string week2 = s.tree.read("nodelist/Z2DAILY.074");
  EXPECT_EQ("", nodelistChecksumProblem(week2));
  EXPECT_TRUE(contains(week2, "Day number 074 : "));
  expectHolds(week2, sentA);
  EXPECT_EQ(region24(week1), region24(week2)) << "his region as he compiled it";
  expectHolds(week2, {w.changed291});
  expectHolds(week2, {w.new291});
  EXPECT_FALSE(contains(week2, w.gone291 + "\r\n"));
  EXPECT_FALSE(contains(week2, germany.nets[0].lines[0] + "\r\n")) << "the zone's old Host line";
  EXPECT_TRUE(contains(s.logText(),
                       "Eigenes Segment 2:24/0 aus NODELIST\\Z2DAILY.067 in NODELIST\\Z2DAILY.074 "
                       "übernommen\n"))
      << s.logText();

  // The next week the same: net B's update merged, then the nodediff of
  // day 081, which fits the list as published, not his own.
  sendUpdate(germany.nets[1], "Bernd_Neu", sentB);
  s.setClock(2025, 3, 17, 9, 0);
  ASSERT_EQ(10, s.run()) << s.consoleText();
  const std::string merged = s.tree.read("nodelist/Z2DAILY.074");
  expectHolds(merged, sentB);
  s.tree.write("nodediff/NODEDIFF.081", w.diff081);
  s.setClock(2025, 3, 22, 11, 0);
  ASSERT_EQ(10, s.run()) << s.consoleText();
  EXPECT_EQ((Lines{"Z2DAILY.081", "Z2DAILY.P081", "region24.seg"}), s.tree.list("nodelist"));
  EXPECT_TRUE(s.tree.read("nodelist/Z2DAILY.P081") == w.list081);
  const std::string week3 = s.tree.read("nodelist/Z2DAILY.081");
  EXPECT_EQ("", nodelistChecksumProblem(week3));
  EXPECT_EQ(region24(merged), region24(week3));
  expectHolds(week3, sentA);
  expectHolds(week3, sentB);
  expectHolds(week3, {w.changed291});
  expectHolds(week3, {w.changed30});
  EXPECT_EQ(Lines{}, s.tree.list("nodediff"));
  for (const ShownMessage& mail : netmailMessages(s))
    EXPECT_NE("Nodediff nicht angewendet", mail.subject) << mail.text;
}

// --- The MASTER's nodediff on the example list --------------------------------

class MasterNodediffTest : public ::testing::Test {
 protected:
  MasterNodediffTest() { becomeMaster(s); }
  Scenario s;
};

TEST_F(MasterNodediffTest, FirstCompileWritesNoneAndADayWithoutChangesChangesTwoLines) {
  // The list of day 351 compiled on its own day: no list of another day.
  s.setClock(2026, 12, 17, 9, 0);
  ASSERT_EQ(10, s.run({"-N", "-F"})) << s.consoleText();
  EXPECT_EQ(Lines{"NET2490.351"}, s.tree.list("nodelist"));
  EXPECT_FALSE(contains(s.consoleText(), "Nodediff"));
  const std::string before = s.tree.read("nodelist/NET2490.351");

  // A week later, nothing accepted: the first line and the closing line.
  s.setClock(2026, 12, 24, 9, 30);
  ASSERT_EQ(10, s.run({"-N", "-F"})) << s.consoleText();
  EXPECT_EQ((Lines{"NET2490.358", "NODEDIFF.358"}), s.tree.list("nodelist"));
  const std::string after = s.tree.read("nodelist/NET2490.358");
  const Lines oldLines = dosLines(before), newLines = dosLines(after);
  ASSERT_EQ(oldLines.size(), newLines.size());
  const std::string expected = oldLines[0] + "\r\nD1\r\nA1\r\n" + newLines[0] + "\r\nC" +
                               std::to_string(oldLines.size() - 2) + "\r\nD1\r\nA1\r\n" +
                               newLines.back() + "\r\n";
  EXPECT_EQ(expected, s.tree.read("nodelist/NODEDIFF.358"));
  EXPECT_TRUE(contains(newLines.back(), "December 24, 2026 - 09:30h"));
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Nodediff NODEDIFF.358 geschrieben: " +
                                            std::to_string(oldLines.size() - 2) +
                                            " Zeilen übernommen, 2 gelöscht, 2 hinzugefügt"))
      << s.consoleText();
  if (!nlpatchProgram().empty()) {
    int code = -1;
    EXPECT_EQ(after, nlpatched(before, "NET2490.351", s.tree.read("nodelist/NODEDIFF.358"),
                               "NODEDIFF.358", code));
    EXPECT_EQ(0, code);
  }
}

TEST_F(MasterNodediffTest, ASecondCompileOfTheDayMakesTheDaysNodediffAnew) {
  s.setClock(2026, 12, 17, 9, 0);
  ASSERT_EQ(10, s.run({"-N", "-F"}));
  const std::string lastWeek = s.tree.read("nodelist/NET2490.351");
  s.setClock(2026, 12, 24, 9, 0);
  ASSERT_EQ(10, s.run({"-N", "-F"}));
  const std::string first = s.tree.read("nodelist/NET2490.358");

  // A hub's update later that day: the list is compiled again, and the
  // day's nodediff now gives that list from last week's.
  s.tree.write("inbound/0224900100.UPD", s.tree.read("week/mon-0224900100.UPD"));
  s.setClock(2026, 12, 24, 18, 0);
  ASSERT_EQ(10, s.run()) << s.consoleText();
  EXPECT_EQ((Lines{"NET2490.358", "NODEDIFF.358"}), s.tree.list("nodelist"));
  const std::string second = s.tree.read("nodelist/NET2490.358");
  ASSERT_NE(first, second);
  EXPECT_TRUE(contains(second, "\r\n,104,Neuling,"));
  const std::string diff = s.tree.read("nodelist/NODEDIFF.358");
  EXPECT_EQ(0u, diff.find(lastWeek.substr(0, lastWeek.find('\n') + 1)));
  if (!nlpatchProgram().empty()) {
    int code = -1;
    EXPECT_EQ(second, nlpatched(lastWeek, "NET2490.351", diff, "NODEDIFF.358", code));
    EXPECT_EQ(0, code);
  }

  // A nodediff of the day that does not give the day's list is left as
  // it is, and said to be so.
  const std::string foreign = ";A another list\r\nC5\r\n";
  s.tree.write("nodelist/NODEDIFF.358", foreign);
  s.setClock(2026, 12, 24, 19, 0);
  ASSERT_EQ(12, s.run({"-N", "-F"})) << s.consoleText();
  EXPECT_EQ(foreign, s.tree.read("nodelist/NODEDIFF.358"));
  EXPECT_TRUE(hasLine(s.consoleLines(),
                      "■ Nodediff NODELIST\\NODEDIFF.358 passt nicht zu NODELIST\\NET2490.358, "
                      "liegengelassen"))
      << s.consoleText();
  EXPECT_TRUE(contains(s.logText(),
                       "! 19:00:00  Nodediff NODELIST\\NODEDIFF.358 passt nicht zu "
                       "NODELIST\\NET2490.358, liegengelassen\n"));
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Nicht alle Arbeiten erledigt: siehe die Fehler im Log"));
}

TEST_F(MasterNodediffTest, NodediffNoWritesNone) {
  s.setConfig("NODEDIFF", "NODEDIFF    NO");
  s.setClock(2026, 12, 24, 9, 0);
  ASSERT_EQ(10, s.run({"-N", "-F"}));
  EXPECT_EQ(Lines{"NET2490.358"}, s.tree.list("nodelist"));
}

TEST_F(MasterNodediffTest, TheNodediffIsPackedWithTheListAndAFailureIsTold) {
  s.setConfig("PACKER", "PACKER      \"pk a\" Z");
  std::vector<std::vector<std::string>> calls;
  bool diffFails = false;
  s.host.scriptProgram("pk", [&](const std::vector<std::string>& argv) {
    calls.push_back(argv);
    if (diffFails && contains(argv[2], "NODEDIFF")) return 5;
    s.tree.write(argv[2].substr(s.tree.root().size() + 1), "archive of " + argv[3]);
    return 0;
  });
  s.setClock(2026, 12, 18, 12, 0);  // day 352
  ASSERT_EQ(10, s.run({"-N", "-A"})) << s.consoleText();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ((std::vector<std::string>{"pk", "a", s.tree.path("nodelist/NODEDIFF.Z52"),
                                      s.tree.path("nodelist/NODEDIFF.352")}),
            calls[1]);
  EXPECT_TRUE(s.tree.exists("nodelist/NODEDIFF.Z52"));
  EXPECT_TRUE(contains(s.logText(),
                       "Packe Nodediff NODELIST\\NODEDIFF.352 mit eingestelltem Packer nach "
                       "NODELIST\\NODEDIFF.Z52"));

  diffFails = true;
  s.setClock(2026, 12, 25, 12, 0);  // day 359
  ASSERT_EQ(12, s.run({"-N", "-A"})) << s.consoleText();
  EXPECT_TRUE(s.tree.exists("nodelist/NET2490.Z59"));
  EXPECT_FALSE(s.tree.exists("nodelist/NODEDIFF.Z59"));
  EXPECT_TRUE(s.tree.exists("nodelist/NODEDIFF.359"));
  EXPECT_TRUE(hasLine(s.consoleLines(),
                      "■ Kann Nodediff NODELIST\\NODEDIFF.Z59 nicht packen, sie bleibt ungepackt"))
      << s.consoleText();
  EXPECT_TRUE(contains(s.logText(),
                       "! 12:00:00  Kann Nodediff NODELIST\\NODEDIFF.Z59 nicht packen, sie bleibt "
                       "ungepackt\n"));
}

// The example MASTER (examples/master, in the same tree) on Friday 18
// December 2026 at the AUTOSEND time: the region below it (examples/region)
// has sent its segment, and the list of the Friday before becomes the new
// list, packed, with its nodediff packed beside it.
TEST(ExampleMasterTest, TakesTheRegionsSegmentAndPublishesTheListAndItsNodediff) {
  Scenario s;
  for (const char* dir : {"inbound", "netmail", "files", "bad", "archive", "secure"}) {
    s.tree.mkdir(std::string("region/") + dir);
    s.tree.mkdir(std::string("master/") + dir);
  }
  s.host.setCurrentDirectory("region");
  s.setClock(2026, 12, 17, 9, 0);
  ASSERT_EQ(10, s.run({"-N", "-Y"})) << s.consoleText();
  ASSERT_TRUE(s.tree.exists("region/files/REGION24.UPD"));
  s.tree.write("master/inbound/REGION24.UPD", s.tree.read("region/files/REGION24.UPD"));

  const std::string lastWeek = s.tree.read("master/nodelist/NODELIST.345");
  s.host.scriptProgram("zip", [&](const std::vector<std::string>& argv) {
    s.tree.write(argv[2].substr(s.tree.root().size() + 1), "PK archive of " + argv[3]);
    return 0;
  });
  s.host.setCurrentDirectory("/master");
  s.setClock(2026, 12, 18, 20, 30);
  ASSERT_EQ(10, s.run()) << s.consoleText();
  EXPECT_TRUE(contains(s.logText("master/zelk.log"), "Update akzeptiert: REGION24.UPD"));
  EXPECT_EQ((Lines{"NODEDIFF.352", "NODEDIFF.Z52", "NODELIST.352", "NODELIST.Z52"}),
            s.tree.list("master/nodelist"));
  const std::string list = s.tree.read("master/nodelist/NODELIST.352");
  EXPECT_EQ("", nodelistChecksumProblem(list));
  EXPECT_TRUE(contains(list, "Day number 352 : "));
  const std::string diff = s.tree.read("master/nodelist/NODEDIFF.352");
  EXPECT_EQ(0u, diff.find(lastWeek.substr(0, lastWeek.find('\n') + 1)));
  if (!nlpatchProgram().empty()) {
    int code = -1;
    EXPECT_EQ(list, nlpatched(lastWeek, "NODELIST.345", diff, "NODEDIFF.352", code));
    EXPECT_EQ(0, code);
  }
}

// --- Received nodediffs below MASTER -----------------------------------------

// The lists and nodediffs a MASTER publishes from the example list on
// three Thursdays: 351, 358 (a hub's update) and 365 (another).
struct Published {
  std::string list351, list358, list365, diff358, diff365;
};

const Published& published() {
  static const Published p = [] {
    Published out;
    Scenario m;
    becomeMaster(m);
    m.setClock(2026, 12, 17, 9, 0);
    EXPECT_EQ(10, m.run({"-N", "-F"}));
    out.list351 = m.tree.read("nodelist/NET2490.351");
    m.tree.write("inbound/0224900100.UPD", m.tree.read("week/mon-0224900100.UPD"));
    m.setClock(2026, 12, 24, 9, 0);
    EXPECT_EQ(10, m.run());
    out.list358 = m.tree.read("nodelist/NET2490.358");
    out.diff358 = m.tree.read("nodelist/NODEDIFF.358");
    m.tree.write("inbound/HUB200.UPD", m.tree.read("week/wed-HUB200.UPD"));
    m.setClock(2026, 12, 31, 9, 0);
    EXPECT_EQ(10, m.run());
    out.list365 = m.tree.read("nodelist/NET2490.365");
    out.diff365 = m.tree.read("nodelist/NODEDIFF.365");
    return out;
  }();
  return p;
}

class ReceivedNodediffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(published().diff365.empty());
    becomeReceiver(s, "NET2490.351", published().list351);
  }
  Scenario s;
};

TEST_F(ReceivedNodediffTest, TwoWeeksNodediffsAreAppliedInTheirOrder) {
  s.tree.write("nodediff/NODEDIFF.365", published().diff365);
  s.tree.write("nodediff/NODEDIFF.358", published().diff358);
  // Passed over: one no newer than the current list, and a packed one.
  s.tree.write("nodediff/NODEDIFF.344", "older");
  s.tree.write("nodediff/NODEDIFF.Z65", "packed");
  s.setClock(2027, 1, 1, 9, 0);
  ASSERT_EQ(10, s.run({"-N"})) << s.consoleText();
  EXPECT_TRUE(s.tree.read("nodelist/NET2490.365") == published().list365);
  // The list as published is kept beside it.
  EXPECT_TRUE(s.tree.read("nodelist/NET2490.P365") == published().list365);
  EXPECT_EQ((Lines{"NET2490.365", "NET2490.P365", "net2490.seg"}), s.tree.list("nodelist"));
  EXPECT_EQ((Lines{"NODEDIFF.344", "NODEDIFF.Z65"}), s.tree.list("nodediff"));
  EXPECT_EQ((Lines{"NODEDIFF.358", "NODEDIFF.365"}), s.tree.list("archive"));
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Aktualisierung der Nodelist nicht notwendig"));
  EXPECT_TRUE(netmailMessages(s).empty());
  EXPECT_TRUE(s.tree.exists("nlnew.flag"));
}

TEST_F(ReceivedNodediffTest, OnesThatDoNotFitAreLeftAndTheCoordinatorIsTold) {
  std::string badChecksum = published().diff358;
  const size_t at = badChecksum.find(",104,Neuling,");
  ASSERT_NE(std::string::npos, at);
  badChecksum.replace(at, 13, ",104,Neuland,");
  std::string damaged = published().diff358;
  const size_t command = damaged.find("\r\nC");
  damaged.replace(command + 2, 1, "X");
  const long damagedLine =
      static_cast<long>(std::count(damaged.begin(), damaged.begin() + command + 2, '\n')) + 1;
  struct Case {
    std::string diff;
    std::string shown;  // the console and log line, or its start
  };
  const Case cases[] = {
      {published().diff365,
       "Nodediff NODEDIFF\\NODEDIFF.365 passt nicht zu NODELIST\\NET2490.P351, liegengelassen"},
      {damaged, "Nodediff NODEDIFF\\NODEDIFF.358 ist beschädigt (Zeile " +
                    std::to_string(damagedLine) + "), liegengelassen"},
      {badChecksum,
       "Nodediff NODEDIFF\\NODEDIFF.358 ergibt NODELIST\\NET2490.358 mit CRC-Fehler: " +
           published().list358.substr(published().list358.find('\n') - 6, 5) + " gespeichert, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Scenario t;
    becomeReceiver(t, "NET2490.351", published().list351);
    const std::string name = c.diff == published().diff365 ? "NODEDIFF.365" : "NODEDIFF.358";
    t.tree.write("nodediff/" + name, c.diff);
    t.setClock(2026, 12, 31, 9, 0);
    ASSERT_EQ(2, t.run({"-N"})) << t.consoleText();
    EXPECT_EQ(c.diff, t.tree.read("nodediff/" + name));
    EXPECT_EQ((Lines{"NET2490.351", "NET2490.P351", "net2490.seg"}), t.tree.list("nodelist"));
    EXPECT_EQ(published().list351, t.tree.read("nodelist/NET2490.351"));
    EXPECT_EQ(published().list351, t.tree.read("nodelist/NET2490.P351"));
    bool shown = false;
    for (const std::string& line : t.consoleLines())
      shown = shown || line.rfind("■ " + c.shown, 0) == 0;
    EXPECT_TRUE(shown) << t.consoleText();
    EXPECT_TRUE(contains(t.logText(), "! 09:00:00  " + c.shown)) << t.logText();
    EXPECT_TRUE(
        hasLine(t.consoleLines(), "■ Nicht alle Arbeiten erledigt: siehe die Fehler im Log"));
    const std::vector<ShownMessage> mail = netmailMessages(t);
    ASSERT_EQ(1u, mail.size());
    EXPECT_EQ("Nodediff nicht angewendet", mail[0].subject);
    EXPECT_EQ("Hans Muster", mail[0].to);
    // The netmail breaks a line of more than 78 characters.
    EXPECT_TRUE(contains(mail[0].text, c.shown.substr(0, 60))) << mail[0].text;
    EXPECT_TRUE(contains(mail[0].text, "Die Nodeliste bleibt, wie sie war.")) << mail[0].text;
  }
}

// The zone's list of day 358 no longer holds the net, the last of its
// zone: the own segment the coordinator compiled has no place in it, and
// the nodediff is left.
TEST_F(ReceivedNodediffTest, OneWhoseListHasNoPlaceForTheOwnSegmentIsLeft) {
  s.tree.write("inbound/0224900100.UPD", s.tree.read("week/mon-0224900100.UPD"));
  s.setClock(2026, 12, 18, 9, 0);
  ASSERT_EQ(10, s.run()) << s.consoleText();
  const std::string compiled = s.tree.read("nodelist/NET2490.351");
  ASSERT_TRUE(contains(compiled, "\r\n,104,Neuling,"));

  const Lines old = dosLines(published().list351);
  const size_t host = std::find_if(old.begin(), old.end(),
                                   [](const std::string& l) { return l.rfind("Host,", 0) == 0; }) -
                      old.begin();
  std::string rest;
  for (size_t i = 1; i < host; ++i) rest += old[i] + "\r\n";
  rest += ";S\r\n";
  char first[100];
  std::snprintf(first, sizeof first,
                ";A fidonet nodelist for Thursday, December 24, 2026 -- Day number 358 : %05u",
                static_cast<unsigned>(crc16(rest)));
  const std::string diff = old[0] + "\r\nD1\r\nA1\r\n" + first + "\r\nC" +
                           std::to_string(host - 1) + "\r\nD" + std::to_string(old.size() - host) +
                           "\r\nA1\r\n;S\r\n";
  s.tree.write("nodediff/NODEDIFF.358", diff);
  s.setClock(2026, 12, 24, 9, 0);
  ASSERT_EQ(2, s.run({"-N"})) << s.consoleText();
  const std::string shown =
      "Nodediff NODEDIFF\\NODEDIFF.358: kein Platz für das eigene Segment 2:2490/0 in "
      "NODELIST\\NET2490.P358, liegengelassen";
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ " + shown)) << s.consoleText();
  EXPECT_TRUE(contains(s.logText(), "! 09:00:00  " + shown + "\n")) << s.logText();
  EXPECT_EQ(diff, s.tree.read("nodediff/NODEDIFF.358"));
  EXPECT_EQ((Lines{"NET2490.351", "NET2490.P351", "net2490.seg"}), s.tree.list("nodelist"));
  EXPECT_EQ(compiled, s.tree.read("nodelist/NET2490.351"));
  EXPECT_EQ(published().list351, s.tree.read("nodelist/NET2490.P351"));
  bool told = false;
  for (const ShownMessage& mail : netmailMessages(s))
    told = told || (mail.subject == "Nodediff nicht angewendet" && contains(mail.text, "2:2490/0"));
  EXPECT_TRUE(told);
}

TEST_F(ReceivedNodediffTest, WithoutNodediffOrDiffpathNothingOrNlpathIsLookedAt) {
  s.tree.write("nodelist/NODEDIFF.358", published().diff358);
  s.setConfig("NODEDIFF", "NODEDIFF    NO");
  s.setClock(2026, 12, 24, 9, 0);
  ASSERT_EQ(0, s.run({"-N"})) << s.consoleText();
  EXPECT_EQ(published().diff358, s.tree.read("nodelist/NODEDIFF.358"));
  EXPECT_EQ(published().list351, s.tree.read("nodelist/NET2490.351"));

  s.setConfig("NODEDIFF", "NODEDIFF    YES");
  s.setConfig("DIFFPATH", "");
  s.setClock(2026, 12, 24, 10, 0);
  ASSERT_EQ(10, s.run({"-N"})) << s.consoleText();
  EXPECT_TRUE(s.tree.read("nodelist/NET2490.358") == published().list358);
  EXPECT_EQ((Lines{"NET2490.358", "NET2490.P358", "net2490.seg"}), s.tree.list("nodelist"));
  EXPECT_EQ(Lines{"NODEDIFF.358"}, s.tree.list("archive"));
}

}  // namespace
}  // namespace zelk::testing
