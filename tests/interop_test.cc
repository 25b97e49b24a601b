// The interoperability suite: real FidoNet software from Debian's packages
// takes what Zelk writes.
// - crashmail tosses a packet Zelk wrote into an echo area, and scans a
//   netmail directory of Zelk's stored messages into packets for their
//   destinations. crashmail exits 0 even when it rejects a packet, so these
//   tests judge by the files it leaves (a rejected packet is renamed *.bad),
//   by what arrives where, and by its log.
// - The example setup with the example's crashmail.prefs and binkd.cfg, as
//   docs/running.md sets it up: crashmail tosses the statistics of a run
//   into their echo area and packs the answers (the attached file and the
//   message stay); binkd reads the configuration.
// - crashlist indexes a nodelist Zelk compiled and crashgetnode finds its
//   nodes, those that came in by an update among them, the Internet nodes
//   of the real Zone 2 list with their flags.
// - zip packs a MASTER's new list as its packer.
// - Two coordinators: a net's segment, sent by one Zelk, is accepted and
//   merged by the Zelk of the region above it.
// ifcico's nlpatch checks the CRC of every nodelist these tests compile
// (tests/support/nodelist_check.h). Each part is skipped, saying why, when
// its program is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/fake_host.h"
#include "host/real_host.h"
#include "mail/netmail.h"
#include "mail/packet.h"
#include "real_list.h"
#include "scenario.h"
#include "support/nodelist_check.h"
#include "support/stored_message.h"
#include "support/temp_tree.h"

namespace zelk::testing {
namespace {

using Lines = std::vector<std::string>;

// The answer to an update of the example net's lines: they pass the check
// as they stand.
const char kCleanCheck[] = "Keine Warnungen, keine Fehler. Super!";

bool crashmailInstalled() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

// A throwaway crashmail setup for the system 2:2490/0 in a temporary tree:
// its netmail directory is Zelk's, the echo area NET2490.INFO is a *.msg
// area, and netmail for other systems is routed through 2:2490/100.
class CrashmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!crashmailInstalled())
      GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail); "
                      "the interoperability tests with it did not run";
    for (const char* dir :
         {"inbound", "outbound", "netmail", "area", "bad", "tmp", "pktdir", "files"})
      tree.mkdir(dir);
    const std::string r = tree.root();
    tree.write("crashmail.prefs",
               "SYSOP \"Hans Muster\"\n"
               "LOGFILE \"" +
                   r +
                   "/crashmail.log\"\n"
                   "LOGLEVEL 6\n"
                   "DUPEFILE \"" +
                   r +
                   "/dupes\" 200\n"
                   "INBOUND \"" +
                   r +
                   "/inbound\"\n"
                   "OUTBOUND \"" +
                   r +
                   "/outbound\"\n"
                   "TEMPDIR \"" +
                   r +
                   "/tmp\"\n"
                   "CREATEPKTDIR \"" +
                   r +
                   "/tmp\"\n"
                   "PACKETDIR \"" +
                   r +
                   "/pktdir\"\n"
                   "AKA 2:2490/0\n"
                   "DOMAIN \"FidoNet\"\n"
                   "NODE 2:2490/0 \"\" \"\"\n"
                   "NODE 2:2490/100 \"\" \"\"\n"
                   "NODE 2:2490/200 \"\" \"\"\n"
                   "NODE 2:2490/10 \"\" \"\"\n"
                   "ROUTE \"*:*/*.*\" \"2:2490/100\" 2:2490/0\n"
                   "NETMAIL \"NETMAIL\" 2:2490/0 MSG \"" +
                   r +
                   "/netmail\"\n"
                   "AREA \"BAD\" 2:2490/0 MSG \"" +
                   r +
                   "/bad\"\n"
                   "AREA \"NET2490.INFO\" 2:2490/0 MSG \"" +
                   r +
                   "/area\"\n"
                   "EXPORT 2:2490/0\n");
    host.setClock(Date{5, 3, 2026, 0}, TimeOfDay{14, 30, 8, 0});
  }

  // Runs crashmail with a command (TOSS or SCAN); returns its console output.
  std::string crashmail(const std::string& command) {
    const std::string line = "cd '" + tree.root() + "' && crashmail " + command +
                             " SETTINGS crashmail.prefs > crashmail.out 2>&1";
    EXPECT_EQ(0, std::system(line.c_str()));
    return tree.read("crashmail.out");
  }

  std::string log() { return tree.exists("crashmail.log") ? tree.read("crashmail.log") : ""; }

  // Every file below the tree whose name ends in ".bad".
  std::vector<std::string> badFiles() {
    std::vector<std::string> bad;
    for (const char* dir : {"inbound", "outbound", "tmp", "pktdir"})
      for (const std::string& name : tree.list(dir))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bad") == 0) bad.push_back(name);
    return bad;
  }

  // Stores a netmail from 2:2490/0 as Zelk writes it.
  int store(const char* to, bool crash, const std::optional<std::string>& attachment) {
    StoredMessage m;
    parseAddress(to, m.destination);
    parseAddress("2:2490/0", m.origin);
    m.fromName = "Zelk 1.1a9";
    m.toName = "Sysop";
    m.subject = std::string("Nachricht an ") + to;
    m.bodyFile = "body.txt";
    m.attachment = attachment;
    m.pid = "Zelk 1.1a9";
    m.crash = crash;
    return writeStoredMessage(host, "NETMAIL\\", m);
  }

  TempTree tree;
  FakeHost host{tree.root()};
};

TEST_F(CrashmailTest, PacketIsTossedIntoTheEchoArea) {
  tree.write("ZELK.$$$", "Zeile 1\n\nZeile 3 mit 100% Inhalt\n");
  EchoPacket p;
  parseAddress("2:2490/0", p.address);
  p.fromName = "Zelk 1.1a9";
  p.toName = "Alle";
  p.subject = "Zelk Statistik";
  p.bodyFile = "ZELK.$$$";
  p.area = "NET2490.INFO";
  p.originText = "Net 2490 Nodelist Statistik";
  p.pid = "Zelk 1.1a9";
  p.directory = "INBOUND\\";
  ASSERT_EQ("INBOUND\\05143008.PKT", writePacket(host, p));

  const std::string out = crashmail("TOSS");
  EXPECT_TRUE(badFiles().empty()) << out;
  EXPECT_TRUE(tree.list("inbound").empty()) << out;
  EXPECT_TRUE(tree.list("bad").empty()) << out;
  const std::string l = log();
  EXPECT_TRUE(contains(l, "Tossing 05143008.PKT")) << l;
  EXPECT_TRUE(contains(l, "Area NET2490.INFO -- 1 messages")) << l;
  EXPECT_TRUE(contains(l, "Bad messages:      0")) << l;

  const std::vector<std::string> arrived = tree.list("area");
  ASSERT_EQ(1u, arrived.size()) << out;
  const StoredMessageView msg = readStoredMessage(tree.read("area/" + arrived[0]));
  EXPECT_EQ("Zelk 1.1a9", msg.from);
  EXPECT_EQ("Alle", msg.to);
  EXPECT_EQ("Zelk Statistik", msg.subject);
  EXPECT_EQ("05 Mar 26  14:30:08", msg.date);
  const std::string& text = msg.text;
  EXPECT_TRUE(contains(text, "\x01MSGID: 2:2490/0 5c6573c4\r")) << text;
  EXPECT_TRUE(contains(text, "Zeile 1\r\rZeile 3 mit 100% Inhalt\r\r--- Zelk 1.1a9\r")) << text;
  EXPECT_TRUE(contains(text, " * Origin: Net 2490 Nodelist Statistik (2:2490/0)\r")) << text;
}

TEST_F(CrashmailTest, NetmailDirectoryIsExportedToTheDestinations) {
  tree.write("body.txt", "Hallo\nzweite Zeile\n");
  tree.write("files/02240005.upd", "das angehaengte Update\n");
  // crashmail keeps its bookkeeping in message 1: Zelk starts above it.
  tree.write("netmail/lastread", std::string("\x01\x00", 2));
  ASSERT_EQ(2, store("2:2490/100", false, std::nullopt));
  ASSERT_EQ(3, store("2:2490/200", true, std::nullopt));
  ASSERT_EQ(4, store("2:2490/10", false, "FILES\\02240005.UPD"));
  ASSERT_EQ(5, store("1:123/45", false, std::nullopt));

  const std::string out = crashmail("SCAN");
  EXPECT_TRUE(contains(out, "4 messages exported")) << out;
  EXPECT_TRUE(badFiles().empty()) << out;
  // 2490/100 = 09ba/0064 (normal, also carrying the other zone's message),
  // 2490/200 = 00c8 crash, 2490/10 = 000a direct with its flow file.
  EXPECT_EQ(
      (std::vector<std::string>{"09ba000a.dlo", "09ba000a.dut", "09ba0064.out", "09ba00c8.cut"}),
      tree.list("outbound"))
      << out;

  const std::string normal = tree.read("outbound/09ba0064.out");
  EXPECT_EQ(100, getWord(normal, kPktDestNode));
  EXPECT_EQ(2490, getWord(normal, kPktDestNet));
  EXPECT_TRUE(contains(normal, "\x01INTL 2:2490/100 2:2490/0\r"));
  EXPECT_TRUE(contains(normal, "\x01INTL 1:123/45 2:2490/0\r"));
  EXPECT_TRUE(contains(normal, "Nachricht an 1:123/45"));
  EXPECT_TRUE(contains(normal, "Hallo\rzweite Zeile\r\r--- Zelk 1.1a9"));

  const std::string crash = tree.read("outbound/09ba00c8.cut");
  EXPECT_EQ(200, getWord(crash, kPktDestNode));
  EXPECT_TRUE(contains(crash, "Nachricht an 2:2490/200"));

  const std::string direct = tree.read("outbound/09ba000a.dut");
  EXPECT_EQ(10, getWord(direct, kPktDestNode));
  // The flow file names the attached file, which the mailer can open.
  std::string flow = tree.read("outbound/09ba000a.dlo");
  while (!flow.empty() && (flow.back() == '\n' || flow.back() == '\r')) flow.pop_back();
  ASSERT_FALSE(flow.empty());
  const std::string attached = flow.substr(flow[0] == '^' || flow[0] == '#' ? 1 : 0);
  EXPECT_TRUE(contains(attached, "02240005.upd")) << flow;
  EXPECT_EQ(0, std::system(
                   ("cmp -s '" + attached + "' '" + tree.path("files/02240005.upd") + "'").c_str()))
      << flow;
}

// --- The example setup beside crashmail and binkd, as docs/running.md has it --

// The example's crashmail.prefs and binkd.cfg name /var/spool/ftn, where the
// docs put the example setup; the tree stands in for it here.
const char kDocsRoot[] = "/var/spool/ftn";

std::string inTree(const Scenario& s, std::string text) {
  for (size_t at = text.find(kDocsRoot); at != std::string::npos;
       at = text.find(kDocsRoot, at + s.tree.root().size()))
    text.replace(at, std::strlen(kDocsRoot), s.tree.root());
  return text;
}

// What docs/running.md (and the heads of the two files) tell to do after
// copying the example setup: the directories crashmail and binkd use, the
// netmail directory's LASTREAD at 1.
void setUpBesideCrashmailAndBinkd(Scenario& s) {
  for (const char* dir :
       {"outbound", "tmp", "areas/net2490.info", "areas/bad", "insecure", "tmp/binkd"})
    s.tree.mkdir(dir);
  s.tree.write("netmail/lastread", std::string("\x01\x00", 2));
  for (const char* file : {"crashmail.prefs", "binkd.cfg"})
    s.tree.write(file, inTree(s, s.tree.read(file)));
}

std::string crashmailOf(const Scenario& s, const char* command) {
  const std::string line = "crashmail " + std::string(command) + " SETTINGS '" +
                           s.tree.path("crashmail.prefs") + "' > '" + s.tree.path("cm.out") +
                           "' 2>&1";
  EXPECT_EQ(0, std::system(line.c_str()));
  return s.tree.read("cm.out");
}

// The statistics of a run of the example setup reach their echo area: the
// packet Zelk writes to SECURE is tossed from crashmail's inbound, as a
// message from the system itself, and goes on to the downlinks.
TEST(ExampleSetupTest, CrashmailTossesTheStatisticsIntoTheirArea) {
  if (!crashmailInstalled())
    GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  Scenario s;
  setUpBesideCrashmailAndBinkd(s);
  s.setClock(2026, 12, 22, 2, 30);
  EXPECT_EQ(10, s.run({"-S"})) << s.consoleText();
  ASSERT_EQ(1u, packetsOf(s).size());

  const std::string out = crashmailOf(s, "TOSS");
  EXPECT_TRUE(packetsOf(s).empty()) << out;
  for (const std::string& name : s.tree.list("inbound"))
    EXPECT_FALSE(contains(name, ".bad")) << name << "\n" << out;
  EXPECT_TRUE(s.tree.list("areas/bad").empty()) << out;
  const std::string log = s.tree.read("crashmail.log");
  EXPECT_TRUE(contains(log, "Area NET2490.INFO -- 1 messages")) << log;
  const std::vector<std::string> arrived = s.tree.list("areas/net2490.info");
  ASSERT_EQ(1u, arrived.size()) << out;
  const StoredMessageView msg = readStoredMessage(s.tree.read("areas/net2490.info/" + arrived[0]));
  EXPECT_EQ("Zelk 1.1a9", msg.from);
  EXPECT_EQ("Alle", msg.to);
  EXPECT_EQ("Zelk Statistik", msg.subject);
  EXPECT_TRUE(
      contains(msg.text, "Nodelist-Statistik von 2:2490/0, fidonet Zone 2, vom 22.12.2026\r"));
  EXPECT_TRUE(contains(msg.text, " * Origin: Net 2490 Nodelist Statistik (2:2490/0)\r"));
  // Exported to the three downlinks.
  for (const char* flow : {"09ba0064.flo", "09ba00c8.flo", "09ba000a.flo"})
    EXPECT_TRUE(s.tree.exists(std::string("outbound/") + flow)) << flow;
}

// crashmail SCAN packs Zelk's answers for binkd: a crash message goes out
// at once, an attached update as a copy in crashmail's PACKETDIR. The file
// Zelk attached stays in FILES and the message stays in the netmail
// directory, marked sent, as the docs say.
TEST(ExampleSetupTest, CrashmailPacksTheAnswersAndLeavesFilesAndSentMessages) {
  if (!crashmailInstalled())
    GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  Scenario s;
  setUpBesideCrashmailAndBinkd(s);
  s.tree.write("inbound/02249010.UPD",
               readHostFile(sourceDir() + "/examples/week/wed-02249010.UPD"));
  s.setClock(2026, 12, 23, 9, 0);
  EXPECT_EQ(10, s.run()) << s.consoleText();
  // Node 10's answers go to 2:2490/100, rejected and with the update attached.
  ASSERT_EQ((std::vector<std::string>{"2.msg", "lastread"}), s.tree.list("netmail"));
  const StoredMessageView before = readStoredMessage(s.tree.read("netmail/2.msg"));
  EXPECT_EQ(kAttrFileAttached, before.attributes & kAttrFileAttached);
  const std::string attached = s.tree.read("files/02249010.UPD");

  const std::string out = crashmailOf(s, "SCAN");
  EXPECT_TRUE(contains(out, "1 message exported")) << out;
  const std::vector<std::string> outbound = s.tree.list("outbound");
  EXPECT_TRUE(std::find(outbound.begin(), outbound.end(), "09ba0064.cut") != outbound.end()) << out;
  std::string flow = s.tree.read("outbound/09ba0064.clo");
  while (!flow.empty() && (flow.back() == '\n' || flow.back() == '\r')) flow.pop_back();
  ASSERT_FALSE(flow.empty());
  EXPECT_EQ('^', flow[0]) << "binkd deletes the copy once it is sent";
  const std::string copy = flow.substr(1);
  EXPECT_EQ(0u, copy.find(s.tree.path("outbound/"))) << flow;
  EXPECT_EQ(attached, readHostFile(copy));
  EXPECT_EQ(attached, s.tree.read("files/02249010.UPD"));
  const StoredMessageView after = readStoredMessage(s.tree.read("netmail/2.msg"));
  EXPECT_EQ(0x0008, after.attributes & 0x0008) << "marked sent";
}

bool binkdInstalled() {
  return std::system("command -v binkd >/dev/null 2>&1 || test -x /usr/sbin/binkd") == 0;
}

// binkd takes the example's binkd.cfg as it stands: its inbound is the one
// Zelk and crashmail use, and it knows the uplink and the downlinks.
TEST(ExampleSetupTest, BinkdReadsTheConfigurationOfTheExample) {
  if (!binkdInstalled()) GTEST_SKIP() << "binkd is not installed (apt-get install binkd)";
  Scenario s;
  setUpBesideCrashmailAndBinkd(s);
  const std::string line = "PATH=$PATH:/usr/sbin binkd -d '" + s.tree.path("binkd.cfg") + "' > '" +
                           s.tree.path("binkd.out") + "' 2>&1";
  EXPECT_EQ(0, std::system(line.c_str()));
  const std::string dump = s.tree.read("binkd.out");
  EXPECT_TRUE(contains(dump, "inbound                  \"" + s.tree.path("inbound") + "\"\n"))
      << dump;
  for (const char* node :
       {"2:24/0@fidonet", "2:2490/100@fidonet", "2:2490/200@fidonet", "2:2490/10@fidonet"})
    EXPECT_TRUE(contains(dump, node)) << node << "\n" << dump;
}

// --- crashlist and crashgetnode ----------------------------------------------

bool crashlistInstalled() {
  return std::system("command -v crashlist >/dev/null && command -v crashgetnode >/dev/null") == 0;
}

// crashgetnode's answer for an address, from the index crashlist made of
// the nodelist in `dir`.
std::string crashgetnode(const std::string& dir, const std::string& node) {
  const std::string out = dir + "/getnode.out";
  const std::string command = "crashgetnode " + node + " '" + dir + "' >'" + out + "' 2>&1; true";
  if (std::system(command.c_str()) != 0) return "(not run)";
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- zip as the packer ------------------------------------------------------

// The real zip, run in the working tree as the packer.
bool zipInstalled() {
  RealHost real;
  return real.runProgram({"sh", "-c", "command -v zip >/dev/null"}).exitCode == 0;
}

// A MASTER's automatic run on Friday 18 December 2026 at noon.
class ZipPackerTest : public ::testing::Test {
 protected:
  ZipPackerTest() {
    s.setClock(2026, 12, 18, 12, 0);
    s.setConfig("TYPE", "TYPE        MASTER");
  }
  void setPacker(const std::string& value) { s.setConfig("PACKER", "PACKER      " + value); }

  Scenario s;
};

void scriptRealZip(Scenario& s) {
  const std::string root = s.tree.root();
  s.host.scriptProgram("zip", [root](const std::vector<std::string>& argv) {
    std::vector<std::string> inTree = {"env", "-C", root};
    inTree.insert(inTree.end(), argv.begin(), argv.end());
    RealHost real;
    return real.runProgram(inTree).exitCode;
  });
}

TEST_F(ZipPackerTest, RealZipLeavesTheArchiveBesideTheListAndTheNextCompileFindsIt) {
  if (!zipInstalled()) GTEST_SKIP() << "zip is not installed (apt-get install zip)";
  scriptRealZip(s);  // the example's PACKER is "zip -j" Z
  EXPECT_EQ(10, s.run({"-A"}));
  ASSERT_TRUE(s.tree.exists("nodelist/NET2490.Z52"));
  const std::string archive = s.tree.read("nodelist/NET2490.Z52");
  EXPECT_EQ(archive.substr(0, 4), "PK\x03\x04");
  EXPECT_TRUE(contains(archive, "NET2490.352"));
  EXPECT_FALSE(contains(archive, "nodelist/NET2490.352"));  // -j: no directory stored
  EXPECT_FALSE(contains(s.logText(), "Kann Nodeliste nicht packen"));

  s.setClock(2026, 12, 19, 12, 0);
  EXPECT_EQ(10, s.run({"-F"}));
  EXPECT_TRUE(s.tree.exists("nodelist/NET2490.353"));
}

TEST_F(ZipPackerTest, RealZipGivenAnEmptyArgumentIsALoggedFailure) {
  if (!zipInstalled()) GTEST_SKIP() << "zip is not installed (apt-get install zip)";
  scriptRealZip(s);
  setPacker("\"zip  -j\" Z");
  EXPECT_EQ(10, s.run({"-A"}));
  EXPECT_FALSE(s.tree.exists("nodelist/NET2490.Z52"));
  EXPECT_TRUE(s.tree.exists(".zip"));  // where zip put it instead
  const std::string log = s.logText();
  EXPECT_TRUE(contains(log, "! 12:00:00  Zurück aus zip  -j " +
                                s.tree.path("nodelist/NET2490.Z52") + " " +
                                s.tree.path("nodelist/NET2490.352") + " [Errorlevel: 0]"))
      << log;
  EXPECT_TRUE(contains(log, "! 12:00:00  Kann Nodeliste nicht packen"));
}

// --- The round trip from a net to its region --------------------------------

// The region's nodelist before the net's segment arrives: the net has an
// older state (node 1 under another name, node 99 since gone), and a
// neighbouring net follows.
const char kRegionList[] =
    ";A fidonet nodelist for Thursday, December 17, 2026 -- Day number 351 : 00000\r\n"
    ";S Nodeliste der Region 2:24\r\n"
    ";\r\n"
    "Zone,2,Europe,Musterstadt,Zone_Koordinator,49-555-000002,33600,CM,XA,V34,IBN\r\n"
    ";\r\n"
    "Region,24,Germany,Musterstadt,Region_Koordinator,49-555-000024,33600,CM,XA,V34,IBN\r\n"
    ",5,Regionsbox,Regensdorf,Rita_Region,49-555-240005,33600,CM,XA,V34\r\n"
    ";\r\n"
    "Host,2490,Musterstadt_Net,Musterstadt,Hans_Muster,49-555-123456,33600,CM,XA,V34,V42B,IBN\r\n"
    ",1,Alter_Mailer,Musterstadt,Hans_Muster,-Unpublished-,300,CM,IBN\r\n"
    ",99,Abgemeldet,Musterstadt,Weg_Gegangen,49-555-100099,9600,XA\r\n"
    ";\r\n"
    "Host,2491,Nachbarnetz,Nachbarstadt,Nora_Nachbar,49-555-400000,33600,CM,XA,V34,IBN\r\n"
    ",1,Nachbar_Box,Nachbarstadt,Nils_Nachbar,49-555-400001,33600,CM,XA\r\n"
    ";S Ende der Region 2:24\r\n";

// Sets up a Scenario as the coordinator of Region 24 (2:24/0) above the
// example net; `downlinkLine` is its DOWNLINK line for the net.
void becomeRegion(Scenario& r, const std::string& downlinkLine) {
  r.setConfig("TYPE", "TYPE        REGION");
  r.setConfig("ADRESS", "ADRESS      2:24/0");
  r.setConfig("AKA", "");
  r.setConfig("NAME", "NAME        \"Rita Region\"");
  r.setConfig("UPLINK", "UPLINK      2:2/0 ZONEPW");
  r.setConfig("DOWNLINK", downlinkLine);
  r.setConfig("NODELIST", "NODELIST    REGION24");
  r.setConfig("LISTFILE", "LISTFILE    nodelist/region24.seg");
  r.setConfig("OUTBOUND", "OUTBOUND    2:24/0");
  r.setConfig("AUTOSEND", "");
  r.setConfig("PRESEND", "");
  r.setConfig("REMIND1", "");
  r.setConfig("REMIND2", "");
  std::filesystem::remove(r.tree.path("nodelist/NET2490.351"));
  r.tree.write("nodelist/REGION24.351", withChecksum(kRegionList));
}

TEST(RoundTripTest, RegionAcceptsTheNetsSegmentWithItsPasswordAndMergesIt) {
  struct Case {
    const char* name;
    const char* uplinkLine;    // the net's
    const char* downlinkLine;  // the region's for the net
    const char* sendName;
  };
  const Case cases[] = {
      {"named on both sides", "UPLINK      2:24/0 GEHEIM NET2490.UPD",
       "DOWNLINK    2:2490/0 GEHEIM NET2490", "NET2490.UPD"},
      {"named by the address", "UPLINK      2:24/0 GEHEIM", "DOWNLINK    2:2490/0 GEHEIM",
       "0224900000.UPD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The net's automatic sending on Friday evening.
    Scenario net;
    net.setConfig("UPLINK", c.uplinkLine);
    net.setClock(2026, 12, 18, 20, 30);
    EXPECT_EQ(10, net.run());
    const std::vector<ShownMessage> sent = netmailMessages(net);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((NodeAddress{2, 24, 0, 0}), sent[0].dest);
    EXPECT_EQ(net.tree.path(std::string("files/") + c.sendName), sent[0].subject);
    const std::string segment = net.tree.read(std::string("files/") + c.sendName);
    EXPECT_EQ("", nodelistChecksumProblem(segment));

    // The mailer delivers the attached file into the region's inbound.
    Scenario region;
    becomeRegion(region, c.downlinkLine);
    region.tree.write(std::string("inbound/") + c.sendName, segment);
    region.setClock(2026, 12, 18, 21, 0);
    EXPECT_EQ(10, region.run()) << region.consoleText();

    EXPECT_TRUE(contains(region.logText(), std::string("Update akzeptiert: ") + c.sendName))
        << region.logText();
    EXPECT_TRUE(region.tree.exists(std::string("archive/") + c.sendName));
    const std::vector<ShownMessage> answers = netmailMessages(region);
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ((NodeAddress{2, 2490, 0, 0}), answers[0].dest);
    EXPECT_EQ("Sysop", answers[0].to);
    EXPECT_EQ("Nodelist Update akzeptiert", answers[0].subject);
    EXPECT_TRUE(
        contains(answers[0].text, "Dein Update " + std::string(c.sendName) + " wurde angenommen"))
        << answers[0].text;

    // The net's entries from the segment stand in the region's list in
    // place of the old ones; the rest of the region is kept.
    const std::string list = region.tree.read("nodelist/REGION24.351");
    EXPECT_EQ("", nodelistChecksumProblem(list));
    Lines expected = {
        "Zone,2,Europe,Musterstadt,Zone_Koordinator,49-555-000002,33600,CM,XA,V34,IBN",
        "Region,24,Germany,Musterstadt,Region_Koordinator,49-555-000024,33600,CM,XA,V34,IBN",
        ",5,Regionsbox,Regensdorf,Rita_Region,49-555-240005,33600,CM,XA,V34"};
    EXPECT_TRUE(contains(answers[0].text, kCleanCheck)) << answers[0].text;
    const Lines netEntries = entryLines(segment);
    ASSERT_EQ(11u, netEntries.size());
    EXPECT_EQ(0u, netEntries[0].rfind("Host,2490,", 0));
    expected.insert(expected.end(), netEntries.begin(), netEntries.end());
    expected.push_back(
        "Host,2491,Nachbarnetz,Nachbarstadt,Nora_Nachbar,49-555-400000,33600,CM,XA,V34,IBN");
    expected.push_back(",1,Nachbar_Box,Nachbarstadt,Nils_Nachbar,49-555-400001,33600,CM,XA");
    EXPECT_EQ(expected, entryLines(list));
    EXPECT_FALSE(contains(list, "Alter_Mailer"));
    EXPECT_FALSE(contains(list, "Abgemeldet"));

    // The region's own segment, built after the merge, carries the net up.
    const std::string own = region.tree.read("nodelist/region24.seg");
    EXPECT_EQ("", nodelistChecksumProblem(own));
    EXPECT_EQ(Lines(expected.begin() + 1, expected.end()), entryLines(own));
  }
}

// The region's list, with the net's segment merged in, indexed by
// crashlist: the net's nodes as its segment has them, the region's own and
// the neighbouring net's nodes as before, the nodes the segment dropped
// gone.
TEST(CrashlistTest, IndexesTheRegionsListWithTheNetMergedIn) {
  if (!crashlistInstalled())
    GTEST_SKIP() << "crashlist is not installed (apt-get install crashmail)";
  Scenario net;
  net.setClock(2026, 12, 18, 20, 30);
  EXPECT_EQ(10, net.run());
  Scenario region;
  becomeRegion(region, "DOWNLINK    2:2490/0 GEHEIM NET2490");
  region.tree.write("inbound/NET2490.UPD", net.tree.read("files/NET2490.UPD"));
  region.setClock(2026, 12, 18, 21, 0);
  EXPECT_EQ(10, region.run()) << region.consoleText();

  const std::string dir = region.tree.path("nodelist");
  region.tree.write("nodelist/cmnodelist.prefs", "REGION24.351\n");
  ASSERT_EQ(0, std::system(("crashlist '" + dir + "' >/dev/null 2>&1").c_str()));
  const std::string netNode = crashgetnode(dir, "2:2490/1");
  EXPECT_FALSE(contains(netNode, "Alter_Mailer")) << netNode;
  for (const std::string& line : entryLines(net.tree.read("files/NET2490.UPD"))) {
    if (line.rfind(",1,", 0) != 0) continue;
    const std::string name = line.substr(3, line.find(',', 3) - 3);
    EXPECT_TRUE(contains(netNode, name)) << netNode << " should name " << name;
  }
  EXPECT_TRUE(contains(crashgetnode(dir, "2:2491/1"), "Nachbar_Box"));
  EXPECT_TRUE(contains(crashgetnode(dir, "2:24/5"), "Regionsbox"));
  EXPECT_TRUE(contains(crashgetnode(dir, "2:2490/99"), "Unexpected end of file"));
}

// Region 24 of the real list, its five nets taken in from their updates:
// crashgetnode finds the Internet-only nodes with every flag and value.
TEST(CrashlistTest, FindsTheInternetNodesOfARealRegionWithTheirFlags) {
  if (!crashlistInstalled())
    GTEST_SKIP() << "crashlist is not installed (apt-get install crashmail)";
  const RealZone zone = realZoneTwo();
  const RealRegion* region24 = nullptr;
  for (const RealRegion& r : zone.regions)
    if (r.number == 24) region24 = &r;
  ASSERT_NE(nullptr, region24) << "the real nodelist z2daily.067 of the shared test data";
  Scenario s;
  becomeRealRegion(s, zone, *region24);
  for (const RealNet& net : region24->nets)
    s.tree.write("inbound/NET" + std::to_string(net.number) + ".UPD", realNetUpdate(net));
  s.setClock(2026, 12, 18, 9, 0);
  ASSERT_EQ(10, s.run()) << s.consoleText();

  const std::string dir = s.tree.path("nodelist");
  s.tree.write("nodelist/cmnodelist.prefs", "REGION24.351\n");
  ASSERT_EQ(0, std::system(("crashlist '" + dir + "' >/dev/null 2>&1").c_str()));
  struct Case {
    const char* node;
    const char* shown;
  };
  for (const Case& c : {
           Case{"2:240/5834",
                "Baud: 300\nFlags: CM,XA,IBN:datenbahn.dd-dns.de,"
                "IBN:bamberg-ot.de,IBN:datenbahn.ydns.eu,U,ENC,CDP\n"},
           Case{"2:240/77", "Name: Monobox\n"},
           Case{"2:240/77",
                "Phone: -Unpublished-\nBaud: 300\nFlags: CM,MO,IBN,INA:monobox.spdns.org\n"},
           Case{"2:2432/395", "Flags: CM,MN,XW,MO,IBN,IEM:spool@owlserver.de\n"},
           Case{"2:24/901", "Flags: CM,XA,IBN,INA:fido.kruemel.org,U,ENC\n"},
       }) {
    const std::string found = crashgetnode(dir, c.node);
    EXPECT_TRUE(contains(found, c.shown)) << c.node << ":\n" << found;
  }
}

}  // namespace
}  // namespace zelk::testing
