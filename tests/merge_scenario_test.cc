// Whole runs that send hub updates through the inbound of the example net
// 2:2490 and compile them into its nodelist: a hub's update replacing its
// old entries, a new hub placed before the next one, and both in one run.
// Each compiled list's entry part is compared byte for byte, and its
// checksum against an independent computation (and nlpatch).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario.h"
#include "support/nodelist_check.h"

namespace zelk::testing {
namespace {

// The example list's entries before the hubs and after them, separators
// as the compile rebuilds them (none before node 10 after a hub's nodes).
const char kBeforeHubs[] =
    "Zone,2,Europe,Musterstadt,Zone_Koordinator,49-555-000002,33600,CM,XA,V34,IBN\r\n"
    ";\r\n"
    "Region,24,Germany,Musterstadt,Region_Koordinator,49-555-000024,33600,CM,XA,V34,IBN\r\n"
    ";\r\n"
    "Host,2490,Musterstadt_Net,Musterstadt,Hans_Muster,49-555-123456,33600,CM,XA,V34,V42B,IBN,"
    "ITN,PING\r\n"
    ",1,Musterstadt_Mailer,Musterstadt,Hans_Muster,49-555-123457,33600,CM,XA,V34,IBN\r\n";
const char kOldHub100[] =
    ";\r\n"
    "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,V42B,IBN\r\n"
    ",101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA,V32B,V42B\r\n"
    ",102,Leuchtturm,Nordhausen,Petra_Pol,49-555-200102,14400,CM,XA,V32B,V42B\r\n"
    "Pvt,103,Kleine_Box,Nordhausen,Otto_Ohne,-Unpublished-,300,MO,XA\r\n";
const char kHub200AndAfter[] =
    ";\r\n"
    "Hub,200,Suedhub,Musterstadt-Sued,Bernd_Bauer,49-555-300200,33600,CM,XX,V34,IBN,ITN\r\n"
    ",201,Sonnenschein,Suedheim,Susi_Sommer,49-555-300201,28800,XA,V34\r\n"
    "Hold,202,Winterschlaf,Suedheim,Willi_Winter,49-555-300202,9600,XA,V32\r\n"
    "Down,203,Funkstille,Suedheim,Dora_Down,49-555-300203,9600,XA\r\n"
    ",10,Einzelkaempfer,Musterstadt,Ingo_Independent,49-555-100010,33600,CM,XA,V34,V42B\r\n";

// Hub 100's update: node 102 and the Pvt node 103 gone, node 104 new.
const char kNewHub100[] =
    "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,V42B,IBN\r\n"
    ",101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA,V32B,V42B\r\n"
    ",104,Neuling,Nordhausen,Nina_Neu,49-555-200104,33600,CM,XA,V34\r\n";
// A hub new to the list, between hubs 100 and 200.
const char kHub150[] =
    "Hub,150,Mittelhub,Musterstadt-Mitte,Maria_Mitte,49-555-250150,33600,CM,XA,V34\r\n"
    ",151,Mitteleck,Mittelhausen,Max_Mueller,49-555-250151,9600,XA,V32B\r\n";

// The compiled list's entries: from its Zone line up to the flag lists.
std::string entryPart(const std::string& nodelist) {
  const size_t from = nodelist.find("\r\nZone,");
  if (from == std::string::npos) return "(no Zone line)";
  const size_t to = nodelist.find("\r\n;S\r\n;S\r\n", from);
  if (to == std::string::npos) return "(no flag lists)";
  return nodelist.substr(from + 2, to - from);
}

// The example net with hub 150 among its downlinks.
void configure(Scenario& s) {
  s.setConfig("DOWNLINK",
              "DOWNLINK 2:2490/100 HUB100PW\n"
              "DOWNLINK 2:2490/150\n"
              "DOWNLINK 2:2490/200 HUB200PW HUB200");
  s.setConfig("REMIND1", "");
  s.setConfig("REMIND2", "");
}

TEST(MergeScenarioTest, HubUpdatesArePutInPlaceOfTheirOldEntriesOrBeforeTheNextHub) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> updates;  // inbound name, content
    std::string entries;
  };
  const std::string hub100 = "@PASSWORD:HUB100PW\r\n" + std::string(kNewHub100);
  const Case cases[] = {
      {"hub 100 replaces its old entries",
       {{"0224900100.UPD", hub100}},
       std::string(kBeforeHubs) + ";\r\n" + kNewHub100 + kHub200AndAfter},
      {"new hub 150 goes before hub 200",
       {{"0224900150.UPD", kHub150}},
       std::string(kBeforeHubs) + kOldHub100 + ";\r\n" + kHub150 + kHub200AndAfter},
      {"both in one run",
       {{"0224900150.UPD", kHub150}, {"0224900100.UPD", hub100}},
       std::string(kBeforeHubs) + ";\r\n" + kNewHub100 + ";\r\n" + kHub150 + kHub200AndAfter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;  // each case starts from the example list
    configure(s);
    for (const auto& update : c.updates) s.tree.write("inbound/" + update.first, update.second);
    ASSERT_EQ(10, s.run()) << s.consoleText();
    const std::string compiled = s.tree.read("nodelist/NET2490.351");
    EXPECT_EQ(c.entries, entryPart(compiled));
    EXPECT_EQ("", nodelistChecksumProblem(compiled));
    // The corrected copies were used up.
    EXPECT_FALSE(s.tree.exists("nodelist/24900100.002"));
    EXPECT_FALSE(s.tree.exists("nodelist/24900150.002"));
  }
}

// A hub's update far larger than a net's usual one: its corrected copy of
// nearly 5 MB goes into the list whole and in order, read ahead while its
// lines are written, and a duplicate in it is left out.
TEST(MergeScenarioTest, ALargeHubUpdateGoesInWholeAndInOrder) {
  Scenario s;
  configure(s);
  std::string lines =
      "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA\r\n";
  for (int node = 1001; node <= 24000; ++node) {
    const std::string n = std::to_string(node);
    lines += "," + n + ",Box_" + n + ",Nordhausen,Sysop_" + n + ",49-555-2" + n +
             ",33600,CM,XA,V34,V42B,IBN\r\n";
    for (int point = 1; point <= 2; ++point)
      lines += "Point," + std::to_string(point) + ",Punkt_" + n +
               ",Nordhausen,Paul_Punkt,-Unpublished-,9600,XA\r\n";
  }
  ASSERT_GT(lines.size(), 4u << 20);
  const std::string duplicate = ",12345,Doppelt,Nordhausen,Dora_Doppel,49-555-212345,9600,XA\r\n";
  s.tree.write("inbound/0224900100.UPD", "@PASSWORD:HUB100PW\r\n" + lines + duplicate);
  ASSERT_EQ(10, s.run()) << s.consoleText();
  const std::string compiled = s.tree.read("nodelist/NET2490.351");
  const std::string expected = std::string(kBeforeHubs) + ";\r\n" + lines + kHub200AndAfter;
  const std::string entries = entryPart(compiled);
  // Told by the first line that differs: a text this long is no diff to read.
  const size_t differs = firstDifference(expected, entries);
  const size_t at = differs == 0 ? std::string::npos : expected.rfind('\n', differs - 1);
  const size_t from = at == std::string::npos ? 0 : at + 1;
  EXPECT_TRUE(expected == entries)
      << "expected from byte " << from << ": " << expected.substr(from, 160)
      << "\nfound: " << entries.substr(from, 160);
  EXPECT_EQ("", nodelistChecksumProblem(compiled));
  EXPECT_TRUE(contains(s.logText(), "Doppelte Eintragung für 2:2490/12345 wurde ignoriert"));
}

// Node numbers above 32767 are shown as the list has them: in the merge's
// log lines of the old entries it passes over and of a duplicate left out.
TEST(MergeScenarioTest, NumbersAbove32767AreShownAsTheListHasThem) {
  Scenario s;
  configure(s);
  std::string list = s.tree.read("nodelist/NET2490.351");
  const size_t hub = list.find("Hub,200,");
  ASSERT_NE(std::string::npos, hub);
  list.replace(hub, 8, "Hub,60095,");
  const size_t next = list.find("\r\n", hub) + 2;
  list.insert(next, ",60095,Doppelt,Suedheim,Dora_Doppel,49-555-360095,9600,XA\r\n");
  s.tree.write("nodelist/NET2490.351", withChecksum(list));
  s.tree.write("inbound/0224900100.UPD", "@PASSWORD:HUB100PW\r\n" + std::string(kNewHub100));
  ASSERT_EQ(10, s.run()) << s.consoleText();
  const std::string log = s.logText();
  EXPECT_TRUE(contains(log, "Überlese Nodeliste bis zum nächsten Hub Eintrag (2:2490/60095)"))
      << log;
  EXPECT_TRUE(contains(log, "Doppelte Eintragung für 2:2490/60095 wurde ignoriert")) << log;
  const std::string compiled = s.tree.read("nodelist/NET2490.351");
  EXPECT_TRUE(contains(compiled, "\r\nHub,60095,Suedhub,"));
  EXPECT_FALSE(contains(compiled, "Doppelt"));
}

}  // namespace
}  // namespace zelk::testing
