/*
 * Compares whole packets with bytes worked out by hand, then checks replacement, unusual names and
 * failed writes. The fixture fixes the clock and the sample packet, and expected() holds the
 * matching bytes, so the three have to change together. Most tests call writePacket; the last two
 * go through writeEchoPacket to check what it takes from the run and how a failure ends it.
 */
#include "mail/packet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/fake_host.h"
#include "run/run.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using testing::TempTree;

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

class PacketTest : public ::testing::Test {
 protected:
  PacketTest() : host(tree.root()) {
    tree.mkdir("secure");
    // Thursday, 5 March 2026, 14:30:08: month field 2; DOS stamp date
    // (46 << 9 | 3 << 5 | 5) = 0x5c65, time (14 << 11 | 30 << 5 | 4) = 0x73c4.
    host.setClock(Date{5, 3, 2026, 0}, TimeOfDay{14, 30, 8, 0});
  }

  EchoPacket packet() {
    EchoPacket p;
    parseAddress("2:2490/0", p.address);
    p.fromName = "Zelk 1.1a9";
    p.toName = "Alle";
    p.subject = "Zelk Statistik";
    p.bodyFile = "ZELK.$$$";
    p.area = "NET2490.INFO";
    p.originText = "Net 2490 Nodelist Statistik";
    p.pid = "Zelk 1.1a9";
    p.directory = "SECURE\\";
    return p;
  }

  // The packet of packet(), worked out from the layout, with this text
  // between the CHARSET line and the tear line.
  static std::string expected(const std::string& body) {
    // Valid only for the fixture's clock and the unchanged packet(); tests that alter either
    // compare single parts of the file instead.
    std::string e;
    e += bytes({0, 0, 0, 0});              // origin and destination node 0
    e += bytes({0xEA, 0x07});              // year 2026
    e += bytes({2, 0, 5, 0});              // month 2 (March), day 5
    e += bytes({14, 0, 30, 0, 8, 0});      // 14:30:08
    e += bytes({0, 0, 2, 0});              // baud, packet type 2
    e += bytes({0xBA, 0x09, 0xBA, 0x09});  // nets 2490
    e += bytes({0x3F, 1});                 // product low, major revision
    e += std::string(8, '\0');             // password
    e += bytes({2, 0, 2, 0, 0, 0});        // zones, auxiliary net
    // The capability copy is the word below with its bytes swapped, so its set byte comes second
    // here and first there.
    e += bytes({0x00, 0x01, 0, 0});        // capability copy, product high, minor
    e += bytes({0x01, 0x00});              // capability word
    e += bytes({2, 0, 2, 0, 0, 0, 0, 0});  // zones, points
    e += std::string(4, '\0');             // product data
    e += bytes({2, 0, 0, 0, 0, 0});        // message type, nodes
    e += bytes({0xBA, 0x09, 0xBA, 0x09});  // nets
    e += bytes({0x01, 0x01, 0, 0});        // attributes, cost
    e += std::string("05 Mar 26  14:30:08") + '\0';
    // Each NUL is added as a single character, because a literal with a NUL inside would be
    // appended only up to it. Starting with a std::string makes every + a string append.
    e += std::string("Alle") + '\0' + "Zelk 1.1a9" + '\0' + "Zelk Statistik" + '\0';
    e += "AREA:NET2490.INFO\r\n";
    e += "\x01MSGID: 2:2490/0 5c6573c4\r";
    e += "\x01PID: Zelk 1.1a9\r";
    e += "\x01"
         "CHARSET: IBMPC\r";
    e += body;
    e += "\r--- Zelk 1.1a9\r";
    e += " * Origin: Net 2490 Nodelist Statistik (2:2490/0)\r";
    e += std::string(3, '\0');
    return e;
  }

  TempTree tree;
  FakeHost host;
};

TEST_F(PacketTest, PacketsByteForByte) {
  // A CR before a line feed is dropped, and a last line without a line feed gets no CR of its own.
  // The clock stands still, so each case writes the same file name and replaces the packet before
  // it.
  struct Case {
    const char* name;
    bool bodyPresent;
    std::string body;
    std::string text;
  } cases[] = {
      {"empty body", true, "", ""},
      {"missing body", false, "", ""},
      {"multi-line body", true, "Zeile 1\n\nZeile 3\n", "Zeile 1\r\rZeile 3\r"},
      {"DOS line ends and a last line without one", true, "eins\r\nzwei", "eins\rzwei"},
      {"long lines stay whole", true, std::string(200, 'x') + "\n", std::string(200, 'x') + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.write("ZELK.$$$", c.body);
    // The file may be left over from the case before, so it is removed rather than just not
    // written.
    if (!c.bodyPresent) std::remove(tree.path("ZELK.$$$").c_str());
    EXPECT_EQ("SECURE\\05143008.PKT", writePacket(host, packet()));
    EXPECT_EQ(expected(c.text), tree.read("secure/05143008.PKT"));
  }
}

TEST_F(PacketTest, SameSecondReplacesTheEarlierPacket) {
  EchoPacket p = packet();
  tree.write("ZELK.$$$", "erster\n");
  writePacket(host, p);
  tree.write("ZELK.$$$", "zweiter\n");
  writePacket(host, p);
  EXPECT_EQ((std::vector<std::string>{"05143008.PKT"}), tree.list("secure"));
  EXPECT_EQ(expected("zweiter\r"), tree.read("secure/05143008.PKT"));
}

TEST_F(PacketTest, NamesAndAddressWrittenUnchanged) {
  EchoPacket p = packet();
  // The percent signs would be altered or misread if these texts were ever used as a format.
  p.subject = "100% fertig %s";
  p.toName = "%d Leute";
  parseAddress("2:2490/7.3", p.address);
  host.setClock(Date{31, 12, 1999, 0}, TimeOfDay{23, 59, 58, 0});
  ASSERT_EQ("SECURE\\31235958.PKT", writePacket(host, p));
  const std::string pkt = tree.read("secure/31235958.PKT");
  // Node 7 as origin and destination, then the year 1999 (0x07CF), month 11 for December, and day
  // 31.
  EXPECT_EQ(bytes({7, 0, 7, 0, 0xCF, 0x07, 11, 0, 31, 0}), pkt.substr(0, 10));
  // The two point fields lie at offset 50 of the packet header.
  EXPECT_EQ(bytes({3, 0, 3, 0}), pkt.substr(50, 4));
  const std::string names =
      std::string("%d Leute") + '\0' + "Zelk 1.1a9" + '\0' + "100% fertig %s" + '\0' + "AREA:";
  // The names start at 92, after the packet header of 58 bytes and the message header of 34.
  // Taking in "AREA:" shows that nothing stands between the subject's NUL and the text.
  EXPECT_EQ(names, pkt.substr(92, names.size()));
  // 1999 - 1980 = 19: date (19 << 9 | 12 << 5 | 31) = 0x279f, time
  // (23 << 11 | 59 << 5 | 29) = 0xbf7d.
  EXPECT_NE(std::string::npos, pkt.find("\x01MSGID: 2:2490/7.3 279fbf7d\r"));
  EXPECT_NE(std::string::npos, pkt.find(" * Origin: Net 2490 Nodelist Statistik (2:2490/7.3)\r"));
}

TEST_F(PacketTest, PacketThatCannotBeCreatedLeavesNothing) {
  EchoPacket p = packet();
  // First the file cannot be created, as its directory is missing; then it can be, but writing
  // fails. Both have to give an empty name, and the second must not leave a file in the directory.
  p.directory = "NOSUCH\\";
  EXPECT_EQ("", writePacket(host, p));
  p.directory = "SECURE\\";
  host.failWritesAfter(0);
  EXPECT_EQ("", writePacket(host, p));
  EXPECT_TRUE(tree.list("secure").empty());
}

TEST_F(PacketTest, EchoPacketOfTheRunComesFromTheOriginAddress) {
  // The qualified name is needed because gtest's Test class has a member function Run, which a
  // plain Run would find inside a test body.
  zelk::Run run(host);
  parseAddress("2:2490/0", run.config.originAddress);
  tree.write("ZELK.$$$", "");
  ASSERT_EQ("SECURE\\05143008.PKT", writeEchoPacket(run, "NET2490.INFO", "Zelk Statistik",
                                                    "Net 2490 Nodelist Statistik", "SECURE\\"));
  // The sender, the PID and the recipient "Alle" are not passed in, so a match shows that
  // writeEchoPacket supplied them itself.
  EXPECT_EQ(expected(""), tree.read("secure/05143008.PKT"));
}

// A packet the run cannot write ends it with fatal error 5 naming the
// packet directory, and leaves nothing behind.
TEST_F(PacketTest, EchoPacketThatCannotBeWrittenEndsTheRun) {
  zelk::Run run(host);
  parseAddress("2:2490/0", run.config.originAddress);
  tree.write("ZELK.$$$", "");
  host.failWritesAfter(0);
  try {
    writeEchoPacket(run, "NET2490.INFO", "Zelk Statistik", "Statistik", "SECURE\\");
    // Reached only if writeEchoPacket returns; without it, a run that went on would pass the test
    // unnoticed.
    ADD_FAILURE() << "the run went on";
  } catch (const RunEnded& e) {
    // Fatal error 5 leaves the run with exit code 105.
    EXPECT_EQ(105, e.exitCode);
  }
  EXPECT_TRUE(tree.list("secure").empty());
  std::string shown;
  for (const std::string& line : host.console().lines()) shown += line + "\n";
  // The message shows the directory as a host path, secure/ instead of SECURE\, followed by
  // kPacketWriteCode in brackets.
  EXPECT_NE(std::string::npos, shown.find("secure/ [33]")) << shown;
}

}  // namespace
}  // namespace zelk
