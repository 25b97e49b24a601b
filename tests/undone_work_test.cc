// Whole runs in which a piece of work cannot be done: the console, the log
// and the exit code say so, nothing is counted or marked as done, and the
// next run does the work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/records.h"
#include "host/cp437.h"
#include "scenario.h"
#include "support/nodelist_check.h"

namespace zelk::testing {
namespace {

using Lines = std::vector<std::string>;

const char kUndoneLine[] = "■ Nicht alle Arbeiten erledigt: siehe die Fehler im Log";

// The last console lines of the runs so far (the closing line left out).
Lines lastConsoleLines(Scenario& s, size_t count) {
  Lines lines = s.consoleLines();
  while (!lines.empty() && (lines.back().empty() || contains(lines.back(), "Zelk beendet")))
    lines.pop_back();
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<long>(count));
  return lines;
}

size_t messagesTo(const Scenario& s, const NodeAddress& to) {
  size_t n = 0;
  for (const ShownMessage& m : netmailMessages(s)) n += m.dest == to;
  return n;
}

const NodeAddress kUplink{2, 24, 0, 0};

// Friday 18 December 2026 from 20:30 is the example's AUTOSEND time.
TEST(UndoneWorkTest, SegmentMessageNotWrittenLeavesTheSendingDueAndTheNextRunSends) {
  Scenario s;
  s.setClock(2026, 12, 18, 20, 30);
  s.host.refuseCreatesIn("netmail");
  EXPECT_EQ(12, s.run());
  const std::string console = s.consoleText();
  EXPECT_TRUE(contains(console, "■ Sende Update an 2:24/0... (Fehler bei Netmail)\n")) << console;
  EXPECT_FALSE(contains(console, "(Fehler bei Netmail) ok")) << console;
  EXPECT_EQ(kUndoneLine, lastConsoleLines(s, 1).at(0)) << console;
  const std::string log = s.logText();
  EXPECT_TRUE(contains(log, "! 20:30:00  Kann Netmail an 2:24/0 nicht schreiben")) << log;
  EXPECT_TRUE(contains(log, "! 20:30:00  Nicht alle Arbeiten erledigt")) << log;
  HistoryRecord record = currentRecord(s);
  EXPECT_EQ(0, record.listSent);
  EXPECT_EQ(0, record.netmailsWritten);
  EXPECT_EQ(0u, messagesTo(s, kUplink));

  // Half an hour later the directory takes messages again.
  s.host.acceptCreates();
  s.setClock(2026, 12, 18, 21, 0);
  EXPECT_EQ(10, s.run());
  EXPECT_FALSE(contains(s.consoleText(), "bereits automatisch verschickt"));
  record = currentRecord(s);
  EXPECT_EQ(1, record.listSent);
  EXPECT_EQ(1, record.netmailsWritten);
  EXPECT_EQ(1u, messagesTo(s, kUplink));
}

// The hub's answer cannot be written: the update is still taken in, the
// answer is not counted, and the run says what it could not do.
TEST(UndoneWorkTest, AnswerNotWrittenIsShownAndNotCounted) {
  Scenario s;
  s.tree.write("inbound/0224900100.UPD", s.tree.read("week/mon-0224900100.UPD"));
  s.setClock(2026, 12, 21, 9, 0);
  s.host.refuseCreatesIn("netmail");
  EXPECT_EQ(12, s.run());
  const std::string console = s.consoleText();
  EXPECT_TRUE(contains(
      console, "  Bearbeite Update von 2:2490/100, (Fehler bei Netmail) akzeptiere Update\n"))
      << console;
  EXPECT_EQ(kUndoneLine, lastConsoleLines(s, 1).at(0)) << console;
  EXPECT_TRUE(contains(s.logText(), "Kann Netmail an 2:2490/100 nicht schreiben"));
  const HistoryRecord record = currentRecord(s);
  EXPECT_EQ(1, record.updatesAccepted);
  EXPECT_EQ(0, record.netmailsWritten);
  EXPECT_TRUE(contains(s.tree.read("nodelist/NET2490.351"), ",106,Fidobox,"));
}

// The notice of an unknown sender's file cannot be written: the file is
// not marked as noticed, and the next day's run tells the coordinator.
TEST(UndoneWorkTest, NoticeNotWrittenIsGivenByTheNextRun) {
  Scenario s;
  s.tree.write("inbound/12345678.UPD", "Hub,300,Fremd,Irgendwo,Niemand,-Unpublished-,300,CM\r\n");
  s.setClock(2026, 12, 21, 9, 0);
  EXPECT_EQ(11, s.run());  // first seen (and the own segment built)
  s.setClock(2026, 12, 22, 9, 0);
  s.host.refuseCreatesIn("netmail");
  EXPECT_EQ(3, s.run());
  EXPECT_TRUE(contains(s.logText(), "Kann Netmail an 2:2490/0 nicht schreiben"));
  EXPECT_TRUE(netmailMessages(s).empty());
  s.host.acceptCreates();
  s.setClock(2026, 12, 23, 9, 0);
  EXPECT_EQ(1, s.run());
  const std::vector<ShownMessage> messages = netmailMessages(s);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("Update von unbekanntem Sender gefunden", messages[0].subject);
  EXPECT_TRUE(s.tree.exists("inbound/12345678.UPD"));
}

// A net's own list usually begins with its Host line, without the Zone
// line above it: its entries lie in the zone of the coordinator's address,
// and a hub's update is merged there.
TEST(UndoneWorkTest, ListWithoutAZoneLineTakesTheHubsUpdate) {
  Scenario s;
  std::string list = s.tree.read("nodelist/NET2490.351");
  for (const char* line :
       {"Zone,2,Europe,Musterstadt,Zone_Koordinator,49-555-000002,33600,CM,XA,V34,IBN\r\n;\r\n",
        "Region,24,Germany,Musterstadt,Region_Koordinator,49-555-000024,33600,CM,XA,V34,IBN\r\n;"
        "\r\n"}) {
    const size_t at = list.find(line);
    ASSERT_NE(std::string::npos, at) << line;
    list.erase(at, std::string(line).size());
  }
  s.tree.write("nodelist/NET2490.351", withChecksum(list));
  s.tree.write("inbound/0224900100.UPD", s.tree.read("week/mon-0224900100.UPD"));
  s.setClock(2026, 12, 21, 9, 0);
  EXPECT_EQ(10, s.run()) << s.consoleText();
  const std::string compiled = s.tree.read("nodelist/NET2490.351");
  EXPECT_TRUE(contains(compiled, "\r\n,106,Fidobox,")) << compiled;
  EXPECT_EQ(0u, compiled.find(";A ")) << compiled;
  EXPECT_FALSE(contains(compiled, "Zone,"));
  EXPECT_FALSE(contains(s.logText(), "Kann keinen Abschnitt"));
  EXPECT_FALSE(s.tree.exists("nodelist/24900100.002"));
}

// An accepted update that still finds no place (the list lacks the net it
// belongs to) is shown, reported to the coordinator and leaves the run
// unfinished; its corrected copy stays.
TEST(UndoneWorkTest, AcceptedUpdateWithoutAPlaceIsReported) {
  Scenario s;
  s.tree.write(
      "nodelist/NET2490.351",
      withChecksum(
          ";A fidonet nodelist for Thursday, December 17, 2026 -- Day number 351 : 00000\r\n"
          "Zone,2,Europe,Musterstadt,Zone_Koordinator,49-555-000002,33600,CM,XA,V34,IBN\r\n"
          "Host,2491,Nachbarnetz,Nachbarstadt,Nora_Nachbar,49-555-400000,33600,CM,XA\r\n"));
  s.tree.write("inbound/0224900100.UPD", s.tree.read("week/mon-0224900100.UPD"));
  s.setClock(2026, 12, 21, 9, 0);
  EXPECT_EQ(12, s.run()) << s.consoleText();
  const std::string console = s.consoleText();
  EXPECT_TRUE(
      contains(console, "■ Kann keinen Abschnitt für die Datei NODELIST\\24900100.002 finden\n"))
      << console;
  EXPECT_EQ(kUndoneLine, lastConsoleLines(s, 1).at(0)) << console;
  EXPECT_TRUE(s.tree.exists("nodelist/24900100.002"));
  EXPECT_FALSE(contains(s.tree.read("nodelist/NET2490.351"), "Fidobox"));
  std::vector<ShownMessage> toCoordinator;
  for (const ShownMessage& m : netmailMessages(s))
    if (m.dest == NodeAddress{2, 2490, 0, 0}) toCoordinator.push_back(m);
  ASSERT_EQ(1u, toCoordinator.size());
  EXPECT_EQ("Update nicht in die Nodeliste übernommen", cp437ToUtf8(toCoordinator[0].subject));
  EXPECT_EQ("Hans Muster", toCoordinator[0].to);
  EXPECT_TRUE(contains(toCoordinator[0].text,
                       "Kann keinen Abschnitt für die Datei NODELIST\\24900100.002 finden\r"
                       "Angenommen, aber nicht eingefügt: die Nodeliste hat keinen Abschnitt "
                       "dafür.\r"))
      << toCoordinator[0].text;
}

}  // namespace
}  // namespace zelk::testing
