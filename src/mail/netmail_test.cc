/*
 * Checks stored messages byte by byte against texts built by hand, and the choice of numbers and
 * the sending rules by what lies in a temporary directory afterwards. StoredMessageTest and
 * MessageNumberTest call writeStoredMessage directly; SendNetmailTest goes through sendNetmail
 * with a configured run, and so takes in answer addresses, copies, log and console lines too.
 * Input files are put into the tree directly and then named to the host in DOS style, so the
 * host's path lookup takes part in the tests.
 */
#include "mail/netmail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/fake_host.h"
#include "run/run.h"
#include "support/stored_message.h"
#include "support/temp_tree.h"
#include "support/unit_run.h"

namespace zelk {
namespace {

using testing::readStoredMessage;
using testing::StoredMessageView;
using testing::TempTree;

// A header field of `width` bytes holding `text` and zeros.
std::string field(const std::string& text, size_t width) {
  // resize also cuts: a text of `width` characters or more would leave no closing NUL, so callers
  // pass at most width - 1.
  std::string f = text;
  f.resize(width, '\0');
  return f;
}

// Taking int lets values above 127, such as 0xBA, stand in the braces without a narrowing error.
// Words are given low byte first.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

class StoredMessageTest : public ::testing::Test {
 protected:
  StoredMessageTest() : host(tree.root()) {
    tree.mkdir("netmail");
    tree.write("body.txt", "Zeile eins\nZweite Zeile\n");
    tree.write("files/02240005.upd", "update");
    // Fifth of March 2001, 09:07:03: a two-digit year of 01.
    host.setClock(Date{5, 3, 2001, 0}, TimeOfDay{9, 7, 3, 50});
  }

  // Net, node and point differ between the two addresses, so header fields that were swapped would
  // show in the comparison.
  StoredMessage message() {
    StoredMessage m;
    parseAddress("2:240/100", m.destination);
    parseAddress("2:2490/0.5", m.origin);
    m.fromName = "Zelk 1.1a9";
    m.toName = "Sysop";
    m.subject = "Nodelist Update akzeptiert";
    m.bodyFile = "BODY.TXT";
    m.pid = "Zelk 1.1a9";
    return m;
  }

  // The header and text of a message to 2:240/100 from 2:2490/0.5, worked
  // out from the layout, with the given subject, attributes and FLAGS line.
  std::string expected(const std::string& subject, int attrLow, const std::string& flags,
                       const std::string& body) {
    // The clock, names and addresses are fixed here to those of the constructor and message(), so
    // a change there has to be made here too. Only what the cases vary is passed in.
    std::string e;
    e += field("Zelk 1.1a9", 36);
    e += field("Sysop", 36);
    e += field(subject, 72);
    e += field("05 Mar 01  09:07:03", 20);
    e += bytes({0, 0});        // times read
    e += bytes({100, 0});      // destination node
    e += bytes({0, 0});        // origin node
    e += bytes({0, 0});        // cost
    // 2490 is 0x09BA, stored low byte first.
    e += bytes({0xBA, 0x09});  // origin net 2490
    e += bytes({0xF0, 0x00});  // destination net 240
    e += bytes({2, 0});        // destination zone
    e += bytes({2, 0});        // origin zone
    e += bytes({0, 0});        // destination point
    e += bytes({5, 0});        // origin point
    e += bytes({0, 0});        // reply to
    // The high byte 0x01 is kAttrLocal (0x0100), which these messages carry in every case. The low
    // byte is private 0x01 plus kill-sent 0x80, with 0x02 added for crash and 0x10 for an attached
    // file: 0x93 with both.
    e += bytes({attrLow, 0x01});
    e += bytes({0, 0});  // next reply
    e += "\x01INTL 2:240/100 2:2490/0.5\r";
    // The literal is split because a hex escape takes every hex digit that follows: the F of
    // FLAGS, like the C of CHARSET below, would become part of the character code.
    e += "\x01"
         "FLAGS " +
         flags + "\r";
    e += "\x01PID: Zelk 1.1a9\r";
    e += "\x01"
         "CHARSET: IBMPC\r";
    e += body;
    e += "--- Zelk 1.1a9";
    return e;
  }

  // The tree has to be declared before the host, whose constructor call uses the tree's root.
  TempTree tree;
  FakeHost host;
};

TEST_F(StoredMessageTest, PlainCrashAndFileAttachMessagesByteForByte) {
  const std::string attachment = tree.path("files/02240005.upd");
  // The body file ends with a line feed, and the empty rest after it still counts as a line, hence
  // the second CR at the end.
  const std::string body = "Zeile eins\rZweite Zeile\r\r";
  struct Case {
    const char* name;
    bool crash;
    bool attach;
    int attrLow;
    const char* flags;
  } cases[] = {
      {"plain", false, false, 0x81, "PVT K/S"},
      {"crash", true, false, 0x83, "PVT IMM K/S"},
      {"file attach", false, true, 0x91, "PVT K/S DIR KFS"},
      {"crash file attach", true, true, 0x93, "PVT IMM K/S DIR KFS"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoredMessage m = message();
    m.crash = c.crash;
    // The attachment is named DOS style; the subject holds its host path.
    if (c.attach) m.attachment = "FILES\\02240005.UPD";
    // The messages pile up in one directory without a LASTREAD file, so the four cases take the
    // numbers 1 to 4 in turn.
    ASSERT_EQ(++number, writeStoredMessage(host, "NETMAIL\\", m));
    const std::string subject = c.attach ? attachment : "Nodelist Update akzeptiert";
    EXPECT_EQ(expected(subject, c.attrLow, c.flags, body),
              tree.read("netmail/" + std::to_string(number) + ".msg"));
  }
}

TEST_F(StoredMessageTest, BodyPiecesAndMissingBody) {
  // What follows the last line feed becomes a line of its own, even when empty, so an empty file
  // gives one CR while a missing one gives none. The 100 x are cut into 79 and 21, and the empty
  // rest adds the last CR. In the CR case, "hinten" is lost with everything else up to the line
  // feed.
  struct Case {
    const char* name;
    const char* file;  // nullptr: no body file
    std::string content;
    std::string text;
  } cases[] = {
      {"missing body file", nullptr, "", ""},
      {"empty body file", "b.txt", "", "\r"},
      {"no line end at the end", "b.txt", "eins\nzwei", "eins\rzwei\r"},
      {"DOS line ends", "b.txt", "eins\r\nzwei\r\n", "eins\rzwei\r\r"},
      {"long line in pieces of 79", "b.txt", std::string(100, 'x') + "\n",
       std::string(79, 'x') + "\r" + std::string(21, 'x') + "\r\r"},
      {"CR inside a line cuts the piece", "b.txt", "vorne\rhinten\n", "vorne\r\r"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoredMessage m = message();
    // This name is never created, so it stands for the missing file unless the case supplies one.
    m.bodyFile = "NOSUCH.TXT";
    if (c.file) {
      tree.write(c.file, c.content);
      m.bodyFile = c.file;
    }
    ASSERT_EQ(++number, writeStoredMessage(host, "NETMAIL\\", m));
    EXPECT_EQ(expected("Nodelist Update akzeptiert", 0x81, "PVT K/S", c.text),
              tree.read("netmail/" + std::to_string(number) + ".msg"));
  }
}

TEST_F(StoredMessageTest, LongTextsAreCutToTheirFields) {
  StoredMessage m = message();
  m.toName = std::string(50, 'T');
  m.subject = std::string(100, 'S');
  ASSERT_EQ(1, writeStoredMessage(host, "NETMAIL\\", m));
  const std::string msg = tree.read("netmail/1.msg");
  // The recipient's name follows the 36 bytes of the sender's name, and the subject starts at 72.
  // Comparing the whole field checks the closing NUL as well: 35 characters of 36, and 71 of 72.
  EXPECT_EQ(field(std::string(35, 'T'), 36), msg.substr(36, 36));
  EXPECT_EQ(field(std::string(71, 'S'), 72), msg.substr(72, 72));
}

TEST_F(StoredMessageTest, AttachmentWhoseHostPathDoesNotFitIsNotWritten) {
  // Root and directory name together come to 72 characters however long the root is, already one
  // more than the subject field holds. The root itself has to be shorter than 72, as the
  // difference is unsigned.
  const std::string dir(72 - tree.root().size(), 'd');
  tree.write(dir + "/a.upd", "x");
  StoredMessage m = message();
  m.attachment = dir + "/A.UPD";
  EXPECT_EQ(0, writeStoredMessage(host, "NETMAIL\\", m));
  EXPECT_TRUE(tree.list("netmail").empty());
}

struct NumberCase {
  const char* name;
  std::string lastRead;  // bytes of LASTREAD; "-" for none
  // A name ending in '/' is made as a directory and one ending in '@' as a dangling link; the
  // ending is not part of the name. Other names become files.
  std::vector<std::string> present;
  int expected;  // 0: no message
};

class MessageNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(MessageNumberTest, FirstFreeNumberAboveLastRead) {
  const NumberCase& c = GetParam();
  TempTree tree;
  FakeHost host(tree.root());
  tree.mkdir("netmail");
  if (c.lastRead != "-") tree.write("netmail/lastread", c.lastRead);
  std::vector<std::string> names;
  // `names` gathers the listing expected afterwards, so a leftover work file or a vanished entry
  // fails the test as surely as a wrong number does.
  for (const std::string& name : c.present) {
    if (name.back() == '/') {
      tree.mkdir("netmail/" + name);
      names.push_back(name.substr(0, name.size() - 1));
    } else if (name.back() == '@') {  // a link that leads nowhere
      const std::string link = name.substr(0, name.size() - 1);
      // Nothing named "gone" exists, so a test for existence that follows links would take the
      // number for free.
      std::filesystem::create_symlink("gone", tree.path("netmail/" + link));
      names.push_back(link);
    } else {
      tree.write("netmail/" + name, "old " + name);
      names.push_back(name);
    }
  }
  // Only the number matters here, so the names and addresses stay at their defaults.
  StoredMessage m;
  m.bodyFile = "none";
  m.pid = "Zelk 1.1a9";
  EXPECT_EQ(c.expected, writeStoredMessage(host, "NETMAIL\\", m));
  if (c.lastRead != "-") names.push_back("lastread");
  if (c.expected) names.push_back(std::to_string(c.expected) + ".msg");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, tree.list("netmail"));
  // Nothing present was overwritten.
  for (const std::string& name : c.present) {
    // Directories and dangling links have no content to compare; the listing above has covered
    // them.
    if (name.back() == '/' || name.back() == '@') continue;
    EXPECT_EQ("old " + name, tree.read("netmail/" + name));
  }
}

// The lengths are given because the LASTREAD bytes hold NULs, at which a plain literal would end.
// With last-read 3, the numbers 4 and 5 are taken in either spelling and 6 is used, although 7
// exists. The bytes 01 01 make 257, so 258 is next, and the two bytes after them do not count.
// After 65535 no number is left, which gives 0.
const NumberCase kNumberCases[] = {
    {"EmptyDirectory", "-", {}, 1},
    {"LastReadThreeWithFourFiveSeven", std::string("\x03\x00", 2), {"4.msg", "5.MSG", "7.msg"}, 6},
    {"NumbersAtOrBelowLastReadNeverUsed", std::string("\x05\x00", 2), {"2.msg"}, 6},
    {"LastReadIsLittleEndian", std::string("\x01\x01\x00\x00", 4), {}, 258},
    {"ShortLastReadCountsAsZero", std::string("\x05", 1), {"1.MSG"}, 2},
    {"DirectoryOfAMessageNameIsSkipped", "-", {"1.msg/"}, 2},
    {"LinkOfAMessageNameIsSkipped", "-", {"1.msg@", "2.msg"}, 3},
    {"NoNumberLeftAbove65535", std::string("\xff\xff", 2), {}, 0},
};

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, MessageNumberTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The leading :: is needed for gtest, because inside zelk a plain `testing` means zelk::testing,
// where UnitRun lives.
class SendNetmailTest : public ::testing::Test, public testing::UnitRun {
 protected:
  SendNetmailTest() {
    tree.mkdir("netmail");
    tree.write("ZELK.$$$", "Text\n");
    host.setClock(Date{22, 12, 2026, 0}, TimeOfDay{12, 0, 0, 0});
    Configuration& cfg = run.config;
    // The first entry has no answer address, the second answers at the first one's address, and
    // the third repeats the first with an answer address pointing back. Following the third would
    // send mail for 2:2490/100 to 2:2490/10.
    cfg.downlinks.resize(3);
    parseAddress("2:2490/100", cfg.downlinks[0].address);
    parseAddress("2:2490/10", cfg.downlinks[1].address);
    cfg.downlinks[1].answerAddress = cfg.downlinks[0].address;
    // A second entry for the same downlink is never consulted.
    cfg.downlinks[2].address = cfg.downlinks[0].address;
    cfg.downlinks[2].answerAddress = cfg.downlinks[1].address;
  }

  // The result of sendNetmail is dropped: the tests judge by the directory, the log and the
  // console. Attachments need a direct call, since none is passed here.
  void send(const char* to, bool crash = false) {
    NodeAddress a;
    parseAddress(to, a);
    sendNetmail(run, a, "Sysop", "Betreff", "ZELK.$$$", std::nullopt, crash);
  }

  // Destination node, destination name and text of a written message.
  struct Written {
    int node;
    std::string toName;
    std::string intl;
  };
  Written written(int number) {
    const StoredMessageView msg =
        readStoredMessage(tree.read("netmail/" + std::to_string(number) + ".msg"));
    // The INTL kludge is the first line of the text, so cutting at the first CR isolates it.
    return Written{msg.dest.node, msg.to, msg.text.substr(0, msg.text.find('\r'))};
  }

  std::vector<std::string> console() {
    host.console().finish();
    std::vector<std::string> out;
    // Console lines are in code page 437 and are converted for comparison with ordinary literals.
    for (const std::string& l : host.console().lines()) out.push_back(cp437ToUtf8(l));
    return out;
  }
};

TEST_F(SendNetmailTest, AnswerAddressOfTheFirstMatchingDownlinkIsUsed) {
  // The first message is redirected by the second downlink entry. The second stays at 2:2490/100,
  // because the matching entry has no answer address, and the third has no entry at all.
  send("2:2490/10");
  send("2:2490/100");
  send("2:2490/300");
  EXPECT_EQ(3u, tree.list("netmail").size());
  EXPECT_EQ("\x01INTL 2:2490/100 2:2490/0", written(1).intl);
  EXPECT_EQ("\x01INTL 2:2490/100 2:2490/0", written(2).intl);
  EXPECT_EQ("\x01INTL 2:2490/300 2:2490/0", written(3).intl);
}

// The run lists NETMAIL once; what others do there meanwhile is still seen
// where it matters: a message written since is never overwritten.
TEST_F(SendNetmailTest, NumbersRememberedForTheRunPassOverMessagesWrittenSince) {
  send("2:2490/200");
  tree.write("netmail/2.msg", "the tosser's");
  tree.write("netmail/4.msg", "the reader's");
  // The run's own list still shows 2 as free, so only the second look at the directory moves this
  // message on to 3. The next one meets 4 in the same way and takes 5.
  send("2:2490/201");
  send("2:2490/202");
  // A message removed since keeps its number out of use for the run.
  std::filesystem::remove(tree.path("netmail/1.msg"));
  send("2:2490/203");
  EXPECT_EQ("the tosser's", tree.read("netmail/2.msg"));
  EXPECT_EQ("the reader's", tree.read("netmail/4.msg"));
  EXPECT_EQ(201, written(3).node);
  EXPECT_EQ(202, written(5).node);
  EXPECT_EQ(203, written(6).node);
  EXPECT_EQ((std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg", "6.msg"}),
            tree.list("netmail"));
}

TEST_F(SendNetmailTest, CopyGoesToTheCoordinatorExceptForOwnMessages) {
  run.config.CC = true;
  send("2:2490/200", true);
  ASSERT_EQ(2u, tree.list("netmail").size());
  EXPECT_EQ("Sysop", written(1).toName);
  EXPECT_EQ(200, written(1).node);
  EXPECT_EQ("Hans Muster", written(2).toName);
  EXPECT_EQ("\x01INTL 2:2490/0 2:2490/0", written(2).intl);
  // The copy is never crash.
  EXPECT_EQ(0x0181, readStoredMessage(tree.read("netmail/2.msg")).attributes);
  // 0x0183 is local, kill-sent, crash and private; the copy's 0x0181 lacks just the crash bit
  // 0x0002.
  EXPECT_EQ(0x0183, readStoredMessage(tree.read("netmail/1.msg")).attributes);

  // The run's origin is 2:2490/0, so this message already goes to the coordinator's address and
  // the count grows by one, not two.
  send("2:2490/0");
  EXPECT_EQ(3u, tree.list("netmail").size());
}

TEST_F(SendNetmailTest, LogLinesForMessageAndCopy) {
  // The log is made in lower case first and opened as ZELK.LOG, then read back under the name it
  // has in the tree.
  tree.write("zelk.log", "");
  run.config.CC = true;
  run.log.level = 3;
  openLog(run, "ZELK.LOG", 1);
  send("2:2490/200", true);
  send("2:2490/300");
  closeLog(run);
  const std::string log = tree.read("zelk.log");
  EXPECT_NE(std::string::npos, log.find("Netmail an 2:2490/200 geschrieben (CRASH)\n"));
  EXPECT_NE(std::string::npos, log.find("Netmail an 2:2490/0 geschrieben (CC/NRM)\n"));
  EXPECT_NE(std::string::npos, log.find("Netmail an 2:2490/300 geschrieben (NRM)\n"));
}

TEST_F(SendNetmailTest, MessageThatCannotBeWrittenIsLoggedAndShown) {
  tree.write("zelk.log", "");
  openLog(run, "ZELK.LOG", 1);
  // The directory does not exist, so no number can be written there. The log level is left as the
  // fixture has it, unlike in the test above, since the failure is logged at level 0.
  run.config.NETMAIL = "NOSUCHDIR\\";
  run.config.CC = true;
  send("2:2490/300");
  closeLog(run);
  EXPECT_NE(std::string::npos,
            tree.read("zelk.log")
                .find("Kann Netmail an 2:2490/300 nicht schreiben, Fehler aufgetreten\n"));
  // No copy is tried after the message failed.
  // The failure is written over the destination line.
  EXPECT_EQ((std::vector<std::string>{"(Fehler bei Netmail)"}), console());
}

TEST_F(SendNetmailTest, OverlongAttachmentFailsAsAMessageThatCannotBeWritten) {
  const std::string dir(72 - tree.root().size(), 'd');
  tree.write(dir + "/a.upd", "x");
  NodeAddress a;
  parseAddress("2:2490/300", a);
  sendNetmail(run, a, "Sysop", "Betreff", "ZELK.$$$", dir + "/A.UPD", false);
  EXPECT_TRUE(tree.list("netmail").empty());
  // The failure is written over the destination line.
  EXPECT_EQ((std::vector<std::string>{"(Fehler bei Netmail)"}), console());
}

TEST_F(SendNetmailTest, DiskFullLeavesNoMessage) {
  // Writes through the host fail from the first one on. The body file is not affected, as the
  // constructor put it into the tree directly.
  host.failWritesAfter(0);
  send("2:2490/300");
  EXPECT_TRUE(tree.list("netmail").empty());
}

}  // namespace
}  // namespace zelk
