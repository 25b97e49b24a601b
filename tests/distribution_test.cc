// Whole runs of the own segment's way up: the advance posting on its
// PRESEND time, and a hand edit of the own segment file taken in once and
// then carried by every later build. (The round trip to the region above
// is in interop_test.cc.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "datafile/records.h"
#include "host/cp437.h"
#include "scenario.h"
#include "support/nodelist_check.h"

namespace zelk::testing {
namespace {

using Lines = std::vector<std::string>;

size_t occurrences(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++count;
  return count;
}

// The console lines a run added after `before` lines, joined.
std::string consoleSince(Scenario& s, size_t before) {
  std::string text;
  const Lines lines = s.consoleLines();
  for (size_t i = before; i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

// The answer to an update of the example net's lines: they pass the check
// as they stand.
const char kCleanCheck[] = "Keine Warnungen, keine Fehler. Super!";

// --- The advance posting on its PRESEND time ---------------------------------

// The example net posts in advance on Fridays from 10:30 on. 17 December
// 2026 is a Thursday, 18 December the Friday after it.
class PresendTest : public ::testing::Test {
 protected:
  PresendTest() {
    s.setConfig("PRESEND", "PRESEND     Friday 10:30");
    // A first run on the Thursday makes the data file and builds the own
    // segment; it is no PRESEND day, so nothing is posted.
    s.setClock(2026, 12, 17, 11, 15);
    s.run({"-N"});
  }

  // What a run posted in advance: the packets in SECURE and the PREFILE.
  struct Posted {
    size_t packets = 0;
    bool file = false;
  };
  Posted posted() {
    Posted p;
    p.packets = packetsOf(s).size();
    p.file = s.tree.exists("preview.txt");
    return p;
  }

  Scenario s;
};

TEST_F(PresendTest, PostsFromTheTimeOnOnlyOnItsWeekday) {
  EXPECT_EQ(0u, posted().packets);
  EXPECT_FALSE(posted().file);
  EXPECT_EQ(0, currentRecord(s).prepostDone);
  EXPECT_TRUE(contains(s.consoleText(),
                       "■ Automatisches Vorabposting des Segments am Freitag, "
                       "10:30h"));
  struct Case {
    int day, hour, minute;
    bool posts;
  };
  const Case cases[] = {
      {18, 10, 29, false},  // a minute early
      {18, 10, 30, true},   // the PRESEND time itself
      {18, 11, 15, true},   // a later hour: its minute (15) is before 30
      {18, 9, 45, false},   // an earlier hour with a later minute
      {19, 11, 15, false},  // Saturday: the weekday must match
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.day << " " << c.hour << ":" << c.minute);
    Scenario t;
    t.setConfig("PRESEND", "PRESEND     Friday 10:30");
    t.setClock(2026, 12, 17, 11, 15);
    t.run({"-N"});
    t.setClock(2026, 12, c.day, c.hour, c.minute);
    const size_t before = t.consoleLines().size();
    t.run({"-N"});
    const std::string console = consoleSince(t, before);
    EXPECT_EQ(c.posts ? 1u : 0u, packetsOf(t).size());
    EXPECT_EQ(c.posts, t.tree.exists("preview.txt"));
    EXPECT_EQ(c.posts ? 1 : 0, currentRecord(t).prepostDone);
    EXPECT_EQ(c.posts, contains(console, "-> Echomail in NET2490.INFO")) << console;
    EXPECT_EQ(c.posts, contains(console, "■ Datei preview.txt geschrieben")) << console;
    EXPECT_FALSE(t.tree.exists("ZELK.$$$"));
    // Posting in advance sends nothing to the uplink.
    EXPECT_TRUE(t.tree.list("netmail").empty());
  }
}

TEST_F(PresendTest, PostsTheSegmentOnceAndALaterRunOfTheDayPostsNothing) {
  s.setClock(2026, 12, 18, 10, 30);
  s.run({"-N"});
  ASSERT_EQ(1u, posted().packets);
  const std::string packet = packetBytes(s.tree, packetsOf(s)[0]);
  EXPECT_TRUE(contains(packet, "AREA:NET2490.INFO\r"));
  EXPECT_TRUE(contains(packet, "Zelk Vorabinfo"));
  EXPECT_TRUE(contains(packet, "fidonet NET 2:2490/0 segment for Friday, December 18, 2026\r"));
  EXPECT_TRUE(contains(packet, "Host,2490,Musterstadt_Net,Musterstadt,Hans_Muster,"));
  const std::string preview = s.tree.read("preview.txt");
  EXPECT_TRUE(contains(preview, "fidonet NET 2:2490/0 segment for Friday, December 18, 2026\n"));
  EXPECT_TRUE(contains(preview, "\n,10,Einzelkaempfer,Musterstadt,Ingo_Independent,"));
  // The own segment was built with it, without the uplink's lines.
  const std::string segment = s.tree.read("nodelist/net2490.seg");
  EXPECT_TRUE(contains(segment, "segment for Friday, December 18, 2026"));
  EXPECT_FALSE(contains(segment, ";A nlc uplink"));
  EXPECT_EQ("", nodelistChecksumProblem(segment));

  // Later the same day the period is marked as posted: nothing new.
  std::filesystem::remove(s.tree.path("preview.txt"));
  for (const auto& [hour, minute] : {std::pair<int, int>{11, 15}, {18, 0}}) {
    s.setClock(2026, 12, 18, hour, minute);
    s.run({"-N"});
    EXPECT_EQ(1u, posted().packets) << hour << ":" << minute;
    EXPECT_FALSE(posted().file) << hour << ":" << minute;
  }
  // -P posts again by hand.
  s.run({"-N", "-P"});
  EXPECT_EQ(2u, posted().packets);
  EXPECT_TRUE(posted().file);
}

TEST_F(PresendTest, PostsOnlyWhereAnEchoOrAFileIsConfigured) {
  struct Case {
    const char* name;
    bool echo, file;
  };
  for (const Case& c : {Case{"echo only", true, false}, Case{"file only", false, true},
                        Case{"neither", false, false}}) {
    SCOPED_TRACE(c.name);
    Scenario t;
    t.setConfig("PRESEND", "PRESEND     Friday 10:30");
    if (!c.echo) t.setConfig("PREECHO", "");
    if (!c.file) t.setConfig("PREFILE", "");
    t.setClock(2026, 12, 17, 11, 15);
    t.run({"-N"});
    t.setClock(2026, 12, 18, 11, 15);
    t.run({"-N"});
    EXPECT_EQ(c.echo ? 1u : 0u, packetsOf(t).size());
    EXPECT_EQ(c.file, t.tree.exists("preview.txt"));
    EXPECT_FALSE(t.tree.exists("ZELK.$$$"));
    EXPECT_EQ(c.echo || c.file ? 1 : 0, currentRecord(t).prepostDone);
    if (c.echo || c.file) continue;
    // Without either, -P is turned off as well.
    t.run({"-N", "-P"});
    EXPECT_TRUE(packetsOf(t).empty());
    EXPECT_FALSE(t.tree.exists("ZELK.$$$"));
    EXPECT_EQ(0, currentRecord(t).prepostDone);
  }
}

// --- A hand edit of the own segment file ------------------------------------

const char kSegment[] = "nodelist/net2490.seg";
const char kNodelist[] = "nodelist/NET2490.351";
const char kEditedLine[] =
    ",10,Allein_Zuhaus,Musterstadt,Ingo_Independent,49-555-100010,33600,CM,XA,V34,V42B";
const char kChangedMessage[] = "Eigene Segmentdatei wurde verändert";

class HandEditTest : public ::testing::Test {
 protected:
  HandEditTest() {
    s.setConfig("REMIND1", "");
    s.setConfig("REMIND2", "");
  }

  // Edits the own segment file as an editor would, an hour after its
  // last write.
  void editSegment(const std::string& from, const std::string& to) {
    std::string text = s.tree.read(kSegment);
    const size_t at = text.find(from);
    ASSERT_NE(std::string::npos, at);
    text.replace(at, from.size(), to);
    const auto path = s.tree.path(kSegment);
    const auto written = std::filesystem::last_write_time(path);
    s.tree.write(kSegment, text);
    std::filesystem::last_write_time(path, written + std::chrono::hours(1));
  }

  // A run that must find the own segment file as it left it: exit code 0,
  // no edit noticed, no copy queued.
  void expectQuietRun(const char* what) {
    SCOPED_TRACE(what);
    const size_t noticed = occurrences(s.logText(), kChangedMessage);
    const std::string segment = s.tree.read(kSegment);
    EXPECT_EQ(0, s.run());
    EXPECT_EQ(noticed, occurrences(s.logText(), kChangedMessage));
    EXPECT_FALSE(s.tree.exists("inbound/24900000.002"));
    EXPECT_EQ(segment, s.tree.read(kSegment));
  }

  Scenario s;
};

TEST_F(HandEditTest, EditIsMergedOnceAndEveryLaterBuildCarriesItWithoutBeingTakenForAnEdit) {
  // The first run builds the missing own segment file.
  s.setClock(2026, 12, 18, 9, 0);
  EXPECT_EQ(10, s.run({"-N"}));
  ASSERT_TRUE(s.tree.exists(kSegment));
  s.setClock(2026, 12, 18, 9, 30);
  expectQuietRun("after the first build");

  // The coordinator renames node 10 by hand.
  editSegment(",10,Einzelkaempfer,", ",10,Allein_Zuhaus,");
  s.setClock(2026, 12, 18, 11, 0);
  EXPECT_EQ(10, s.run());
  EXPECT_EQ(1u, occurrences(s.logText(), kChangedMessage));
  const Lines merged = entryLines(s.tree.read(kNodelist));
  EXPECT_NE(merged.end(), std::find(merged.begin(), merged.end(), kEditedLine));
  EXPECT_EQ("", nodelistChecksumProblem(s.tree.read(kNodelist)));
  // The net's lines are the edited file's, as the check passed them.
  EXPECT_EQ(Lines(merged.begin() + 2, merged.end()), entryLines(s.tree.read(kSegment)));
  ASSERT_EQ(1u, netmailMessages(s).size());
  EXPECT_EQ("Nodelist Update akzeptiert", netmailMessages(s)[0].subject);
  EXPECT_TRUE(contains(netmailMessages(s)[0].text, kCleanCheck)) << netmailMessages(s)[0].text;

  s.setClock(2026, 12, 18, 11, 30);
  expectQuietRun("after the edit was taken in");

  // A hub's update makes the next run compile and build the segment again:
  // the build carries the edit, and its file is no hand edit.
  s.tree.write("inbound/0224900100.UPD",
               "@PASSWORD:HUB100PW\r\n"
               "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,"
               "V42B,IBN\r\n"
               ",104,Neuling,Nordhausen,Nina_Neu,49-555-200104,33600,CM,XA,V34\r\n");
  s.setClock(2026, 12, 18, 12, 0);
  EXPECT_EQ(10, s.run());
  const std::string rebuilt = s.tree.read(kSegment);
  EXPECT_TRUE(contains(rebuilt, "date/time    18.12.2026/12:00:00"));
  EXPECT_TRUE(contains(rebuilt, std::string(kEditedLine) + "\r\n"));
  EXPECT_TRUE(contains(rebuilt, ",104,Neuling,"));
  EXPECT_FALSE(contains(rebuilt, ",101,Nordlicht_BBS"));
  EXPECT_EQ("", nodelistChecksumProblem(rebuilt));
  s.setClock(2026, 12, 18, 12, 30);
  expectQuietRun("after a build for the merged hub");

  // The same for the build of a sending run, in the same minute and later.
  EXPECT_EQ(10, s.run({"-Y"}));
  expectQuietRun("right after a sending run");
  s.setClock(2026, 12, 19, 8, 0);
  expectQuietRun("the next day");
  EXPECT_EQ(1u, occurrences(s.logText(), kChangedMessage));
}

// The automatic run that takes a hand edit in does not overwrite the edited
// file, so it cannot send it; the sending stays due and the next run at the
// AUTOSEND time sends the segment with the edit merged.
TEST_F(HandEditTest, AutomaticRunThatTakesAnEditInLeavesTheSendingDue) {
  s.setClock(2026, 12, 18, 9, 0);
  s.run({"-N"});
  editSegment(",10,Einzelkaempfer,", ",10,Allein_Zuhaus,");
  s.setClock(2026, 12, 18, 20, 30);
  EXPECT_EQ(10, s.run());
  EXPECT_EQ(1u, occurrences(s.logText(), kChangedMessage));
  EXPECT_TRUE(s.tree.list("files").empty());
  EXPECT_EQ(0, currentRecord(s).listSent);

  s.setClock(2026, 12, 18, 21, 0);
  EXPECT_EQ(10, s.run());
  ASSERT_EQ(Lines{"NET2490.UPD"}, s.tree.list("files"));
  const std::string sent = s.tree.read("files/NET2490.UPD");
  EXPECT_TRUE(contains(sent, std::string(kEditedLine) + "\r\n"));
  EXPECT_TRUE(contains(sent, ";A nlc uplink   2:24/0\r\n"));
  EXPECT_EQ(sent, s.tree.read(kSegment));
  const std::vector<ShownMessage> messages = netmailMessages(s);
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ((NodeAddress{2, 24, 0, 0}), messages[1].dest);
  EXPECT_EQ(1, currentRecord(s).listSent);
  EXPECT_EQ(1u, occurrences(s.logText(), kChangedMessage));
}

}  // namespace
}  // namespace zelk::testing
