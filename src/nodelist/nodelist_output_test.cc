// The compiled nodelist around its entries: a whole small nodelist byte
// for byte with the example flag definitions, its checksum confirmed by
// ifcico's nlpatch, the day-number names, the old list of a MASTER, and
// the old list kept whatever fails.
#include "nodelist/nodelist_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "config/config_phase.h"
#include "host/cp437.h"
#include "host/fake_host.h"
#include "run/catalogue_names.h"
#include "run/run.h"
#include "support/nodelist_check.h"
#include "support/temp_tree.h"
#include "support/unit_run.h"

namespace zelk {
namespace {

using testing::nlpatchProgram;
using testing::nlpatchVerdict;
using testing::readHostFile;
using testing::TempTree;

// CR LF in place of every LF.
std::string dosLines(const std::string& text) {
  // Expects bare LF in the text: a CR already there would be doubled, since one is put before each
  // LF without looking back.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The nodelist the fixture compiles on Friday, 15 March 1996 at 14:05 with
// the example HEADER, FOOTER and flag definitions, worked out by hand.
const std::string kCompiled = dosLines(
    ";A FidoNet nodelist for Friday, March 15, 1996 -- Day number 075 : 56903\n"
    ";S\n"
    ";S  Nodeliste des Netzes 2:2490 (Musterstadt und Umgebung)\n"
    ";S  Netzkoordinator: Hans Muster, 2:2490/0\n"
    ";S\n"
    ";S  Aenderungen bitte als Update-Datei an 2:2490/0 schicken.\n"
    ";S\n"
    ";\n"
    "Zone,2,Europe,Musterstadt,Hans_Muster,49-30-1234567,300,CM,XA\n"
    ";\n"
    "Host,2490,Net_2490,Musterstadt,Hans_M?ller,49-30-1234568,9600,CM,V32B\n"
    ",1,Erste_Box,Musterstadt,Eva_Beispiel,49-30-7654321,9600,V34,IBN\n"
    ";S\n"
    ";S\n"
    ";S Liste der unterstuetzten Calling Flags\n"
    ";S --------------------------------------\n"
    ";S\n"
    ";S   Flag  Bedeutung\n"
    ";S\n"
    ";S     CM  Accepts mail 24 hours a day\n"
    ";S    ICM  Accepts mail 24 hours a day over the Internet only\n"
    ";S     MO  Mail only: no human callers\n"
    ";S     LO  Accepts calls from listed systems only\n"
    ";S     MN  No compression of mail packets\n"
    ";S\n"
    ";S\n"
    ";S Liste der gueltigen Mailerflags\n"
    ";S -------------------------------\n"
    ";S\n"
    ";S   Flag  Bedeutung\n"
    ";S\n"
    ";S     XA  Bark and WaZOO file and update requests\n"
    ";S     XB  Bark file and update requests, WaZOO file requests\n"
    ";S     XC  Bark file requests, WaZOO file and update requests\n"
    ";S     XP  Bark file and update requests\n"
    ";S     XR  Bark and WaZOO file requests\n"
    ";S     XW  WaZOO file requests\n"
    ";S     XX  WaZOO file and update requests\n"
    ";S\n"
    ";S\n"
    ";S Liste der gueltigen Nodelistflags\n"
    ";S ---------------------------------\n"
    ";S\n"
    ";S   Flag  Bedeutung\n"
    ";S\n"
    ";S    V22  ITU-T V.22, 1200 bps\n"
    ";S    V29  ITU-T V.29, 9600 bps half duplex\n"
    ";S    V32  ITU-T V.32, 9600 bps\n"
    ";S   V32B  ITU-T V.32bis, 14400 bps\n"
    ";S   V32T  V.32terbo, 19200 bps\n"
    ";S    V33  ITU-T V.33\n"
    ";S    V34  ITU-T V.34, 28800 bps and up\n"
    ";S    V42  LAP-M error correction with fallback to MNP\n"
    ";S   V42B  LAP-M error correction and V.42bis compression\n"
    ";S   V90C  ITU-T V.90 client\n"
    ";S   V90S  ITU-T V.90 server\n"
    ";S    X2C  US Robotics x2 client\n"
    ";S    X2S  US Robotics x2 server\n"
    ";S    VFC  V.Fast Class, 28800 bps\n"
    ";S    HST  USR Courier HST\n"
    ";S    H14  USR Courier HST 14400 bps\n"
    ";S    H16  USR Courier HST 16800 bps\n"
    ";S    H96  Hayes V9600\n"
    ";S    ZYX  ZyXEL series\n"
    ";S    Z19  ZyXEL 19200 bps\n"
    ";S    MAX  Microcom AX/96xx series\n"
    ";S    PEP  Packet Ensemble Protocol\n"
    ";S    CSP  Compucom Speedmodem\n"
    ";S    MNP  Microcom Networking Protocol error correction\n"
    ";S    X75  ISDN, X.75\n"
    ";S  V110L  ISDN, V.110 19200 bps\n"
    ";S  V110H  ISDN, V.110 38400 bps\n"
    ";S  V120L  ISDN, V.120 56 kbps\n"
    ";S  V120H  ISDN, V.120 64 kbps\n"
    ";S   ISDN  ISDN, other protocols\n"
    ";S\n"
    ";S\n"
    ";S Liste spezieller Nodelistflags\n"
    ";S ------------------------------\n"
    ";S\n"
    ";S   Flag  Bedeutung\n"
    ";S\n"
    ";S    IBN  BinkP, port 24554\n"
    ";S    IFC  raw ifcico (EMSI over TCP), port 60179\n"
    ";S    ITN  Telnet, port 23\n"
    ";S    IVM  VModem, port 3141\n"
    ";S    IFT  FTP, port 21\n"
    ";S    INA  Internet host name or address for all protocols\n"
    ";S     IP  Another Internet protocol, see the value\n"
    ";S    IMI  Internet mail gateway (MIME)\n"
    ";S    ITX  Internet mail gateway (TransX)\n"
    ";S    IUC  Internet mail gateway (uuencode)\n"
    ";S    ISE  Internet mail gateway (SEAT)\n"
    ";S    IEM  Internet mail gateway (other encoding)\n"
    ";S   INO4  No IPv4 address: IPv6 only\n"
    ";S   PING  Answers PING netmail\n"
    ";S  TRACE  Answers TRACE netmail\n"
    ";S  GUUCP  Gateway to the UUCP domain\n"
    ";S      U  User flags follow\n"
    ";S    ZEC  Zone echomail coordinator\n"
    ";S    REC  Region echomail coordinator\n"
    ";S    NEC  Net echomail coordinator\n"
    ";S     NC  Net coordinator\n"
    ";S    ENC  Accepts encrypted mail\n"
    ";S    CDP  Accepts CDP mail\n"
    ";S    NPK  No packed mail\n"
    ";S    RPK  Routes packed mail only\n"
    ";S    SMH  Secure Mail Hub\n"
    ";S\n"
    ";S\n"
    ";S\n"
    ";S  Ende der Nodeliste des Netzes 2:2490.\n"
    ";S\n"
    ";S\n"
    ";S Nodelist generated by Zelk 1.1a9 on Friday, March 15, 1996 - 14:05h\n");

// Sets up a MASTER on day 75 of 1996 with the example files in a temporary tree, and lets each
// test compile the same three entries through startNodelist and finishNodelist. The tests vary
// only the day numbers, the segment type, the directory or a failure, so one expected text,
// kCompiled, serves them all. Its members are public because expectFailedCompile, a plain
// function, works on the fixture too.
class NodelistOutputTest : public ::testing::Test, public testing::UnitRun {
 public:
  NodelistOutputTest() {
    // The clock is fixed because the date goes into the first and the closing line and 14:05 into
    // the closing line; the 30 seconds show up nowhere.
    host.setClock(Date{15, 3, 1996, 0}, TimeOfDay{14, 5, 30, 0});
    run.state.today = host.today();
    run.state.startTime = host.timeOfDay();
    run.config.HEADER = "HEADER.TXT";
    run.config.FOOTER = "FOOTER.TXT";
    run.config.FLAGS = "FLAGS.CTL";
    run.config.domainName = "FidoNet";
    // With this the byte \x81 in the Host entry comes out as "?", which is why kCompiled has
    // Hans_M?ller.
    run.config.SEVENBIT = true;
    run.config.segmentType = SegmentType::Master;
    // The expected text holds the lines of these example files, so a change to one of them needs
    // kCompiled and its checksum 56903 worked out again.
    const std::string examples = testing::sourceDir() + "/examples/";
    tree.write("HEADER.TXT", readHostFile(examples + "header.txt"));
    tree.write("FOOTER.TXT", readHostFile(examples + "footer.txt"));
    tree.write("FLAGS.CTL", readHostFile(examples + "flags.ctl"));
    tree.mkdir("NL");
    openLog(run, "ZELK.LOG", 1);
    // The checksum is logged at level 3, so a level below that would keep it out of the log and
    // fail the test that looks for it.
    run.log.level = 4;
    // Needs config.FLAGS, FLAGS.CTL and the log from above; finishNodelist later writes the flag
    // lists out of run.flags.
    readFlagDefinitions(run);
    host.console().finish();
    // Taken after finish(), so that a line still open from the set-up is counted here and does not
    // turn up in what console() returns.
    consoleStart = host.console().lines().size();
  }

  // Compiles a nodelist of the given day number with three entries, as the
  // merge does: returns the exit code of a run it ended, -1 otherwise.
  int compile(int dayNumber, const std::string& oldName, int oldDayNumber,
              int failWritesBeforeFinish = -1) {
    try {
      // Opens the status line that finishNodelist goes on with: its " -> NODELIST.075" is joined
      // to the old name shown here.
      showStatus(run, kCurrentListStatus, StatusPlacement::NewBullet, {oldName});
      auto header = host.openRead(run.config.HEADER);
      EXPECT_TRUE(header);
      NodelistWriter writer;
      // This number goes into the first line and the file name, while finishNodelist takes today's
      // number from the clock. The two are the same only for day 75, which lets a test compile
      // list 351 on that day.
      startNodelist(run, *header, dayNumber, writer);
      writeNodelistLine(writer, "Zone,2,Europe,Musterstadt,Hans_Muster,49-30-1234567,300,CM,XA");
      writeNodelistLine(writer, ";");
      // \x81 is the u umlaut in code page 437, the one byte above 7 bits in the three entries.
      writeNodelistLine(writer,
                        "Host,2490,Net_2490,Musterstadt,Hans_M\x81ller,49-30-1234568,9600,CM,V32B");
      writeNodelistLine(writer, ",1,Erste_Box,Musterstadt,Eva_Beispiel,49-30-7654321,9600,V34,IBN");
      // Set only after the entries, so that the failure belongs to finishNodelist and not to the
      // creation of the file; -1 leaves the host writing normally.
      if (failWritesBeforeFinish >= 0) host.failWritesAfter(failWritesBeforeFinish);
      finishNodelist(run, writer, run.config.NLPATH + oldName, oldDayNumber);
    } catch (const RunEnded& e) {
      // The exit code is 100 plus the number of the fatal error: 105 for a file that cannot be
      // opened, 114 for a list that cannot be put in place.
      return e.exitCode;
    }
    return -1;
  }

  // The console lines shown since the fixture was set up, in UTF-8.
  std::vector<std::string> console() {
    // Ends a line still being built; without this the last status line might be missing from
    // lines().
    host.console().finish();
    std::vector<std::string> out;
    const auto& lines = host.console().lines();
    // The console holds code page 437, while the expected strings in this source are UTF-8 and
    // contain the bullet and umlauts.
    for (size_t i = consoleStart; i < lines.size(); ++i) out.push_back(cp437ToUtf8(lines[i]));
    return out;
  }

  bool logHas(const std::string& text) {
    // Log lines may still wait in memory, so they are written out before the file is read. The
    // text is searched for in code page 437, the form the log has on disk, and may stand anywhere
    // in a line.
    flushLog(run);
    return tree.read("ZELK.LOG").find(utf8ToCp437(text)) != std::string::npos;
  }

  size_t consoleStart = 0;
};

// Old number 74 against 75 today takes the branch that deletes oldPath, and the single name left
// in NL also shows that no work file stayed behind. The empty string before the bullet is the
// blank line that a new bullet starts with.
TEST_F(NodelistOutputTest, MasterOnANewDayWritesTheWholeListAndDeletesTheOldOne) {
  tree.write("NL/NODELIST.074", "old list\r\n");
  EXPECT_EQ(-1, compile(75, "NODELIST.074", 74));
  EXPECT_EQ(std::vector<std::string>{"NODELIST.075"}, tree.list("NL"));
  EXPECT_EQ(kCompiled, tree.read("NL/NODELIST.075"));
  EXPECT_EQ((std::vector<std::string>{"", "■ Aktualisiere NODELIST.074 -> NODELIST.075"}),
            console());
  // The same number as at the end of the first line of kCompiled, so the log and the file are
  // checked against each other.
  EXPECT_TRUE(logHas("Berechnete CRC: 56903"));
  EXPECT_TRUE(logHas("Nodelist umbenannt nach: NODELIST.075"));
}

// No NODELIST.074 is written here, so the compile also shows that deleting an old list that does
// not exist does not end the run.
TEST_F(NodelistOutputTest, NlpatchAgreesWithTheChecksum) {
  const std::string program = nlpatchProgram();
  // The program is an optional install, so its absence skips the test and does not fail it.
  if (program.empty()) {
    GTEST_SKIP() << "ifcico's nlpatch is not installed (apt-get install ifcico): "
                    "the checksum is not confirmed by an independent program";
  }
  ASSERT_EQ(-1, compile(75, "NODELIST.074", 74));
  const std::string compiled = tree.read("NL/NODELIST.075");
  std::string rebuilt;
  EXPECT_EQ(0, nlpatchVerdict(program, compiled, rebuilt));
  EXPECT_EQ(compiled, rebuilt);  // it checked exactly these bytes

  std::string altered = compiled;
  // Both names have 9 characters, so only the content changes and not the length. The verdict 4
  // then shows that the 0 above was earned by the checksum and is not given to just any list.
  altered.replace(altered.find("Erste_Box"), 9, "Zweite_Bx");
  EXPECT_EQ(4, nlpatchVerdict(program, altered, rebuilt));
}

// With 75 on both sides the new list simply takes the place of the old one. NODELIST.074 stays
// although it is of another day, because finishNodelist deletes nothing but the oldPath it is
// given, and the console line has no arrow.
TEST_F(NodelistOutputTest, MasterTwiceOnOneDayReplacesTheListAndDeletesNothing) {
  tree.write("NL/NODELIST.074", "older list\r\n");
  tree.write("NL/NODELIST.075", "this morning's list\r\n");
  EXPECT_EQ(-1, compile(75, "NODELIST.075", 75));
  EXPECT_EQ((std::vector<std::string>{"NODELIST.074", "NODELIST.075"}), tree.list("NL"));
  EXPECT_EQ(kCompiled, tree.read("NL/NODELIST.075"));
  EXPECT_EQ("older list\r\n", tree.read("NL/NODELIST.074"));
  EXPECT_EQ((std::vector<std::string>{"", "■ Aktualisiere NODELIST.075"}), console());
  EXPECT_FALSE(logHas("umbenannt"));
}

// Here 351 differs from today's 75, yet nothing is deleted or renamed, because that also needs a
// MASTER. The list keeps its received number next to the date of the run.
TEST_F(NodelistOutputTest, OtherTypesKeepTheNumberOfTheirList) {
  run.config.segmentType = SegmentType::Net;
  tree.write("NL/NODELIST.351", "received list\r\n");
  EXPECT_EQ(-1, compile(351, "NODELIST.351", 351));
  EXPECT_EQ(std::vector<std::string>{"NODELIST.351"}, tree.list("NL"));
  const std::string list = tree.read("NL/NODELIST.351");
  // Compared only up to the " : " before the checksum; the line below then compares all that
  // follows the first line with the MASTER's list.
  EXPECT_EQ(";A FidoNet nodelist for Friday, March 15, 1996 -- Day number 351 : ",
            list.substr(0, list.find(" : ") + 3));
  EXPECT_EQ(kCompiled.substr(kCompiled.find("\r\n")), list.substr(list.find("\r\n")));
}

// A failed compile: the run ended with the exit code, the console shows the
// fatal error, and the old list is all there is in NL.
void expectFailedCompile(NodelistOutputTest& t, int failWrites, int exitCode,
                         const std::string& message) {
  // The old number is always 74, so a compile that went through would have deleted the old list;
  // the checks below would notice that.
  EXPECT_EQ(exitCode, t.compile(75, "NODELIST.074", 74, failWrites));
  // Lifts the write failure before the console and the files are looked at.
  t.host.failWritesAfter(-1);
  const std::vector<std::string> lines = t.console();
  // Looks for the message anywhere, since the status line for the old list comes before it.
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "■ " + message))
      << ::testing::PrintToString(lines);
  // One name in NL means that neither a NODELIST.075 nor a work file was left there.
  EXPECT_EQ(std::vector<std::string>{"NODELIST.074"}, t.tree.list("NL"));
  EXPECT_EQ("old list\r\n", t.tree.read("NL/NODELIST.074"));
}

TEST_F(NodelistOutputTest, MissingFooterEndsTheRunAndKeepsTheOldList) {
  tree.write("NL/NODELIST.074", "old list\r\n");
  // The file goes missing after the set-up, so startNodelist and the entries succeed and the run
  // ends halfway through finishNodelist, with the new list begun but not committed.
  host.remove("FOOTER.TXT");
  expectFailedCompile(*this, -1, 105, "Kann Datei nicht öffnen: FOOTER.TXT [16]");
}

TEST_F(NodelistOutputTest, FullDiskEndsTheRunAndKeepsTheOldList) {
  tree.write("NL/NODELIST.074", "old list\r\n");
  // Completing the file and putting it in place report the same error with the same two names, so
  // the test holds whichever of the two steps meets the full disk.
  expectFailedCompile(*this, 0, 114,
                      "Fehler beim Kopieren/Verschieben: NL/NODELIST.$$$ -> NL/NODELIST.075");
}

TEST_F(NodelistOutputTest, UnwritableDirectoryEndsTheRunAndKeepsTheOldList) {
  tree.write("NL/NODELIST.074", "old list\r\n");
  // There is no such directory in the tree, so the run already ends in startNodelist, with code 13
  // and before any entry. NL is no longer the target, and its list must be as it was.
  run.config.NLPATH = "NOWHERE\\";
  expectFailedCompile(*this, -1, 105, "Kann Datei nicht öffnen: NOWHERE/NODELIST.075 [13]");
}

TEST(NodelistNamesTest, DayNumbersInThreeDigits) {
  Configuration config;
  config.NLPATH = "C:\\NL\\";
  // The dot belongs to NODELIST itself; the path functions add none.
  config.NODELIST = "NODELIST.";
  struct Case {
    Date date;
    const char* name;
  };
  // Day 1 shows the leading zeros. 1 March is 31 + 29 + 1 = 61 in the leap year 1996 but 60 in
  // 1997, and 31 December 1996 reaches 366, the highest day number there is.
  const std::vector<Case> cases = {
      {{1, 1, 1996, 1}, "NODELIST.001"},  {{1, 1, 2025, 3}, "NODELIST.001"},
      {{1, 3, 1996, 5}, "NODELIST.061"},  {{1, 3, 1997, 6}, "NODELIST.060"},
      {{15, 3, 1996, 5}, "NODELIST.075"}, {{31, 12, 1996, 2}, "NODELIST.366"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, nodelistName(config, dayNumber(c.date)));
    EXPECT_EQ(std::string("C:\\NL\\") + c.name, nodelistPath(config, dayNumber(c.date)));
  }
  // The work name carries no day number, so it is the same whichever list is compiled.
  EXPECT_EQ("C:\\NL\\NODELIST.$$$", nodelistWorkPath(config));
}

}  // namespace
}  // namespace zelk
