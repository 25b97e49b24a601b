// Whole runs of the update intake: a net coordinator (2:2490/0) with a hub
// that has a password, a node without one and a hub with a fixed file
// name; each verdict, reprocessing with -B, relaxed checking, the files of
// unknown senders and the watch on the own segment file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/records.h"
#include "scenario.h"

namespace zelk::testing {
namespace {

// True when the pieces occur in the text one after the other.
bool inOrder(const std::string& text, const std::vector<std::string>& pieces) {
  // The search goes on behind the end of the last match, so the pieces may not overlap: in "abab"
  // the pieces "ab", "ab" are found at 0 and 2, but "aba", "ab" fail, as just "b" is left after
  // position 3. An empty list of pieces gives true.
  size_t at = 0;
  for (const std::string& piece : pieces) {
    at = text.find(piece, at);
    if (at == std::string::npos) return false;
    at += piece.size();
  }
  return true;
}

// Bits of a netmail's attribute word. The tests mask with them and compare the result, so other
// bits in the word do not matter.
constexpr int kCrash = 0x0002;
constexpr int kFileAttached = 0x0010;

// The data file as the run left it.
struct Stored {
  // Its counts say where the later sections of the file begin, so stored() has to decode it before
  // anything else.
  DataFileHeader header;
  // The last history record in the file, which is the one the checks on totals look at.
  HistoryRecord current;
  std::vector<UnknownSenderRecord> unknown;
  std::vector<DownlinkRecord> downlinks;
};

// The system lines of the hub 2:2490/100, as a checked update has them.
const char kHubLines[] =
    "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,V42B,IBN\r\n"
    ",101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA,V32B,V42B\r\n"
    ",104,Neuling,Nordhausen,Nina_Neu,49-555-200104,33600,CM,XA,V34\r\n";

// A full segment header as the hub's own copy of the program writes it.
std::string fullHeader(const std::string& createdBy, const std::string& uplinkLine,
                       const std::string& passwordLine) {
  std::string h =
      ";A fidonet HUB segment for 2:2490/100, Tuesday, December 22, 2026 -- Day number 356 : "
      "12345\r\n"
      ";A\r\n"
      ";A compiled by  Zelk 1.1a9\r\n"
      ";A created by   " +
      createdBy +
      "\r\n"
      ";A date/time    22.12.2026/10:00:00\r\n";
  // An empty argument leaves the whole line out, not just its value. The cases of a header without
  // an uplink or a password line are made this way.
  if (!uplinkLine.empty()) h += uplinkLine + "\r\n";
  if (!passwordLine.empty()) h += passwordLine + "\r\n";
  return h;
}

// Base of the intake tests. A test first changes the configuration and drops files, then runs the
// program, then reads back messages, log and data file. The helpers work on one Scenario, so a
// second run in the same test finds the files, counts and messages the first one left.
class IntakeTest : public ::testing::Test {
 protected:
  IntakeTest() {
    // The order of these lines matters: the tests read the stored downlink records by index, with
    // 0 for 2:2490/100, 1 for 2:2490/10 and 2 for 2:2490/200. A line put in between would shift
    // them.
    s.setConfig("DOWNLINK",
                "DOWNLINK 2:2490/100 HUB100PW\n"
                "DOWNLINK 2:2490/10\n"
                "DOWNLINK 2:2490/200 HUB200PW HUB200");
    // Many tests compare the exact number of netmails, so no reminder may be among them.
    s.setConfig("REMIND1", "");
    s.setConfig("REMIND2", "");
  }

  // The name is used exactly as given, letter case included, because some tests check that a lower
  // case name is found too. Dropping a name again puts the new bytes in the inbound, where the run
  // before has usually moved the old file away.
  void drop(const std::string& name, const std::string& bytes) {
    s.tree.write("inbound/" + name, bytes);
  }

  std::vector<ShownMessage> messages() { return netmailMessages(s); }

  // Decodes ZELK.DAT from the front: the header, the history records, the unknown senders, the
  // downlinks. Call it after a run that has written the file with at least one history record. The
  // sections lie directly behind each other, so a change of their order or record sizes has to be
  // followed here.
  Stored stored() {
    const std::string b = s.tree.read("ZELK.DAT");
    Stored d;
    decodeHeader(b, d.header);
    // Start of the last history record. With a count of 2 it lies one record behind the header,
    // and the unknown senders begin two records behind it.
    size_t at = kHeaderSize + kHistoryRecordSize * (d.header.historyCount - 1);
    decodeHistoryRecord(b.substr(at), d.current);
    at = kHeaderSize + kHistoryRecordSize * d.header.historyCount;
    // The offset moves on with each record and is not set again before the downlink loop: where
    // the unknown senders end, the downlinks begin.
    for (int i = 0; i < d.header.unknownCount; ++i, at += kUnknownSenderRecordSize) {
      UnknownSenderRecord r;
      decodeUnknownSenderRecord(b.substr(at), r);
      d.unknown.push_back(r);
    }
    for (int i = 0; i < d.header.downlinkCount; ++i, at += kDownlinkRecordSize) {
      DownlinkRecord r;
      decodeDownlinkRecord(b.substr(at), r);
      d.downlinks.push_back(r);
    }
    return d;
  }

  // Where a file of that name lies after the run: "inbound", "archive",
  // "bad", "files", joined by "+".
  std::string placesOf(const std::string& name) {
    // The directories are tried in a fixed order, so a file in both BAD and FILES gives
    // "bad+files" and never the reverse. A file found in none of them gives an empty string.
    std::string places;
    for (const char* dir : {"inbound", "archive", "bad", "files"}) {
      if (!s.tree.exists(std::string(dir) + "/" + name)) continue;
      if (!places.empty()) places += "+";
      places += dir;
    }
    return places;
  }

  std::string log() { return s.logText(); }

  Scenario s;
};

const char kNode10Line[] =
    ",10,Einzelkaempfer,Musterstadt,Ingo_Independent,49-555-100010,33600,CM,XA,V34,V42B\r\n";
const char kHub200Line[] =
    "Hub,200,Suedhub,Musterstadt-Sued,Bernd_Bauer,49-555-300200,33600,CM,XX,V34,IBN,ITN\r\n";

// The stamp of the fake clock's start time, which every moved file gets.
const DosStamp kRunStamp = dosStampOf(Date{22, 12, 2026, 2}, TimeOfDay{12, 0, 0, 0});

// The plain good case, followed through each trace it leaves: where the file lies, the answer, the
// counters and stamps, the compiled list and the log.
TEST_F(IntakeTest, AcceptedUpdateIsAnsweredCountedAndMerged) {
  // The hub's password, in other letter case, on a line of its own.
  drop("0224900100.UPD", "@PASSWORD:hub100pw\r\n" + std::string(kHubLines));
  // In the runs of these tests, 10 comes with a newly compiled list, 1 with files of unknown
  // senders left in the inbound, 11 with both, and 0 with neither.
  EXPECT_EQ(10, s.run());

  EXPECT_EQ("archive", placesOf("0224900100.UPD"));
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
  const std::vector<ShownMessage> answers = messages();
  ASSERT_EQ(1u, answers.size());
  const ShownMessage& m = answers[0];
  EXPECT_EQ("Sysop", m.to);
  EXPECT_EQ("Nodelist Update akzeptiert", m.subject);
  EXPECT_EQ((NodeAddress{2, 2490, 100, 0}), m.dest);
  // One mask for both bits: an acceptance goes out neither as crash mail nor with a file.
  EXPECT_EQ(0, m.attributes & (kCrash | kFileAttached));
  // HEADER.TPL, UPD$STD.TPL, the check, FOOTER.TPL, the counts, UPD$OK.TPL.
  EXPECT_TRUE(inOrder(
      m.text,
      {"Hallo Sysop von 2:2490/100,\r", "\r0224900100.UPD, bearbeitet am 22.12.2026 um 12:00h",
       "\rDein Update wurde Zeile fuer Zeile geprueft.",
       "\rKeine Warnungen, keine Fehler. Super!\r", "\rEnde des Pruefberichts.\r",
       "\rFehler: 0  Warnungen: 0\r"
       "Hosts: 0  Hubs: 1  Nodes: 2  Points: 0  Pvt: 0  Down: 0\r",
       "Dein Update 0224900100.UPD wurde angenommen"}))
      << m.text;

  const Stored d = stored();
  EXPECT_EQ(1, d.current.updatesTotal);
  EXPECT_EQ(1, d.current.updatesAccepted);
  EXPECT_EQ(1, d.current.netmailsWritten);
  // Each configured downlink has its record, whether or not it sent anything.
  ASSERT_EQ(3u, d.downlinks.size());
  EXPECT_EQ(1, d.downlinks[0].updatesReceived);
  EXPECT_EQ(kRunStamp, d.downlinks[0].lastOkStamp);
  // A stamp left at its default value means that no such event has been recorded, so the good
  // stamp alone was set.
  EXPECT_EQ(DosStamp{}, d.downlinks[0].lastBadStamp);
  EXPECT_EQ(0, d.downlinks[1].updatesReceived);
  // The corrected copy went into the new nodelist (and was used up).
  EXPECT_TRUE(contains(s.tree.read("nodelist/NET2490.351"), kHubLines));
  EXPECT_FALSE(s.tree.exists("nodelist/24900100.002"));
  EXPECT_TRUE(contains(log(), "Update akzeptiert: 0224900100.UPD"));
}

TEST_F(IntakeTest, EachDownlinkIsFoundUnderItsNames) {
  // Names are built from zone, net and node: 02, 2490 and 0100 give 0224900100. The node may also
  // stand without leading zeros, as in 02249010 for 2:2490/10 below. The third downlink goes by
  // its configured name instead.
  drop("0224900100.UPD", "@password:HUB100PW\r\n" + std::string(kHubLines));
  // The node has no password: the one it offers is passed over, masked.
  drop("02249010.UPD", "@PASSWORD:Secret\r\n" + std::string(kNode10Line));
  // The password line is the second one here, behind a comment line, and the file name is in lower
  // case. Both must still be recognised, and the file is expected in the archive in upper case.
  drop("hub200.upd", "; Update von Hub 200\r\n@PASSWORD:HUB200PW\r\n" + std::string(kHub200Line));
  EXPECT_EQ(10, s.run());
  for (const char* name : {"0224900100.UPD", "02249010.UPD", "HUB200.UPD"})
    EXPECT_EQ("archive", placesOf(name)) << name;
  const std::string l = log();
  // The mask has one star for each character: six for "Secret", as nine for the nine characters of
  // HUB100PWX in the reject cases.
  EXPECT_TRUE(contains(l, "Übergehe das Passwort '******' in der Datei ARCHIVE\\02249010.UPD"));
  EXPECT_FALSE(contains(l, "Secret"));
  EXPECT_TRUE(contains(l, "Bearbeite Update-File: ARCHIVE\\HUB200.UPD"));
  EXPECT_EQ(3u, messages().size());
  const Stored d = stored();
  EXPECT_EQ(3, d.current.updatesAccepted);
  for (const DownlinkRecord& r : d.downlinks) EXPECT_EQ(kRunStamp, r.lastOkStamp);
  const std::string list = s.tree.read("nodelist/NET2490.351");
  for (const char* line : {kHubLines, kNode10Line, kHub200Line}) EXPECT_TRUE(contains(list, line));
  EXPECT_TRUE(contains(s.consoleText(), "Insgesamt 3 Update-Dateien gefunden"));
}

// One work file holds each report in turn: a short answer after a long one
// holds its own report only, and the file is gone after the run.
TEST_F(IntakeTest, EachAnswerHoldsItsOwnReportOnly) {
  // The loop makes 40 lines with the invalid numbers 10x to 139x: the digit 1, then i from 0 to
  // 39, then x. Each counts as one error, which gives the "Fehler: 40" looked for below.
  std::string faulty = "@PASSWORD:HUB100PW\r\n" + std::string(kHubLines);
  for (int i = 0; i < 40; ++i)
    faulty += ",1" + std::to_string(i) + "x,Fehlerbox,Nordhausen,Falk_Falsch,-Unpublished-,300\r\n";
  drop("0224900100.UPD", faulty);
  drop("02249010.UPD", kNode10Line);
  s.run();
  EXPECT_FALSE(s.tree.exists("ZELK.$$$"));
  const std::vector<ShownMessage> answers = messages();
  ASSERT_EQ(2u, answers.size());
  // The long report has to be written first, otherwise nothing of it could be left over in the
  // short one. The hub stands before the node in the configuration, and the answers are expected
  // in that order.
  EXPECT_EQ((NodeAddress{2, 2490, 100, 0}), answers[0].dest);
  EXPECT_TRUE(contains(answers[0].text, "139x")) << answers[0].text;
  EXPECT_EQ((NodeAddress{2, 2490, 10, 0}), answers[1].dest);
  // The file name, the last faulty line and the error count are taken from different places of the
  // first answer, so a remainder from its start, middle or end would be noticed.
  for (const char* first : {"0224900100.UPD", "139x", "Fehler: 40"})
    EXPECT_FALSE(contains(answers[1].text, first)) << answers[1].text;
  EXPECT_TRUE(contains(answers[1].text, "Dein Update 02249010.UPD wurde angenommen"));
}

// Two downlinks configured with one update name: the file is the first
// one's update, taken once; the second finds nothing.
TEST_F(IntakeTest, AnUpdateNameTwoDownlinksShareIsTakenOnce) {
  // Takes the place of the three downlinks the fixture has set up.
  s.setConfig("DOWNLINK",
              "DOWNLINK 2:2490/100 HUB100PW SHARED\n"
              "DOWNLINK 2:2490/200 HUB200PW SHARED");
  drop("shared.upd", "@PASSWORD:HUB100PW\r\n" + std::string(kHubLines));
  EXPECT_EQ(10, s.run()) << s.consoleText();
  EXPECT_EQ("archive", placesOf("SHARED.UPD"));
  EXPECT_FALSE(s.tree.exists("inbound/shared.upd"));
  // A downlink without a file gets no answer, so a second message would mean that the file had
  // been handled twice.
  EXPECT_EQ(1u, messages().size());
  EXPECT_EQ(1, stored().current.updatesAccepted);
  EXPECT_TRUE(contains(s.tree.read("nodelist/NET2490.351"), kHubLines));
}

// Field 2 holds digits only: a sign or a letter makes the number invalid,
// the line is reported and goes out as an error comment, and nothing of it
// reaches the list.
TEST_F(IntakeTest, NumbersOfAnythingButDigitsAreReportedAndNotMerged) {
  drop("0224900100.UPD",
       "@PASSWORD:HUB100PW\r\n"
       "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,V42B,IBN\r\n"
       ",101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA,V32B,V42B\r\n"
       ",+5,Plus_Box,Nordhausen,Paul_Plus,49-555-200105,9600,XA\r\n"
       ",103abc,Buchstaben,Nordhausen,Anna_Abc,49-555-200103,9600,XA\r\n"
       ",104,Neuling,Nordhausen,Nina_Neu,49-555-200104,33600,CM,XA,V34\r\n");
  EXPECT_EQ(10, s.run());
  EXPECT_EQ("archive", placesOf("0224900100.UPD"));
  const std::vector<ShownMessage> answers = messages();
  ASSERT_EQ(1u, answers.size());
  // Bad node numbers do not reject the update: the remaining lines are taken, and the sender
  // learns of the faults from the report.
  EXPECT_EQ("Nodelist Update akzeptiert", answers[0].subject);
  EXPECT_TRUE(
      inOrder(answers[0].text, {"\r0004  Warnung - ungueltige Nodenummer: +5\r"
                                "0005  Warnung - ungueltige Nodenummer: 103abc\r",
                                "\rFehler: 2  Warnungen: 0\rHosts: 0  Hubs: 1  Nodes: 2  "}))
      << answers[0].text;
  const std::string l = log();
  EXPECT_TRUE(contains(l, "0224900100.UPD (Zeile 4): Ungueltige Nodenummer +5\n")) << l;
  EXPECT_TRUE(contains(l, "0224900100.UPD (Zeile 5): Ungueltige Nodenummer 103abc\n")) << l;

  const std::string list = s.tree.read("nodelist/NET2490.351");
  // Compared as one unbroken block: if anything of the two bad lines had been written between 101
  // and 104, even as a comment, this would fail.
  EXPECT_TRUE(
      contains(list,
               "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,"
               "V34,V42B,IBN\r\n"
               ",101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA,V32B,V42B\r\n"
               ",104,Neuling,Nordhausen,Nina_Neu,49-555-200104,33600,CM,XA,V34\r\n"))
      << list;
  EXPECT_FALSE(contains(list, "Plus_Box"));
  EXPECT_FALSE(contains(list, "Buchstaben"));
}

// The hub's entries after its hub line in the example list.
const char kHubBlockRest[] =
    ",101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA,V32B,V42B\r\n"
    ",102,Leuchtturm,Nordhausen,Petra_Pol,49-555-200102,14400,CM,XA,V32B,V42B\r\n"
    "Pvt,103,Kleine_Box,Nordhausen,Otto_Ohne,-Unpublished-,300,MO,XA\r\n";

// A line longer than 254 characters: its rest, which reads like a node
// line of its own, is never taken; the line is an error and the update goes
// back to the hub, and the list keeps the hub's entries until the corrected
// update comes.
TEST_F(IntakeTest, OverlongLineRejectsTheUpdateAndItsRestNeverBecomesALine) {
  const std::string start = ",101,Nordlicht_BBS";
  const std::string end = ",Nordhausen,Klaus_Kunde,49-555-200101,9600,XA,V32B,V42B";
  // Fills the name up so that the line has exactly 254 characters, the most allowed: 18 in the
  // start and 55 in the end leave 181 underscores. The update adds 15 more, ",9600,CM,XA,V34",
  // which makes 269. This rest begins with a comma and a number, so a reader that simply cut the
  // line would take it for node 9600.
  const std::string line101 = start + std::string(254 - start.size() - end.size(), '_') + end;
  const std::string hubLine =
      "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,V42B,IBN\r\n";
  const std::string node104 = ",104,Neuling,Nordhausen,Nina_Neu,49-555-200104,33600,CM,XA,V34\r\n";
  const std::string update =
      "@PASSWORD:HUB100PW\r\n" + hubLine + line101 + ",9600,CM,XA,V34\r\n" + node104;
  drop("0224900100.UPD", update);
  EXPECT_EQ(10, s.run());

  // The original is kept in BAD, and a second copy in FILES is the one attached to the answer.
  EXPECT_EQ("bad+files", placesOf("0224900100.UPD"));
  EXPECT_EQ(update, s.tree.read("bad/0224900100.UPD"));
  std::vector<ShownMessage> answers = messages();
  ASSERT_EQ(1u, answers.size());
  EXPECT_TRUE(contains(answers[0].subject, "/files/0224900100.UPD")) << answers[0].subject;
  EXPECT_EQ(kFileAttached, answers[0].attributes & kFileAttached);
  EXPECT_TRUE(inOrder(
      answers[0].text,
      {"\r0003  Fehler  - Zeile zu lang (max. 254 Zeichen)\r\rEnde des Pruefberichts.",
       "\rFehler: 1  Warnungen: 0\rHosts: 0  Hubs: 1  Nodes: 1  Points: 0  Pvt: 0  Down: 0\r",
       "Dein Update 0224900100.UPD enthielt Fehler"}))
      << answers[0].text;
  EXPECT_TRUE(contains(log(), "Update zurückgewiesen: BAD\\0224900100.UPD; zu viele Fehler"));
  // The line as the checker kept it, marked; nothing of its rest.
  const std::string copy = s.tree.read("nodelist/24900100.002");
  // The checked copy has no password line, and the overlong line stands in it behind the mark ";E
  // ", cut at its 254 characters.
  EXPECT_EQ(hubLine + ";E " + line101 + "\r\n" + node104, copy);
  // The list keeps the hub's entries as they were.
  const std::string list = s.tree.read("nodelist/NET2490.351");
  EXPECT_TRUE(contains(list, hubLine + std::string(kHubBlockRest))) << list;
  EXPECT_FALSE(contains(list, "Neuling"));
  // These are the first characters of the cut-off rest, so they would show up if it had been
  // merged as an entry.
  EXPECT_FALSE(contains(list, ",9600,CM"));
  EXPECT_EQ(0, stored().current.updatesAccepted);

  // The hub sends its line in the length allowed: taken and merged.
  const std::string corrected = "@PASSWORD:HUB100PW\r\n" + hubLine +
                                ",101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA,"
                                "V32B,V42B\r\n" +
                                node104;
  drop("0224900100.UPD", corrected);
  EXPECT_EQ(10, s.run());
  // The two places are asked for one by one because placesOf would also name a copy in FILES, such
  // as the one from the first answer, and nothing is claimed about that here.
  EXPECT_TRUE(s.tree.exists("archive/0224900100.UPD"));
  EXPECT_FALSE(s.tree.exists("bad/0224900100.UPD"));
  answers = messages();
  ASSERT_EQ(2u, answers.size());
  EXPECT_EQ("Nodelist Update akzeptiert", answers[1].subject);
  // Leaves out the first 20 characters, the password line: 10 for "@PASSWORD:", 8 for the password
  // and 2 for the line end. The list has to hold all that follows as one block.
  EXPECT_TRUE(contains(s.tree.read("nodelist/NET2490.351"), corrected.substr(20)));
}

// One rejected update with the traces it must leave. All the expected texts are looked for as
// parts of a longer output, while the places must match exactly.
struct RejectCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores, as googletest demands.
  const char* name;
  // Given in upper case, the form the file has once it is moved. RejectTest also derives the
  // sender from it: HUB200.UPD means 2:2490/200, any other name 2:2490/100.
  const char* file;
  std::string bytes;
  const char* places;   // where the update lies afterwards
  bool attached;        // the FILES copy goes with the answer
  const char* console;  // a console line
  const char* log;      // a log line
  // Message texts end their lines with a bare carriage return, so a piece that spans two lines has
  // \r in it.
  const char* body;     // from the case's template or the check
};

// Updates with a wrong or missing password, or with a header lacking its uplink line, lie in BAD
// alone and are not sent back. The others also go to FILES and are attached. The destinations
// 2:2490/10, 2:2490/100 and 2:2490/1.5 all begin with the text of the coordinator's other address
// 2:2490/1, so they fail if addresses are compared by their beginning and not as a whole.
const RejectCase kRejectCases[] = {
    {"StructuralError", "0224900100.UPD",
     "@PASSWORD:HUB100PW\r\n,101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA\r\n",
     "bad+files", true, "  Bearbeite Update von 2:2490/100, \n",
     "Update zurückgewiesen: BAD\\0224900100.UPD; zu viele Fehler",
     "0002  Fehler  - Das erste System im Update muss Dein eigenes sein (2:2490/100)\r"},
    {"WrongPassword", "0224900100.UPD", "@PASSWORD:geheim\r\n" + std::string(kHubLines), "bad",
     false, "  Falsches Passwort: '******', Update zurückgewiesen",
     "Update zurückgewiesen: BAD\\0224900100.UPD; ungültiges Passwort: '******'",
     "ist nicht das fuer 2:2490/100\r"},
    {"PasswordWithOneMoreCharacter", "0224900100.UPD",
     "@PASSWORD:HUB100PWX\r\n" + std::string(kHubLines), "bad", false,
     "  Falsches Passwort: '*********', Update zurückgewiesen", "ungültiges Passwort: '*********'",
     "ist nicht das fuer 2:2490/100\r"},
    {"MissingPassword", "HUB200.UPD", std::string(kHub200Line), "bad", false,
     "  Fehlendes Passwort, Update zurückgewiesen",
     "Update zurückgewiesen: BAD\\HUB200.UPD; fehlendes Passwort (tz tz tz...)",
     "Dein Update HUB200.UPD traegt kein Passwort, fuer 2:2490/200 ist\r"
     "aber eines vereinbart. Das Update wurde zurueckgewiesen.\r"},
    {"WrongDestination", "0224900100.UPD",
     fullHeader("2:2490/100", ";A nlc uplink   2:2491/0", ";A password     HUB100PW") + kHubLines,
     "bad+files", true, "  Update adressiert an 2:2491/0, nicht an uns!",
     "Update zurückgewiesen: BAD\\0224900100.UPD; nicht an uns adressiert",
     "Dein Update 0224900100.UPD ist an 2:2491/0 adressiert,\r"
     "nicht an 2:2490/0. Es wurde zurueckgewiesen\r"},
    {"DestinationThatOnlyBeginsLikeAnAka", "0224900100.UPD",
     fullHeader("2:2490/100", ";A nlc uplink   2:2490/10", ";A password     HUB100PW") + kHubLines,
     "bad+files", true, "  Update adressiert an 2:2490/10, nicht an uns!",
     "nicht an uns adressiert", "ist an 2:2490/10 adressiert"},
    {"DestinationOfAnotherNodeWhoseNumberBeginsLikeTheAka", "0224900100.UPD",
     fullHeader("2:2490/100", ";A nlc uplink   2:2490/100", ";A password     HUB100PW") + kHubLines,
     "bad+files", true, "  Update adressiert an 2:2490/100, nicht an uns!",
     "nicht an uns adressiert", "ist an 2:2490/100 adressiert"},
    {"DestinationAtAPointOfTheAka", "0224900100.UPD",
     fullHeader("2:2490/100", ";A nlc uplink   2:2490/1.5", ";A password     HUB100PW") + kHubLines,
     "bad+files", true, "  Update adressiert an 2:2490/1.5, nicht an uns!",
     "nicht an uns adressiert", "ist an 2:2490/1.5 adressiert"},
    {"UnreadableSender", "0224900100.UPD",
     fullHeader("Nordhub", ";A nlc uplink   2:2490/0", ";A password     HUB100PW") + kHubLines,
     "bad+files", true, "  Ungültige Nodeadresse 2:2490/100 gefunden!",
     "Update zurückgewiesen: BAD\\0224900100.UPD; ungültige Adresse gefunden",
     "Die Adresse des Absenders im Kopf Deines Updates 0224900100.UPD\r"
     "ist nicht lesbar. Das Update wurde zurueckgewiesen und haengt an dieser\r"},
    {"HeaderWithoutUplinkLine", "0224900100.UPD", fullHeader("2:2490/100", "", "") + kHubLines,
     "bad", false, "  Kein korrektes Update-File!",
     "Update zurückgewiesen: BAD\\0224900100.UPD; kein gültiges Zelk Update",
     "fehlt die Zeile mit dem Uplink"},
};

// Googletest finds this by the type of its argument, so it has to stay in the namespace of the
// struct. Failures then show the case's name instead of its raw bytes.
void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

// Joins the intake fixture with a parameter. Each case gets a fresh fixture, which is why the
// counters below are compared with 1 and not with a difference.
class RejectTest : public IntakeTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(RejectTest, FileMovedAnsweredAndCounted) {
  const RejectCase& c = GetParam();
  drop(c.file, c.bytes);
  EXPECT_EQ(10, s.run());  // the missing own segment file is built after a compile
  EXPECT_EQ(c.places, placesOf(c.file));
  const std::vector<ShownMessage> answers = messages();
  ASSERT_EQ(1u, answers.size());
  const ShownMessage& m = answers[0];
  // An attached file is named in the subject by its host path.
  if (c.attached)
    EXPECT_TRUE(contains(m.subject, "/files/" + std::string(c.file))) << m.subject;
  else
    EXPECT_EQ("Nodelist Update zurueckgewiesen", m.subject);
  EXPECT_EQ(kCrash, m.attributes & kCrash);  // ERRCRASH YES
  // Checks both directions: the bit has to be set when a copy is attached and clear when none is.
  EXPECT_EQ(c.attached ? kFileAttached : 0, m.attributes & kFileAttached);
  EXPECT_TRUE(contains(m.text, c.body)) << m.text;
  EXPECT_TRUE(contains(m.text, "Hallo Sysop von 2:2490/")) << m.text;
  EXPECT_TRUE(contains(s.consoleText(), c.console)) << s.consoleText();
  EXPECT_TRUE(contains(log(), c.log)) << log();
  // The wrong password some cases offer may not reach the log in clear text, just as stars.
  EXPECT_FALSE(contains(log(), "geheim"));

  const Stored d = stored();
  // Index in the order of the fixture's DOWNLINK lines.
  const size_t index = std::string(c.file) == "HUB200.UPD" ? 2 : 0;
  EXPECT_EQ(kRunStamp, d.downlinks[index].lastBadStamp);
  EXPECT_EQ(DosStamp{}, d.downlinks[index].lastOkStamp);
  // A rejected update still counts as received, for the downlink as for the day's total; the
  // accepted count alone stays at 0.
  EXPECT_EQ(1, d.downlinks[index].updatesReceived);
  EXPECT_EQ(1, d.current.updatesTotal);
  EXPECT_EQ(0, d.current.updatesAccepted);
  EXPECT_EQ(1, d.current.netmailsWritten);
  // Nothing rejected reaches the nodelist.
  EXPECT_FALSE(contains(s.tree.read("nodelist/NET2490.351"), "Neuling"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RejectTest, ::testing::ValuesIn(kRejectCases),
                         [](const ::testing::TestParamInfo<RejectCase>& i) {
                           // Without this function the cases would have running numbers in place
                           // of names, and a new row in the table would change them.
                           return i.param.name;
                         });

// The uplink line names this coordinator, at its main address or its AKA,
// with the point 0 written out or a domain after it: the update is for us.
// The sender's own address may carry its point 0 too.
struct OwnDestinationCase {
  // Address in the header's "created by" line.
  const char* createdBy;
  // Text of the uplink line behind its keyword, in the different ways of writing an address that
  // must all lead to the same coordinator.
  const char* uplink;
};

void PrintTo(const OwnDestinationCase& c, std::ostream* os) {
  *os << c.createdBy << " to " << c.uplink;
}

class OwnDestinationTest : public IntakeTest,
                           public ::testing::WithParamInterface<OwnDestinationCase> {};

TEST_P(OwnDestinationTest, IsAcceptedAndMerged) {
  // All but the two addresses is correct, password included, so a rejection can come from the
  // reading of these addresses alone.
  drop("0224900100.UPD",
       fullHeader(GetParam().createdBy, std::string(";A nlc uplink   ") + GetParam().uplink,
                  ";A password     HUB100PW") +
           kHubLines);
  EXPECT_EQ(10, s.run());
  EXPECT_EQ("archive", placesOf("0224900100.UPD"));
  const std::vector<ShownMessage> answers = messages();
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ("Nodelist Update akzeptiert", answers[0].subject);
  EXPECT_FALSE(contains(s.consoleText(), "nicht an uns")) << s.consoleText();
  EXPECT_TRUE(contains(log(), "Update akzeptiert: 0224900100.UPD"));
  EXPECT_TRUE(contains(s.tree.read("nodelist/NET2490.351"), kHubLines));
}

// No name function is given here, so the tests are numbered from 0 to 6 and PrintTo tells which
// pair is meant. A value put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Texts, OwnDestinationTest,
                         ::testing::Values(OwnDestinationCase{"2:2490/100", "2:2490/0"},
                                           OwnDestinationCase{"2:2490/100", "2:2490/0.0"},
                                           OwnDestinationCase{"2:2490/100", "2:2490/0.0@fidonet"},
                                           OwnDestinationCase{"2:2490/100", "2:2490/1"},
                                           OwnDestinationCase{"2:2490/100", "2:2490/1.0"},
                                           OwnDestinationCase{"2:2490/100", "2:2490/1.00@fidonet"},
                                           OwnDestinationCase{"2:2490/100.0", "2:2490/0"}));

TEST_F(IntakeTest, StructuralErrorLeavesTheCorrectedCopyAndAttachesTheUpdate) {
  // Both lines are well formed, but the first one should be the hub's own line. Node 102 is there
  // to show whether the check goes on after the fault.
  const std::string update =
      "@PASSWORD:HUB100PW\r\n,101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA\r\n"
      ",102,Leuchtturm,Nordhausen,Petra_Pol,49-555-200102,14400,CM,XA\r\n";
  drop("0224900100.UPD", update);
  s.run();
  // The check stops after the line the hub may not send; that line is in
  // the copy.
  EXPECT_EQ(",101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA\r\n",
            s.tree.read("nodelist/24900100.002"));
  EXPECT_EQ(update, s.tree.read("bad/0224900100.UPD"));
  EXPECT_EQ(update, s.tree.read("files/0224900100.UPD"));
  // at() throws when there is no message, so the test fails cleanly where an index would read past
  // the end of the vector.
  const ShownMessage m = messages().at(0);
  EXPECT_TRUE(contains(m.subject, "0224900100.UPD")) << m.subject;
  // The refused node line is counted as an error but not as a node, so all the system counts stay
  // at 0.
  EXPECT_TRUE(contains(m.text,
                       "\rEnde des Pruefberichts.\r\rFehler: 1  Warnungen: 0\r"
                       "Hosts: 0  Hubs: 0  Nodes: 0  Points: 0  Pvt: 0  Down: 0\r"
                       "Dein Update 0224900100.UPD enthielt Fehler"))
      << m.text;
}

TEST_F(IntakeTest, WithoutErrcrashRejectionsAreNormalMail) {
  s.setConfig("ERRCRASH", "ERRCRASH NO");
  // Sent without the agreed password, which is enough for a rejection. The reject cases show the
  // crash bit set for the same fault under the example configuration.
  drop("0224900100.UPD", std::string(kHubLines));
  s.run();
  EXPECT_EQ(0, messages().at(0).attributes & kCrash);
}

TEST_F(IntakeTest, OtherDomainStaysInTheInboundUnanswered) {
  drop("0224900100.UPD", ";A othernet Nodelist for Tuesday\r\n" + std::string(kHubLines));
  // The hub is known, yet its file stays in the inbound and is counted there with those of unknown
  // senders, hence 11 and not 10.
  EXPECT_EQ(11, s.run());
  EXPECT_EQ("inbound", placesOf("0224900100.UPD"));
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(contains(
      log(),
      "Update INBOUND\\0224900100.UPD einfach liegengelassen; nicht für die Domain fidonet"));
  EXPECT_TRUE(contains(s.consoleText(), "Lasse Update liegen, geht nicht an die Domain fidonet"));
  const Stored d = stored();
  // The sender gets no netmail, but the downlink's record still notes the failed attempt.
  EXPECT_EQ(kRunStamp, d.downlinks[0].lastBadStamp);
  EXPECT_EQ(0, d.current.netmailsWritten);
  ASSERT_EQ(1u, d.unknown.size());
  EXPECT_EQ("0224900100.UPD", d.unknown[0].fileName);
}

TEST_F(IntakeTest, CorrectedUpdateRemovesTheRejectedOneFromBad) {
  // The missing password sends this one to BAD. The second file has the same name, so accepting it
  // has to clear the old copy away.
  drop("0224900100.UPD", std::string(kHubLines));
  s.run();
  ASSERT_EQ("bad", placesOf("0224900100.UPD"));
  drop("0224900100.UPD", "@PASSWORD:HUB100PW\r\n" + std::string(kHubLines));
  EXPECT_EQ(10, s.run());
  EXPECT_EQ("archive", placesOf("0224900100.UPD"));
  EXPECT_TRUE(contains(log(), "Lösche altes Update 0224900100.UPD im Bad-Verzeichnis"));
  const Stored d = stored();
  // The counters add up over both runs, and each run has sent its answer: two received, one
  // accepted, two netmails.
  EXPECT_EQ(2, d.downlinks[0].updatesReceived);
  EXPECT_EQ(2, d.current.updatesTotal);
  EXPECT_EQ(1, d.current.updatesAccepted);
  EXPECT_EQ(2, d.current.netmailsWritten);
}

TEST_F(IntakeTest, ReprocessingTakesTheBadCopyBackAndChecksItRelaxed) {
  drop("0224900100.UPD", "@PASSWORD:geheim\r\n" + std::string(kHubLines));
  s.run();
  ASSERT_EQ("bad", placesOf("0224900100.UPD"));
  // The file has not been changed and the inbound is empty, so the update can come from BAD alone.
  // The switch also relaxes the check, which forgives the wrong password without -R.
  EXPECT_EQ(10, s.run({"-B"}));
  EXPECT_EQ("archive", placesOf("0224900100.UPD"));
  const std::string console = s.consoleText();
  EXPECT_TRUE(contains(console, "■ Bearbeite alle Updates aus dem BAD-Verzeichnis erneut"));
  EXPECT_TRUE(contains(console, "Gefunden: 0224900100.UPD [akzeptiert aufgrund lockerer Prüfung]"))
      << console;
  const std::vector<ShownMessage> answers = messages();
  // The first answer is the refusal from the run before.
  ASSERT_EQ(2u, answers.size());
  EXPECT_EQ("Nodelist Update akzeptiert", answers[1].subject);
  EXPECT_TRUE(contains(s.tree.read("nodelist/NET2490.351"), kHubLines));
}

// A corrected update waits in the inbound beside the rejected one in BAD:
// -B takes the new one and leaves the old one alone until the new one is
// accepted.
TEST_F(IntakeTest, ReprocessingNeverPutsTheRejectedCopyOverANewerUpdate) {
  drop("0224900100.UPD", "@PASSWORD:geheim\r\n" + std::string(kHubLines));
  s.run();
  ASSERT_EQ("bad", placesOf("0224900100.UPD"));
  // Has node 105 where the rejected update has 101 and 104, so the list shows which of the two was
  // merged.
  const std::string corrected =
      "@PASSWORD:HUB100PW\r\n"
      "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,V42B,IBN\r\n"
      ",105,Berichtigt,Nordhausen,Neu_Eingetragen,49-555-200105,33600,CM,XA,V34\r\n";
  drop("0224900100.UPD", corrected);
  EXPECT_EQ(10, s.run({"-B"}));
  // Both updates have the same name, so the place alone would prove nothing: the bytes have to be
  // those of the newer one.
  EXPECT_EQ(corrected, s.tree.read("archive/0224900100.UPD"));
  const std::string list = s.tree.read("nodelist/NET2490.351");
  EXPECT_TRUE(contains(list, ",105,Berichtigt,")) << list;
  EXPECT_FALSE(contains(list, ",104,Neuling,")) << list;
  // Accepted: the old copy in BAD is gone as after any accepted update.
  EXPECT_FALSE(s.tree.exists("bad/0224900100.UPD"));
  EXPECT_TRUE(contains(log(), "Lösche altes Update 0224900100.UPD im Bad-Verzeichnis"));
}

struct RelaxCase {
  const char* name;
  std::vector<std::string> args;
  // Sets RELAX YES in the configuration. This or the switch -R is enough, and the cases try each
  // of them alone.
  bool relaxKeyword;
  std::string bytes;
  // Stands for two checks: the subject of the answer and the console's remark about the relaxed
  // check, which must appear together or not at all.
  bool accepted;
};

// The first three have a fault in the password or its header line and are let through. The last
// has both ways of relaxing turned on and a correct password, and is still refused for its
// destination.
const RelaxCase kRelaxCases[] = {
    {"MissingPasswordWithR", {"-R"}, false, kHubLines, true},
    {"WrongPasswordWithRelaxKeyword",
     {},
     true,
     "@PASSWORD:geheim\r\n" + std::string(kHubLines),
     true},
    {"HeaderWithoutPasswordLineWithR",
     {"-R"},
     false,
     fullHeader("2:2490/100", ";A nlc uplink   2:2490/0@fidonet", "") + kHubLines,
     true},
    {"WrongDestinationIsNeverForgiven",
     {"-R"},
     true,
     fullHeader("2:2490/100", ";A nlc uplink   2:2491/0", ";A password     HUB100PW") + kHubLines,
     false},
};

void PrintTo(const RelaxCase& c, std::ostream* os) { *os << c.name; }

class RelaxTest : public IntakeTest, public ::testing::WithParamInterface<RelaxCase> {};

TEST_P(RelaxTest, ForgivesOnlyHeaderAndPasswordFaults) {
  const RelaxCase& c = GetParam();
  if (c.relaxKeyword) s.setConfig("RELAX", "RELAX YES");
  drop("0224900100.UPD", c.bytes);
  s.run(c.args);
  ASSERT_EQ(1u, messages().size());
  EXPECT_EQ(c.accepted, messages()[0].subject == "Nodelist Update akzeptiert");
  // Each accepted case here has a fault that had to be forgiven, so the remark is due exactly when
  // the update is accepted.
  EXPECT_EQ(c.accepted, contains(s.consoleText(), "[akzeptiert aufgrund lockerer Prüfung]"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RelaxTest, ::testing::ValuesIn(kRelaxCases),
                         [](const ::testing::TestParamInfo<RelaxCase>& i) { return i.param.name; });

TEST_F(IntakeTest, UnknownSendersAreListedAndKeptByName) {
  // This has 29 characters, while the data file keeps the first 20, "EIN_SEHR_LANGER_DATE". On
  // later days the file has to be matched with its record by that shortened name.
  const std::string longName = "EIN_SEHR_LANGER_DATEINAME.UPD";
  drop("12345678.UPD", kHubLines);
  drop(longName, kHubLines);
  drop("fremd.upd", kHubLines);
  // The hub's second name waits while the first is taken.
  drop("0224900100.UPD", "@PASSWORD:HUB100PW\r\n" + std::string(kHubLines));
  drop("022490100.UPD", "@PASSWORD:HUB100PW\r\n" + std::string(kHubLines));
  EXPECT_EQ(11, s.run());
  // The hub's waiting second file is among the four, although its sender is configured.
  EXPECT_TRUE(
      contains(s.consoleText(), "Habe 4 Update(s) für nicht definierte Downlinks liegengelassen"));
  EXPECT_TRUE(
      contains(log(), "Update " + longName + " einfach liegengelassen; Sender nicht eingetragen"));
  Stored d = stored();
  // The last value is the weekday, 2 for this Tuesday. The same number stands in the run stamp
  // above, and the next day has 3.
  const DateRecord first{22, 12, 2026, 2};
  std::vector<std::string> names;
  for (const UnknownSenderRecord& r : d.unknown) {
    names.push_back(r.fileName);
    EXPECT_TRUE(r.firstSeen == first) << r.fileName;
  }
  // The names are kept in upper case and sorted, digits before letters, whatever the order in
  // which the files were dropped.
  EXPECT_EQ((std::vector<std::string>{"022490100.UPD", "12345678.UPD", "EIN_SEHR_LANGER_DATE",
                                      "FREMD.UPD"}),
            names);

  // Next day: the hub's second file is taken; the others keep their first
  // sighting and get their notice date.
  s.setClock(2026, 12, 23);
  // The list is compiled again for the hub's second file, and three foreign files remain. On the
  // day after there is nothing to merge, so the code falls to 1.
  EXPECT_EQ(11, s.run());
  EXPECT_EQ("archive", placesOf("022490100.UPD"));
  s.setClock(2026, 12, 24);
  EXPECT_EQ(1, s.run());
  d = stored();
  names.clear();
  for (const UnknownSenderRecord& r : d.unknown) {
    names.push_back(r.fileName);
    EXPECT_TRUE(r.firstSeen == first) << r.fileName;
    // Still the 23rd after the run of the 24th: a later run may not move the date of the notice,
    // as the waiting time before a deletion would then begin again.
    EXPECT_TRUE(r.noticeDate == (DateRecord{23, 12, 2026, 3})) << r.fileName;
  }
  EXPECT_EQ((std::vector<std::string>{"12345678.UPD", "EIN_SEHR_LANGER_DATE", "FREMD.UPD"}), names);
  // The shortening concerns the record; the file on disk keeps its full name.
  EXPECT_TRUE(s.tree.exists("inbound/" + longName));
}

TEST_F(IntakeTest, NoUpdateAtAllSaysSo) {
  s.run();
  EXPECT_TRUE(contains(s.consoleText(), "■ Keine Update-Dateien gefunden"));
}

TEST_F(IntakeTest, WithoutInboundTheListIsLeftAsLoaded) {
  drop("12345678.UPD", kHubLines);
  EXPECT_EQ(11, s.run());
  // The file is gone, but -N keeps the run from looking. If the inbound were scanned, the record
  // would vanish and the last check would fail.
  std::filesystem::remove(s.tree.path("inbound/12345678.UPD"));
  EXPECT_EQ(0, s.run({"-N"}));
  EXPECT_TRUE(contains(s.consoleText(), "■ Ignoriere Update-Files im Inbound Pfad"));
  ASSERT_EQ(1u, stored().unknown.size());
}

TEST_F(IntakeTest, MissingHeaderTemplateIsFatalAndLosesNothing) {
  // Every answer to a downlink begins with this template, so the run gets as far as the check of
  // the update and then cannot write its answer.
  std::filesystem::remove(s.tree.path("templates/HEADER.TPL"));
  drop("0224900100.UPD", "@PASSWORD:HUB100PW\r\n" + std::string(kHubLines));
  EXPECT_EQ(120, s.run());
  EXPECT_TRUE(contains(s.consoleText(),
                       "Fehler beim Öffnen/Bearbeiten von templates/HEADER.TPL (Template)"))
      << s.consoleText();
  // The file had been moved before the answer was begun, so the fatal end leaves it whole in the
  // archive.
  EXPECT_EQ("archive", placesOf("0224900100.UPD"));
  const std::vector<ShownMessage> reports = messages();
  ASSERT_EQ(1u, reports.size());
  // Answers to downlinks are addressed to "Sysop", so this other name shows that the one message
  // is a report about the failure and not the hub's answer.
  EXPECT_EQ("Hans Muster", reports[0].to);
}

// Whatever a downlink sends, the run ends normally, the file is kept and
// the sender is answered.
TEST_F(IntakeTest, BadInputNeverCrashesNorLosesTheFile) {
  std::string garbage;
  // 7 and 256 have no common factor, so the bytes go through all 256 values, 16 times in 4096
  // bytes. NUL, carriage return and line feed are among them.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>(i * 7 % 256);
  std::string z2;
  {
    // When the file cannot be opened, the string stays empty. The loop then passes this input
    // over, and the end of the test reports it.
    std::ifstream in(sourceDir() + "/../shared/testdata/z2daily.067", std::ios::binary);
    z2.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The text with the NUL byte is built with its length of 34, because a string made from the bare
  // literal would end at the NUL.
  const std::pair<const char*, std::string> inputs[] = {
      {"long line", kNode10Line + std::string(10000, 'x') + "\r\n" + kNode10Line},
      {"NUL bytes", std::string(",10,A\0B,C,D,-Unpublished-,300,CM\r\n", 34) + kNode10Line},
      {"binary garbage", garbage},
      {"only ;A", ";A"},
      {"empty", ""},
      {"the Zone 2 nodelist", z2},
  };
  for (const auto& input : inputs) {
    // Passes over the nodelist when it was not found, but not the input that is empty on purpose.
    if (input.second.empty() && std::string(input.first) != "empty") continue;
    // A new scenario for each input, not the one of the fixture, so files and answers of one input
    // cannot count for the next.
    Scenario run;
    // This downlink has no password, so no input is turned away for lacking one before its lines
    // are read.
    run.setConfig("DOWNLINK", "DOWNLINK 2:2490/10");
    run.tree.write("inbound/0224900010.UPD", input.second);
    const int code = run.run();
    // 12: an update without an entry line is accepted but finds no place,
    // and the coordinator is told.
    EXPECT_TRUE(code == 10 || code == 11 || code == 12) << input.first << ": " << code;
    bool kept = false;
    for (const char* dir : {"inbound", "archive", "bad"})
      kept = kept || (run.tree.exists(std::string(dir) + "/0224900010.UPD") &&
                      run.tree.read(std::string(dir) + "/0224900010.UPD") == input.second);
    EXPECT_TRUE(kept) << input.first;
    size_t answers = 0;
    for (const ShownMessage& m : netmailMessages(run))
      answers += m.dest == NodeAddress{2, 2490, 10, 0} || m.dest == NodeAddress{2, 2490, 100, 0};
    EXPECT_EQ(1u, answers) << input.first;
  }
  // Placed at the end so that the other inputs have been tested by then; the skip just marks that
  // one of them was not.
  if (z2.empty()) GTEST_SKIP() << "the real nodelist ../shared/testdata/z2daily.067 is not there";
}

// Tests of the coordinator's own segment file, which the program builds itself and watches by its
// date. A test needs a first run to create the file, then an edit, then another run to notice it.
class OwnSegmentTest : public IntakeTest {
 protected:
  // Relative to the scenario's directory, and used in this form for the file tree as well as for
  // the host's stamp.
  const std::string kSegment = "nodelist/net2490.seg";

  // Edits the own segment file and dates it an hour later than now.
  void editSegment(const std::string& from, const std::string& to) {
    std::string text = s.tree.read(kSegment);
    const size_t at = text.find(from);
    // Stops the helper and not the test that called it, but the failure is still recorded.
    ASSERT_NE(std::string::npos, at);
    text.replace(at, from.size(), to);
    s.tree.write(kSegment, text);
    const auto path = s.tree.path(kSegment);
    // The program notices an edit by the file's date, and a test writes so quickly that the old
    // and the new date could be equal. The added hour makes them differ for certain.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::hours(1));
  }
};

TEST_F(OwnSegmentTest, MissingFileIsBuiltAndAnEditIsTakenInOnce) {
  ASSERT_FALSE(s.tree.exists(kSegment));
  // With -N no update is looked at, so the list and the segment file are made from the example
  // data alone.
  EXPECT_EQ(10, s.run({"-N"}));
  ASSERT_TRUE(s.tree.exists(kSegment));
  // Kept for comparison, because the second run's answer about the own segment may not raise this
  // count.
  const int netmails = stored().current.netmailsWritten;

  editSegment(",10,Einzelkaempfer,", ",10,Allein_Zuhaus,");
  const std::string edited = s.tree.read(kSegment);
  s.setClock(2026, 12, 23);
  EXPECT_EQ(10, s.run());
  const std::string l = log();
  EXPECT_TRUE(contains(l, "Eigene Segmentdatei wurde verändert (Dateidatum: ")) << l;
  // The copy is named after net 2490, node 0000 and zone 002, as 24900100.002 is for the hub. From
  // there it takes the way of any other update.
  EXPECT_TRUE(contains(l, "Kopiere eigene Segementdatei nach INBOUND\\24900000.002"));
  EXPECT_TRUE(
      contains(s.consoleText(), "■ Eigenes Segment wurde verändert - ergänze die Nodeliste"));
  EXPECT_EQ("archive", placesOf("24900000.002"));
  EXPECT_TRUE(contains(s.tree.read("nodelist/NET2490.351"), ",10,Allein_Zuhaus,Musterstadt"));
  // A run that compiles could write the segment file anew, which would lose whatever the
  // coordinator had typed into it.
  EXPECT_EQ(edited, s.tree.read(kSegment));  // not rebuilt over the edit
  const std::vector<ShownMessage> answers = messages();
  ASSERT_EQ(1u, answers.size());
  // The own segment is answered to the coordinator's own address.
  EXPECT_EQ((NodeAddress{2, 2490, 0, 0}), answers[0].dest);
  EXPECT_EQ("Nodelist Update akzeptiert", answers[0].subject);
  Stored d = stored();
  // The own segment is not one of the downlinks' updates: neither the counters nor any downlink's
  // good stamp may change through it.
  EXPECT_EQ(0, d.current.updatesAccepted);
  EXPECT_EQ(netmails, d.current.netmailsWritten);
  for (const DownlinkRecord& r : d.downlinks) EXPECT_EQ(DosStamp{}, r.lastOkStamp);
  DosStamp onDisk;
  ASSERT_TRUE(s.host.stamp(kSegment, onDisk));
  // The stamp kept in the header has to be that of the edited file. If the older one stayed there,
  // the next run would take the same edit in again.
  EXPECT_EQ(onDisk, d.header.segmentFileStamp);

  // The next run finds the stamps equal and has nothing to do.
  EXPECT_EQ(0, s.run());
  EXPECT_EQ(1u, messages().size());
}

TEST_F(OwnSegmentTest, WithBuildSwitchAnEditIsOnlyNoted) {
  s.run({"-N"});
  editSegment(",10,Einzelkaempfer,", ",10,Allein_Zuhaus,");
  // Building a segment is all this run is asked for, so the edit may not be copied to the inbound.
  // The empty result of placesOf says that the copy is in none of the four directories.
  s.run({"-X"});
  EXPECT_FALSE(contains(log(), "Kopiere eigene Segementdatei"));
  EXPECT_EQ("", placesOf("24900000.002"));
  EXPECT_TRUE(contains(s.consoleText(), "■ Erstelle ein NET Segment"));
}

TEST_F(OwnSegmentTest, RejectedEditIsNotMerged) {
  s.run({"-N"});
  // Taken before the edit, so that the list can be compared byte for byte after the rejection.
  const std::string list = s.tree.read("nodelist/NET2490.351");
  // A host line of another net: the coordinator may not send it.
  editSegment("Host,2490,", "Host,2491,");
  // Nothing was merged, so nothing is compiled and the code is 0, although an answer was written.
  EXPECT_EQ(0, s.run());
  EXPECT_EQ("bad+files", placesOf("24900000.002"));
  const std::vector<ShownMessage> answers = messages();
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ((NodeAddress{2, 2490, 0, 0}), answers[0].dest);
  EXPECT_TRUE(contains(answers[0].text, "Dein Update 24900000.002 enthielt Fehler"));
  EXPECT_EQ(list, s.tree.read("nodelist/NET2490.351"));
}

// A sender-chosen name never names a file outside the inbound directory.
TEST_F(IntakeTest, NameWithSeparatorsStaysAFileOfTheInbound) {
  // On the host a backslash is an ordinary character, so this is one file in the inbound. Read as
  // a DOS path it would lead two directories up.
  const std::string name = "..\\..\\ZELK.INI.UPD";
  drop(name, kHubLines);
  const std::string config = s.tree.read("ZELK.INI");
  EXPECT_EQ(11, s.run());
  // Moves the clock 29 days on, so that the file is handled again as one long known, with its age
  // counted and its name used once more.
  s.setClock(2027, 1, 20);
  EXPECT_EQ(1, s.run());
  EXPECT_TRUE(s.tree.exists("inbound/" + name));
  EXPECT_EQ(config, s.tree.read("ZELK.INI"));
  // The name has 18 characters and so fits into the record whole, separators included.
  EXPECT_EQ(name, stored().unknown.at(0).fileName);
}

}  // namespace
}  // namespace zelk::testing
