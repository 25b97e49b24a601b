// The nodelist merge on a fake host: where accepted updates go and what of
// the old list they replace, separators, duplicates, comments, the counts,
// the current list among several and the compile decision. Every nodelist
// compiled here is checked against an independent CRC computation (and
// ifcico's nlpatch where installed); crashlist reading compiled lists is
// in tests/interop_test.cc.
#include "nodelist/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "config/config_phase.h"
#include "host/cp437.h"
#include "host/fake_host.h"
#include "nodelist/compile_phase.h"
#include "run/run.h"
#include "support/nodelist_check.h"
#include "support/temp_tree.h"
#include "support/unit_run.h"

namespace zelk {
namespace {

using testing::readHostFile;
using testing::TempTree;
using Lines = std::vector<std::string>;

std::string dosText(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// An old nodelist file of these lines, with the checksum of its lines in
// its first line: the one given, or a day 75 one before the lines.
std::string listFile(const Lines& lines) {
  const std::string first =
      !lines.empty() && lines[0].compare(0, 3, ";A ") == 0
          ? std::string()
          : ";A FidoNet Nodelist for Friday, March 15, 1996 -- Day number 075 : 00000\r\n";
  return testing::withChecksum(first + dosText(lines));
}

Lines splitDosText(const std::string& text) {
  Lines lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

NodeAddress address(const std::string& text) {
  NodeAddress a;
  EXPECT_TRUE(parseAddress(text, a)) << text;
  return a;
}

// An accepted update: its sender, the lines of its corrected copy and the
// counts its check gave.
struct Update {
  std::string sender;
  Lines copy;
  ListCounts counts = {};
};

class MergeTest : public ::testing::Test, public testing::UnitRun {
 public:
  MergeTest() {
    host.setClock(Date{15, 3, 1996, 0}, TimeOfDay{14, 5, 30, 0});
    run.state.today = host.today();
    run.state.startTime = host.timeOfDay();
    run.config.HEADER = "HEADER.TXT";
    run.config.FOOTER = "FOOTER.TXT";
    run.config.FLAGS = "FLAGS.CTL";
    run.config.domainName = "FidoNet";
    run.config.SEVENBIT = false;
    run.config.POINTS = true;
    run.config.DUPECHECK = false;
    run.config.SEPARATOR = false;
    // No own zone to start from: the list's Zone lines alone give the zone.
    run.config.mainAddress = NodeAddress{};
    const std::string examples = testing::sourceDir() + "/examples/";
    tree.write("HEADER.TXT", readHostFile(examples + "header.txt"));
    tree.write("FOOTER.TXT", readHostFile(examples + "footer.txt"));
    tree.write("FLAGS.CTL", readHostFile(examples + "flags.ctl"));
    tree.mkdir("NL");
    openLog(run, "ZELK.LOG", 1);
    run.log.level = 4;
    readFlagDefinitions(run);
  }

  // Puts an accepted update in place: its corrected copy in NL and its
  // sender on the accepted list with its check counts.
  void accept(const Update& u) {
    const NodeAddress a = address(u.sender);
    tree.write(copyName(a), dosText(u.copy));
    accepted.entries.push_back(a);
    accepted.counts.push_back({a, u.counts});
  }

  static std::string copyName(const NodeAddress& a) {
    return formatText("NL/%04d%04d.%03d", {Short(a.net), Short(a.node), Short(a.zone)});
  }

  // Runs phase 10; returns the exit code of a run it ended, -1 otherwise.
  int compile() {
    try {
      compilePhase(run, accepted);
    } catch (const RunEnded& e) {
      return e.exitCode;
    }
    return -1;
  }

  // Compiles `old` (as NL/NODELIST.075) with the updates (-F); returns the entry
  // lines and separators of the new list.
  Lines merge(const Lines& old, const std::vector<Update>& updates) {
    tree.write("NL/NODELIST.075", listFile(old));
    for (const Update& u : updates) accept(u);
    run.state.switches.forceCompile = true;
    EXPECT_EQ(-1, compile());
    return entries("NL/NODELIST.075");
  }

  // The lines of a compiled list between the header's ";" and the flag
  // lists, after checking its checksum.
  Lines entries(const std::string& file) {
    const std::string text = tree.read(file);
    EXPECT_EQ("", testing::nodelistChecksumProblem(text)) << file;
    const Lines all = splitDosText(text);
    Lines out;
    size_t i = 1;
    while (i < all.size() && all[i] != ";") ++i;
    for (++i; i < all.size() && all[i].compare(0, 2, ";S") != 0; ++i) out.push_back(all[i]);
    return out;
  }

  std::string log() {
    flushLog(run);
    return cp437ToUtf8(tree.read("ZELK.LOG"));
  }
  bool logHas(const std::string& text) { return log().find(text) != std::string::npos; }

  AcceptedUpdateList accepted;
};

// --- Placement --------------------------------------------------------------

struct PlacementCase {
  const char* name;
  SegmentType type;
  Lines old;
  std::vector<Update> updates;
  Lines expected;
};

const Lines kNet2410 = {"Zone,2,Europe", "Host,2410,Net", ",1,Box",       "Hub,100,North",
                        ",101,A",        ",102,B",        "Hub,200,South"};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PlacementTest : public MergeTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, PutsTheUpdateInPlaceOfItsOldEntries) {
  const PlacementCase& c = GetParam();
  run.config.segmentType = c.type;
  EXPECT_EQ(c.expected, merge(c.old, c.updates));
  for (const Update& u : c.updates) EXPECT_FALSE(tree.exists(copyName(address(u.sender))));
  EXPECT_FALSE(logHas("Kann keinen Abschnitt"));
}

INSTANTIATE_TEST_SUITE_P(
    Merge, PlacementTest,
    ::testing::Values(
        PlacementCase{"NewHubBeforeTheNextHub",
                      SegmentType::Net,
                      kNet2410,
                      {{"2:2410/150", {"Hub,150,New", ",151,C"}}},
                      {";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box", "Hub,100,North",
                       ",101,A", ",102,B", "Hub,150,New", ",151,C", "Hub,200,South"}},
        PlacementCase{"HubReplacesItsWholeHub",
                      SegmentType::Net,
                      kNet2410,
                      {{"2:2410/100", {"Hub,100,North_new", ",103,D"}}},
                      {";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box", "Hub,100,North_new",
                       ",103,D", "Hub,200,South"}},
        // Each number is compared on its own: 100 is not above 300.
        PlacementCase{"NumbersComparedEachOnItsOwn",
                      SegmentType::Net,
                      {"Zone,2,Europe", "Host,2410,Net", ",300,Box", "Hub,100,North"},
                      {{"2:2410/100", {"Hub,100,New"}}},
                      {";", "Zone,2,Europe", ";", "Host,2410,Net", "Hub,100,New", ",300,Box",
                       "Hub,100,North"}},
        PlacementCase{
            "HubTypeNodeTakesItsPointsOnly",
            SegmentType::Hub,
            {"Zone,2,Europe", "Host,2410,Net", ",5,Old", "Point,1,P", "Pvt,6,Q", "Down,7,R"},
            {{"2:2410/5", {",5,New", "Point,2,P2"}}},
            {";", "Zone,2,Europe", ";", "Host,2410,Net", ",5,New", "Point,2,P2", "Pvt,6,Q",
             "Down,7,R"}},
        PlacementCase{"LastPartOfTheListReplacedToTheEnd",
                      SegmentType::Net,
                      kNet2410,
                      {{"2:2410/200", {"Hub,200,South_new"}}},
                      {";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box", "Hub,100,North",
                       ",101,A", ",102,B", "Hub,200,South_new"}},
        PlacementCase{"TwoUpdatesBeforeOneLineInListOrder",
                      SegmentType::Net,
                      kNet2410,
                      {{"2:2410/170", {"Hub,170,Second"}}, {"2:2410/150", {"Hub,150,First"}}},
                      {";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box", "Hub,100,North",
                       ",101,A", ",102,B", "Hub,170,Second", "Hub,150,First", "Hub,200,South"}},
        // An exact placement whose skip ends at a line before which the
        // next update belongs.
        PlacementCase{"ReplacedHubThenNewHubBeforeTheLineThatEndedTheSkip",
                      SegmentType::Net,
                      kNet2410,
                      {{"2:2410/100", {"Hub,100,North_new"}}, {"2:2410/150", {"Hub,150,New"}}},
                      {";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box", "Hub,100,North_new",
                       "Hub,150,New", "Hub,200,South"}},
        // Keywords in any case are written as the table spells them;
        // blanks become underscores; comments and lines that are no entry
        // are left out.
        PlacementCase{"CommentsDroppedKeywordsAndBlanksMended",
                      SegmentType::Net,
                      {";A FidoNet Nodelist for Friday -- Day number 074 : 12345", ";S header",
                       "ZONE,2,Europe", "; comment", "", " ,3,Indented", "\x84,4,High",
                       "host,2410,Net Name", "Garbage,5", ",1,Box  Two", ";S Flag list", "\x1A"},
                      {},
                      {";", "Zone,2,Europe", ";", "Host,2410,Net_Name", ",1,Box__Two"}},
        // A zone coordinator's segment replaces the whole zone: its Zone
        // line, the regions and nets in it, up to the next zone.
        PlacementCase{
            "ZoneSegmentReplacesTheWholeZone",
            SegmentType::Master,
            {"Zone,1,NA", ",1,Z1", "Region,10,R", "Host,102,N", "Zone,2,Europe", ",1,Z2",
             "Region,20,Scandinavia", "Host,201,Capital", ",1,Box", "Hub,100,H",
             "Region,24,Germany", "Host,240,Nord", "Zone,3,Asia", "Host,310,N"},
            {{"2:2/0", {"Zone,2,Europe_new", ",2,Z2", "Region,24,Germany", "Host,241,N"}}},
            {";", "Zone,1,NA", ",1,Z1", ";", "Region,10,R", ";", "Host,102,N", ";",
             "Zone,2,Europe_new", ",2,Z2", ";", "Region,24,Germany", ";", "Host,241,N", ";",
             "Zone,3,Asia", ";", "Host,310,N"}},
        // A new zone goes before the next greater one.
        PlacementCase{"NewZoneBeforeTheNextGreaterZone",
                      SegmentType::Master,
                      {"Zone,1,NA", "Host,102,N", "Zone,3,Asia", "Host,310,N"},
                      {{"2:2/0", {"Zone,2,Europe"}}},
                      {";", "Zone,1,NA", ";", "Host,102,N", ";", "Zone,2,Europe", ";",
                       "Zone,3,Asia", ";", "Host,310,N"}},
        // A region coordinator's segment replaces the Region line and the
        // nets of the region up to the next region, and goes to the Region
        // line of its number even where nets of lower regions have greater
        // numbers than the region.
        PlacementCase{"RegionSegmentReplacesTheRegionWithItsNets",
                      SegmentType::Zone,
                      {"Zone,2,Europe", "Region,20,Scandinavia", "Host,201,Capital", ",1,Box",
                       "Region,24,Germany", ",1,R24", "Host,240,Nord", ",1,B", "Hub,100,H",
                       "Host,2410,Other", "Region,25,Benelux", "Host,250,N"},
                      {{"2:24/0", {"Region,24,Germany_new", "Host,241,New", ",1,C"}}},
                      {";", "Zone,2,Europe", ";", "Region,20,Scandinavia", ";", "Host,201,Capital",
                       ",1,Box", ";", "Region,24,Germany_new", ";", "Host,241,New", ",1,C", ";",
                       "Region,25,Benelux", ";", "Host,250,N"}},
        PlacementCase{"NewRegionBeforeTheNextGreaterRegion",
                      SegmentType::Zone,
                      {"Zone,2,Europe", "Region,20,Scandinavia", "Host,201,Capital",
                       "Region,25,Benelux", "Host,250,N"},
                      {{"2:24/0", {"Region,24,Germany", "Host,240,Nord"}}},
                      {";", "Zone,2,Europe", ";", "Region,20,Scandinavia", ";", "Host,201,Capital",
                       ";", "Region,24,Germany", ";", "Host,240,Nord", ";", "Region,25,Benelux",
                       ";", "Host,250,N"}},
        // A net segment of the second zone, of a net number the first zone
        // has too, is placed in its own zone only.
        PlacementCase{"NetSegmentOfTheSecondZoneInItsZone",
                      SegmentType::Master,
                      {"Zone,1,NA", "Host,100,N1", ",1,A", "Host,500,N5", "Zone,2,Europe",
                       "Host,100,E1", ",1,C", "Host,200,E2"},
                      {{"2:100/0", {"Host,100,E1_new"}}},
                      {";", "Zone,1,NA", ";", "Host,100,N1", ",1,A", ";", "Host,500,N5", ";",
                       "Zone,2,Europe", ";", "Host,100,E1_new", ";", "Host,200,E2"}},
        // A net segment within a region replaces its net only; a hub line
        // below a host whose address names no node is part of the net.
        PlacementCase{"NetSegmentInARegionEndsAtTheNextHost",
                      SegmentType::Region,
                      {"Zone,2,Europe", "Region,24,Germany", "Host,240,Nord", "Hub,100,H", ",101,B",
                       "Host,241,Sued", ",1,C"},
                      {{"2:240/0", {"Host,240,Nord_new", ",2,D"}}},
                      {";", "Zone,2,Europe", ";", "Region,24,Germany", ";", "Host,240,Nord_new",
                       ",2,D", ";", "Host,241,Sued", ",1,C"}}),
    [](const ::testing::TestParamInfo<PlacementCase>& test) { return test.param.name; });

TEST_F(MergeTest, SeparatorBeforeEveryHubOfTheListAndOfUpdates) {
  run.config.SEPARATOR = true;
  EXPECT_EQ((Lines{";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box", ";", "Hub,100,North",
                   ",101,A", ",102,B", ";", "Hub,150,New", ",151,C", ";", "Hub,200,South"}),
            merge(kNet2410, {{"2:2410/150", {"Hub,150,New", ",151,C"}}}));
}

// Lines longer than the usual 254 characters are kept whole; only a line
// beyond the longest kept loses its rest, which never becomes a line.
TEST_F(MergeTest, LongLinesAreKeptWhole) {
  const std::string longFlags(300, 'X');
  EXPECT_EQ((Lines{";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box," + longFlags, ",3,After"}),
            merge({"Zone,2,Europe", "Host,2410,Net", ",1,Box," + longFlags, ",3,After"}, {}));
}

// The rest of a line beyond the longest kept is dropped and never becomes
// a line of its own (nlpatch reads no such line: the CRC is checked here).
TEST_F(MergeTest, RestOfAnOverlongLineIsDropped) {
  const std::string tooLong(kLongestMergedLine + 100, 'Y');
  run.state.switches.forceCompile = true;
  tree.write("NL/NODELIST.075", listFile({"Zone,2,Europe", ",2," + tooLong, ",3,After"}));
  EXPECT_EQ(-1, compile());
  const std::string text = tree.read("NL/NODELIST.075");
  EXPECT_EQ("", testing::nodelistCrcProblem(text));
  EXPECT_NE(std::string::npos,
            text.find("\r\n,2," + tooLong.substr(0, kLongestMergedLine - 3) + "\r\n,3,After\r\n"));
}

// With 7BIT, what is not printable 7-bit text in the old list's entries
// and in an accepted update's becomes "?"; without it the bytes are kept.
TEST_F(MergeTest, SevenBitReplacesWhatIsNotPrintableInTheOldEntriesAndTheUpdates) {
  const Lines old = {"Zone,2,Europe", "Host,2410,Net", ",1,M\x81ller_Box", ",2,Tab\tInside",
                     ",3," + std::string(40, 'x') + "\x84"};
  const std::vector<Update> updates = {{"2:2410/2", {",2,Gr\x81n_Box"}}};
  run.config.SEVENBIT = true;
  EXPECT_EQ((Lines{";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,M?ller_Box", ",2,Gr?n_Box",
                   ",3," + std::string(40, 'x') + "?"}),
            merge(old, updates));
  run.config.SEVENBIT = false;
  EXPECT_EQ((Lines{";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,M\x81ller_Box", ",2,Gr\x81n_Box",
                   ",3," + std::string(40, 'x') + "\x84"}),
            merge(old, updates));
  // The old entries' tab, without an update over it.
  run.config.SEVENBIT = true;
  EXPECT_EQ(",2,Tab?Inside", merge(old, {})[5]);
}

// More accepted updates in one run than a list of 128 places would hold:
// the list grows, and every one of them is put in place, in list order.
TEST_F(MergeTest, MoreThan128UpdatesInOneRunAreAllPlaced) {
  Lines old = {"Zone,2,Europe", "Host,2410,Net"};
  std::vector<Update> updates;
  Lines expected = {";", "Zone,2,Europe", ";", "Host,2410,Net"};
  for (int node = 1; node <= 130; ++node) {
    const std::string n = std::to_string(node);
    old.push_back("," + n + ",Old_" + n);
    expected.push_back("," + n + ",New_" + n);
  }
  for (int node = 130; node >= 1; --node) {  // the accepted list out of list order
    const std::string n = std::to_string(node);
    updates.push_back({"2:2410/" + n, {"," + n + ",New_" + n}});
  }
  EXPECT_EQ(expected, merge(old, updates));
  EXPECT_TRUE(accepted.entries.empty());
  EXPECT_FALSE(logHas("Kann keinen Abschnitt"));
}

// --- Duplicates --------------------------------------------------------------

struct DupeCase {
  const char* name;
  bool points;
  Lines expected;
  std::vector<std::string> dropped;  // the addresses log line 84 names
};

void PrintTo(const DupeCase& c, std::ostream* os) { *os << c.name; }

class DupeTest : public MergeTest, public ::testing::WithParamInterface<DupeCase> {};

TEST_P(DupeTest, DuplicatesLeftOutAndLogged) {
  const DupeCase& c = GetParam();
  run.config.DUPECHECK = true;
  run.config.POINTS = c.points;
  const Lines old = {"Zone,2,Europe", "Host,2410,Net",       ",1,Box",
                     "Point,1,P",     "Point,1,P_again",     ",2,Other",
                     ",1,Box_again",  "Host,2410,Net_again", ",1,Box_third"};
  EXPECT_EQ(c.expected, merge(old, {}));
  for (const std::string& a : c.dropped)
    EXPECT_TRUE(logHas("Doppelte Eintragung für " + a + " wurde ignoriert")) << a;
}

INSTANTIATE_TEST_SUITE_P(Merge, DupeTest,
                         ::testing::Values(
                             // Without POINTS a Point line registers its node again.
                             DupeCase{"WithoutPoints",
                                      false,
                                      {";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box",
                                       ",2,Other", ";", ",1,Box_third"},
                                      {"2:2410/1", "2:2410/0"}},
                             DupeCase{"WithPoints",
                                      true,
                                      {";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box",
                                       "Point,1,P", ",2,Other", ";", ",1,Box_third"},
                                      {"2:2410/1.1", "2:2410/1", "2:2410/0"}}),
                         [](const ::testing::TestParamInfo<DupeCase>& test) {
                           return test.param.name;
                         });

TEST_F(MergeTest, DupecheckLeavesOutDuplicatesOfAnUpdate) {
  run.config.DUPECHECK = true;
  EXPECT_EQ((Lines{";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box", "Hub,100,New", ",101,X",
                   "Hub,200,South"}),
            merge(kNet2410, {{"2:2410/100", {"Hub,100,New", ",101,X", ",101,X_again"}}}));
  EXPECT_TRUE(logHas("Doppelte Eintragung für 2:2410/101 wurde ignoriert"));
}

// A list made only of nets or hubs, with no Zone line above them, loses
// nothing to the duplicate check.
TEST_F(MergeTest, DupecheckKeepsEntriesOfAListWithoutZoneOrHost) {
  run.config.DUPECHECK = true;
  run.config.segmentType = SegmentType::Hub;
  EXPECT_EQ((Lines{"Hub,100,H", ",101,A", ",102,B"}), merge({"Hub,100,H", ",101,A", ",102,B"}, {}));
}

// --- Updates that find no place ----------------------------------------------

TEST_F(MergeTest, WithoutZoneLineNoUpdateIsPlaced) {
  const Lines old = {"Host,2410,Net", ",1,Box", "Hub,100,North", ",101,A"};
  EXPECT_EQ((Lines{";", "Host,2410,Net", ",1,Box", "Hub,100,North", ",101,A"}),
            merge(old, {{"2:2410/100", {"Hub,100,New"}}, {"2:2410/1", {",1,New"}}}));
  EXPECT_TRUE(logHas("Kann keinen Abschnitt für die Datei NL\\24100100.002 finden"));
  EXPECT_TRUE(logHas("Kann keinen Abschnitt für die Datei NL\\24100001.002 finden"));
  EXPECT_LT(log().find("24100100.002 finden"), log().find("24100001.002 finden"));
  // Unplaced copies stay, and so do their systems on the list.
  EXPECT_TRUE(tree.exists("NL/24100100.002"));
  EXPECT_EQ(2u, accepted.entries.size());
}

TEST_F(MergeTest, UpdateWithoutEntryLinesRemovesNothing) {
  for (const Lines& copy : {Lines{}, Lines{";E ,101,Broken", ";", ""}}) {
    SCOPED_TRACE(copy.size());
    accepted.entries.clear();
    EXPECT_EQ((Lines{";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box", "Hub,100,North",
                     ",101,A", ",102,B", "Hub,200,South"}),
              merge(kNet2410, {{"2:2410/100", copy}}));
    EXPECT_TRUE(logHas("Kann keinen Abschnitt für die Datei NL\\24100100.002 finden"));
    EXPECT_TRUE(tree.exists("NL/24100100.002"));
  }
}

TEST_F(MergeTest, ErrorLinesOfAnUpdateAreNotCopied) {
  EXPECT_EQ((Lines{";", "Zone,2,Europe", ";", "Host,2410,Net", ",1,Box", "Hub,100,New", ",103,D",
                   "Hub,200,South"}),
            merge(kNet2410, {{"2:2410/100", {"Hub,100,New", ";E ,101,Faulty", ",103,D"}}}));
}

TEST_F(MergeTest, MissingCorrectedCopyEndsTheRunAndKeepsTheOldList) {
  tree.write("NL/NODELIST.075", listFile(kNet2410));
  accepted.entries.push_back(address("2:2410/100"));
  EXPECT_EQ(105, compile());
  EXPECT_EQ(listFile(kNet2410), tree.read("NL/NODELIST.075"));
  EXPECT_EQ(Lines{"NODELIST.075"}, tree.list("NL"));
}

// A corrected copy the host could not put in place after the intake ends
// the run, by its name, before the list is looked at.
TEST_F(MergeTest, ACopyThatCouldNotBePutInPlaceEndsTheRunBeforeTheCompile) {
  tree.write("NL/NODELIST.075", listFile(kNet2410));
  auto copy = host.create("NL\\24100100.002", WriteMode::Aside);
  ASSERT_TRUE(copy && copy->write(",101,Neu,Ort,Sysop,-Unpublished-,300"));
  tree.mkdir("NL/24100100.002");  // a directory takes the name meanwhile
  ASSERT_TRUE(copy->commit());
  accepted.entries.push_back(address("2:2410/100"));
  EXPECT_EQ(105, compile());
  EXPECT_TRUE(logHas("NL/24100100.002 [09]")) << log();
  EXPECT_EQ(listFile(kNet2410), tree.read("NL/NODELIST.075"));
}

// A list or copy that cannot be read to its end never becomes part of a
// new list: the run ends and the old list stays.
TEST_F(MergeTest, ReadErrorOfTheOldListEndsTheRunAndKeepsIt) {
  tree.write("NL/NODELIST.075", listFile(kNet2410));
  host.failReadsOf("NL\\NODELIST.075", 60);
  run.state.switches.forceCompile = true;
  EXPECT_EQ(105, compile());
  EXPECT_EQ(listFile(kNet2410), tree.read("NL/NODELIST.075"));
  EXPECT_EQ(Lines{"NODELIST.075"}, tree.list("NL"));
  EXPECT_TRUE(logHas("NL/NODELIST.075 [14]")) << log();
}

// Failing at its first byte, or after its first entry.
class CopyReadErrorTest : public MergeTest, public ::testing::WithParamInterface<int> {};

TEST_P(CopyReadErrorTest, EndsTheRunAndKeepsTheOldList) {
  tree.write("NL/NODELIST.075", listFile(kNet2410));
  accept({"2:2410/100", {"Hub,100,New", ",101,A", ",102,B", ",103,C"}});
  const std::string copy = copyName(address("2:2410/100"));
  host.failReadsOf(copy, static_cast<uint64_t>(GetParam()));
  EXPECT_EQ(105, compile());
  EXPECT_EQ(listFile(kNet2410), tree.read("NL/NODELIST.075"));
  EXPECT_EQ((Lines{copy.substr(3), "NODELIST.075"}), tree.list("NL"));
  EXPECT_TRUE(logHas(" [15]")) << log();
}

INSTANTIATE_TEST_SUITE_P(Merge, CopyReadErrorTest, ::testing::Values(0, 20));

// --- Logging of an insertion ---------------------------------------------------

TEST_F(MergeTest, InsertionAndSkipAreLogged) {
  merge(kNet2410, {{"2:2410/100", {"Hub,100,New"}}, {"2:2410/200", {"Hub,200,New"}}});
  EXPECT_TRUE(logHas("Füge Update NL\\24100100.002 ab Zeile 13 ein (2:2410/100)"));
  EXPECT_TRUE(logHas("V1(s): w/  backup V2(s): Hub,200,South V3(ld): 0"));
  EXPECT_TRUE(logHas("Überlese Nodeliste bis zum nächsten Hub Eintrag (2:2410/200)"));
  EXPECT_TRUE(logHas("V1(s): w/o backup V2(s):  V3(ld): 0"));
}

// --- Counts -----------------------------------------------------------------------

struct CountCase {
  const char* name;
  bool dupecheck;
  bool points;
  std::vector<Update> updates;
  ListCounts expected;  // hosts, hubs, nodes, down, pvt, points
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class CountTest : public MergeTest, public ::testing::WithParamInterface<CountCase> {};

// The old list: 3 hosts (Zone, Region, Host), hubs 100 and 200, nodes 1,
// 101, 102, 201, Pvt 103, Down 202, Hold 203, points 101.1 and 101.1 again.
const Lines kCounted = {
    "Zone,2,Europe", "Region,24,Germany", "Host,2410,Net", ",1,Box",    "Hub,100,North", ",101,A",
    "Point,1,P",     "Point,1,P2",        ",102,B",        "Pvt,103,C", "Hub,200,South", ",201,D",
    "Down,202,E",    "Hold,203,F"};

TEST_P(CountTest, CountsAreThoseOfTheListAsWritten) {
  const CountCase& c = GetParam();
  run.config.DUPECHECK = c.dupecheck;
  run.config.POINTS = c.points;
  merge(kCounted, c.updates);
  const ListCounts& n = run.dataFile.current.listCounts;
  const ListCounts& e = c.expected;
  EXPECT_EQ((std::vector<int>{e.hosts, e.hubs, e.nodes, e.down, e.pvt, e.points}),
            (std::vector<int>{n.hosts, n.hubs, n.nodes, n.down, n.pvt, n.points}));
}

INSTANTIATE_TEST_SUITE_P(
    Merge, CountTest,
    ::testing::Values(
        CountCase{"EveryOldEntryOnce", false, true, {}, {3, 2, 4, 2, 1, 2}},
        // Without POINTS the Point lines are not counted.
        CountCase{"PointsNotCountedWithoutPoints", false, false, {}, {3, 2, 4, 2, 1, 0}},
        // Duplicates are counted too (the second point, as written or not).
        CountCase{"DuplicatesCounted", true, true, {}, {3, 2, 4, 2, 1, 2}},
        // Hub 100 and its lines replaced: they do not count; the update
        // counts by its check counts; Hub,200 ended the skip and counts once.
        CountCase{"ExactPlacementCountsTheUpdateNotTheOldCopy",
                  false,
                  true,
                  {{"2:2410/100", {"Hub,100,New", ",104,G", ",105,H"}, {0, 1, 2, 0, 0, 0}}},
                  {3, 2, 4, 2, 0, 0}},
        // Placed before Hub,200, which is held back and counted once.
        CountCase{"InexactPlacementCountsTheHeldLineOnce",
                  false,
                  true,
                  {{"2:2410/150", {"Hub,150,New", ",151,G"}, {0, 1, 1, 0, 0, 0}}},
                  {3, 3, 5, 2, 1, 2}},
        // Hub,200 ends the first skip and is replaced in turn.
        CountCase{"LineEndingASkipReplacedInTurn",
                  false,
                  true,
                  {{"2:2410/100", {"Hub,100,New"}, {0, 1, 0, 0, 0, 0}},
                   {"2:2410/200", {"Hub,200,New"}, {0, 1, 0, 0, 0, 0}}},
                  {3, 2, 1, 0, 0, 0}},
        // An update that finds no place adds nothing.
        CountCase{"UnplacedUpdateNotCounted",
                  false,
                  true,
                  {{"3:100/0", {"Host,100,Elsewhere"}, {1, 0, 0, 0, 0, 0}}},
                  {3, 2, 4, 2, 1, 2}}),
    [](const ::testing::TestParamInfo<CountCase>& test) { return test.param.name; });

// --- The current nodelist --------------------------------------------------------

struct CurrentListCase {
  const char* name;
  Date today;
  Lines files;
  const char* chosen;  // empty: fatal error
  const char* fatal;
};

void PrintTo(const CurrentListCase& c, std::ostream* os) { *os << c.name; }

class CurrentListTest : public MergeTest, public ::testing::WithParamInterface<CurrentListCase> {};

TEST_P(CurrentListTest, ChoosesTheListOfTheLatestDate) {
  const CurrentListCase& c = GetParam();
  host.setClock(c.today, TimeOfDay{14, 5, 30, 0});
  run.state.today = host.today();
  for (const std::string& name : c.files) tree.write("NL/" + name, listFile({"Zone,2,Europe"}));
  if (*c.chosen) {
    const CurrentNodelist current = findCurrentNodelist(run);
    EXPECT_EQ(c.chosen, current.name);
    EXPECT_TRUE(logHas("Bearbeite Nodelist: NL\\" + current.name));
  } else {
    EXPECT_THROW(findCurrentNodelist(run), RunEnded);
    host.console().finish();
    const Lines& shown = host.console().lines();
    EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), "\xFE " + utf8ToCp437(c.fatal)));
  }
}

// Each day number stands for the latest date with that day of the year at
// most 14 days after today; 366 exists in the years divisible by four only.
INSTANTIATE_TEST_SUITE_P(
    Merge, CurrentListTest,
    ::testing::Values(
        CurrentListCase{"LaterDayOfTheYear",
                        {15, 3, 1996},
                        {"NODELIST.074", "NODELIST.075"},
                        "NODELIST.075",
                        ""},
        CurrentListCase{"NewYearsListOnThirdJanuary",
                        {3, 1, 2027},
                        {"NODELIST.002", "NODELIST.358"},
                        "NODELIST.002",
                        ""},
        CurrentListCase{"AutumnListInNovember",
                        {20, 11, 2026},
                        {"NODELIST.010", "NODELIST.049", "NODELIST.310"},
                        "NODELIST.310",
                        ""},
        CurrentListCase{"AutumnListBesideLastYearsDecember",
                        {20, 11, 2026},
                        {"NODELIST.310", "NODELIST.355"},
                        "NODELIST.310",
                        ""},
        CurrentListCase{"ListForAComingFridayArrivedEarly",
                        {20, 12, 2026},
                        {"NODELIST.348", "NODELIST.355"},
                        "NODELIST.355",
                        ""},
        CurrentListCase{"FourteenDaysAheadIsThisYears",
                        {1, 3, 2026},
                        {"NODELIST.060", "NODELIST.074"},
                        "NODELIST.074",
                        ""},
        CurrentListCase{"FifteenDaysAheadIsLastYears",
                        {1, 3, 2026},
                        {"NODELIST.060", "NODELIST.075"},
                        "NODELIST.060",
                        ""},
        CurrentListCase{"NewYearsListArrivedInDecember",
                        {25, 12, 2026},
                        {"NODELIST.005", "NODELIST.359"},
                        "NODELIST.005",
                        ""},
        CurrentListCase{"Day366AfterALeapYear",
                        {5, 1, 2025},
                        {"NODELIST.360", "NODELIST.366"},
                        "NODELIST.366",
                        ""},
        CurrentListCase{"Day366AheadInALeapYear",
                        {20, 12, 2024},
                        {"NODELIST.355", "NODELIST.366"},
                        "NODELIST.366",
                        ""},
        // 2026 has no day 366 (it would be 1 January 2027): the list is of 2024.
        CurrentListCase{"Day366NotInAYearOf365Days",
                        {20, 12, 2026},
                        {"NODELIST.348", "NODELIST.366"},
                        "NODELIST.348",
                        ""},
        CurrentListCase{"Day366ThreeYearsBack",
                        {20, 11, 2027},
                        {"NODELIST.010", "NODELIST.366"},
                        "NODELIST.010",
                        ""},
        CurrentListCase{"OnlyAnOldDay366", {1, 6, 2027}, {"NODELIST.366"}, "NODELIST.366", ""},
        CurrentListCase{"ArchiveAndWorkFileIgnored",
                        {15, 3, 1996},
                        {"NODELIST.075", "NODELIST.Z75", "NODELIST.$$$"},
                        "NODELIST.075",
                        ""},
        CurrentListCase{"NotADayNumberIgnored",
                        {15, 3, 1996},
                        {"NODELIST.000", "NODELIST.074", "NODELIST.367", "NODELIST.400"},
                        "NODELIST.074",
                        ""},
        CurrentListCase{"SameDayTakesTheFirstName",
                        {15, 3, 1996},
                        {"NODELIST.075", "NODELIST.75"},
                        "NODELIST.075",
                        ""},
        CurrentListCase{"LowerCaseNameFound", {15, 3, 1996}, {"nodelist.075"}, "nodelist.075", ""},
        CurrentListCase{
            "NoList", {15, 3, 1996}, {}, "", "Kann Datei nicht öffnen: NL/NODELIST.* [10]"},
        CurrentListCase{"OnlyArchives",
                        {15, 3, 1996},
                        {"NODELIST.Z75"},
                        "",
                        "Kann Datei nicht öffnen: NL/NODELIST.* [11]"},
        CurrentListCase{"NoDayNumber",
                        {15, 3, 1996},
                        {"NODELIST.000", "NODELIST.367", "NODELIST.1075"},
                        "",
                        "Kann Datei nicht öffnen: NL/NODELIST.* [11]"}),
    [](const ::testing::TestParamInfo<CurrentListCase>& test) { return test.param.name; });

TEST_F(MergeTest, NodelistDayOfTheTypes) {
  tree.write("NL/NODELIST.351", listFile(kNet2410));
  run.state.switches.forceCompile = true;
  EXPECT_EQ(-1, compile());
  EXPECT_EQ(351, run.dataFile.current.nodelistDay);
  EXPECT_EQ(351, run.dataFile.header.nodelistDay);
  EXPECT_EQ("NL\\NODELIST.351", run.state.periodNodelistPath);
  EXPECT_TRUE(tree.exists("NL/NODELIST.351"));

  run.config.segmentType = SegmentType::Master;
  EXPECT_EQ(-1, compile());
  EXPECT_EQ(75, run.dataFile.current.nodelistDay);
  EXPECT_EQ("NL\\NODELIST.075", run.state.periodNodelistPath);
  EXPECT_EQ(Lines{"NODELIST.075"}, tree.list("NL"));
  const ListCounts& counts = run.dataFile.current.segmentCounts;
  EXPECT_EQ((std::vector<int>{2, 2, 3}),
            (std::vector<int>{counts.hosts, counts.hubs, counts.nodes}));
}

// --- The compile decision --------------------------------------------------------

struct DecisionCase {
  const char* name;
  SegmentType type;
  bool accepted, buildSegment, newPeriod, forceCompile;
  bool compiles, forcedAfter;
};

void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class DecisionTest : public MergeTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DecisionTest, CompilesWhenAskedOrNeeded) {
  const DecisionCase& c = GetParam();
  run.config.segmentType = c.type;
  run.dataFile.current.nodelistDay = 75;
  run.dataFile.current.listCounts.hubs = 7;
  run.dataFile.newPeriod = c.newPeriod;
  run.state.switches.buildSegment = c.buildSegment;
  run.state.switches.forceCompile = c.forceCompile;
  tree.write("NL/NODELIST.075", listFile(kNet2410));
  if (c.accepted) accept({"2:2410/100", {"Hub,100,New"}});
  EXPECT_EQ(-1, compile());
  EXPECT_EQ(c.compiles, run.state.nodelistCompiled);
  EXPECT_EQ(c.compiles || c.buildSegment, run.state.switches.buildSegment);
  EXPECT_EQ(c.forcedAfter, run.state.switches.forceCompile);
  EXPECT_EQ(c.compiles, logHas("Bearbeite Nodelist: NL\\NODELIST.075"));
  EXPECT_EQ(!c.compiles, logHas("Update der Nodeliste nicht notwendig"));
  EXPECT_EQ("NL\\NODELIST.075", run.state.periodNodelistPath);
  // A MASTER's segment counts are its list's, compiled or not.
  EXPECT_EQ(c.type == SegmentType::Master ? run.dataFile.current.listCounts.hubs : 0,
            run.dataFile.current.segmentCounts.hubs);
}

INSTANTIATE_TEST_SUITE_P(
    Merge, DecisionTest,
    ::testing::Values(
        DecisionCase{"NothingToDo", SegmentType::Net, 0, 0, 0, 0, false, false},
        DecisionCase{"MasterNothingToDo", SegmentType::Master, 0, 0, 0, 0, false, false},
        DecisionCase{"Accepted", SegmentType::Net, 1, 0, 0, 0, true, true},
        DecisionCase{"MasterAcceptedNotForced", SegmentType::Master, 1, 0, 0, 0, true, false},
        DecisionCase{"BuildSegment", SegmentType::Net, 0, 1, 0, 0, true, true},
        DecisionCase{"NewPeriod", SegmentType::Net, 0, 0, 1, 0, true, true},
        DecisionCase{"Forced", SegmentType::Master, 0, 0, 0, 1, true, true}),
    [](const ::testing::TestParamInfo<DecisionCase>& test) { return test.param.name; });

// --- The duplicate register ---------------------------------------------------------

TEST(DupeRegisterTest, NumbersAreUniqueWithinTheEntryAbove) {
  DupeRegister dupes;
  auto reg = [&](const char* text) {
    NodeAddress a;
    EXPECT_TRUE(parseAddress(text, a));
    return registerAddress(dupes, a);
  };
  EXPECT_TRUE(registerAddress(dupes, NodeAddress{2, 0, 0, 0}));
  EXPECT_TRUE(reg("2:2/0"));
  EXPECT_TRUE(reg("2:2410/0"));
  EXPECT_TRUE(reg("2:2410/1"));
  EXPECT_TRUE(reg("2:2410/1.1"));
  EXPECT_FALSE(reg("2:2410/1.1"));
  EXPECT_TRUE(reg("2:2410/2"));
  EXPECT_TRUE(reg("2:2410/2.1"));  // another node's point
  EXPECT_FALSE(reg("2:2410/1"));
  EXPECT_TRUE(reg("2:2411/0"));
  EXPECT_TRUE(reg("2:2411/1"));  // another net's node
  EXPECT_FALSE(reg("2:2410/0"));
  EXPECT_FALSE(registerAddress(dupes, NodeAddress{2, 0, 0, 0}));
  EXPECT_TRUE(registerAddress(dupes, NodeAddress{3, 0, 0, 0}));
  EXPECT_TRUE(reg("3:2410/0"));  // the same net number in another zone
}

}  // namespace
}  // namespace zelk
