// Whole runs on a current nodelist whose bytes are not what its first line
// says: cut short, emptied, overwritten, changed, or made by hand without a
// checksum. Such a list is not compiled from: the run ends with fatal error
// 19 before anything is derived from it, the list stays as it is, and the
// update taken in is merged once the list is sound again. A coordinator
// who edited his list on purpose takes it with -C.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "scenario.h"
#include "support/nodelist_check.h"

namespace zelk::testing {
namespace {

const char kList[] = "nodelist/NET2490.351";
// The list as a message names it: where it lies.
const char kListPath[] = "nodelist/NET2490.351";
const char kNewNode[] = "\r\n,104,Neuling,Nordhausen,Nina_Neu,";

// The five digits a nodelist's first line ends in.
std::string statedChecksum(const std::string& list) {
  return list.substr(list.find("\r\n") - 5, 5);
}

// The example net compiled on Thursday 17 December 2026; the run under
// test comes on Friday at the AUTOSEND time, with hub 100's update in the
// inbound, so that a sound list would be compiled, its own segment built
// and sent to the uplink.
void fridayWithAnUpdate(Scenario& s) {
  s.setConfig("REMIND1", "");
  s.setConfig("REMIND2", "");
  s.setClock(2026, 12, 17, 9, 0);
  ASSERT_EQ(10, s.run({"-N"})) << s.consoleText();
  s.tree.write("inbound/0224900100.UPD", s.tree.read("week/mon-0224900100.UPD"));
  s.setClock(2026, 12, 18, 20, 30);
}

struct Damage {
  const char* name;
  std::string (*apply)(const std::string& list);
  bool statesOne;  // the damaged first line still ends in a checksum
};

std::string randomBytes(const std::string& list) {
  std::mt19937 random(351);
  std::string bytes;
  for (size_t i = 0; i < list.size(); ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
  return bytes;
}

const Damage kDamages[] = {
    {"cut at 700 bytes", [](const std::string& list) { return list.substr(0, 700); }, true},
    {"emptied", [](const std::string&) { return std::string(); }, false},
    {"replaced by random bytes", randomBytes, false},
    {"one digit of a phone number changed",
     [](const std::string& list) {
       std::string changed = list;
       const size_t at = changed.find("49-555-200101");
       changed[at + 12] = '9';
       return changed;
     },
     true},
    // A list made by hand, never compiled: its first line carries no
    // checksum.
    {"first line without a checksum",
     [](const std::string& list) {
       return ";A Nodeliste des Netzes 2490, von Hand gemacht" + list.substr(list.find("\r\n"));
     },
     false},
};

TEST(DamagedListTest, IsNotCompiledFromAndTheUpdateWaitsForASoundList) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    Scenario s;
    fridayWithAnUpdate(s);
    const std::string sound = s.tree.read(kList);
    const std::string damaged = d.apply(sound);
    s.tree.write(kList, damaged);
    const std::string segment = s.tree.read("nodelist/net2490.seg");
    const std::string dataFile = s.tree.read("ZELK.DAT");

    EXPECT_EQ(119, s.run()) << s.consoleText();
    const std::string text = std::string("CRC-Fehler in ") + kListPath + ": " +
                             (d.statesOne ? statedChecksum(sound) : "keine") + " gespeichert, " +
                             checksumOfLines(damaged) + " berechnet";
    EXPECT_TRUE(hasLine(s.consoleLines(), "■ " + text)) << s.consoleText();
    EXPECT_TRUE(contains(s.logText(), "! 20:30:00  Err#19 - " + text + "\n")) << s.logText();
    bool reported = false;
    for (const ShownMessage& m : netmailMessages(s))
      reported = reported || (m.subject == "Fehler bei der Programmausfuehrung!" &&
                              m.dest == NodeAddress{2, 2490, 0, 0} && contains(m.text, text));
    EXPECT_TRUE(reported) << "no error report to the coordinator";

    // Nothing was derived from the list: it stays as it is, no new list,
    // no own segment, nothing sent, no semaphore, the data file as before
    // (the update's corrected copy may be left: the next run makes it anew).
    EXPECT_EQ(damaged, s.tree.read(kList));
    std::vector<std::string> lists = s.tree.list("nodelist");
    lists.erase(std::remove(lists.begin(), lists.end(), "24900100.002"), lists.end());
    EXPECT_EQ((std::vector<std::string>{"NET2490.351", "net2490.seg"}), lists);
    EXPECT_EQ(segment, s.tree.read("nodelist/net2490.seg"));
    EXPECT_TRUE(s.tree.list("files").empty());
    EXPECT_FALSE(s.tree.exists("nlnew.flag"));
    EXPECT_EQ(dataFile, s.tree.read("ZELK.DAT"));

    // With the list sound again, the next run takes the update up again
    // and merges it.
    s.tree.write(kList, sound);
    s.setClock(2026, 12, 18, 21, 0);
    EXPECT_EQ(10, s.run()) << s.consoleText();
    const std::string compiled = s.tree.read(kList);
    EXPECT_TRUE(contains(compiled, kNewNode));
    EXPECT_EQ("", nodelistChecksumProblem(compiled));
  }
}

// A MASTER's list of an earlier day is deleted only once the new one has
// taken its place: a damaged one stays, and no list of today appears.
TEST(DamagedListTest, MasterKeepsTheDamagedListOfAnEarlierDay) {
  Scenario s;
  s.setConfig("TYPE", "TYPE MASTER");
  const std::string cut = s.tree.read(kList).substr(0, 700);
  s.tree.write(kList, cut);
  s.setClock(2026, 12, 22);  // day 356
  EXPECT_EQ(119, s.run({"-N", "-F"})) << s.consoleText();
  EXPECT_EQ(std::vector<std::string>{"NET2490.351"}, s.tree.list("nodelist"));
  EXPECT_EQ(cut, s.tree.read(kList));
}

// A coordinator who edited his list by hand takes it as it is with -C: the
// run compiles it (without an update too), says so on the console and in
// the log, and the new list carries its checksum.
TEST(DamagedListTest, ListEditedByHandIsTakenWithTheSwitch) {
  struct Case {
    const char* name;
    bool withChecksum;  // the edit kept the old first line
  };
  for (const Case& c : {Case{"entry changed", true}, Case{"first line without one", false}}) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.setConfig("REMIND1", "");
    s.setConfig("REMIND2", "");
    std::string list = s.tree.read(kList);
    const std::string stated = statedChecksum(list);
    const std::string phone = "49-555-100010";
    list.replace(list.find(phone), phone.size(), "49-555-100099");
    if (!c.withChecksum) list = ";A Von Hand" + list.substr(list.find("\r\n"));
    s.tree.write(kList, list);
    s.setClock(2026, 12, 21, 9, 0);

    EXPECT_EQ(10, s.run({"-N", "-C"})) << s.consoleText();
    const std::string text =
        std::string("Nodeliste ") + kListPath +
        " trotz CRC-Fehler übernommen: " + (c.withChecksum ? stated : "keine") + " gespeichert, " +
        checksumOfLines(list) + " berechnet";
    EXPECT_TRUE(hasLine(s.consoleLines(), "■ " + text)) << s.consoleText();
    EXPECT_TRUE(contains(s.logText(), "# 09:00:00  " + text + "\n")) << s.logText();
    const std::string compiled = s.tree.read(kList);
    EXPECT_EQ("", nodelistChecksumProblem(compiled));
    EXPECT_TRUE(contains(compiled, ",49-555-100099,"));
    EXPECT_TRUE(contains(s.tree.read("nodelist/net2490.seg"), ",49-555-100099,"));

    // The next run finds a sound list.
    EXPECT_EQ(10, s.run({"-N", "-F"})) << s.consoleText();
    EXPECT_FALSE(contains(s.logText(), "CRC-Fehler in"));
  }
}

}  // namespace
}  // namespace zelk::testing
