/*
 * Checks the intake's name, password and header helpers without running a whole scan. The name and
 * password tests call pure functions on literal values, while the header tests go through a
 * fixture that writes bytes to a file, reads them back through the host and returns what the
 * header reader set. All header cases within one test share one run and one console, so only the
 * intake record starts afresh for each input. The console test depends on that sharing: it feeds
 * several headers first and searches the collected output afterwards.
 */
#include "intake/scan_phase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/fake_host.h"
#include "run/catalogue_names.h"
#include "run/run.h"
#include "support/temp_tree.h"
#include "support/unit_run.h"

namespace zelk {
namespace {

// The expected lists are compared whole, so order and the absence of duplicates count as well as
// the names. For 2:24/5 the padded name is 02, 24, 0005 and the unpadded one 02, 24, 5. Net 2490
// does not fit two digits and is written in full, not cut.
TEST(DownlinkUpdateNames, PaddedUnpaddedAndTheFixedName) {
  struct Case {
    NodeAddress address;
    const char* fileName;
    std::vector<std::string> names;
  };
  // The full stop is looked for in the last four characters only: SEG24.A ends in "24.A" and stays
  // as it is, while X.Y.LONG ends in "LONG" and gets .UPD despite its earlier stops. In the last
  // case the configured name plus .UPD equals the padded name 0224900100.UPD, so it adds no third
  // entry.
  const Case cases[] = {
      {{2, 24, 5, 0}, "", {"02240005.UPD", "02245.UPD"}},
      {{2, 24, 5, 0}, "REGION24", {"02240005.UPD", "02245.UPD", "REGION24.UPD"}},
      {{2, 24, 5, 0}, "SEG24.A", {"02240005.UPD", "02245.UPD", "SEG24.A"}},
      {{2, 24, 5, 0}, "A.B", {"02240005.UPD", "02245.UPD", "A.B"}},  // shorter than four
      {{2, 24, 5, 0}, "AB", {"02240005.UPD", "02245.UPD", "AB.UPD"}},
      {{2, 24, 5, 0}, "X.Y.LONG", {"02240005.UPD", "02245.UPD", "X.Y.LONG.UPD"}},
      // A four-digit node gives the same name twice: it is tried once.
      {{2, 2490, 1000, 0}, "", {"0224901000.UPD"}},
      {{2, 2490, 100, 0}, "0224900100", {"0224900100.UPD", "022490100.UPD"}},
  };
  for (const Case& c : cases) {
    Downlink d;
    d.address = c.address;
    d.fileName = c.fileName;
    EXPECT_EQ(c.names, downlinkUpdateNames(d)) << c.fileName;
  }
}

TEST(Passwords, EqualWithoutRegardToCaseAndShownMasked) {
  EXPECT_TRUE(passwordsEqual("Geheim", "gEHEIM"));
  // This pair needs the CP437 case table: 0x84 and 0x8E lie outside ASCII, so folding only A to Z
  // would find them different.
  EXPECT_TRUE(passwordsEqual("\x84rger", "\x8Erger"));  // ärger, Ärger in CP437
  EXPECT_FALSE(passwordsEqual("geheim", "geheim1"));
  EXPECT_FALSE(passwordsEqual("geheim", "geheix"));
  EXPECT_FALSE(passwordsEqual("", "x"));
  // Passwords longer than 17 characters are compared and masked whole.
  EXPECT_TRUE(passwordsEqual("EinSehrLangesPasswort", "einsehrlangespasswort"));
  // The first 21 characters agree and only the 22nd differs, so a comparison that stopped at 17
  // would wrongly report a match.
  EXPECT_FALSE(passwordsEqual("EinSehrLangesPasswort1", "EinSehrLangesPasswort2"));
  // Here 19 characters are a true prefix of 21. The lengths must differ in the result even though
  // the first 17 characters agree.
  EXPECT_FALSE(passwordsEqual("EinSehrLangesPasswo", "EinSehrLangesPasswort"));
  EXPECT_EQ(std::string(21, '*'), maskedPassword("EinSehrLangesPasswort"));
  EXPECT_EQ("******", maskedPassword("geheim"));
  EXPECT_EQ("", maskedPassword(""));
}

class SegmentHeaderTest : public ::testing::Test, public testing::UnitRun {
 protected:
  // The uplink named in a header must be one of these addresses, the main one or an AKA. Two AKAs
  // are set so that the cases can show that the second is tried too, and that 2:240/10 does not
  // match 2:240/1 by its beginning.
  SegmentHeaderTest() {
    Configuration& c = run.config;
    c.domainName = "fidonet";
    c.mainAddress = {2, 24, 0, 0};
    c.akaAddresses = {{2, 240, 1, 0}, {2, 240, 2, 0}};
  }

  struct Outcome {
    HeaderState state;
    std::string sender;
    std::string password;
    std::string destination;
  };

  // Each call overwrites the same file and fills a new intake, so a password or destination from
  // one case cannot show up in the next.
  Outcome read(const std::string& bytes) {
    tree.write("UPDATE", bytes);
    std::unique_ptr<InFile> in = host.openRead("UPDATE");
    LineReader reader(*in);
    UpdateIntake intake;
    intake.downlink = 0;
    intake.configuredAddress = {2, 24, 5, 0};
    // The sender is preset because the header reader sets it only from a full segment header.
    // Without this, the cases with a short or foreign header could not expect 2:24/5.
    intake.senderAddress = intake.configuredAddress;
    readSegmentHeader(run, reader, intake);
    return {intake.state, formatAddress(intake.senderAddress), intake.updatePassword,
            intake.destinationText};
  }

  std::string console() {
    host.console().finish();
    std::string all;
    // The console holds CP437 bytes; converting them keeps the text readable when a failed check
    // prints it.
    for (const std::string& line : host.console().lines()) all += cp437ToUtf8(line) + "\n";
    return all;
  }
};

std::string full(const std::string& sender, const std::string& uplink,
                 const std::string& password) {
  std::string h =
      ";A FidoNet HUB segment for 2:24/5 -- Day number 356 : 12345\r\n;A\r\n"
      ";A compiled by  Zelk 1.1a9\r\n;A created by   " +
      sender + "\r\n;A date/time    22.12.2026/10:00:00\r\n";
  if (!uplink.empty()) h += ";A nlc uplink   " + uplink + "\r\n";
  if (!password.empty()) h += password + "\r\n";
  return h + ",5,Node,Ort,Sysop,49-1,9600,CM\r\n";
}

TEST_F(SegmentHeaderTest, Cases) {
  struct Case {
    const char* name;
    std::string bytes;
    HeaderState state;
    const char* sender;
    const char* password;
    const char* destination;
  };
  const Case cases[] = {
      {"full header", full("2:24/5", "2:24/0", ";A password     Geheim"), HeaderState::Ok, "2:24/5",
       "Geheim", ""},
      // A downlink cannot speak for another system with its own password.
      {"another sender in the header", full("2:24/7", "2:24/0", ";A password     x"),
       HeaderState::BadNode, "2:24/5", "", ""},
      {"@password line", full("2:24/5", "2:24/0", ";A @password    pw"), HeaderState::Ok, "2:24/5",
       "pw", ""},
      {"domain suffix", full("2:24/5", "2:24/0@fidonet", ";A password     pw"), HeaderState::Ok,
       "2:24/5", "pw", ""},
      {"second AKA", full("2:24/5", "2:240/2", ";A password     pw"), HeaderState::Ok, "2:24/5",
       "pw", ""},
      {"another coordinator", full("2:24/5", "2:25/0", ";A password     pw"), HeaderState::BadDest,
       "2:24/5", "", "2:25/0"},
      {"only the start of an AKA", full("2:24/5", "2:240/10", ";A password     pw"),
       HeaderState::BadDest, "2:24/5", "", "2:240/10"},
      {"a point of the main address", full("2:24/5", "2:24/0.7", ";A password     pw"),
       HeaderState::BadDest, "2:24/5", "", "2:24/0.7"},
      {"point 0 of the main address written out", full("2:24/5", "2:24/0.0", ";A password     pw"),
       HeaderState::Ok, "2:24/5", "pw", ""},
      {"point 0 of an AKA written out", full("2:24/5", "2:240/1.00@fidonet", ";A password     pw"),
       HeaderState::Ok, "2:24/5", "pw", ""},
      {"the sender with its point 0 written out", full("2:24/5.0", "2:24/0", ";A password     pw"),
       HeaderState::Ok, "2:24/5", "pw", ""},
      // The rest of a long line is not the next line of the header.
      {"a first line longer than a header line",
       full("2:24/5", "2:24/0", ";A password     pw").insert(40, std::string(600, 'x')),
       HeaderState::Ok, "2:24/5", "pw", ""},
      {"unreadable sender", full("Musterstadt", "2:24/0", ";A password     pw"),
       HeaderState::BadNode, "2:24/5", "", ""},
      {"no uplink line", full("2:24/5", "", ""), HeaderState::BadSegment, "2:24/5", "", ""},
      {"uplink line in other case", full("2:24/5", "", ";A NLC UPLINK   2:24/0"),
       HeaderState::BadSegment, "2:24/5", "", ""},
      {"no password line", full("2:24/5", "2:24/0", ";A Kennwort     pw"), HeaderState::BadSegment,
       "2:24/5", "", ""},
      {"short third line", ";A fidonet\r\n;A\r\n;A short\r\n", HeaderState::Ok, "2:24/5", "", ""},
      // The file ends before the header does: the missing lines are empty.
      {"file ends after the sender", ";A fidonet\r\n;A\r\n;A compiled by  Zelk 1.1a9\r\n",
       HeaderState::BadNode, "2:24/5", "", ""},
      {"file ends before the uplink line",
       ";A fidonet\r\n;A\r\n;A compiled by  Zelk 1.1a9\r\n;A created by   2:24/5\r\n",
       HeaderState::BadSegment, "2:24/5", "", ""},
      {"MakeNL update", ";A Region 24 Nodelist\r\nRegion,24,x\r\n", HeaderState::Ok, "2:24/5", "",
       ""},
      {"another network", ";A Othernet Nodelist\r\n", HeaderState::OtherDomain, "2:24/5", "", ""},
      {"just ;A", ";A", HeaderState::Ok, "2:24/5", "", ""},
      {"empty", "", HeaderState::Ok, "2:24/5", "", ""},
      {"password on line 4", "; a\r\n; b\r\n; c\r\n; @Password:Geheim\r\n", HeaderState::Ok,
       "2:24/5", "Geheim", ""},
      {"password on line 5", "; a\r\n; b\r\n; c\r\n; d\r\n@PASSWORD:Geheim\r\n", HeaderState::Ok,
       "2:24/5", "", ""},
      {"password on line 4 after a long line",
       "; " + std::string(600, 'a') + "\r\n; b\r\n; c\r\n@PASSWORD:Geheim\r\n", HeaderState::Ok,
       "2:24/5", "Geheim", ""},
      {"only the first @ counts", "mail@example @PASSWORD:x\r\n", HeaderState::Ok, "2:24/5", "",
       ""},
  };
  for (const Case& c : cases) {
    const Outcome o = read(c.bytes);
    EXPECT_EQ(c.state, o.state) << c.name;
    // The right-hand side is a std::string, so this compares the characters and not the pointer
    // held in the table.
    EXPECT_EQ(c.sender, o.sender) << c.name;
    EXPECT_EQ(c.password, o.password) << c.name;
    EXPECT_EQ(c.destination, o.destination) << c.name;
  }
}

TEST_F(SegmentHeaderTest, NotesOnTheConsole) {
  // Each note continues the line of the file found; a new line for each.
  const std::string inputs[] = {
      full("2:24/5", "2:24/0", ";A password     pw"), ";A fidonet\r\n;A\r\n;A short\r\n",
      ";A Hub 100\r\n", "@PASSWORD:x\r\n",
      // Control characters of the sender's texts do not reach the terminal.
      ";A fidonet\r\n;A\r\n;A compiled by  Evil\x1b[2J\r\n;A created by   2:24/5\r\n"};
  for (const std::string& input : inputs) {
    // The notes are placed Continue and need an open line to attach to; the empty status starts
    // one for each input.
    showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
    read(input);
  }
  const std::string c = console();
  EXPECT_NE(std::string::npos, c.find(" [Zelk 1.1a9], 22.12.2026/10:00:00")) << c;
  EXPECT_NE(std::string::npos, c.find(" [Typ-1 Update ohne Passwort]"));
  EXPECT_NE(std::string::npos, c.find(" [MakeNL Update, ohne Passwort]"));
  EXPECT_NE(std::string::npos, c.find(" [Typ-1 Update mit Passwort]"));
  // The escape byte becomes a question mark and the harmless "[2J" after it remains. Nothing
  // follows the comma because this input ends before its date line.
  EXPECT_NE(std::string::npos, c.find(" [Evil?[2J], "));
  EXPECT_EQ(std::string::npos, c.find('\x1b'));
}

TEST(OwnSegmentCopyPath, NetNodeAndZoneOfTheMainAddress) {
  Configuration c;
  c.INBOUND = "IN\\";
  c.mainAddress = {2, 24, 100, 0};
  EXPECT_EQ("IN\\00240100.002", ownSegmentCopyPath(c));
}

}  // namespace
}  // namespace zelk
