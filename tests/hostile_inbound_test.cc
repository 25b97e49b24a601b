// Whole runs fed what an attacker could put into the inbound: an update far
// larger than any segment, one full of faulty lines, names made of control
// characters, and symbolic links (the fake host keeps its files in a real
// directory, so the links are real ones). Each test asserts what the
// coordinator and the downlink see and that nothing is read that was not
// meant to be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scenario.h"

namespace zelk::testing {
namespace {

const char kPasswordLine[] = "@PASSWORD:HUB100PW\r\n";
const char kHubLine[] =
    "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,V42B,IBN\r\n";
const NodeAddress kHub{2, 2490, 100, 0};

// The example net with the hub 2:2490/100 as its downlink and no reminders.
class HostileInboundTest : public ::testing::Test {
 protected:
  HostileInboundTest() {
    s.setConfig("DOWNLINK", "DOWNLINK 2:2490/100 HUB100PW");
    s.setConfig("REMIND1", "");
    s.setConfig("REMIND2", "");
  }

  std::vector<ShownMessage> answersToTheHub() {
    std::vector<ShownMessage> answers;
    for (const ShownMessage& m : netmailMessages(s))
      if (m.dest == kHub) answers.push_back(m);
    return answers;
  }

  // Everything the coordinator and the downlinks get to read.
  std::string everythingShown() {
    std::string all = s.logText() + s.consoleText();
    for (const ShownMessage& m : netmailMessages(s)) all += m.subject + m.text;
    return all;
  }

  Scenario s;
};

// A file of `size` bytes that begins with `text` and holds NUL bytes after
// it, made without writing them (a sparse file).
void writeSparse(const std::string& path, const std::string& text, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(fd, text.data(), text.size()));
  ASSERT_EQ(0, ::ftruncate(fd, size));
  ::close(fd);
}

// An update larger than any segment is refused without being read: it goes
// to BAD, unattached, and its answer says why. One of the largest size
// still checked is read through as always (its NUL bytes make one overlong
// line, which rejects it).
TEST_F(HostileInboundTest, UpdateFarLargerThanASegmentIsRefusedUnreadWithItsOwnAnswer) {
  const std::string start = std::string(kPasswordLine) + kHubLine;
  const off_t gigabyte = off_t{1} << 30;
  writeSparse(s.tree.path("inbound/0224900100.UPD"), start, gigabyte);
  EXPECT_EQ(10, s.run());

  EXPECT_EQ(static_cast<uintmax_t>(gigabyte),
            std::filesystem::file_size(s.tree.path("bad/0224900100.UPD")));
  for (const char* dir : {"inbound", "archive", "files"})
    EXPECT_FALSE(s.tree.exists(std::string(dir) + "/0224900100.UPD")) << dir;
  EXPECT_FALSE(s.tree.exists("nodelist/24900100.002")) << "no line of it was checked";
  std::vector<ShownMessage> answers = answersToTheHub();
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ("Nodelist Update zurueckgewiesen", answers[0].subject);  // nothing attached
  EXPECT_TRUE(contains(answers[0].text,
                       "Hallo Sysop von 2:2490/100,\r\r"
                       "dies ist die automatische Antwort von 2:2490/0 auf Dein Nodelist-Update\r"
                       "0224900100.UPD, bearbeitet am"))
      << answers[0].text;
  EXPECT_TRUE(contains(answers[0].text,
                       "\rDein Update ist 1073741824 Bytes gross. Updates ueber 16777216 Bytes\r"
                       "werden nicht geprueft: es wurde zurueckgewiesen.\r"))
      << ::testing::PrintToString(answers[0].text);
  EXPECT_LT(answers[0].text.size(), 1000u);
  const char refusal[] = "Update zurückgewiesen: BAD\\0224900100.UPD; zu gross (1073741824 Bytes)";
  EXPECT_TRUE(contains(s.logText(), std::string("! 12:00:00  ") + refusal)) << s.logText();
  EXPECT_TRUE(contains(s.consoleText(), std::string("  ") + refusal)) << s.consoleText();
  EXPECT_FALSE(contains(s.logText(), "Bearbeite Update-File"));
  const HistoryRecord current = currentRecord(s);
  EXPECT_EQ(1, current.updatesTotal);
  EXPECT_EQ(0, current.updatesAccepted);
  EXPECT_EQ(1, current.netmailsWritten);

  // The largest size that is checked.
  std::filesystem::remove(s.tree.path("bad/0224900100.UPD"));
  writeSparse(s.tree.path("inbound/0224900100.UPD"), start, 16 << 20);
  s.setClock(2026, 12, 23);
  EXPECT_EQ(0, s.run());
  answers = answersToTheHub();
  ASSERT_EQ(2u, answers.size());
  EXPECT_TRUE(contains(answers[1].text, "\r0003  Fehler  - Zeile zu lang (max. 254 Zeichen)\r"))
      << answers[1].text;
  EXPECT_TRUE(s.tree.exists("files/0224900100.UPD"));
}

// The report shows 300 problem lines and then how many more there were;
// the counts row counts them all, and the log names what the report shows.
// The cut falls inside the two report lines of line 153.
TEST_F(HostileInboundTest, ReportShowsAFixedNumberOfProblemLinesAndCountsTheRest) {
  std::string update = std::string(kPasswordLine) + kHubLine + "Bogus,1\r\n";
  for (int i = 0; i < 500; ++i) update += "PVT,x,Box,Ort,Name,-Unpublished-,300,CM\r\n";
  s.tree.write("inbound/0224900100.UPD", update);
  EXPECT_EQ(10, s.run());

  const std::vector<ShownMessage> answers = answersToTheHub();
  ASSERT_EQ(1u, answers.size());
  const std::string& text = answers[0].text;
  EXPECT_EQ("Nodelist Update akzeptiert", answers[0].subject);
  EXPECT_TRUE(contains(text,
                       "\r0003  Fehler  - Unbekanntes oder ungueltiges Schluesselwort\r"
                       "0004  Warnung - Pruefe Gross/Kleinschreibung bei: \"Pvt,\"\r"
                       "0004  Warnung - ungueltige Nodenummer: x\r"))
      << text;
  EXPECT_TRUE(contains(text,
                       "\r0152  Warnung - ungueltige Nodenummer: x\r"
                       "0153  Warnung - Pruefe Gross/Kleinschreibung bei: \"Pvt,\"\r"
                       "      und 701 weitere Fehler und Warnungen, hier nicht einzeln "
                       "aufgefuehrt\r\rEnde des Pruefberichts.\r\r"
                       "Fehler: 501  Warnungen: 500\r"
                       "Hosts: 0  Hubs: 1  Nodes: 0  Points: 0  Pvt: 0  Down: 0\r"))
      << text;
  EXPECT_FALSE(contains(text, "0153  Warnung - ungueltige Nodenummer"));
  EXPECT_FALSE(contains(text, "0154  "));

  const std::string log = s.logText();
  EXPECT_TRUE(contains(log, "0224900100.UPD (Zeile 3): Unbekanntes oder ungueltiges"));
  EXPECT_TRUE(contains(log, "0224900100.UPD (Zeile 152): Ungueltige Nodenummer x\n"));
  EXPECT_FALSE(contains(log, "(Zeile 153)"));
  EXPECT_TRUE(contains(log,
                       "- 12:00:00  0224900100.UPD: 701 weitere Fehler und Warnungen nicht "
                       "einzeln aufgeführt\n"))
      << log;
}

// Names of unknown senders' files carry line ends and terminal controls:
// the log line of the deletion cannot be forged, and neither the log, the
// console nor the notices to the coordinator get a control character. One
// of them is a link to a file elsewhere: it is noticed and deleted like the
// others, the link itself, and the file it points to stays.
TEST_F(HostileInboundTest, NamesOfUnknownSendersFilesNeverCarryControlCharactersOut) {
  s.setConfig("KILL", "KILL 1");
  const std::string forging = "evil\n+ 00:00:00  Update akzeptiert: FAKE.UPD";
  const std::string terminal = "\x1b[2J\x1b]0;pwned\a.UPD";
  s.tree.write("inbound/" + forging, "x");
  s.tree.write("private/secret.txt", "Das bleibt hier.\n");
  ASSERT_EQ(0, ::symlink(s.tree.path("private/secret.txt").c_str(),
                         s.tree.path("inbound/" + terminal).c_str()));
  EXPECT_EQ(11, s.run());
  EXPECT_TRUE(contains(s.logText(),
                       "Update evil?+ 00:00:00  Update akzeptiert: FAKE.UPD einfach "
                       "liegengelassen; Sender nicht eingetragen\n"))
      << s.logText();
  s.setClock(2026, 12, 23);  // the notices
  EXPECT_EQ(1, s.run());
  s.setClock(2026, 12, 25);  // 2 days after the notice and 3 after first sight: deleted
  EXPECT_EQ(1, s.run());     // listed once more before they go

  EXPECT_FALSE(s.tree.exists("inbound/" + forging));
  EXPECT_FALSE(s.tree.exists("inbound/" + terminal));
  EXPECT_EQ("Das bleibt hier.\n", s.tree.read("private/secret.txt"));
  const std::string log = s.logText();
  EXPECT_TRUE(contains(log,
                       "# 12:00:00  Habe die Datei INBOUND\\evil?+ 00:00:00  Update akzeptiert: "
                       "FAKE.UPD gelöscht, unbekannter Sender\n"))
      << log;
  EXPECT_TRUE(contains(log, "# 12:00:00  Habe die Datei INBOUND\\?[2J?]0;pwned?.UPD gelöscht"))
      << log;
  EXPECT_FALSE(contains(log, "\n+ 00:00:00"));
  std::vector<std::string> notices;
  for (const ShownMessage& m : netmailMessages(s)) notices.push_back(m.text);
  ASSERT_EQ(4u, notices.size());
  EXPECT_TRUE(contains(notices[0] + notices[1],
                       "Im Inbound liegt die Datei ?[2J?]0;PWNED?.UPD von einem unbekannten"))
      << notices[0] << notices[1];
  EXPECT_TRUE(contains(notices[2] + notices[3], "Die Datei EVIL?+ 00:00:00  UPD von einem"))
      << notices[2] << notices[3];
  const std::string all = everythingShown();
  for (const char control : {'\x1b', '\a', '\n'})
    for (const ShownMessage& m : netmailMessages(s))
      EXPECT_FALSE(contains(m.text, std::string(1, control))) << int(control) << m.text;
  EXPECT_FALSE(contains(all, "\x1b"));
  EXPECT_FALSE(contains(all, "\a"));
  EXPECT_FALSE(contains(all, "Das bleibt hier."));
}

// A link under an update's name is never read, moved or attached: wherever
// it points, it stays in the inbound, said so on the console and in the
// log, and the downlink's next name is tried. A link in BAD is not taken
// back with -B either.
TEST_F(HostileInboundTest, LinkUnderAnUpdateNameIsLeftAloneAndTheNextNameTaken) {
  // What the link points to would be accepted as the hub's update.
  s.tree.write("private/secret.txt",
               std::string(kPasswordLine) + kHubLine +
                   ",101,Geheim,Geheimstadt,Ganz_Geheim,49-555-999999,9600,XA\r\n");
  const std::string target = s.tree.path("private/secret.txt");
  ASSERT_EQ(0, ::symlink(target.c_str(), s.tree.path("inbound/0224900100.UPD").c_str()));
  s.tree.write("inbound/022490100.UPD", std::string(kPasswordLine) + kHubLine);
  EXPECT_EQ(11, s.run());  // the link stays among the unknown senders' files

  EXPECT_TRUE(std::filesystem::is_symlink(s.tree.path("inbound/0224900100.UPD")));
  for (const char* dir : {"archive", "bad", "files"})
    EXPECT_FALSE(s.tree.exists(std::string(dir) + "/0224900100.UPD")) << dir;
  EXPECT_TRUE(s.tree.exists("archive/022490100.UPD"));
  const std::vector<ShownMessage> answers = answersToTheHub();
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ("Nodelist Update akzeptiert", answers[0].subject);
  EXPECT_TRUE(contains(answers[0].text, "Nodelist-Update\r022490100.UPD,")) << answers[0].text;
  const char leftAlone[] =
      "Update INBOUND\\0224900100.UPD einfach liegengelassen; keine gewöhnliche Datei (Link, "
      "Verzeichnis o.ä.)";
  EXPECT_TRUE(contains(s.logText(), std::string("! 12:00:00  ") + leftAlone)) << s.logText();
  EXPECT_TRUE(contains(s.consoleText(), std::string("  ") + leftAlone)) << s.consoleText();
  EXPECT_FALSE(contains(everythingShown(), "Geheim"));
  EXPECT_FALSE(contains(s.tree.read("nodelist/NET2490.351"), "Geheim"));

  // A link an older run put into BAD.
  std::filesystem::remove(s.tree.path("inbound/0224900100.UPD"));
  ASSERT_EQ(0, ::symlink(target.c_str(), s.tree.path("bad/0224900100.UPD").c_str()));
  s.setClock(2026, 12, 23);
  EXPECT_EQ(0, s.run({"-B"}));
  EXPECT_TRUE(std::filesystem::is_symlink(s.tree.path("bad/0224900100.UPD")));
  EXPECT_FALSE(s.tree.exists("inbound/0224900100.UPD"));
  EXPECT_TRUE(contains(s.logText(),
                       "Update BAD\\0224900100.UPD einfach liegengelassen; keine "
                       "gewöhnliche Datei"))
      << s.logText();
  EXPECT_FALSE(contains(everythingShown(), "Geheim"));
}

// Whatever else stands under the update's name is left alone and said so;
// a pipe is never opened (the run would wait for a writer for ever).
TEST_F(HostileInboundTest, AnythingButAPlainFileUnderTheNameIsLeftAlone) {
  s.tree.write("private/secret.txt", std::string(kPasswordLine) + kHubLine);
  const std::string name = s.tree.path("inbound/0224900100.UPD");
  const std::pair<const char*, std::function<int()>> kinds[] = {
      {"link to a directory",
       [&] { return ::symlink(s.tree.path("private").c_str(), name.c_str()); }},
      {"dangling link", [&] { return ::symlink("nowhere", name.c_str()); }},
      {"directory", [&] { return ::mkdir(name.c_str(), 0755); }},
      {"pipe", [&] { return ::mkfifo(name.c_str(), 0644); }},
  };
  EXPECT_EQ(10, s.run());  // the first run compiles the list
  for (const auto& [kind, make] : kinds) {
    SCOPED_TRACE(kind);
    std::filesystem::remove(name);
    ASSERT_EQ(0, make());
    const size_t logBefore = s.logText().size();
    EXPECT_EQ(0, s.run());
    EXPECT_TRUE(contains(s.logText().substr(logBefore),
                         "Update INBOUND\\0224900100.UPD einfach liegengelassen; keine "
                         "gewöhnliche Datei"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(name)));
    EXPECT_TRUE(answersToTheHub().empty());
  }
}

}  // namespace
}  // namespace zelk::testing
