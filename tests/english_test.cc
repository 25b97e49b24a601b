// Whole runs in English: the example's English configuration
// (examples/en/ZELK.INI, LANGUAGE ENGLISH, the templates of templates/en),
// an accepted and a rejected update, a fatal error with its report, the
// statistics; and the locale deciding until the configuration has named a
// language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp437.h"
#include "scenario.h"

namespace zelk::testing {
namespace {

// Takes the bytes from `at` up to the next NUL, as fixed-width header fields are filled. Without a
// NUL the length stays huge and substr runs on to the end of `b`; an `at` behind the end throws.
std::string cstr(const std::string& b, size_t at) { return b.substr(at, b.find('\0', at) - at); }

// A stored message: addressee, subject and the text after the header
// (CP437, as a reader gets it).
struct Answer {
  // All three are raw bytes out of the file, not converted to UTF-8, so a comparison with a text
  // that has umlauts would need utf8ToCp437 first.
  std::string to, subject, text;
};

const char kKludges[] =
    "\x01INTL 2:2490/100 2:2490/0\r"
    "\x01"
    "FLAGS PVT K/S\r"
    "\x01PID: Zelk 1.1a9\r"
    "\x01"
    "CHARSET: IBMPC\r";

// The hub's system lines, as its update has them.
const char kHubLines[] =
    "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,V42B,IBN\r\n"
    ",101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA,V32B,V42B\r\n"
    ",104,Neuling,Nordhausen,Nina_Neu,49-555-200104,33600,CM,XA,V34\r\n";

// Each test gets a fresh tree with the English configuration and changes it or adds an update
// before its run. The results are then read back from the tree: stored netmails, log, published
// list, console and packets.
class EnglishRunTest : public ::testing::Test {
 protected:
  // With the reminders and the timed postings switched off, a run leaves only the messages its
  // test asks for. The tests count on that when they expect exactly one answer or one packet.
  EnglishRunTest() {
    // This has to come before the setConfig calls: it replaces ZELK.INI as a whole, so keywords
    // changed earlier would be lost.
    s.tree.write("ZELK.INI", s.tree.read("en/ZELK.INI"));
    s.setConfig("REMIND1", "");
    s.setConfig("REMIND2", "");
    s.setConfig("AUTOSEND", "");
    s.setConfig("PRESEND", "");
  }

  // Reads every stored message in the order the directory listing gives. The addressee lies at
  // byte 36, the subject at 72, and the text starts behind the 190 bytes of the header.
  std::vector<Answer> answers() {
    std::vector<Answer> out;
    for (const std::string& name : s.tree.list("netmail")) {
      // The length is tested first, since size() - 4 would wrap around for a shorter name and
      // substr would throw. Other files of the directory are passed over, as are names ending in
      // upper-case .MSG.
      if (name.size() < 4 || name.substr(name.size() - 4) != ".msg") continue;
      const std::string b = s.tree.read("netmail/" + name);
      // The text is taken to the end of the file, so a trailing NUL or any byte too many shows up
      // in the tests that compare it whole.
      out.push_back(Answer{cstr(b, 36), cstr(b, 72), b.substr(190)});
    }
    return out;
  }

  Scenario s;
};

TEST_F(EnglishRunTest, AcceptedUpdateIsAnsweredLoggedAndMergedInEnglish) {
  s.tree.write("inbound/0224900100.UPD", "@PASSWORD:HUB100PW\r\n" + std::string(kHubLines));
  EXPECT_EQ(10, s.run());

  const std::vector<Answer> a = answers();
  ASSERT_EQ(1u, a.size());
  EXPECT_EQ("Sysop", a[0].to);
  EXPECT_EQ("Nodelist update accepted", a[0].subject);
  // Compared as a whole, so a German phrase left anywhere in the answer fails. The totals come
  // from kHubLines: the line of 100 is the one hub, 101 and 104 are the two nodes. The date and
  // time are those of the scenario's clock.
  EXPECT_EQ(std::string(kKludges) +
                "Hello sysop of 2:2490/100,\r"
                "\r"
                "this is the automatic answer of 2:2490/0 to your nodelist update\r"
                "0224900100.UPD, processed on 22.12.2026 at 12:00h by Zelk 1.1a9.\r"
                "\r"
                "Your update was checked line by line. Errors and warnings are listed\r"
                "below with the number of the line they were found in.\r"
                "\r"
                "No warnings, no errors. Great!\r"
                "\r"
                "End of the check report.\r"
                "\r"
                "Errors: 0  Warnings: 0\r"
                "Hosts: 0  Hubs: 1  Nodes: 2  Points: 0  Pvt: 0  Down: 0\r"
                "Your update 0224900100.UPD was accepted. It goes into the next\r"
                "nodelist of fidonet zone 2.\r"
                "\r"
                "Thank you!\r"
                "Hans Muster, 2:2490/0\r"
                "\r"
                "--- Zelk 1.1a9",
            a[0].text);

  const std::string log = s.logText();
  // The first character and the time belong to the expected text, so a changed log class fails as
  // well as a changed wording. EXPECT lets the loop go on, and one run names every line that is
  // missing.
  for (const char* line : {"+ 12:00:00  Here we go... [500000 bytes free]\n",
                           "+ 12:00:00  Processing update file: ARCHIVE\\0224900100.UPD\n",
                           "# 12:00:00  Update accepted: 0224900100.UPD\n",
                           "- 12:00:00  Inserting update NODELIST\\24900100.002 at line 15 "
                           "(2:2490/100)\n",
                           "+ 12:00:00  Netmail to 2:2490/100 written (NRM)\n",
                           "+ 12:00:00  Zelk ended [0.0 seconds active]\n"})
    EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
  EXPECT_FALSE(contains(log, "Update akzeptiert")) << log;

  // The published list: the English header and the flag lists' headings.
  const std::string list = s.tree.read("nodelist/NET2490.351");
  // Searched as one string: the hub's three lines must stand together, in their order and with
  // their CR LF, just as the update had them.
  EXPECT_TRUE(contains(list, kHubLines));
  EXPECT_TRUE(contains(list, ";S  Nodelist of Net 2:2490 (Sampletown and surroundings)\r\n"));
  EXPECT_TRUE(contains(list,
                       ";S List of supported calling flags\r\n"
                       ";S -------------------------------\r\n"
                       ";S\r\n"
                       ";S   Flag  Meaning\r\n"
                       ";S\r\n"
                       ";S     CM  Accepts mail 24 hours a day\r\n"))
      << list;
  for (const char* heading :
       {";S List of valid mailer flags\r\n;S --------------------------\r\n",
        ";S List of valid nodelist flags\r\n;S ----------------------------\r\n",
        ";S List of special nodelist flags\r\n;S ------------------------------\r\n"})
    EXPECT_TRUE(contains(list, heading)) << heading;
  // The search heeds case. "List of" has no e behind the t and passes, while a heading left in
  // German that begins with "Liste" is caught.
  EXPECT_FALSE(contains(list, "Liste"));

  const std::string console = s.consoleText();
  // The locale (German here) has its say until the configuration is read.
  EXPECT_TRUE(contains(console, "Zelk 1.1a9  Nodelist-Verwaltung für Koordinatoren\n")) << console;
  // From here on the configuration's language counts, so one console shows both: the banner in
  // German, and the line about reading ZELK.INI already in English.
  EXPECT_TRUE(contains(console, "■ Reading ZELK.INI and setting up the base data... ok\n"));
  EXPECT_TRUE(contains(console, "  Processing update from 2:2490/100, accepting update\n"));
}

TEST_F(EnglishRunTest, RejectedUpdateGetsEnglishReportLines) {
  s.tree.write("inbound/0224900100.UPD",
               "@PASSWORD:HUB100PW\r\n" + std::string(kHubLines) +
                   ",+5,Plus_Box,Nordhausen,Paul_Plus,49-555-200105,9600,XA,VERYLONGFLAG\r\n"
                   "Host,2491,Fremdnetz,Irgendwo,Niemand,-Unpublished-,300,CM\r\n");
  s.run();

  const std::vector<Answer> a = answers();
  ASSERT_EQ(1u, a.size());
  // The rejected update goes back attached: the subject names it.
  EXPECT_TRUE(contains(a[0].subject, "files/0224900100.UPD")) << a[0].subject;
  const std::string text = a[0].text;
  // Cuts the check report out of the answer: it starts behind the empty line that follows the
  // introduction's "found in." and ends where the verdict on the update begins.
  const size_t from = text.find("\r\r", text.find("found in.")) + 2;
  const size_t to = text.find("Your update 0224900100.UPD had errors");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << text;
  // Neither faulty line enters the totals: Nodes stays at 2 without +5, and Hosts at 0 in spite of
  // the Host line.
  EXPECT_EQ(
      "0005  Warning - invalid node number: +5\r"
      "0006  Error   - Hub/node segments must not contain a \"Host\" line\r"
      "\r"
      "End of the check report.\r"
      "\r"
      "Errors: 2  Warnings: 0\r"
      "Hosts: 0  Hubs: 1  Nodes: 2  Points: 0  Pvt: 0  Down: 0\r",
      text.substr(from, to - from))
      << text;
  EXPECT_TRUE(contains(text,
                       "Your update 0224900100.UPD had errors and was rejected.\r"
                       "It is attached to this message. Please correct the lines named above\r"
                       "and send the update again.\r"));

  const std::string log = s.logText();
  // The log gives the bare line number, 6, where the report pads it to four digits, 0006.
  EXPECT_TRUE(contains(log,
                       "0224900100.UPD (line 6): Hub/node segments must not contain a "
                       "\"Host\" line\n"))
      << log;
  EXPECT_TRUE(contains(log, "0224900100.UPD (line 5): Invalid node number +5\n")) << log;
  EXPECT_TRUE(contains(log, "Update rejected: 0224900100.UPD; too many errors\n")) << log;
}

TEST_F(EnglishRunTest, FatalErrorIsReportedInEnglish) {
  // No file in the nodelist directory matches this name, which ends the run after the netmail
  // directory is known, so a report can be stored.
  s.setConfig("NODELIST", "NODELIST nodelist");
  EXPECT_EQ(105, s.run({"-N"}));
  const std::vector<Answer> a = answers();
  ASSERT_EQ(1u, a.size());
  EXPECT_EQ("Hans Muster", a[0].to);
  EXPECT_EQ("Error while running the program!", a[0].subject);
  // The control lines are written out here because kKludges addresses the hub 2:2490/100. This
  // report goes from the coordinator's address to itself.
  EXPECT_EQ(
      "\x01INTL 2:2490/0 2:2490/0\r"
      "\x01"
      "FLAGS PVT K/S\r"
      "\x01PID: Zelk 1.1a9\r"
      "\x01"
      "CHARSET: IBMPC\r"
      "Zelk ended with an error on 22.12.2026 at 12:00h:\r"
      "\r"
      "    Cannot open file: nodelist/nodelist.* [02]\r"
      "\r"
      "Please check the configuration and the log of 2:2490/0.\r"
      "\r"
      "--- Zelk 1.1a9",
      a[0].text);
  const std::string log = s.logText();
  EXPECT_TRUE(contains(log, "! 12:00:00  Err#5 - Cannot open file: nodelist/nodelist.* [02]\n"))
      << log;
  EXPECT_TRUE(contains(s.consoleText(), "■ Cannot open file: nodelist/nodelist.* [02]"));
}

TEST_F(EnglishRunTest, StatisticsAreWrittenAndPostedInEnglish) {
  const int code = s.run({"-N", "-S"});
  // Both codes will do: whether the run also has a list to build does not matter for the
  // statistics.
  EXPECT_TRUE(code == 0 || code == 10) << code;
  const std::string stats = s.tree.read("stats.txt");
  // Position 0 means the file begins with this heading; a text found further down, or not at all,
  // fails.
  EXPECT_EQ(0u, stats.find("Nodelist statistics of 2:2490/0, fidonet zone 2, of 22.12.2026\n\n"))
      << stats;
  EXPECT_TRUE(contains(stats, "\nMade by Zelk 1.1a9 for Hans Muster.\n")) << stats;
  const std::vector<std::string> packets = packetsOf(s);
  ASSERT_EQ(1u, packets.size());
  const std::string packet = packetBytes(s.tree, packets[0]);
  // The explicit lengths keep the NULs, at which a plain literal would end. They pin whole fields
  // of the packed message: 1 + 15 + 1 = 17 bytes for the subject with the NUL in front of it and
  // its own.
  EXPECT_TRUE(contains(packet, std::string("All\0", 4))) << packet;
  EXPECT_TRUE(contains(packet, std::string("\0Zelk statistics\0", 17))) << packet;
  EXPECT_TRUE(contains(packet, " * Origin: Net 2490 Nodelist Statistics (2:2490/0)\r"));
  const std::string log = s.logText();
  EXPECT_TRUE(contains(log, "Statistics written\n")) << log;
  EXPECT_TRUE(contains(log, "Statistics posted in the message area 'NET2490.INFO'\n"));
  EXPECT_TRUE(contains(s.consoleText(), "■ Building statistics... -> echomail in NET2490.INFO"));
}

// Until the configuration names its language, and for the help, the
// locale's decides: LC_ALL before LC_MESSAGES before LANG. The German
// example names none, so from its first line on the run is German.
TEST(LocaleLanguageTest, DecidesTheHelpAndWhatComesBeforeTheConfiguration) {
  struct Case {
    const char *lcAll, *lang;
    const char *help, *invalid, *reading;
  };
  // In the first row the empty LC_ALL is passed over and LANG decides. In the second, C counts as
  // set and gives English although LANG is German. The reading line is German in all three, since
  // it follows the configuration.
  const Case cases[] = {
      {"", "en_GB.UTF-8", "■ Valid parameters are...", "■ Invalid parameter '-W', ignoring it",
       "■ Lese ZELK.INI und initialisiere Basisdaten... ok"},
      {"C", "de_DE.UTF-8", "■ Valid parameters are...", "■ Invalid parameter '-W', ignoring it",
       "■ Lese ZELK.INI und initialisiere Basisdaten... ok"},
      {"de_AT.UTF-8", "", "■ Gültige Parameter sind...",
       "■ Ungültiger Parameter '-W', werde ihn ignorieren",
       "■ Lese ZELK.INI und initialisiere Basisdaten... ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll) + "|" + c.lang);
    Scenario s;
    s.host.setEnvironment("LC_ALL", c.lcAll);
    s.host.setEnvironment("LANG", c.lang);
    EXPECT_EQ(0, s.run({"-H"}));
    EXPECT_TRUE(contains(s.consoleText(), c.help)) << s.consoleText();
    // A second scenario keeps the help run's console out of the checks on the parameter message.
    Scenario t;
    t.host.setEnvironment("LC_ALL", c.lcAll);
    t.host.setEnvironment("LANG", c.lang);
    // The unknown -W only costs a message; the run goes on with -N, reads the configuration and
    // writes its log.
    t.run({"-W", "-N"});
    EXPECT_TRUE(contains(t.consoleText(), c.invalid)) << t.consoleText();
    EXPECT_TRUE(contains(t.consoleText(), c.reading)) << t.consoleText();
    // Either line will do, depending on whether the list needs an update. Both are German, also
    // under the English locales of the first two rows.
    EXPECT_TRUE(contains(t.logText(), "Bearbeite Nodelist") ||
                contains(t.logText(), "Update der Nodeliste nicht notwendig"))
        << t.logText();
  }
}

// A LANGUAGE value that is not allowed ends the run naming the file, the
// line, the word and the cause, in the locale's language; an English
// configuration's other faults are told in English.
TEST(LanguageKeywordTest, BadValueIsAnErrorInTheLocalesLanguage) {
  struct Case {
    const char *lang, *config, *shown;
    int code;
  };
  // The first two rows name no valid language, so the locale's still holds. In the last two the
  // LANGUAGE line is accepted, in lower case or as LANG, and the fault in the line after it is
  // told in that language, against the locale. INBOUDN has to stay misspelt: it is the unknown
  // keyword.
  const Case cases[] = {
      {"de_DE.UTF-8", "LANGUAGE FRENCH",
       "■ Fehler in ZELK.INI, Zeile 135: LANGUAGE: 'FRENCH' ist nicht erlaubt (erlaubt sind "
       "GERMAN, ENGLISH)",
       109},
      {"en_US.UTF-8", "LANGUAGE \"\"",
       "■ Error in ZELK.INI, line 135: LANGUAGE: '\"\"' is not allowed (allowed are GERMAN, "
       "ENGLISH)",
       109},
      {"de_DE.UTF-8", "LANGUAGE english\nINBOUDN x",
       "■ Error in ZELK.INI, line 136: unknown keyword 'INBOUDN'", 102},
      {"en_US.UTF-8", "LANG German\nINBOUDN x",
       "■ Fehler in ZELK.INI, Zeile 136: Unbekanntes Schlüsselwort 'INBOUDN'", 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Scenario s;
    s.host.setEnvironment("LANG", c.lang);
    // setConfig returns the line it changed. The expected messages have 135 written into them, and
    // 136 for the second line of a two-line value, so if the example configuration grows above
    // this keyword, the test stops here and the table must follow.
    ASSERT_EQ(135, s.setConfig("LANGUAGE", c.config));
    EXPECT_EQ(c.code, s.run({"-N"}));
    EXPECT_TRUE(contains(s.consoleText(), c.shown)) << s.consoleText();
  }
}

}  // namespace
}  // namespace zelk::testing
