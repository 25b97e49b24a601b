// Whole runs that read the configuration and the flag definitions and end:
// exit codes, console and log lines, and the files a run leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_phase.h"
#include "run/run.h"
#include "run/sequence.h"
#include "scenario.h"

namespace zelk::testing {
namespace {

class FoundationTest : public ::testing::Test {
 protected:
  Scenario s;
};

TEST_F(FoundationTest, ExampleSetupReadsConfigurationAndFlagsAndEnds) {
  // A fresh data file begins a nodelist period: the net compiles its list.
  EXPECT_EQ(10, s.run({"-N"}));
  const auto lines = s.consoleLines();
  EXPECT_TRUE(hasLine(lines, "■ Lese ZELK.INI und initialisiere Basisdaten... ok"));
  EXPECT_TRUE(hasLine(lines, "■ Lese flags.ctl (Nodelist Flag Definitionen)... ok"));
  EXPECT_TRUE(
      hasLine(lines, "■ Lese ZELK.DAT (Internes und Verkettungen).... erstelle neue Datei"));
  EXPECT_TRUE(hasLine(lines, "■ Ignoriere Update-Files im Inbound Pfad"));
  EXPECT_TRUE(hasLine(lines, "■ Zelk beendet [0.0 Sekunden aktiv]"));
  EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
  // The log is created under the spelling the configuration gives it.
  EXPECT_TRUE(s.tree.exists("zelk.log"));
  EXPECT_FALSE(s.tree.exists("ZELK.LOG"));
}

TEST_F(FoundationTest, RunWithInboundShowsTheFlagDefinitionsRead) {
  // A fresh data file begins a nodelist period: the net compiles its list.
  EXPECT_EQ(10, s.run());
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Lese flags.ctl (Nodelist Flag Definitionen)... ok"));
}

TEST_F(FoundationTest, HelpEndsWithZeroWithoutLogging) {
  for (const char* arg : {"-h", "-?", "/H"}) {
    SCOPED_TRACE(arg);
    EXPECT_EQ(0, s.run({arg}));
    EXPECT_TRUE(contains(s.consoleText(), "■ Gültige Parameter sind..."));
    EXPECT_TRUE(
        contains(s.consoleText(), "  -I=<Pfad> Verwende eine andere Konfiguration statt ZELK.INI"));
    EXPECT_FALSE(s.tree.exists("zelk.log"));
    EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
  }
}

TEST_F(FoundationTest, MissingConfigurationIsFatalFiveWithCodeOne) {
  s.tree.write("ZELK.INI", "");
  std::remove(s.tree.path("ZELK.INI").c_str());
  EXPECT_EQ(105, s.run());
  const auto lines = s.consoleLines();
  EXPECT_TRUE(hasLine(lines, "■ Kann Datei nicht öffnen: ZELK.INI [01]"));
  EXPECT_TRUE(hasLine(lines, "■ Zelk beendet [0.0 Sekunden aktiv]"));
  EXPECT_EQ(1, s.host.console().bells());
  EXPECT_FALSE(s.tree.exists("zelk.log"));
  EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
}

struct FatalCase {
  const char* name;
  const char* file;     // "ZELK.INI" or "flags.ctl"
  const char* keyword;  // line replaced ("" adds a line)
  const char* line;
  int exitCode;
  const char* consoleLine;
};

const FatalCase kFatalCases[] = {
    {"NoDownlink", "ZELK.INI", "DOWNLINK", "", 107,
     "■ Fehler in ZELK.INI: DOWNLINK fehlt, muss aber angegeben werden"},
    {"NoBaud", "flags.ctl", "BAUD", "", 107,
     "■ Fehler in flags.ctl: BAUD fehlt, muss aber angegeben werden"},
    {"BadAddress", "ZELK.INI", "ADRESS", "ADRESS 2490/0", 101,
     "■ Ungültige Nodeadresse 2490/0 in Datei ZELK.INI"},
    {"BadAnswerAddress", "ZELK.INI", "DOWNLINK", "DOWNLINK 2:2490/100 PW \"\" hub100", 101,
     "■ Ungültige Nodeadresse hub100 in Datei ZELK.INI"},
    {"TypePoint", "ZELK.INI", "TYPE", "TYPE point", 112,
     "■ Fehler in ZELK.INI: Ungültiger Segment-Typ 'POINT'"},
    {"ArchiveIsBad", "ZELK.INI", "ARCHIVE", "ARCHIVE BAD\\", 121,
     "■ Bad-Verzeichnis und Archiv dürfen nicht gleich sein"},
    {"ArchiveIsNodelistDir", "ZELK.INI", "ARCHIVE", "ARCHIVE ./nodelist", 122,
     "■ Nodelist-Verz. und Archiv dürfen nicht gleich sein"},
    {"NoNodelist", "ZELK.INI", "NODELIST", "NODELIST nodelist", 105,
     "■ Kann Datei nicht öffnen: nodelist/nodelist.* [02]"},
    // The parser's errors name the line, the keyword or the word found, and
    // the cause.
    {"UnknownKeyword", "ZELK.INI", "INBOUND", "INBOUDN inbound", 102,
     "■ Fehler in ZELK.INI, Zeile 0: Unbekanntes Schlüsselwort 'INBOUDN'"},
    {"MissingParameter", "ZELK.INI", "NAME", "NAME", 108,
     "■ Fehler in ZELK.INI, Zeile 0: Parameter für NAME fehlt"},
    {"IllegalFlag", "ZELK.INI", "RELAX", "RELAX vielleicht", 109,
     "■ Fehler in ZELK.INI, Zeile 0: RELAX: 'vielleicht' ist kein Ja/Nein-Wert (YES oder NO, "
     "TRUE oder FALSE, ON oder OFF)"},
    {"PathTooLong", "ZELK.INI", "INBOUND",
     "INBOUND /var/spool/ftn/inbound/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     109,
     "■ Fehler in ZELK.INI, Zeile 0: INBOUND: der Wert '/var/spool/ftn/inbound/aaaaaaa...' ist "
     "zu lang (höchstens 79 Zeichen)"},
    {"DuplicateKeyword", "ZELK.INI", "", "UPLINK 2:24/0", 111,
     "■ Fehler in ZELK.INI, Zeile 0: UPLINK steht doppelt, darf aber nur einmal stehen"},
    // A value the parser takes as text but that names nothing usable.
    {"MisspeltWeekday", "ZELK.INI", "AUTOSEND", "AUTOSEND Freitg 20:30", 123,
     "■ Fehler in ZELK.INI: AUTOSEND Freitg: kein Wochentag (Montag bis Sonntag oder Monday bis "
     "Sunday, auch abgekürzt)"},
    {"MisspeltTime", "ZELK.INI", "PRESEND", "PRESEND Do 18:0o", 123,
     "■ Fehler in ZELK.INI: PRESEND 18:0o: keine Uhrzeit (Stunde 0 bis 23, Minute 0 bis 59, etwa "
     "20:30)"},
    {"UnknownCharset", "ZELK.INI", "LOGCHARSET", "LOGCHARSET latin1", 123,
     "■ Fehler in ZELK.INI: LOGCHARSET latin1: erlaubt sind CP437 und UTF8"},
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalConfigurationTest : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalConfigurationTest, EndsWithItsCodeAndText) {
  const FatalCase& c = GetParam();
  Scenario s;
  int lineNumber = 0;
  if (std::string(c.file) == "ZELK.INI") {
    lineNumber = s.setConfig(c.keyword, c.line);
  } else {
    lineNumber = s.setFlags(c.keyword, c.line);
  }
  EXPECT_EQ(c.exitCode, s.run({"-N"}));
  std::string expected = c.consoleLine;
  // Texts that name a line carry the number of the line that was changed.
  const std::string zero = "Zeile 0";
  const size_t at = expected.find(zero);
  if (at != std::string::npos)
    expected.replace(at + zero.size() - 1, 1, std::to_string(lineNumber));
  EXPECT_TRUE(hasLine(s.consoleLines(), expected)) << s.consoleText();
  EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
}

INSTANTIATE_TEST_SUITE_P(Cases, FatalConfigurationTest, ::testing::ValuesIn(kFatalCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FoundationTest, FaultInLineTwelveOfTheFlagsFileNamesIt) {
  std::string flags;
  for (int i = 1; i <= 11; ++i) flags += "; line " + std::to_string(i) + "\n";
  flags += "CALL CM\n";  // no description
  flags += "MAILER XA x\nENTRY V34 y\nBAUD 300\n";
  s.tree.write("flags.ctl", flags);
  EXPECT_EQ(108, s.run({"-N"}));
  EXPECT_TRUE(
      hasLine(s.consoleLines(), "■ Fehler in flags.ctl, Zeile 12: Parameter für CALL fehlt"));
  EXPECT_TRUE(
      contains(s.logText(),
               "! 12:00:00  Err#8 - Fehler in flags.ctl, Zeile 12: Parameter für CALL fehlt\n"));
}

TEST_F(FoundationTest, LogicRuleReachingSeventeenIncludesIsFatal) {
  // Sixteen includes of its own are fine; the seventeenth comes from Q.
  s.setFlags("LOGIC", "LOGIC P A1,A2,A3,A4,A5,A6,A7,A8,A9,B1,B2,B3,B4,B5,B6,Q");
  s.setFlags("", "LOGIC Q R");
  EXPECT_EQ(115, s.run({"-N"}));
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ NL Logik Fehler: mehr als 16 Einschlüsse für 'P'"));
}

TEST_F(FoundationTest, MasterWithSegmentSwitchNeedsForce) {
  s.setConfig("TYPE", "TYPE MASTER");
  EXPECT_EQ(116, s.run({"-N", "-Y"}));
  EXPECT_EQ(116, s.run({"-N", "/y"}));
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Fehler: Teilsegment für Master-Nodeliste angewählt"));
  EXPECT_EQ(10, s.run({"-N", "-Y", "-F"}));
  EXPECT_TRUE(hasLine(s.consoleLines(),
                      "■ Erstelle Master Nodeliste, kann kein einzelnes Segment erstellen"));
  EXPECT_EQ(0, s.run({"-N", "-P"}));
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Erstelle Master Nodeliste; Vorabposting nicht möglich"));
}

TEST_F(FoundationTest, StaleLockFileIsTakenOverSilently) {
  s.tree.write("ZELK.LOC", "left by a crashed run");
  // A fresh data file begins a nodelist period: the net compiles its list.
  EXPECT_EQ(10, s.run({"-N"}));
  EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
}

TEST_F(FoundationTest, CommandLineIsReadFromTheRight) {
  s.tree.write("A.INI", s.tree.read("ZELK.INI"));
  // -I=A.INI is applied last, so it wins; B.INI does not exist.
  EXPECT_EQ(10, s.run({"-N", "-I=A.INI", "-I=B.INI"}));
  EXPECT_TRUE(hasLine(s.consoleLines(), "■ Lese A.INI und initialisiere Basisdaten... ok"));
}

TEST_F(FoundationTest, InvalidArgumentsAreShownAndIgnored) {
  EXPECT_EQ(10, s.run({"-N", "-I", "foo", "-W", "-", "--frobnicate", "--"}));
  const auto lines = s.consoleLines();
  for (const char* arg : {"-I", "foo", "-W", "-", "--frobnicate", "--"}) {
    EXPECT_TRUE(
        hasLine(lines, std::string("■ Ungültiger Parameter '") + arg + "', werde ihn ignorieren"))
        << arg;
  }
  EXPECT_TRUE(hasLine(lines, "■ Lese ZELK.INI und initialisiere Basisdaten... ok"));
}

TEST_F(FoundationTest, HelpAfterOtherSwitchesStillEndsTheRun) {
  // -F is applied first (arguments are taken from the right), then -h ends
  // the run before the configuration is read.
  EXPECT_EQ(0, s.run({"-h", "-F"}));
  EXPECT_FALSE(contains(s.consoleText(), "Lese ZELK.INI"));
  EXPECT_EQ(0, s.run({"-F", "-h"}));
  EXPECT_FALSE(contains(s.consoleText(), "Lese ZELK.INI"));
}

}  // namespace
}  // namespace zelk::testing

namespace zelk::testing {
namespace {

class LogTest : public ::testing::Test {
 protected:
  Scenario s;
};

TEST_F(LogTest, ShortFormatByteForByte) {
  s.setConfig("LOGLEVEL", "LOGLEVEL 3");
  s.setConfig("LOGTYPE", "LOGTYPE 3");  // any type but 2 is the short format
  s.setClock(1996, 12, 21, 14, 3, 7);
  // A fresh data file begins a nodelist period: the net compiles its list.
  EXPECT_EQ(10, s.run({"-N"}));
  EXPECT_EQ(
      "\n----------  Sat, 21.December '96  Zelk 1.1a9\n"
      "- 14:03:07  === Vielen Dank für das Testen von Alpha-Software ===\n"
      "+ 14:03:07  Und los geht's... [500000 Byte frei]\n"
      "- 14:03:07  Lese Konfigurations-Datei: ZELK.INI\n"
      "# 14:03:07  Erstelle (neue) Datendatei: ZELK.DAT\n"
      "- 14:03:07  Hauptadresse: 2:2490/0, erstelle ein NET Segment\n"
      "- 14:03:07  Weitere AKAs: 2:2490/1\n"
      "+ 14:03:07  Bearbeite Nodelist: NODELIST\\NET2490.351\n"
      "- 14:03:07  Berechnete CRC: 29872\n"
      "- 14:03:07  Schreibe Daten in die Datei ZELK.DAT\n"
      "+ 14:03:07  Zelk beendet [0.0 Sekunden aktiv]\n",
      s.logText());
}

TEST_F(LogTest, DatedFormatByteForByte) {
  s.setConfig("LOGLEVEL", "LOGLEVEL 3");
  s.setConfig("LOGTYPE", "LOGTYPE 2");
  s.setClock(2001, 3, 5, 9, 8, 7);
  // A fresh data file begins a nodelist period: the net compiles its list.
  EXPECT_EQ(10, s.run({"-N"}));
  EXPECT_EQ(
      "\n"
      "- 05 Mar 09:08:07 Zelk === Vielen Dank für das Testen von Alpha-Software ===\n"
      "+ 05 Mar 09:08:07 Zelk Und los geht's... [500000 Byte frei]\n"
      "- 05 Mar 09:08:07 Zelk Lese Konfigurations-Datei: ZELK.INI\n"
      "# 05 Mar 09:08:07 Zelk Erstelle (neue) Datendatei: ZELK.DAT\n"
      "- 05 Mar 09:08:07 Zelk Hauptadresse: 2:2490/0, erstelle ein NET Segment\n"
      "- 05 Mar 09:08:07 Zelk Weitere AKAs: 2:2490/1\n"
      "+ 05 Mar 09:08:07 Zelk Bearbeite Nodelist: NODELIST\\NET2490.351\n"
      "- 05 Mar 09:08:07 Zelk Berechnete CRC: 44121\n"
      "- 05 Mar 09:08:07 Zelk Schreibe Daten in die Datei ZELK.DAT\n"
      "+ 05 Mar 09:08:07 Zelk Zelk beendet [0.0 Sekunden aktiv]\n",
      s.logText());
}

TEST_F(LogTest, LevelIsClampedIntoOneToFour) {
  struct Case {
    const char* level;
    bool details;  // level-3 lines written
    bool normal;   // level-2 lines written
  };
  const Case cases[] = {{"0", false, false}, {"-3", false, false}, {"1", false, false},
                        {"2", false, true},  {"9", true, true},    {"4", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Scenario run;
    run.setConfig("LOGLEVEL", std::string("LOGLEVEL ") + c.level);
    EXPECT_EQ(10, run.run({"-N"}));  // the first run compiles
    const std::string log = run.logText();
    EXPECT_EQ(c.details, contains(log, "Lese Konfigurations-Datei"));
    EXPECT_EQ(c.normal, contains(log, "Zelk beendet"));
    EXPECT_TRUE(contains(log, "----------  Tue, 22.December '26  Zelk 1.1a9\n"));
  }
}

TEST_F(LogTest, FatalErrorIsLoggedAtLevelZeroWhateverTheLevel) {
  s.setConfig("LOGLEVEL", "LOGLEVEL 1");
  s.setConfig("TYPE", "TYPE POINT");
  EXPECT_EQ(112, s.run({"-N"}));
  EXPECT_TRUE(contains(
      s.logText(), "! 12:00:00  Err#12 - Fehler in ZELK.INI: Ungültiger Segment-Typ 'POINT'\n"));
}

// Rewrites every directory and file keyword of the example configuration.
void relocate(Scenario& s, const std::string& prefix, const std::string& sep) {
  const char* const dirs[][2] = {{"INBOUND", "inbound"},      {"NETMAIL", "netmail"},
                                 {"FILES", "files"},          {"BAD", "bad"},
                                 {"ARCHIVE", "archive"},      {"NLPATH", "nodelist"},
                                 {"TEMPLATE", "templates"},   {"SECURE", "secure"},
                                 {"HEADER", "header.txt"},    {"FOOTER", "footer.txt"},
                                 {"FLAGS", "flags.ctl"},      {"LOG", "zelk.log"},
                                 {"SEMAPHORE", "nlnew.flag"}, {"LISTFILE", "net2490.seg"}};
  for (const auto& d : dirs) s.setConfig(d[0], std::string(d[0]) + " " + prefix + sep + d[1]);
}

TEST(PathTest, LinuxPathsInLowerCaseWork) {
  Scenario s;
  s.tree.mkdir("srv/ftn");
  for (const char* name : {"inbound", "netmail", "files", "bad", "archive", "nodelist", "templates",
                           "secure", "header.txt", "footer.txt", "flags.ctl"}) {
    std::rename(s.tree.path(name).c_str(), s.tree.path(std::string("srv/ftn/") + name).c_str());
  }
  relocate(s, "/srv/ftn", "/");
  s.tree.write("srv/ftn/NLNEW.FLAG", "left by the last run");
  // A fresh data file begins a nodelist period: the net compiles its list.
  EXPECT_EQ(10, s.run()) << s.consoleText();
  EXPECT_TRUE(s.tree.exists("srv/ftn/zelk.log"));
  // The semaphore of the last run went at the start; this run's is created
  // under the spelling configured.
  EXPECT_FALSE(s.tree.exists("srv/ftn/NLNEW.FLAG"));
  EXPECT_EQ("", s.tree.read("srv/ftn/nlnew.flag"));
  EXPECT_TRUE(contains(s.logText(""), "Lese Konfigurations-Datei: ZELK.INI"));
}

TEST(PathTest, DosPathsWorkOnATreeInLowerCase) {
  Scenario s;
  s.tree.mkdir("fido");
  for (const char* name : {"inbound", "netmail", "files", "bad", "archive", "nodelist", "templates",
                           "secure", "header.txt", "footer.txt", "flags.ctl"}) {
    std::rename(s.tree.path(name).c_str(), s.tree.path(std::string("fido/") + name).c_str());
  }
  relocate(s, "C:\\FIDO", "\\");
  EXPECT_EQ(10, s.run()) << s.consoleText();
  EXPECT_TRUE(
      hasLine(s.consoleLines(), "■ Lese /fido/flags.ctl (Nodelist Flag Definitionen)... ok"));
  // The log is created in the existing directory under the name as written.
  EXPECT_TRUE(s.tree.exists("fido/zelk.log"));
}

}  // namespace
}  // namespace zelk::testing

namespace zelk::testing {
namespace {

// The end of a run that compiled a new nodelist creates the semaphore
// under the spelling the configuration gives it.
TEST(SemaphoreTest, CreatedInTheConfiguredSpellingAfterACompile) {
  Scenario s;
  s.setConfig("SEMAPHORE", "SEMAPHORE flags/nl.flag");
  s.tree.mkdir("flags");
  zelk::Run run(s.host);
  run.state.today = s.host.today();
  readMainConfiguration(run);
  EXPECT_EQ("FLAGS/NL.FLAG", *run.config.SEMAPHORE);
  run.state.nodelistCompiled = true;
  int code = -1;
  try {
    finishRun(run);
  } catch (const RunEnded& ended) {
    code = ended.exitCode;
  }
  EXPECT_EQ(10, code);
  EXPECT_EQ(std::vector<std::string>{"nl.flag"}, s.tree.list("flags"));
}

}  // namespace
}  // namespace zelk::testing

namespace zelk::testing {
namespace {

// Packets are named by appending to SECURE: a value written without its
// closing separator must still put them into the directory.
TEST(SecureTest, DirectoryGetsItsSeparatorAndKeepsItsLetters) {
  for (const auto& [written, expected] : std::vector<std::pair<std::string, std::string>>{
           {"SECURE secure", "secure\\"},
           {"SECURE /secure", "/secure/"},  // the fake host's root is the tree
           {"SECURE secure\\", "secure\\"}}) {
    Scenario s;
    s.setConfig("SECURE", written);
    zelk::Run run(s.host);
    run.state.today = s.host.today();
    readMainConfiguration(run);
    EXPECT_EQ(expected, *run.config.SECURE) << written;
  }
}

}  // namespace
}  // namespace zelk::testing
