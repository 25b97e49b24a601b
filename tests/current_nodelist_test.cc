// Whole runs with several nodelists in the nodelist directory: the list of
// the latest date is merged into and compiled (in November the autumn list
// beside two of the same year's winter, at the turn of the year the new
// year's list), a MASTER deletes only that list, a run without a compile
// previews the segment from it, and a directory that holds archives but no
// list ends the run before any update is taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scenario.h"
#include "support/nodelist_check.h"

namespace zelk::testing {
namespace {

using Lines = std::vector<std::string>;

const char kExampleList[] = "nodelist/NET2490.351";
const char kNewNode[] = "\r\n,104,Neuling,Nordhausen,Nina_Neu,";

// The example list as the lists `names` (in nodelist/), each with its own
// sysop name for node 201 so that each list's lines can be told apart; the
// example's own file is removed.
void placeLists(Scenario& s, const Lines& names) {
  const std::string example = s.tree.read(kExampleList);
  std::remove(s.tree.path(kExampleList).c_str());
  for (const std::string& name : names) {
    std::string list = example;
    const std::string susi = "Susi_Sommer";
    list.replace(list.find(susi), susi.size(), "Susi_" + name.substr(name.size() - 3));
    s.tree.write("nodelist/" + name, withChecksum(list));
  }
}

void dropHub100Update(Scenario& s) {
  s.tree.write("inbound/0224900100.UPD", s.tree.read("week/mon-0224900100.UPD"));
}

class CurrentNodelistRunTest : public ::testing::Test {
 protected:
  CurrentNodelistRunTest() {
    s.setConfig("REMIND1", "");
    s.setConfig("REMIND2", "");
  }
  Scenario s;
};

TEST_F(CurrentNodelistRunTest, NovemberMergesIntoTheAutumnListNotIntoAWinterOne) {
  placeLists(s, {"NET2490.010", "NET2490.049", "NET2490.310"});
  const std::string january = s.tree.read("nodelist/NET2490.010");
  const std::string february = s.tree.read("nodelist/NET2490.049");
  const std::string autumn = s.tree.read("nodelist/NET2490.310");
  dropHub100Update(s);
  s.setClock(2026, 11, 20, 9, 0);

  ASSERT_EQ(10, s.run()) << s.consoleText();
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Aktualisiere NET2490.310")) << s.consoleText();
  EXPECT_TRUE(contains(s.logText(), "Bearbeite Nodelist: NODELIST\\NET2490.310\n"));
  const std::string compiled = s.tree.read("nodelist/NET2490.310");
  EXPECT_EQ("", nodelistChecksumProblem(compiled));
  EXPECT_TRUE(contains(compiled, "November 20, 2026 -- Day number 310 : "));
  EXPECT_TRUE(contains(compiled, kNewNode));
  EXPECT_TRUE(contains(compiled, ",201,Sonnenschein,Suedheim,Susi_310,"));
  EXPECT_NE(autumn, compiled);
  // The lists of January and February are left as they were.
  EXPECT_EQ(january, s.tree.read("nodelist/NET2490.010"));
  EXPECT_EQ(february, s.tree.read("nodelist/NET2490.049"));
  EXPECT_EQ(Lines({"NET2490.010", "NET2490.049", "NET2490.310", "net2490.seg"}),
            s.tree.list("nodelist"));
  EXPECT_EQ(310, currentRecord(s).nodelistDay);
}

TEST_F(CurrentNodelistRunTest, MasterInNovemberCompilesFromTheAutumnListAndDeletesOnlyIt) {
  s.setConfig("TYPE", "TYPE MASTER");
  placeLists(s, {"NET2490.010", "NET2490.049", "NET2490.310"});
  const std::string january = s.tree.read("nodelist/NET2490.010");
  const std::string february = s.tree.read("nodelist/NET2490.049");
  const Lines autumnEntries = entryLines(s.tree.read("nodelist/NET2490.310"));
  s.setClock(2026, 11, 20, 9, 0);  // day 324

  ASSERT_EQ(10, s.run({"-N", "-F"})) << s.consoleText();
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Aktualisiere NET2490.310 -> NET2490.324"))
      << s.consoleText();
  EXPECT_EQ(Lines({"NET2490.010", "NET2490.049", "NET2490.324"}), s.tree.list("nodelist"));
  const std::string compiled = s.tree.read("nodelist/NET2490.324");
  EXPECT_EQ("", nodelistChecksumProblem(compiled));
  EXPECT_EQ(autumnEntries, entryLines(compiled));
  EXPECT_EQ(january, s.tree.read("nodelist/NET2490.010"));
  EXPECT_EQ(february, s.tree.read("nodelist/NET2490.049"));
  EXPECT_EQ(324, currentRecord(s).nodelistDay);
}

TEST_F(CurrentNodelistRunTest, AtTheTurnOfTheYearTheNewYearsListWins) {
  // The net compiles its December list; then the uplink's list of the new
  // year arrives beside it (and a February list lies there still).
  placeLists(s, {"NET2490.049", "NET2490.358"});
  s.setClock(2026, 12, 24, 9, 0);
  ASSERT_EQ(10, s.run({"-N"})) << s.consoleText();
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Aktualisiere NET2490.358")) << s.consoleText();
  EXPECT_EQ(358, currentRecord(s).nodelistDay);
  const std::string december = s.tree.read("nodelist/NET2490.358");
  const std::string february = s.tree.read("nodelist/NET2490.049");
  std::string newYear = december;
  newYear.replace(newYear.find("Susi_358"), 8, "Susi_002");
  s.tree.write("nodelist/NET2490.002", withChecksum(newYear));

  dropHub100Update(s);
  s.setClock(2027, 1, 3, 9, 0);
  ASSERT_EQ(10, s.run()) << s.consoleText();
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Aktualisiere NET2490.002")) << s.consoleText();
  const std::string compiled = s.tree.read("nodelist/NET2490.002");
  EXPECT_EQ("", nodelistChecksumProblem(compiled));
  EXPECT_TRUE(contains(compiled, "January 3, 2027 -- Day number 002 : "));
  EXPECT_TRUE(contains(compiled, kNewNode));
  EXPECT_TRUE(contains(compiled, ",201,Sonnenschein,Suedheim,Susi_002,"));
  EXPECT_EQ(december, s.tree.read("nodelist/NET2490.358"));
  EXPECT_EQ(february, s.tree.read("nodelist/NET2490.049"));
  EXPECT_EQ(2, currentRecord(s).nodelistDay);
}

TEST_F(CurrentNodelistRunTest, RunWithoutACompilePreviewsTheSegmentFromTheNewList) {
  placeLists(s, {"NET2490.351"});
  s.setClock(2026, 12, 17, 9, 0);
  ASSERT_EQ(10, s.run({"-N"})) << s.consoleText();
  // The uplink's list of the coming Friday arrives; the old one stays.
  std::string next = s.tree.read("nodelist/NET2490.351");
  const std::string phone = "49-555-100010";
  next.replace(next.find(phone), phone.size(), "49-555-100099");
  s.tree.write("nodelist/NET2490.358", withChecksum(next));

  s.setClock(2026, 12, 23, 9, 0);
  ASSERT_EQ(0, s.run({"-N", "-P"})) << s.consoleText();
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Aktualisierung der Nodelist nicht notwendig"));
  const std::string preview = s.tree.read("preview.txt");
  EXPECT_TRUE(contains(preview, "\n,10,Einzelkaempfer,Musterstadt,Ingo_Independent,49-555-100099,"))
      << preview;
  EXPECT_FALSE(contains(preview, "49-555-100010"));
  EXPECT_TRUE(contains(s.tree.read("nodelist/net2490.seg"), ",49-555-100099,"));
}

TEST_F(CurrentNodelistRunTest, ArchivesWithoutAListEndTheRunBeforeAnyUpdateIsTaken) {
  const std::string example = s.tree.read(kExampleList);
  std::remove(s.tree.path(kExampleList).c_str());
  s.tree.write("nodelist/NET2490.Z51", example);
  dropHub100Update(s);
  const std::string update = s.tree.read("inbound/0224900100.UPD");

  EXPECT_EQ(105, s.run());
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Kann Datei nicht öffnen: nodelist/NET2490.* [11]"))
      << s.consoleText();
  EXPECT_TRUE(contains(s.logText(), "Err#5 - Kann Datei nicht öffnen: nodelist/NET2490.* [11]\n"));
  // The update waits in the inbound, unanswered; only the error report is
  // written.
  EXPECT_EQ(update, s.tree.read("inbound/0224900100.UPD"));
  EXPECT_TRUE(s.tree.list("archive").empty());
  EXPECT_TRUE(s.tree.list("bad").empty());
  const std::vector<ShownMessage> messages = netmailMessages(s);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("Hans Muster", messages[0].to);
  EXPECT_FALSE(s.tree.exists("ZELK.DAT"));
  EXPECT_EQ(Lines{"NET2490.Z51"}, s.tree.list("nodelist"));
}

}  // namespace
}  // namespace zelk::testing
