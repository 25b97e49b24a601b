// What a coordinator meets first, in whole runs: the version and the help,
// the check of a setup that changes nothing, the quiet mode for cron, and
// a configuration, templates and a log in UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "scenario.h"

namespace zelk::testing {
namespace {

using Lines = std::vector<std::string>;

// Every file below the tree with its bytes and its time: two snapshots are
// equal when nothing was written, created, renamed or removed.
std::map<std::string, std::string> snapshot(const TempTree& tree) {
  // Keys are paths relative to the root. A directory gets a trailing slash and an empty value, so
  // an empty directory that appears or vanishes changes the map too, and a directory cannot pass
  // for a file of the same name.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root())) {
    // The +1 drops the separator after the root, which relies on root() carrying no trailing
    // slash.
    const std::string relative = entry.path().string().substr(tree.root().size() + 1);
    if (entry.is_directory()) {
      files[relative + "/"] = "";
      continue;
    }
    // The time goes in front of the bytes so that a file rewritten with the same content still
    // makes a difference.
    const auto time = entry.last_write_time().time_since_epoch().count();
    files[relative] = std::to_string(time) + ":" + tree.read(relative);
  }
  return files;
}

// The update of the example's hub 100, as it arrives.
void dropHub100Update(Scenario& s) {
  s.tree.write("inbound/0224900100.UPD",
               readHostFile(sourceDir() + "/examples/week/mon-0224900100.UPD"));
}

// Bytes of the first .msg file in the order list() gives, or an empty string when there is none,
// so that a contains() on the result then fails. The length test comes first because size() - 4
// would wrap around for a shorter name and make substr throw.
std::string answerBytes(const Scenario& s) {
  for (const std::string& name : s.tree.list("netmail"))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".msg")
      return s.tree.read("netmail/" + name);
  return "";
}

TEST(VersionAndHelpTest, TouchNoFileAndEndWithZero) {
  for (const char* arg : {"--version", "-V", "/v", "--VERSION"}) {
    SCOPED_TRACE(arg);
    Scenario s;
    const auto before = snapshot(s.tree);
    EXPECT_EQ(0, s.run({"-F", arg}));
    // Comparing the whole vector, not searching it, proves that nothing but the version is
    // printed.
    EXPECT_EQ(Lines{"Zelk 1.1a9"}, s.consoleLines());
    EXPECT_EQ(before, snapshot(s.tree));
  }
  for (const char* arg : {"--help", "-h", "-?", "--Help"}) {
    SCOPED_TRACE(arg);
    Scenario s;
    // Taken before the lock exists and compared after its release, so that the lock of the other
    // run does not count as a change.
    const auto before = snapshot(s.tree);
    // Quiet or not, and while another run holds the lock.
    FakeHost other(s.tree.root());
    ASSERT_TRUE(other.acquireLock("ZELK.LOC"));
    EXPECT_EQ(0, s.run({arg, "-Q"}));
    const std::string shown = s.consoleText();
    EXPECT_TRUE(contains(shown, "■ Gültige Parameter sind...\n")) << shown;
    EXPECT_TRUE(contains(shown, "  --check   Einrichtung prüfen, ohne etwas zu verändern\n"));
    EXPECT_TRUE(
        contains(shown, "  -Q        Still: nur ausgeben, was fehlschlug (auch --quiet)\n"));
    // The text of a run turned away by the lock must be absent, as the help comes without taking
    // it.
    EXPECT_FALSE(contains(shown, "Zelk läuft schon"));
    other.releaseLock();
    EXPECT_EQ(before, snapshot(s.tree));
  }
}

// --- The check of a setup ----------------------------------------------------

class CheckTest : public ::testing::Test {
 protected:
  // The member s is built before this body runs, so the tree already stands when the extra files
  // go in.
  CheckTest() {
    // What a run would change: a semaphore it removes, a leftover work
    // file it cleans up.
    s.tree.write("nlnew.flag", "");
    s.tree.write("nodelist/.zelk-Ab12Cd", "left by a killed run");
    dropHub100Update(s);
  }
  Scenario s;
};

TEST_F(CheckTest, GoodSetupIsShownAndNothingChanges) {
  // A run under way does not keep the check from looking.
  FakeHost running(s.tree.root());
  ASSERT_TRUE(running.acquireLock("ZELK.LOC"));
  // Unlike in the help test, both snapshots are taken while the lock is held. Releasing it before
  // the comparison could show up as a difference.
  const auto before = snapshot(s.tree);
  EXPECT_EQ(0, s.run({"--check"}));
  EXPECT_EQ(before, snapshot(s.tree));
  running.releaseLock();
  const Lines lines = s.consoleLines();
  const std::string shown = s.consoleText();
  // Each line is looked up on its own, so a missing one is named in the failure, but their order
  // is not checked.
  for (const char* line : {
           "■ Prüfe die Einrichtung, ohne etwas zu verändern",
           "■ Lese ZELK.INI und initialisiere Basisdaten... ok",
           "■ Lese flags.ctl (Nodelist Flag Definitionen)... ok",
           "  Hauptadresse 2:2490/0, NET-Segment; Uplink 2:24/0, das Segment geht als NET2490.UPD",
           "  Downlink 2:2490/100 mit Passwort: Update als 0224900100.UPD, 022490100.UPD",
           "  Downlink 2:2490/200 mit Passwort: Update als 0224900200.UPD, 022490200.UPD, "
           "HUB200.UPD",
           "  INBOUND: inbound/",
           "  SECURE: inbound/",
           "  HEADER: header.txt",
           "  LISTFILE: nodelist/net2490.seg",
           "  SEMAPHORE: nlnew.flag",
           "  Log: zelk.log, Stufe 3, Zeichensatz CP437",
           "  Templates: alle 20 in templates/ lesbar",
           "  Nodeliste: nodelist/NET2490.351, Prüfsumme stimmt",
           "  Automatischer Nodelistversand am Freitag, 20:30h",
           "  Automatisches Vorabposting des Segments am Donnerstag, 18:00h",
           "■ Einrichtung in Ordnung; nichts verändert",
       })
    EXPECT_TRUE(hasLine(lines, line)) << line << "\n" << shown;
  EXPECT_TRUE(s.host.console().errorLines().empty());
}

// Each case breaks one thing in a fresh setup, and the check must then end with the given exit
// code and message and leave the broken tree as it found it.
TEST(CheckBrokenTest, EndsWithTheErrorOfARunAndChangesNothing) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table may not capture anything.
    int (*breakIt)(Scenario&);  // returns the number of a line it wrote, or 0
    int exitCode;
    const char* shown;
  };
  const Case cases[] = {
      {"misspelt keyword", [](Scenario& t) { return t.setConfig("INBOUND", "INBOUDN inbound"); },
       102, "■ Fehler in ZELK.INI, Zeile 0: Unbekanntes Schlüsselwort 'INBOUDN'"},
      {"missing directory",
       [](Scenario& t) {
         std::filesystem::remove_all(t.tree.path("bad"));
         return 0;
       },
       117, "■ Fehler in ZELK.INI: BAD bad: No such file or directory"},
      {"missing template",
       [](Scenario& t) {
         std::filesystem::remove(t.tree.path("templates/STAT2.TPL"));
         return 0;
       },
       120, "■ Fehler beim Öffnen/Bearbeiten von templates/STAT2.TPL (Template)"},
      {"misspelt weekday",
       [](Scenario& t) { return t.setConfig("AUTOSEND", "AUTOSEND Freitg 20:30"); }, 123,
       "■ Fehler in ZELK.INI: AUTOSEND Freitg: kein Wochentag (Montag bis Sonntag oder Monday bis "
       "Sunday, auch abgekürzt)"},
      {"damaged nodelist",
       [](Scenario& t) {
         std::string list = t.tree.read("nodelist/NET2490.351");
         // One letter changes case and the length stays the same, so only the checksum can give
         // the damage away. The entry must be in the list, as an index from a failed find would
         // lie outside the string.
         list[list.find("Hub,100")] = 'h';
         t.tree.write("nodelist/NET2490.351", list);
         return 0;
       },
       119, "■ CRC-Fehler in nodelist/NET2490.351: "},
      {"missing footer",
       [](Scenario& t) {
         std::filesystem::remove(t.tree.path("footer.txt"));
         return 0;
       },
       105, "■ Kann Datei nicht öffnen: footer.txt [16]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario t;
    t.tree.write("nlnew.flag", "");
    // The damage is done before the snapshot, so only what the check itself changes counts.
    const int line = c.breakIt(t);
    const auto before = snapshot(t.tree);
    EXPECT_EQ(c.exitCode, t.run({"--check"}));
    std::string expected = c.shown;
    const size_t zero = expected.find("Zeile 0");
    if (zero != std::string::npos) expected.replace(zero + 6, 1, std::to_string(line));
    bool found = false;
    // A search within each line, since some expected texts are only the start of a message, such
    // as the CRC one that ends in a colon.
    for (const std::string& shown : t.consoleLines()) found = found || contains(shown, expected);
    EXPECT_TRUE(found) << expected << "\n" << t.consoleText();
    EXPECT_EQ(1u, t.host.console().errorLines().size());
    EXPECT_EQ(before, snapshot(t.tree)) << "no log, no error report, no lock";
  }
}

// --- The quiet mode ------------------------------------------------------------

TEST(QuietTest, ShowsNothingUnlessSomethingFailed) {
  // -Q, or QUIET YES: a run that compiles and one with nothing to do.
  for (bool keyword : {false, true}) {
    SCOPED_TRACE(keyword ? "QUIET YES" : "-Q");
    Scenario s;
    if (keyword) s.setConfig("QUIET", "QUIET YES");
    const std::vector<std::string> args =
        keyword ? std::vector<std::string>{} : std::vector<std::string>{"-Q"};
    // Both runs share one Scenario: the first compiles and ends with 10, the second finds that
    // work done and ends with 0. Swapping or separating them would lose the idle case.
    EXPECT_EQ(10, s.run(args));
    EXPECT_EQ(0, s.run(args));
    EXPECT_EQ(Lines{}, s.consoleLines());
    EXPECT_EQ(0, s.host.console().bells());
    EXPECT_TRUE(contains(s.logText(), "Zelk beendet")) << "the log is written as always";
  }
}

TEST(QuietTest, FailureShowsTheWholeRunAndItsErrorLine) {
  // Work left undone: the message to the uplink cannot be written.
  Scenario s;
  // A Friday at 20:30, the time the example setup gives for its automatic sending, so the run has
  // a message to write to the uplink.
  s.setClock(2026, 12, 18, 20, 30);
  // Only creating files in netmail fails, so the run goes on to its end and reports 12 instead of
  // stopping with a fatal error.
  s.host.refuseCreatesIn("netmail");
  EXPECT_EQ(12, s.run({"-Q"}));
  const std::string shown = s.consoleText();
  EXPECT_TRUE(contains(shown, "■ Lese ZELK.INI und initialisiere Basisdaten... ok\n")) << shown;
  EXPECT_TRUE(contains(shown, "■ Sende Update an 2:24/0... (Fehler bei Netmail)\n")) << shown;
  // Error lines are held as CP437 bytes, where \xFE is the square that consoleText() shows as ■ in
  // UTF-8.
  EXPECT_EQ(Lines{"\xFE Nicht alle Arbeiten erledigt: siehe die Fehler im Log"},
            s.host.console().errorLines());

  // A fatal error, with QUIET YES; and an argument that names no switch.
  for (const char* arg : {"", "-W"}) {
    SCOPED_TRACE(arg);
    Scenario t;
    t.setConfig("QUIET", "QUIET YES");
    // The empty argument stands for the fatal case: the archive directory is removed and the run
    // gets no arguments. With "-W" the setup stays whole.
    if (*arg == '\0') std::filesystem::remove_all(t.tree.path("archive"));
    const int code = t.run(*arg ? std::vector<std::string>{arg} : std::vector<std::string>{});
    const Lines errors = t.host.console().errorLines();
    ASSERT_EQ(1u, errors.size()) << t.consoleText();
    // The error line must be in the console output as well; it is converted first because the two
    // are in different character sets.
    EXPECT_TRUE(hasLine(t.consoleLines(), cp437ToUtf8(errors[0])));
    if (*arg == '\0') {
      EXPECT_EQ(117, code);
      EXPECT_EQ(utf8ToCp437("■ Fehler in ZELK.INI: ARCHIVE archive: No such file or directory"),
                errors[0]);
      EXPECT_EQ(1, t.host.console().bells());
    } else {
      // The unknown switch is ignored and the run compiles as usual, yet its warning is enough to
      // break the silence.
      EXPECT_EQ(10, code);
      EXPECT_EQ(utf8ToCp437("■ Ungültiger Parameter '-W', werde ihn ignorieren"), errors[0]);
    }
  }
}

// --- Character sets ------------------------------------------------------------

TEST(CharsetTest, Utf8ConfigurationAndTemplatesReachTheNetmailInCp437) {
  struct Case {
    const char* name;
    // The same name in two encodings: ö is C3 B6 in UTF-8 and 94 in CP437, ü is C3 BC and 81. All
    // cases must lead to the same answer bytes.
    std::string nameLine;  // the NAME line as the file holds it
    bool byteOrderMark;
  };
  const Case cases[] = {
      {"UTF-8", "NAME        \"J\xC3\xB6rg M\xC3\xBCller\"", false},
      {"UTF-8 with byte-order mark", "NAME        \"J\xC3\xB6rg M\xC3\xBCller\"", true},
      {"CP437", "NAME        \"J\x94rg M\x81ller\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.setConfig("NAME", c.nameLine);
    // Added after setConfig has done its edit, so that the mark is sure to be the first three
    // bytes of the file.
    if (c.byteOrderMark) s.tree.write("ZELK.INI", "\xEF\xBB\xBF" + s.tree.read("ZELK.INI"));
    // A template written in UTF-8 beside the shipped ones in ASCII.
    std::string ok = s.tree.read("templates/UPD$OK.TPL");
    // "Vielen Dank!" is 12 characters long. The new text is split before "e!" because a hex escape
    // takes in every hex digit that follows, and \x9F would swallow the e.
    ok.replace(ok.find("Vielen Dank!"), 12,
               "Vielen Dank und sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F"
               "e!");
    s.tree.write("templates/UPD$OK.TPL", ok);
    dropHub100Update(s);
    s.setClock(2026, 12, 21, 9, 0);
    EXPECT_EQ(10, s.run()) << s.consoleText();
    const std::string answer = answerBytes(s);
    // Template text and configured name meet in one message, both in CP437: ö as 94, ü as 81, ß as
    // E1, with \r ending the lines.
    EXPECT_TRUE(contains(answer,
                         "\rVielen Dank und sch\x94ne Gr\x81\xE1"
                         "e!\rJ\x94rg M\x81ller, 2:2490/0\r"))
        << cp437ToUtf8(answer);
  }
}

TEST(CharsetTest, LogIsWrittenInUtf8WhenAskedFor) {
  for (const char* charset : {"", "UTF8", "utf-8", "CP437"}) {
    SCOPED_TRACE(charset);
    Scenario s;
    // The empty entry leaves the keyword unset, which must give the same CP437 log as naming it.
    if (*charset) s.setConfig("LOGCHARSET", std::string("LOGCHARSET ") + charset);
    s.tree.write("inbound/99999999.UPD", "von wem?\n");
    EXPECT_EQ(11, s.run());
    const std::string log = s.tree.read("zelk.log");
    // The first letter is enough to tell the four values of this loop apart.
    const bool utf8 = *charset == 'U' || *charset == 'u';
    const std::string thanks = "=== Vielen Dank f\x81r das Testen von Alpha-Software ===\n";
    EXPECT_TRUE(contains(log, utf8 ? cp437ToUtf8(thanks) : thanks)) << log;
    // Together with the next line this rules out a mixed log: the UTF-8 form of ü appears only
    // when asked for, and the CP437 byte 81 only when not.
    EXPECT_EQ(utf8, contains(log, "\xC3\xBC"));
    EXPECT_NE(utf8, contains(log, "\x81"));
  }
}

}  // namespace
}  // namespace zelk::testing
