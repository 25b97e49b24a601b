/*
 * Runs whole checks through checkUpdate on small and real updates, and compares the report,
 * corrected copy, counts, log and console lines with what is expected. The fixture's check()
 * writes an update into a temporary tree, checks it and hands back its results as text, while
 * fatalCheck() is for checks that may end the run. Within one test the run, host and tree are
 * shared, so settings changed by one check stay in force for the next and the log keeps growing.
 * The division of a check and what was found ahead outlive a test as well, so the tests that touch
 * them put them back.
 */
#include "intake/checker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_phase.h"
#include "config/flags.h"
#include "host/cp437.h"
#include "host/fake_host.h"
#include "run/run.h"
#include "support/temp_tree.h"
#include "support/unit_run.h"

namespace zelk {
namespace {

// The counts of a check as one text, so that a table can name them.
std::string countsOf(const CheckResult& r) {
  // " reject" is appended only when the flag is set, so an expected text without it also demands
  // that the update was not rejected.
  return "E" + std::to_string(r.errorCount) + " W" + std::to_string(r.warningCount) + " H" +
         std::to_string(r.hostCount) + " Hub" + std::to_string(r.hubCount) + " N" +
         std::to_string(r.nodeCount) + " P" + std::to_string(r.pointCount) + " Pvt" +
         std::to_string(r.pvtCount) + " D" + std::to_string(r.downCount) +
         (r.rejectUpdate ? " reject" : "");
}

// A system line whose fields from the phone on need no correction.
std::string sys(const std::string& start) { return start + ",Name,Ort,Sysop,49-30-1,9600,CM"; }

class CheckerTest : public ::testing::Test, public testing::UnitRun {
 protected:
  // Sets up what a check needs before it can start: the directories for the archive and the copy,
  // the check template and an open log. The flag lists are kept tiny, so a test can tell from a
  // few names which flags are kept and which are dropped.
  CheckerTest() {
    tree.mkdir("ARC");
    tree.mkdir("NL");
    // Of this template only "Geprueft:" reaches the report. check() relies on that one line, ten
    // characters with its line end, standing before the check lines.
    tree.write("TPL/UPD$STD.TPL", "; Vorspann\n%BEGIN%\nGeprueft:\n%END%\n");
    Configuration& c = run.config;
    c.domainName = "FidoNet";
    run.flags.CALL = {{"CM", ""}};
    run.flags.MAILER = {{"XA", ""}};
    run.flags.ENTRY = {{"V34", ""}};
    // With just these two rates, a line with 2400 is corrected to 9600 and a line with no rate at
    // all to 300, each with a warning. The tables below depend on both.
    run.flags.BAUD = {300, 9600};
    run.log.file = host.create("ZELK.LOG", WriteMode::Append);
    // Level 3 is where the log line with the number of unshown problems appears, so the log
    // comparisons take it in too.
    run.log.level = 3;
  }

  // What one check gave, as plain text, so that a mismatch shows the differing bytes. The copy
  // keeps its CR LF line ends.
  struct Outcome {
    std::string report;  // after the check template
    std::string copy;
    std::string counts;
  };

  // Checks an update of these bytes from `sender`; the scan takes the
  // update at `nextPath` after it.
  Outcome check(const std::string& update, NodeAddress sender = {2, 24, 0, 0},
                const std::string& nextPath = std::string()) {
    // The same name is used for each check, so the update of an earlier check in the test is
    // overwritten.
    tree.write("ARC/UPDATE.UPD", update);
    UpdateIntake intake;
    intake.foundName = "UPDATE.UPD";
    intake.archivePath = "ARC\\UPDATE.UPD";
    intake.senderAddress = sender;
    intake.nextPath = nextPath;
    // Truncating drops the lines of the check before; otherwise the comparison of whole reports
    // would see both.
    intake.report = host.create("ZELK.$$$", WriteMode::Truncate);
    checkUpdate(run, intake);
    // checkUpdate leaves the report open, so it has to be committed here before its text is read
    // back from the tree.
    EXPECT_TRUE(intake.report->commit());
    Outcome o;
    o.report = tree.read("ZELK.$$$");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The ten characters erased next are exactly this text.
    EXPECT_EQ(0u, o.report.rfind("Geprueft:\n", 0));
    o.report.erase(0, 10);
    // The copy is put in place while the run goes on.
    EXPECT_EQ("", host.finishAsideFiles());
    // The path comes with a backslash, as in "NL\00240000.002". Dropping its first three
    // characters leaves the bare name, which works as long as NLPATH is "NL\".
    o.copy = tree.read("NL/" + correctedCopyPath(run.config, sender).substr(3));
    o.counts = countsOf(intake.counters);
    return o;
  }

  // Runs a check that ends the run; returns the exit code.
  int fatalCheck(const std::string& archivePath, NodeAddress sender = {2, 24, 0, 0}) {
    // Unlike check(), this writes no update itself: the caller prepares the file, or leaves it out
    // on purpose.
    UpdateIntake intake;
    intake.foundName = "UPDATE.UPD";
    intake.archivePath = archivePath;
    intake.senderAddress = sender;
    intake.report = host.create("ZELK.$$$", WriteMode::Truncate);
    try {
      checkUpdate(run, intake);
    } catch (const RunEnded& ended) {
      // The code is 100 plus the number of the fatal error: 105 for error 5 and 120 for error 20.
      return ended.exitCode;
    }
    // Reached only when the check came back normally; -1 keeps that apart from the exit codes the
    // tests expect.
    return -1;
  }

  // Returns the log since the test began, not just that of the last check. A caller that wants one
  // check's part notes the size before it and cuts there.
  std::string logText() {
    // Entries wait in memory until they are flushed, so this must come before the commit. The file
    // is then opened again for appending, so that later checks can go on logging.
    flushLog(run);
    run.log.file->commit();
    run.log.file = host.create("ZELK.LOG", WriteMode::Append);
    return tree.read("ZELK.LOG");
  }

  bool consoleShows(const std::string& utf8) {
    // The console is finished first, so that output still under way is among the lines searched.
    host.console().finish();
    // The console holds CP437 bytes while the expected texts are UTF-8, so each line is converted
    // before the search. Without that, "öffnen" would not be found.
    for (const std::string& line : host.console().lines())
      if (cp437ToUtf8(line).find(utf8) != std::string::npos) return true;
    return false;
  }
};

// One row of the rule table. `lines` and `copy` hold lines without their ends, which the loop adds
// as CR LF; `report` is the whole expected text, line ends included.
struct Case {
  const char* name;
  SegmentType type;
  NodeAddress sender;
  std::vector<std::string> lines;
  std::string report;
  std::vector<std::string> copy;
  std::string counts;
  // Points are allowed unless a row says otherwise, so only the row about forbidden points names
  // this member.
  bool points = true;
};

// The expected copies show three ways a faulty line goes out. A bad keyword or number leaves a
// bare ";E ", an error such as a doubled system keeps the text behind ";E ", and the line that
// makes the check stop goes out as it came, with nothing after it. Invalid numbers read "Warnung"
// in the report but count under E: five of them give "E5 W0".
TEST_F(CheckerTest, KeywordNumberAndHierarchyRules) {
  const NodeAddress net24{2, 24, 0, 0};
  const NodeAddress hub100{2, 24, 100, 0};
  const SegmentType net = SegmentType::Net;
  const Case cases[] = {
      {"only comments, empty and @ lines",
       net,
       net24,
       {";A Kopf", "", "@ geheim", ";S Ende"},
       "Keine Warnungen, keine Fehler. Super!\n",
       {},
       "E0 W0 H0 Hub0 N0 P0 Pvt0 D0"},
      {"a keyword in the wrong case is put right",
       net,
       net24,
       {sys("HOST,24"), sys("hub,1")},
       "0001  Warnung - Pruefe Gross/Kleinschreibung bei: \"Host,\"\n"
       "0002  Warnung - Pruefe Gross/Kleinschreibung bei: \"Hub,\"\n",
       {sys("Host,24"), sys("Hub,1")},
       "E0 W2 H1 Hub1 N0 P0 Pvt0 D0"},
      {"an unknown keyword",
       net,
       net24,
       {sys("Host,24"), sys("Node,5"), "Hub", sys(",5")},
       "0002  Fehler  - Unbekanntes oder ungueltiges Schluesselwort\n"
       "0003  Fehler  - Unbekanntes oder ungueltiges Schluesselwort\n",
       {sys("Host,24"), ";E ", ";E ", sys(",5")},
       "E2 W0 H1 Hub0 N1 P0 Pvt0 D0"},
      {"invalid numbers count as errors and leave the line before in force",
       net,
       net24,
       {sys("Host,24"), sys("Point,0"), sys(",0"), sys(",40000"), sys(",-3"), sys("Hub,"),
        sys(",32767")},
       "0002  Warnung - ungueltige Nodenummer: 0\n"
       "0003  Warnung - ungueltige Nodenummer: 0\n"
       "0004  Warnung - ungueltige Nodenummer: 40000\n"
       "0005  Warnung - ungueltige Nodenummer: -3\n"
       "0006  Warnung - ungueltige Nodenummer: 0\n",
       {sys("Host,24"), ";E ", ";E ", ";E ", ";E ", ";E ", sys(",32767")},
       "E5 W0 H1 Hub0 N1 P0 Pvt0 D0"},
      {"a number field of anything but digits is invalid, on every kind of line",
       SegmentType::Master,
       net24,
       {sys("Host,24"), sys(",+5"), sys(",103abc"), sys(",5 "), sys("Zone,2a"), sys("Region,+24"),
        sys("Host,24x"), sys("Hub,+100"), sys("Pvt,1e3"), sys("Down,4."), sys("Hold,0x5"),
        sys("Point,+1"), sys(",007")},
       "0002  Warnung - ungueltige Nodenummer: +5\n"
       "0003  Warnung - ungueltige Nodenummer: 103abc\n"
       "0004  Warnung - ungueltige Nodenummer: 5_\n"
       "0005  Warnung - ungueltige Nodenummer: 2a\n"
       "0006  Warnung - ungueltige Nodenummer: +24\n"
       "0007  Warnung - ungueltige Nodenummer: 24x\n"
       "0008  Warnung - ungueltige Nodenummer: +100\n"
       "0009  Warnung - ungueltige Nodenummer: 1e3\n"
       "0010  Warnung - ungueltige Nodenummer: 4.\n"
       "0011  Warnung - ungueltige Nodenummer: 0x5\n"
       "0012  Warnung - ungueltige Nodenummer: +1\n",
       {sys("Host,24"), ";E ", ";E ", ";E ", ";E ", ";E ", ";E ", ";E ", ";E ", ";E ", ";E ", ";E ",
        sys(",007")},
       "E11 W0 H1 Hub0 N1 P0 Pvt0 D0"},
      {"every kind has its counter",
       net,
       net24,
       {sys("Host,24"), sys("Hub,1"), sys(",2"), sys("Pvt,3"), sys("Down,4"), sys("Hold,5"),
        sys("Point,1"), sys("Point,2")},
       "Keine Warnungen, keine Fehler. Super!\n",
       {sys("Host,24"), sys("Hub,1"), sys(",2"), sys("Pvt,3"), sys("Down,4"), sys("Hold,5"),
        sys("Point,1"), sys("Point,2")},
       "E0 W0 H1 Hub1 N1 P2 Pvt1 D2"},
      {"a hub's update must begin with its own system; the check stops there",
       net,
       hub100,
       {sys(",5"), sys(",6"), "Unsinn"},
       "0001  Fehler  - Das erste System im Update muss Dein eigenes sein (2:24/100)\n",
       {sys(",5")},
       "E1 W0 H0 Hub0 N0 P0 Pvt0 D0 reject"},
      {"a hub's update beginning with its hub line",
       net,
       hub100,
       {sys("Hub,100"), sys(",5")},
       "Keine Warnungen, keine Fehler. Super!\n",
       {sys("Hub,100"), sys(",5")},
       "E0 W0 H0 Hub1 N1 P0 Pvt0 D0"},
      {"only the line just before is compared for duplicates",
       net,
       net24,
       {sys("Host,24"), sys(",5"), sys(",5"), sys(",6"), sys(",5")},
       "0003  Fehler  - System 2:24/5 mehr als einmal aufgefuehrt\n",
       {sys("Host,24"), sys(",5"), ";E " + sys(",5"), sys(",6"), sys(",5")},
       "E1 W0 H1 Hub0 N3 P0 Pvt0 D0"},
      {"points: doubled, under the host",
       net,
       net24,
       {sys("Host,24"), sys("Point,1"), sys(",5"), sys("Point,1"), sys("Point,1"), sys("Point,2")},
       "0002  Fehler  - Ein Point darf nie direkt unter dem Host stehen\n"
       "0005  Fehler  - System 2:24/5.1 mehr als einmal aufgefuehrt\n",
       {sys("Host,24"), ";E " + sys("Point,1"), sys(",5"), sys("Point,1"), ";E " + sys("Point,1"),
        sys("Point,2")},
       "E2 W0 H1 Hub0 N1 P2 Pvt0 D0"},
      {"points not allowed",
       net,
       net24,
       {sys("Host,24"), sys(",5"), sys("Point,1"), sys("Point,1")},
       "0003  Fehler  - Points sind in der FidoNet Nodeliste nicht erlaubt\n"
       "0004  Fehler  - Points sind in der FidoNet Nodeliste nicht erlaubt\n",
       {sys("Host,24"), sys(",5"), ";E " + sys("Point,1"), ";E " + sys("Point,1")},
       "E2 W0 H1 Hub0 N1 P0 Pvt0 D0",
       false},
      {"a NET coordinator takes no other net",
       net,
       net24,
       {sys("Host,25"), sys(",1")},
       "0001  Fehler  - Das erste System im Update muss Dein eigenes sein (2:24/0)\n",
       {sys("Host,25")},
       "E1 W0 H0 Hub0 N0 P0 Pvt0 D0 reject"},
      {"a REGION coordinator does",
       SegmentType::Region,
       net24,
       {sys("Host,25")},
       "Keine Warnungen, keine Fehler. Super!\n",
       {sys("Host,25")},
       "E0 W0 H1 Hub0 N0 P0 Pvt0 D0"},
      {"a NODE coordinator takes no host line",
       SegmentType::Node,
       net24,
       {sys("Host,24")},
       "0001  Fehler  - Hub/Node-Segmente duerfen keine \"Host\" Zeile enthalten\n",
       {sys("Host,24")},
       "E1 W0 H0 Hub0 N0 P0 Pvt0 D0 reject"},
      {"a HUB coordinator takes its own net's host line",
       SegmentType::Hub,
       net24,
       {sys("Host,24")},
       "Keine Warnungen, keine Fehler. Super!\n",
       {sys("Host,24")},
       "E0 W0 H1 Hub0 N0 P0 Pvt0 D0"},
      {"a host line from a node",
       SegmentType::Master,
       NodeAddress{2, 24, 5, 0},
       {sys("Host,24")},
       "0001  Fehler  - Hub/Node-Segmente duerfen keine \"Host\" Zeile enthalten\n",
       {sys("Host,24")},
       "E1 W0 H0 Hub0 N0 P0 Pvt0 D0 reject"},
      {"a zone line to a ZONE coordinator is counted nowhere",
       SegmentType::Zone,
       NodeAddress{2, 2, 0, 0},
       {sys("Zone,2"), sys("Region,24"), sys("Host,2401")},
       "Keine Warnungen, keine Fehler. Super!\n",
       {sys("Zone,2"), sys("Region,24"), sys("Host,2401")},
       "E0 W0 H2 Hub0 N0 P0 Pvt0 D0"},
      {"a zone line to a REGION coordinator",
       SegmentType::Region,
       net24,
       {sys("Zone,2")},
       "0001  Fehler  - Update-Files duerfen keine \"Zone\" Zeile enthalten\n",
       {sys("Zone,2")},
       "E1 W0 H0 Hub0 N0 P0 Pvt0 D0 reject"},
      {"a region line to a HUB coordinator",
       SegmentType::Hub,
       net24,
       {sys("Region,24")},
       "0001  Fehler  - Host/Hub/Node-Segmente duerfen keine \"Region\" Zeile enthalten\n",
       {sys("Region,24")},
       "E1 W0 H0 Hub0 N0 P0 Pvt0 D0 reject"},
      {"another region to a NET coordinator",
       net,
       net24,
       {sys("Region,25")},
       "0001  Fehler  - Das erste System im Update muss Dein eigenes sein (2:24/0)\n",
       {sys("Region,25")},
       "E1 W0 H0 Hub0 N0 P0 Pvt0 D0 reject"},
      {"fields missing at the end count as empty",
       net,
       hub100,
       {"Hub,100,Name"},
       "0001  Warnung - Moeglicherweise ungueltige Telefonnummer\n"
       "0001  Warnung - Fehlende oder ungueltige Baudrate (ersetze 0 durch 300)\n",
       {"Hub,100,Name,,,-unpublished-,300"},
       "E0 W2 H0 Hub1 N0 P0 Pvt0 D0"},
      {"blanks become underscores, fields are rewritten",
       net,
       net24,
       {"Host,24,Net 24,Ort,Sysop,0-1,2400,xa,cm,V34,IBN:x"},
       "0001  Warnung - Moeglicherweise ungueltige Telefonnummer\n"
       "0001  Warnung - Fehlende oder ungueltige Baudrate (ersetze 2400 durch 9600)\n"
       "0001  Warnung - Ignoriere folgende(s) Flag(s): 'IBN:X '\n",
       {"Host,24,Net_24,Ort,Sysop,-unpublished-,9600,CM,XA,V34"},
       "E0 W3 H1 Hub0 N0 P0 Pvt0 D0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are written for each row because the run is shared; otherwise a row would
    // inherit them from the one before.
    run.config.segmentType = c.type;
    run.config.POINTS = c.points;
    std::string update;
    for (const std::string& l : c.lines) update += l + "\r\n";
    std::string copy;
    for (const std::string& l : c.copy) copy += l + "\r\n";
    const Outcome o = check(update, c.sender);
    EXPECT_EQ(c.report, o.report);
    EXPECT_EQ(copy, o.copy);
    EXPECT_EQ(c.counts, o.counts);
  }
}

TEST_F(CheckerTest, LogAndConsole) {
  check(sys("Host,24") + "\n;\n" + sys("Node,5") + "\n" + sys(",0") + "\n" + sys(",7") + "\n" +
        sys(",7") + "\n" + sys("Point,1") + "\n" + sys("Point,1") + "\n" + sys(",8") + "\n");
  // Taken before the console is looked at, and only once, as each call commits the log and opens
  // it anew.
  const std::string log = logText();
  for (const char* expected :
       {"Bearbeite Update-File: ARC\\UPDATE.UPD\n",
        "UPDATE.UPD (Zeile 3): Unbekanntes oder ungueltiges Schluesselwort\n",
        "UPDATE.UPD (Zeile 4): Ungueltige Nodenummer 0\n",
        "UPDATE.UPD (Zeile 6): System mehr als einmal aufgefuehrt\n"}) {
    EXPECT_NE(std::string::npos, log.find(expected)) << expected;
  }
  // A doubled point is reported but not logged.
  EXPECT_EQ(std::string::npos, log.find("Zeile 8"));
  EXPECT_TRUE(consoleShows("  Bearbeite Update von 2:24/0, , Zeile 9"));
}

TEST_F(CheckerTest, StructuralErrorsAreLogged) {
  // A Region line is refused for this segment type, so the single line of the update stops the
  // check, and the log must carry the same words as the report.
  run.config.segmentType = SegmentType::Hub;
  check(sys("Region,24") + "\n");
  EXPECT_NE(std::string::npos,
            logText().find("UPDATE.UPD (Zeile 1): Host/Hub/Node-Segmente duerfen keine "
                           "\"Region\" Zeile enthalten\n"));
}

// A system line of `length` characters whose fields need no correction:
// its name fills it up.
std::string sysOfLength(const std::string& start, size_t length) {
  // These 26 characters and the comma after `start` are fixed, and the name takes the rest: for
  // ",5" and 254 that is 254 - 2 - 1 - 26 = 225 times 'N'. `length` must be at least start.size()
  // + 27, or the unsigned subtraction wraps round to a huge count.
  const std::string rest = ",Ort,Sysop,49-30-1,9600,CM";
  return start + "," + std::string(length - start.size() - 1 - rest.size(), 'N') + rest;
}

TEST_F(CheckerTest, ALineLongerThan254CharactersIsOneLineInErrorAndRejectsTheUpdate) {
  // Its rest would read as node 9600.
  const std::string cut = sysOfLength(",5", 254);
  const std::string invalidCut = ",+9," + std::string(300, 'x');
  const Outcome o = check(sys("Host,24") + "\r\n" + cut + ",9600,CM,XA,V34\r\n" +
                          sysOfLength(",6", 254) + "\r\n" +  // fits exactly
                          ";" + std::string(300, 'c') + "\r\n" +
                          // The text ends at the CR; what follows is not the line's.
                          sys(",7") + "\r" + std::string(300, 'x') + "\n" + sys("Hub,8") + "\n" +
                          invalidCut + "\n" + sys(",10") + "\n");
  EXPECT_EQ(
      "0002  Fehler  - Zeile zu lang (max. 254 Zeichen)\n"
      "0007  Fehler  - Zeile zu lang (max. 254 Zeichen)\n"
      "0007  Warnung - ungueltige Nodenummer: +9\n",
      o.report);
  EXPECT_EQ(sys("Host,24") + "\r\n;E " + cut + "\r\n" + sysOfLength(",6", 254) + "\r\n" +
                sys(",7") + "\r\n" + sys("Hub,8") + "\r\n;E \r\n" + sys(",10") + "\r\n",
            o.copy);
  // What runs past the 254 characters must not turn up in the copy, neither behind the cut line
  // nor as a line of its own.
  EXPECT_EQ(std::string::npos, o.copy.find(",9600,CM,XA"));
  // The cut line is not counted; every line after it is still checked.
  EXPECT_EQ("E3 W0 H1 Hub1 N3 P0 Pvt0 D0 reject", o.counts);
  // Rejecting for length does not stop the check, so the console gets as far as the last line,
  // number 8.
  EXPECT_TRUE(consoleShows("  Bearbeite Update von 2:24/0, , Zeile 8"));
}

TEST_F(CheckerTest, ALineThatFillsTheLengthExactlyIsNoError) {
  // The line end does not count against the 254 characters, whether it is CR LF, a bare LF or
  // absent. The copy ends the line in CR LF each time.
  for (const char* end : {"\r\n", "\n", ""}) {
    // Printed in escaped form, as a raw CR or LF would not be readable in the trace.
    SCOPED_TRACE(::testing::PrintToString(end));
    const Outcome o = check(sysOfLength("Host,24", 254) + end);
    EXPECT_EQ("Keine Warnungen, keine Fehler. Super!\n", o.report);
    EXPECT_EQ(sysOfLength("Host,24", 254) + "\r\n", o.copy);
    EXPECT_EQ("E0 W0 H1 Hub0 N0 P0 Pvt0 D0", o.counts);
  }
}

TEST_F(CheckerTest, BadBytesNeverStopTheCheck) {
  // The explicit length 5 is needed because the text begins with a NUL byte, at which a plain C
  // string would end. Up to the LF this is one line of more than 13000 bytes; then comes ",5," cut
  // off by a Ctrl-Z, with a node behind it that must not be read.
  std::string garbage = std::string("\0\x01\xFF,\0", 5) + std::string(10000, 'x') + "\r" +
                        std::string(3000, '\0') + "\n" + sys(",5").substr(0, 3) + "\x1A" +
                        sys(",6");
  const Outcome o = check(sys("Host,24") + "\n" + garbage);
  // The whole garbage line becomes a single bare error comment, directly after the host line.
  EXPECT_EQ(0u, o.copy.rfind(sys("Host,24") + "\r\n;E \r\n", 0));
  // Of the last line only ",5," was there. The missing fields stay empty, apart from the phone,
  // which becomes "-unpublished-", and the rate, which becomes 300.
  EXPECT_EQ(",5,,,,-unpublished-,300\r\n", o.copy.substr(o.copy.rfind(",5,")));
  // Everything after the Ctrl-Z is not read.
  EXPECT_EQ(std::string::npos, o.copy.find(",6,"));
  EXPECT_FALSE(o.report.empty());
}

TEST_F(CheckerTest, AnEmptyUpdateAndAnUpdateOfOnlyA) {
  // An update without a system line is no error: nothing at all, a comment with no line end, and a
  // comment followed by Ctrl-Z give the same praise and an empty copy.
  for (const char* update : {"", ";A", ";A\r\n\x1A"}) {
    SCOPED_TRACE(update);
    const Outcome o = check(update);
    EXPECT_EQ("Keine Warnungen, keine Fehler. Super!\n", o.report);
    EXPECT_EQ("", o.copy);
    EXPECT_EQ("E0 W0 H0 Hub0 N0 P0 Pvt0 D0", o.counts);
  }
}

TEST_F(CheckerTest, TheCorrectedCopyReplacesAnOlderOne) {
  tree.write("NL/00240000.002", "alt\r\n");
  EXPECT_EQ(sys("Host,24") + "\r\n", check(sys("Host,24") + "\n").copy);
  // Net 123 and node 45 are padded to "0123" and "0045", and zone 2 to the extension "002".
  EXPECT_EQ("NL\\01230045.002", correctedCopyPath(run.config, NodeAddress{2, 123, 45, 0}));
}

TEST_F(CheckerTest, AMissingUpdateEndsTheRun) {
  // Error 5 gives 105, and the "[09]" in the message is kCheckFileCode. The path is passed with a
  // backslash but shown with a slash.
  EXPECT_EQ(105, fatalCheck("ARC\\FEHLT.UPD"));
  EXPECT_TRUE(consoleShows("Kann Datei nicht öffnen: ARC/FEHLT.UPD [09]"));
}

TEST_F(CheckerTest, ACorrectedCopyThatCannotBeWrittenEndsTheRunAndKeepsTheOldOne) {
  tree.write("ARC/UPDATE.UPD", sys("Host,24") + "\n");
  tree.write("NL/00240000.002", "alt\r\n");
  // One write is let through and the next, that of the copy, fails. As the copy is written aside,
  // the old file must still hold "alt" afterwards.
  host.failWritesAfter(1);  // the check template's line still goes out (the log waits)
  EXPECT_EQ(105, fatalCheck("ARC\\UPDATE.UPD"));
  EXPECT_TRUE(consoleShows("Kann Datei nicht öffnen: NL/00240000.002 [09]"));
  EXPECT_EQ("alt\r\n", tree.read("NL/00240000.002"));
}

// The host puts a copy in place while the run goes on: one it could not
// put in place ends the run at the next check (of another sender), by its
// name.
TEST_F(CheckerTest, ACorrectedCopyThatCannotBePutInPlaceEndsTheRunAtTheNextCheck) {
  tree.write("ARC/UPDATE.UPD", sys("Host,24") + "\n");
  // A directory takes the copy's name once it is being written.
  host.watchWrites([this](int write) {
    // A directory of that name cannot be replaced by the finished copy, so the step that puts it
    // in place fails after the writing itself went well.
    if (write == 2) tree.mkdir("NL/00240000.002");
  });
  // The first check returns normally, because its copy is put in place behind its back and the
  // failure is not known yet.
  EXPECT_EQ(-1, fatalCheck("ARC\\UPDATE.UPD"));
  // The second sender's copy would be 00250000.002, yet the message must name 00240000.002, the
  // one that failed. The list of NL then shows that neither a second copy nor a leftover file
  // remains.
  EXPECT_EQ(105, fatalCheck("ARC\\UPDATE.UPD", {2, 25, 0, 0}));
  EXPECT_TRUE(consoleShows("Kann Datei nicht öffnen: NL/00240000.002 [09]"));
  EXPECT_EQ(std::vector<std::string>{"00240000.002"}, tree.list("NL"));
}

TEST_F(CheckerTest, AMissingCheckTemplateEndsTheRun) {
  tree.write("ARC/UPDATE.UPD", sys("Host,24") + "\n");
  // Points to a directory that does not exist, so UPD$STD.TPL cannot be opened and error 20 ends
  // the run with 120.
  run.config.TEMPLATE = "KEINE\\";
  EXPECT_EQ(120, fatalCheck("ARC\\UPDATE.UPD"));
  EXPECT_TRUE(consoleShows("Fehler beim Öffnen/Bearbeiten von KEINE/UPD$STD.TPL (Template)"));
}

TEST_F(CheckerTest, MissingNodelistDirectoryEndsTheRun) {
  tree.write("ARC/UPDATE.UPD", sys("Host,24") + "\n");
  // The update itself is fine here; only the place for its copy is missing, so the message names
  // the copy and not the update.
  run.config.NLPATH = "NICHTDA\\";
  EXPECT_EQ(105, fatalCheck("ARC\\UPDATE.UPD"));
  EXPECT_TRUE(consoleShows("Kann Datei nicht öffnen: NICHTDA/00240000.002 [09]"));
}

TEST_F(CheckerTest, AnUpdateThatCannotBeReadToItsEndEndsTheRun) {
  std::string update = sys("Host,24") + "\r\n";
  // Makes an update of roughly 110 KB, so that the read error at half its size falls well inside,
  // with good lines before and after it.
  for (int node = 1; node <= 3000; ++node) update += sys("," + std::to_string(node)) + "\r\n";
  tree.write("ARC/UPDATE.UPD", update);
  host.failReadsOf("ARC\\UPDATE.UPD", update.size() / 2);
  // Checked in part, it would go into the list without its other nodes.
  EXPECT_EQ(105, fatalCheck("ARC\\UPDATE.UPD"));
  EXPECT_TRUE(consoleShows("Kann Datei nicht öffnen: ARC/UPDATE.UPD [09]"));
}

// The check reads an update a window at a time and finds what its lines
// show on their own in batches on several threads; the report, the copy,
// the counts and the log must be what one piece gives, however the update
// is divided: here at every line and inside long lines.
TEST_F(CheckerTest, HoweverTheUpdateIsDividedTheCheckGivesTheSame) {
  run.config.segmentType = SegmentType::Net;
  std::string faults = sys("Host,24") + "\r\n;A comment\r\n\r\n" + sys("hub,100") + "\r\n" +
                       sys(",101") + "\r\n" + sys(",101") + "\r\n" +  // listed twice
                       sys(",x1") + "\r\n" + sys("Bogus,5") + "\r\n" + sysOfLength(",102", 254) +
                       ",9600\r\n" +  // too long: rejects at the end
                       sysOfLength(",103", 254) + "\r\n" + sys(",104") + "\r" +
                       std::string(300, 'x') + "\n" + "Point,1,P,Ort,Sysop,49-30-1,9600,CM\r\n" +
                       ",105,Name,Ort,Sysop,49-30-1,2400,cm,HST,XX\r\n";
  // More problems than the report shows, so that its cut falls inside.
  for (int node = 200; node < 560; ++node)
    faults +=
        (node % 3 ? sys("," + std::to_string(node)) : sys(",-" + std::to_string(node))) + "\r\n";
  // Each update ends its reading differently: a Ctrl-Z with a node behind it, a last line with no
  // line end, and a line that stops the check early. In the last, faults follow the stop; in a
  // large window they may already have been found, but they must not be reported.
  const std::string updates[] = {
      faults + sys(",900") + "\r\n\x1A\r\n" + sys(",901") + "\r\n",
      faults + sys(",902"),  // the last line without its line end
      // A Region line from a net coordinator stops the check there.
      sys("Host,24") + "\r\n" + sys(",1") + "\r\n" + sys("Region,24") + "\r\n" + faults,
  };
  // The yardstick: one window and one batch for the whole update.
  const CheckDivision whole{SIZE_MAX, SIZE_MAX};
  // A window of one byte still takes in the rest of its line, so {1, 1} makes each line its own
  // window. 7 and 300 bytes end inside lines, and 4096 with batches of 100 gives several batches
  // in a window.
  const CheckDivision divisions[] = {{1, 1}, {7, 1}, {300, 40}, {4096, 100}};
  // The division is shared by the whole program, so it must go back to its defaults even when the
  // ASSERT below leaves the test early.
  struct Restore {
    ~Restore() { checkDivision() = CheckDivision{}; }
  } restore;
  for (const std::string& update : updates) {
    checkDivision() = whole;
    size_t logFrom = logText().size();
    const Outcome expected = check(update);
    const std::string expectedLog = logText().substr(logFrom);
    // Without entries that name a line, comparing the logs would prove nothing.
    ASSERT_NE(std::string::npos, expectedLog.find("(Zeile ")) << expectedLog;
    for (const CheckDivision& division : divisions) {
      SCOPED_TRACE(::testing::Message()
                   << "window " << division.window << ", batch " << division.smallestBatch
                   << ", update of " << update.size() << " bytes");
      checkDivision() = division;
      logFrom = logText().size();
      const Outcome o = check(update);
      EXPECT_EQ(expected.report, o.report);
      EXPECT_EQ(expected.copy, o.copy);
      EXPECT_EQ(expected.counts, o.counts);
      EXPECT_EQ(expectedLog, logText().substr(logFrom));
    }
  }
}

// While one update is finished, what the lines of the next one show is
// found ahead; its check takes that only for the very bytes it reads.
TEST_F(CheckerTest, WhatIsFoundAheadIsTakenOnlyForTheBytesTheCheckReads) {
  tree.mkdir("IN");
  std::string sent = sys("Host,24") + "\r\n";
  for (int node = 1; node <= 200; ++node) sent += sys("," + std::to_string(node)) + "\r\n";
  // A warning that names its line.
  sent += ",201,Name,Ort,Sysop,49-30-1,2400,CM\r\n";
  // The same size, other lines: one node number that cannot be read.
  std::string changed = sent;
  // Four characters replace four, so the size stays the same and only the content can tell the two
  // updates apart. Node 17 becomes the invalid number "1x".
  changed.replace(changed.find(",17,"), 4, ",1x,");
  // Both yardsticks are checked with no next path before them, so nothing found ahead plays a part
  // in them.
  const Outcome asSent = check(sent);
  const Outcome asChanged = check(changed);
  ASSERT_NE(std::string::npos, asSent.report.find("0202")) << asSent.report;
  ASSERT_NE(asSent.report, asChanged.report);
  struct Restore {
    ~Restore() { checkDivision() = CheckDivision{}; }
  } restore;
  // Found in one batch, and shared by the workers in small ones.
  for (const size_t aheadBatch : {SIZE_MAX, size_t{1}, size_t{1000}}) {
    checkDivision().smallestAheadBatch = aheadBatch;
    for (const std::string* found : {&sent, &changed}) {
      SCOPED_TRACE(::testing::Message() << "batches of " << aheadBatch << " bytes, "
                                        << (found == &sent ? "as read" : "changed since"));
      tree.write("IN/NEXT.UPD", sent);
      // This short check is there for its next path: while it runs, the lines of NEXT.UPD are
      // examined. The update checked after it lies under another path, so what counts is that the
      // bytes are the same, not the name.
      check(sys("Host,24") + "\r\n", {2, 24, 0, 0}, "IN\\NEXT.UPD");
      // Changed (or not) after it was read ahead.
      const Outcome o = check(*found);
      const Outcome& expected = found == &sent ? asSent : asChanged;
      EXPECT_EQ(expected.report, o.report);
      EXPECT_EQ(expected.copy, o.copy);
      EXPECT_EQ(expected.counts, o.counts);
    }
  }
  // What was found ahead is kept outside the fixture and would otherwise last into later tests.
  forgetCheckAhead();
}

// The real Zone 2 nodelist of the shared test data.
std::string realNodelist() {
  return testing::readHostFile(testing::sourceDir() + "/../shared/testdata/z2daily.067");
}

TEST_F(CheckerTest, TheRealZoneTwoNodelist) {
  const std::string nodelist = realNodelist();
  ASSERT_FALSE(nodelist.empty()) << "the Zone 2 nodelist of the shared test data";
  run.config.segmentType = SegmentType::Master;
  run.log.level = 2;
  size_t systemLines = 0;
  size_t zoneLines = 0;
  long lineNumber = 0;
  long lastSystemLine = 0;
  size_t start = 0;
  // Counts the system lines independently of the checker, up to the Ctrl-Z. Comments and empty
  // lines advance the line number but are not system lines.
  while (start < nodelist.size() && nodelist[start] != '\x1A') {
    const size_t end = nodelist.find('\n', start);
    const std::string line = nodelist.substr(start, end - start);
    ++lineNumber;
    if (!line.empty() && line[0] != ';' && line[0] != '\r') {
      ++systemLines;
      lastSystemLine = lineNumber;
    }
    // Zone lines have no counter in the check's result, so they are counted here for the sum
    // below.
    if (line.rfind("Zone,", 0) == 0) ++zoneLines;
    start = end + 1;
  }
  // Done by hand instead of through check(), because the single counters are needed as numbers and
  // check() returns them only as text.
  tree.write("ARC/UPDATE.UPD", nodelist);
  UpdateIntake intake;
  intake.foundName = "UPDATE.UPD";
  intake.archivePath = "ARC\\UPDATE.UPD";
  intake.senderAddress = {2, 2, 0, 0};
  intake.report = host.create("ZELK.$$$", WriteMode::Truncate);
  checkUpdate(run, intake);
  const CheckResult& r = intake.counters;
  EXPECT_FALSE(r.rejectUpdate);
  EXPECT_EQ("", host.finishAsideFiles());
  const std::string copy = tree.read("NL/00020000.002");
  size_t copyLines = 0;
  for (char c : copy) copyLines += c == '\n';
  // Faulty lines go out too, as error comments, so the copy has exactly one line for each system
  // line.
  EXPECT_EQ(systemLines, copyLines);
  EXPECT_EQ(std::string::npos, copy.find(";E \r\n"));  // every keyword and number is valid
  // Each system line ends up as a zone line, an error or one of the kinds. The sum holds only
  // while no line has two errors, as an overlong line with a bad number would.
  EXPECT_EQ(systemLines, zoneLines + r.errorCount + r.hostCount + r.hubCount + r.nodeCount +
                             r.pvtCount + r.downCount + r.pointCount);
  EXPECT_GT(r.hostCount, 100);
  EXPECT_GT(r.nodeCount, 500);
  EXPECT_GT(r.warningCount, 1000);  // the long internet flags are cut and dropped
  // The console names the last system line, not the last line of the file, so comments at the end
  // do not move the number.
  EXPECT_TRUE(
      consoleShows("  Bearbeite Update von 2:2/0, , Zeile " + std::to_string(lastSystemLine)));
}

// Under today's rules every entry line of the real list passes as it
// stands, with the example's flag definitions and the three names the list
// uses beyond them.
TEST_F(CheckerTest, TheRealZoneTwoNodelistPassesTodaysRulesUnchanged) {
  const std::string nodelist = realNodelist();
  ASSERT_FALSE(nodelist.empty()) << "the Zone 2 nodelist of the shared test data";
  tree.write("FLAGS.CTL", testing::readHostFile(testing::sourceDir() + "/examples/flags.ctl") +
                              "SPECIAL BEER \"Beer is served\"\n"
                              "SPECIAL EMA \"Internet mail address\"\n"
                              "ENTRY V22B \"ITU-T V.22bis, 2400 bps\"\n");
  run.config.FLAGS = "FLAGS.CTL";
  // The fixture's small flag lists are emptied first, so that only what FLAGS.CTL defines is in
  // force. The file and its name in the configuration must be in place before it is read.
  run.flags = FlagDefinitions{};
  readFlagDefinitions(run);
  run.config.FTS5000 = true;
  run.config.segmentType = SegmentType::Master;
  const Outcome o = check(nodelist, {2, 2, 0, 0});
  std::string entries;
  // Gathers the expected copy from the list itself: each line up to the Ctrl-Z that is not a
  // comment, with its CR LF. The copy must match it byte for byte, so even a harmless rewriting of
  // a field would fail.
  for (size_t start = 0; start < nodelist.size() && nodelist[start] != '\x1A';) {
    const size_t end = nodelist.find("\r\n", start);
    if (nodelist[start] != ';') entries += nodelist.substr(start, end + 2 - start);
    start = end + 2;
  }
  EXPECT_EQ(entries, o.copy);
  EXPECT_EQ("Keine Warnungen, keine Fehler. Super!\n", o.report);
  // Only the start is compared, as the counts of the kinds depend on the list.
  EXPECT_EQ(0u, o.counts.find("E0 W0 ")) << o.counts;
}

}  // namespace
}  // namespace zelk
