// Real mail software reads what Zelk writes: crashmail (Debian's package)
// tosses a packet Zelk wrote into an echo area, and scans a netmail
// directory of Zelk's stored messages into packets for their destinations.
//
// crashmail exits 0 even when it rejects a packet, so these tests judge by
// the files it leaves (a rejected packet is renamed *.bad), by what arrives
// where, and by its log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/fake_host.h"
#include "mail/netmail.h"
#include "mail/packet.h"
#include "scenario.h"
#include "support/temp_tree.h"

namespace zelk::testing {
namespace {

bool crashmailInstalled() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

int word(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

std::string cstr(const std::string& b, size_t at) { return b.substr(at, b.find('\0', at) - at); }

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
  const std::string msg = tree.read("area/" + arrived[0]);
  EXPECT_EQ("Zelk 1.1a9", cstr(msg, 0));
  EXPECT_EQ("Alle", cstr(msg, 36));
  EXPECT_EQ("Zelk Statistik", cstr(msg, 72));
  EXPECT_EQ("05 Mar 26  14:30:08", cstr(msg, 144));
  const std::string text = msg.substr(190);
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
  EXPECT_EQ(100, word(normal, 2));
  EXPECT_EQ(2490, word(normal, 22));
  EXPECT_TRUE(contains(normal, "\x01INTL 2:2490/100 2:2490/0\r"));
  EXPECT_TRUE(contains(normal, "\x01INTL 1:123/45 2:2490/0\r"));
  EXPECT_TRUE(contains(normal, "Nachricht an 1:123/45"));
  EXPECT_TRUE(contains(normal, "Hallo\rzweite Zeile\r\r--- Zelk 1.1a9"));

  const std::string crash = tree.read("outbound/09ba00c8.cut");
  EXPECT_EQ(200, word(crash, 2));
  EXPECT_TRUE(contains(crash, "Nachricht an 2:2490/200"));

  const std::string direct = tree.read("outbound/09ba000a.dut");
  EXPECT_EQ(10, word(direct, 2));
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

}  // namespace
}  // namespace zelk::testing
