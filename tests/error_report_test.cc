// Whole runs that end with a fatal error: the netmail report the
// coordinator gets once the netmail directory is known, and none before.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "scenario.h"

namespace zelk::testing {
namespace {

// The parts of a stored message a coordinator's reader shows.
struct ReadMessage {
  std::string from, to, subject;
  int destNode = 0, destNet = 0, origNode = 0, origNet = 0;
  int attributes = 0;
  std::string text;  // everything after the header, CP437
};

int word(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

std::string cstr(const std::string& b, size_t at) { return b.substr(at, b.find('\0', at) - at); }

ReadMessage readMessage(const std::string& b) {
  ReadMessage m;
  m.from = cstr(b, 0);
  m.to = cstr(b, 36);
  m.subject = cstr(b, 72);
  m.destNode = word(b, 166);
  m.origNode = word(b, 168);
  m.origNet = word(b, 172);
  m.destNet = word(b, 174);
  m.attributes = word(b, 186);
  m.text = b.substr(190);
  return m;
}

const char kKludges[] =
    "\x01INTL 2:2490/0 2:2490/0\r"
    "\x01"
    "FLAGS PVT K/S\r"
    "\x01PID: Zelk 1.1a9\r"
    "\x01"
    "CHARSET: IBMPC\r";

class ErrorReportTest : public ::testing::Test {
 protected:
  // Ends the run with fatal error 5 [02] after the netmail directory is
  // known: the nodelist directory holds no list of that name.
  int runWithoutNodelist() {
    s.setConfig("NODELIST", "NODELIST nodelist");
    return s.run({"-N"});
  }

  Scenario s;
};

TEST_F(ErrorReportTest, FatalErrorAfterConfigurationSendsTheReport) {
  EXPECT_EQ(105, runWithoutNodelist());
  ASSERT_EQ((std::vector<std::string>{"1.msg"}), s.tree.list("netmail"));
  const ReadMessage m = readMessage(s.tree.read("netmail/1.msg"));
  EXPECT_EQ("Zelk 1.1a9", m.from);
  EXPECT_EQ("Hans Muster", m.to);
  EXPECT_EQ("Fehler bei der Programmausfuehrung!", m.subject);
  EXPECT_EQ(0, m.destNode);
  EXPECT_EQ(2490, m.destNet);
  EXPECT_EQ(0x0181, m.attributes);
  EXPECT_EQ(std::string(kKludges) +
                "Zelk wurde am 22.12.2026 um 12:00h mit einem Fehler beendet:\r"
                "\r" +
                utf8ToCp437("    Kann Datei nicht öffnen: nodelist/nodelist.* [02]\r") +
                "\r"
                "Bitte pruefe die Konfiguration und das Log von 2:2490/0.\r"
                "\r"
                "--- Zelk 1.1a9",
            m.text);
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
  EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
  const std::string log = s.logText();
  EXPECT_TRUE(contains(log, "Err#5 - Kann Datei nicht öffnen: nodelist/nodelist.* [02]\n"));
  EXPECT_TRUE(contains(log, "Netmail an 2:2490/0 geschrieben (NRM)\n"));
}

TEST_F(ErrorReportTest, FailureBeforeTheNetmailDirectoryIsKnownSendsNone) {
  std::remove(s.tree.path("ZELK.INI").c_str());
  EXPECT_EQ(105, s.run());
  EXPECT_TRUE(s.tree.list("netmail").empty());
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
}

TEST_F(ErrorReportTest, FaultyConfigurationValueBeforeTheDirectoriesSendsNone) {
  s.setConfig("TYPE", "TYPE point");
  EXPECT_EQ(112, s.run({"-N"}));
  EXPECT_TRUE(s.tree.list("netmail").empty());
}

TEST_F(ErrorReportTest, MissingTemplateStillSendsTheReportWithoutText) {
  std::remove(s.tree.path("templates/ERROR.TPL").c_str());
  EXPECT_EQ(105, runWithoutNodelist());
  ASSERT_EQ((std::vector<std::string>{"1.msg"}), s.tree.list("netmail"));
  // The empty work file gives the one empty line of an empty body.
  EXPECT_EQ(std::string(kKludges) + "\r--- Zelk 1.1a9",
            readMessage(s.tree.read("netmail/1.msg")).text);
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
}

TEST_F(ErrorReportTest, TemplateWithoutBeginLineSendsTheReportWithoutText) {
  s.tree.write("templates/ERROR.TPL", "; Fehler: %ERROR%\n");
  EXPECT_EQ(105, runWithoutNodelist());
  EXPECT_EQ(std::string(kKludges) + "\r--- Zelk 1.1a9",
            readMessage(s.tree.read("netmail/1.msg")).text);
}

TEST_F(ErrorReportTest, ReportIsNumberedAfterTheLastReadMessageAndMakesNoCopy) {
  s.setConfig("CC", "CC YES");
  s.tree.write("netmail/lastread", std::string("\x07\x00", 2));
  s.tree.write("netmail/8.MSG", "old");
  EXPECT_EQ(105, runWithoutNodelist());
  EXPECT_EQ((std::vector<std::string>{"8.MSG", "9.msg", "lastread"}), s.tree.list("netmail"));
  EXPECT_EQ("old", s.tree.read("netmail/8.MSG"));
}

TEST_F(ErrorReportTest, ReportThatCannotBeWrittenIsLoggedAndTheRunStillEnds) {
  s.host.refuseCreatesIn("netmail");
  EXPECT_EQ(105, runWithoutNodelist());
  EXPECT_TRUE(
      contains(s.logText(), "Kann Netmail an 2:2490/0 nicht schreiben, Fehler aufgetreten\n"));
  EXPECT_TRUE(contains(s.consoleText(), "(Fehler bei Netmail)"));
  EXPECT_TRUE(contains(s.logText(), "Zelk beendet ["));
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
  EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
}

TEST_F(ErrorReportTest, WorkFileThatCannotBeCreatedSendsNoReport) {
  s.tree.mkdir("ZELK.$$$");  // a directory stands where the work file would go
  EXPECT_EQ(105, runWithoutNodelist());
  EXPECT_TRUE(s.tree.list("netmail").empty());
  EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
}

TEST_F(ErrorReportTest, ReportGoesToTheOutboundAddress) {
  s.setConfig("OUTBOUND", "OUTBOUND 2:2490/1");
  EXPECT_EQ(105, runWithoutNodelist());
  const ReadMessage m = readMessage(s.tree.read("netmail/1.msg"));
  EXPECT_EQ(1, m.destNode);
  EXPECT_EQ(1, m.origNode);
  EXPECT_TRUE(contains(m.text, "\x01INTL 2:2490/1 2:2490/1\r"));
}

}  // namespace
}  // namespace zelk::testing
