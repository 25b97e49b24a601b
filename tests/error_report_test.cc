// Whole runs that end with a fatal error: the netmail report the
// coordinator gets once the netmail directory is known, and none before.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "scenario.h"
#include "support/stored_message.h"

namespace zelk::testing {
namespace {

// Sender and addressee are the same address, as the coordinator gets the report from his own
// system. The breaks after \x01 keep the F and the C from being read as further hex digits of the
// escape.
const char kKludges[] =
    "\x01INTL 2:2490/0 2:2490/0\r"
    "\x01"
    "FLAGS PVT K/S\r"
    "\x01PID: Zelk 1.1a9\r"
    "\x01"
    "CHARSET: IBMPC\r";

// Runs on the example's German configuration. A test sets up its special condition first and then
// starts the failing run, so the condition is in place when the report is due.
class ErrorReportTest : public ::testing::Test {
 protected:
  // Ends the run with fatal error 5 [02] after the netmail directory is
  // known: the nodelist directory holds no list of that name.
  int runWithoutNodelist() {
    // Only this keyword changes, so tests can set others such as CC or OUTBOUND beforehand. Its
    // value returns in the error text as nodelist/nodelist.*.
    s.setConfig("NODELIST", "NODELIST nodelist");
    return s.run({"-N"});
  }

  Scenario s;
};

TEST_F(ErrorReportTest, FatalErrorAfterConfigurationSendsTheReport) {
  EXPECT_EQ(105, runWithoutNodelist());
  // In an empty netmail directory the numbering starts at 1, and the report is the only message.
  ASSERT_EQ((std::vector<std::string>{"1.msg"}), s.tree.list("netmail"));
  const StoredMessageView m = readStoredMessage(s.tree.read("netmail/1.msg"));
  EXPECT_EQ("Zelk 1.1a9", m.from);
  EXPECT_EQ("Hans Muster", m.to);
  EXPECT_EQ("Fehler bei der Programmausfuehrung!", m.subject);
  EXPECT_EQ(0, m.dest.node);
  EXPECT_EQ(2490, m.dest.net);
  EXPECT_EQ(0x0181, m.attributes);
  // Only the line with "öffnen" needs the conversion: the stored text is CP437, with one byte for
  // the ö where this source has two. The other lines are plain ASCII and the same in both.
  EXPECT_EQ(std::string(kKludges) +
                "Zelk wurde am 22.12.2026 um 12:00h mit einem Fehler beendet:\r"
                "\r" +
                utf8ToCp437("    Kann Datei nicht öffnen: nodelist/nodelist.* [02]\r") +
                "\r"
                "Bitte pruefe die Konfiguration und das Log von 2:2490/0.\r"
                "\r"
                "--- Zelk 1.1a9",
            m.text);
  // A fatal end has to clear these files away too, not just a normal one.
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
  EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
  const std::string log = s.logText();
  EXPECT_TRUE(contains(log, "Err#5 - Kann Datei nicht öffnen: nodelist/nodelist.* [02]\n"));
  EXPECT_TRUE(contains(log, "Netmail an 2:2490/0 geschrieben (NRM)\n"));
}

TEST_F(ErrorReportTest, FailureBeforeTheNetmailDirectoryIsKnownSendsNone) {
  // Without ZELK.INI the exit code is 105 as well, so only the empty netmail directory tells this
  // case from the one with a report.
  std::remove(s.tree.path("ZELK.INI").c_str());
  EXPECT_EQ(105, s.run());
  EXPECT_TRUE(s.tree.list("netmail").empty());
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
}

TEST_F(ErrorReportTest, FaultyConfigurationValueBeforeTheDirectoriesSendsNone) {
  // Here the file can be read, but the bad value ends the run before the netmail directory is
  // known, with a code of its own.
  s.setConfig("TYPE", "TYPE point");
  EXPECT_EQ(112, s.run({"-N"}));
  EXPECT_TRUE(s.tree.list("netmail").empty());
}

TEST_F(ErrorReportTest, MissingTemplateStillSendsTheReportWithoutText) {
  std::remove(s.tree.path("templates/ERROR.TPL").c_str());
  EXPECT_EQ(105, runWithoutNodelist());
  // The report still goes out under its usual number, with only the control lines and the closing
  // line as its text.
  ASSERT_EQ((std::vector<std::string>{"1.msg"}), s.tree.list("netmail"));
  // The empty work file gives the one empty line of an empty body.
  EXPECT_EQ(std::string(kKludges) + "\r--- Zelk 1.1a9",
            readStoredMessage(s.tree.read("netmail/1.msg")).text);
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
}

TEST_F(ErrorReportTest, TemplateWithoutBeginLineSendsTheReportWithoutText) {
  // The template has a line with %ERROR%, but no begin line ahead of it. Nothing of it may reach
  // the message, so the expected text is the same as with no template.
  s.tree.write("templates/ERROR.TPL", "; Fehler: %ERROR%\n");
  EXPECT_EQ(105, runWithoutNodelist());
  EXPECT_EQ(std::string(kKludges) + "\r--- Zelk 1.1a9",
            readStoredMessage(s.tree.read("netmail/1.msg")).text);
}

TEST_F(ErrorReportTest, ReportIsNumberedAfterTheLastReadMessageAndMakesNoCopy) {
  // With copies switched on, the directory listing below proves something: a copy of the report
  // would appear there as one more message.
  s.setConfig("CC", "CC YES");
  // The length 2 keeps the NUL: the file holds the number 7 in two bytes, low byte first. The
  // number after it, 8, is taken by 8.MSG, whose upper-case ending counts too, so the report
  // becomes 9.msg.
  s.tree.write("netmail/lastread", std::string("\x07\x00", 2));
  s.tree.write("netmail/8.MSG", "old");
  EXPECT_EQ(105, runWithoutNodelist());
  EXPECT_EQ((std::vector<std::string>{"8.MSG", "9.msg", "lastread"}), s.tree.list("netmail"));
  EXPECT_EQ("old", s.tree.read("netmail/8.MSG"));
}

TEST_F(ErrorReportTest, ReportThatCannotBeWrittenIsLoggedAndTheRunStillEnds) {
  s.host.refuseCreatesIn("netmail");
  // The code stays that of the error that ended the run; the failed report does not replace it.
  EXPECT_EQ(105, runWithoutNodelist());
  EXPECT_TRUE(
      contains(s.logText(), "Kann Netmail an 2:2490/0 nicht schreiben, Fehler aufgetreten\n"));
  EXPECT_TRUE(contains(s.consoleText(), "(Fehler bei Netmail)"));
  // The log still gets its closing line, and the files below are removed on this path too.
  EXPECT_TRUE(contains(s.logText(), "Zelk beendet ["));
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
  EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
}

TEST_F(ErrorReportTest, WorkFileThatCannotBeCreatedSendsNoReport) {
  s.tree.mkdir("ZELK.$$$");  // a directory stands where the work file would go
  EXPECT_EQ(105, runWithoutNodelist());
  // The report's text passes through the work file, so without it not even an empty message is
  // stored. ZELK.$$$ itself is not checked, as the test's own directory has that name.
  EXPECT_TRUE(s.tree.list("netmail").empty());
  EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
}

TEST_F(ErrorReportTest, ReportGoesToTheOutboundAddress) {
  s.setConfig("OUTBOUND", "OUTBOUND 2:2490/1");
  EXPECT_EQ(105, runWithoutNodelist());
  const StoredMessageView m = readStoredMessage(s.tree.read("netmail/1.msg"));
  // OUTBOUND moves both ends of the report: addressee, sender and the INTL line all name node 1
  // instead of 0.
  EXPECT_EQ(1, m.dest.node);
  EXPECT_EQ(1, m.orig.node);
  EXPECT_TRUE(contains(m.text, "\x01INTL 2:2490/1 2:2490/1\r"));
}

}  // namespace
}  // namespace zelk::testing
