// Whole runs under the faults an unattended machine meets: the disk filling
// up at any write, the process killed at any write, runs killed one after
// another, and the built program itself under a file size limit and under
// SIGKILL. Whatever happens, each
// file the run produces is the old one or the new one, never a mix; the
// nodelist is whole with a checksum that is verified independently; the
// data file keeps its history; and the next run works.
//
// The in-process runs count no writes: each loop puts its fault at the
// write after 0, 1, 2, ... until the run makes no more writes than that.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/records.h"
#include "host/cp437.h"
#include "nodelist/crc16.h"
#include "nodelist/nodediff.h"
#include "program.h"
#include "run/sequence.h"
#include "scenario.h"
#include "support/nodelist_check.h"
#include "support/plain_reading.h"
#include "support/stored_message.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

// --- Trees and the files a run leaves -----------------------------------------

using Files = std::map<std::string, std::string>;  // relative path -> bytes
using testing::PieceFile;

// Every regular file below the tree's root.
Files filesOf(const TempTree& tree) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(tree.root())) {
    if (!e.is_regular_file()) continue;
    const std::string relative = fs::relative(e.path(), tree.root()).string();
    std::string bytes = readHostFile(e.path().string());
    // Attachments are named by their host path.
    for (size_t at; (at = bytes.find(tree.root())) != std::string::npos;)
      bytes.replace(at, tree.root().size(), "<root>");
    files[relative] = bytes;
  }
  return files;
}

std::optional<std::string> fileAt(const Files& files, const std::string& path) {
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file the program is writing under its hidden temporary name.
bool isHiddenTemporary(const std::string& path) {
  return lastComponent(path).compare(0, 6, ".zelk-") == 0;
}

// A corrected copy of an accepted update on its way into the nodelist
// ("nodelist/24900100.002").
bool isCorrectedCopy(const std::string& path) {
  const std::string name = lastComponent(path);
  if (path.compare(0, 9, "nodelist/") != 0 || name.size() != 12 || name[8] != '.') return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (i != 8 && (name[i] < '0' || name[i] > '9')) return false;
  return true;
}

// Files that are no result of a run: the log (written line by line), the
// lock file, the work file, the list of the updates taken from the inbound
// (kept until the run's results are), the semaphore (removed by every run,
// made by one that compiled), corrected copies and hidden temporary files.
bool isScratch(const std::string& path) {
  return path == "zelk.log" || path == "ZELK.LOC" || path == "ZELK.$$$" || path == "ZELK.TAK" ||
         path == "nlnew.flag" || isHiddenTemporary(path) || isCorrectedCopy(path);
}

// Files in the nodelist format: the nodelist, the own segment file and the
// copy of it sent to the uplink.
bool isNodelistFile(const std::string& path) {
  if (isScratch(path)) return false;
  return path.compare(0, 17, "nodelist/NET2490.") == 0 || path == "nodelist/net2490.seg" ||
         (path.compare(0, 6, "files/") == 0 && path.size() > 10 &&
          path.compare(path.size() - 4, 4, ".UPD") == 0);
}

std::string describe(const std::optional<std::string>& bytes) {
  return bytes ? std::to_string(bytes->size()) + " bytes" : std::string("absent");
}

// Where two versions of a file part.
std::string difference(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return std::string();
  return ", first differing at byte " + std::to_string(firstDifference(*a, *b));
}

// Every result file is as it was before the run or as the same run without
// a fault leaves it (a file absent in one of them may be absent); the data
// file, which a run may write twice, is checked by expectDataFileSound.
// Returns the result files that are not as the run without a fault leaves
// them.
std::string expectOldOrNew(const Files& before, const Files& reference, const Files& after) {
  std::set<std::string> paths;
  for (const Files* files : {&before, &reference, &after})
    for (const auto& entry : *files) paths.insert(entry.first);
  // An update the run took into ARCHIVE and still lists as taken goes back
  // to the inbound with the next run.
  const std::optional<std::string> taken = fileAt(after, "ZELK.TAK");
  auto pendingIntake = [&](const std::string& path) {
    return taken && path.compare(0, 8, "archive/") == 0 &&
           contains(*taken, path.substr(8) + "\r\n");
  };
  std::string undone;
  for (const std::string& path : paths) {
    if (isScratch(path)) continue;
    if (pendingIntake(path)) continue;
    const std::optional<std::string> now = fileAt(after, path), old = fileAt(before, path),
                                     done = fileAt(reference, path);
    if (now != done) undone += " " + path;
    if (path == "ZELK.DAT") continue;
    if (now != old && now != done)
      ADD_FAILURE() << path << " is " << describe(now) << ": neither as before the run ("
                    << describe(old) << difference(now, old)
                    << ") nor as a run without fault leaves it (" << describe(done)
                    << difference(now, done) << ")";
  }
  return undone;
}

// The nodelist is there, and every file in the nodelist format is whole:
// its first line carries the checksum of the lines after it.
void expectNodelistsWhole(const Files& files) {
  EXPECT_TRUE(files.count("nodelist/NET2490.351")) << "the nodelist is gone";
  for (const auto& [path, bytes] : files) {
    if (!isNodelistFile(path)) continue;
    EXPECT_EQ("", nodelistCrcProblem(bytes)) << path;
  }
}

// The history records of a data file, 79 bytes each; empty when it does
// not decode whole (a header of this data version, and every record its
// header counts).
std::vector<std::string> historyOf(const std::string& bytes, std::string& problem) {
  DataFileHeader header;
  if (!decodeHeader(bytes, header) || header.dataVersion != kDataVersion) {
    problem = "no header of data version 2";
    return {};
  }
  const size_t size = kHeaderSize + kHistoryRecordSize * header.historyCount +
                      kUnknownSenderRecordSize * header.unknownCount +
                      kDownlinkRecordSize * header.downlinkCount;
  if (bytes.size() < size || header.historyCount == 0) {
    problem = std::to_string(bytes.size()) + " bytes, its header counts " + std::to_string(size);
    return {};
  }
  std::vector<std::string> records;
  for (size_t i = 0; i < header.historyCount; ++i)
    records.push_back(bytes.substr(kHeaderSize + kHistoryRecordSize * i, kHistoryRecordSize));
  return records;
}

// The data file is the old one byte for byte, or a whole new one that
// keeps every history record of the old one before its current record.
void expectDataFileSound(const Files& before, const Files& after) {
  const std::optional<std::string> old = fileAt(before, "ZELK.DAT");
  const std::optional<std::string> now = fileAt(after, "ZELK.DAT");
  ASSERT_TRUE(now) << "the data file is gone";
  if (old == now) return;
  std::string problem;
  const std::vector<std::string> history = historyOf(*now, problem);
  ASSERT_FALSE(history.empty()) << "the data file does not decode: " << problem;
  if (!old) return;
  const std::vector<std::string> oldHistory = historyOf(*old, problem);
  ASSERT_LE(oldHistory.size(), history.size()) << "history records were lost";
  for (size_t i = 0; i + 1 < oldHistory.size(); ++i)
    EXPECT_EQ(oldHistory[i], history[i]) << "history record " << i << " changed";
}

// The stored messages of the netmail directory.
size_t messageCount(const Files& files) {
  size_t count = 0;
  for (const auto& entry : files)
    if (entry.first.compare(0, 8, "netmail/") == 0 &&
        entry.first.compare(entry.first.size() - 4, 4, ".msg") == 0)
      ++count;
  return count;
}

// Messages are written before the data file: a data file written by the
// run counts only messages that are there. The semaphore says that the
// nodelist is the new one.
void expectNothingCountedUnsent(const Files& before, const Files& reference, const Files& after) {
  if (fileAt(after, "ZELK.DAT") != fileAt(before, "ZELK.DAT")) {
    EXPECT_EQ(messageCount(reference), messageCount(after))
        << "the data file was written, but not every message";
  }
  const std::optional<std::string> list = fileAt(after, "nodelist/NET2490.351");
  if (after.count("nlnew.flag") && list != fileAt(reference, "nodelist/NET2490.351")) {
    EXPECT_TRUE(before.count("nlnew.flag") && list == fileAt(before, "nodelist/NET2490.351"))
        << "the semaphore announces a nodelist that is not the new one";
  }
}

// The stored messages among the files, as "<destination> <subject>" (an
// attached file named below the tree, the destination as the INTL line of
// the text gives it). Those to the uplink are left out: a run after one
// killed before the data file recorded the sending of the own segment sends
// it again.
std::multiset<std::string> messagesBesidesTheUplink(const Files& files) {
  std::multiset<std::string> messages;
  for (const auto& [path, bytes] : files) {
    if (path.compare(0, 8, "netmail/") != 0 || path.size() < 12) continue;
    if (path.compare(path.size() - 4, 4, ".msg") != 0) continue;
    const size_t intl = bytes.find("\x01INTL ");
    const std::string to = intl == std::string::npos
                               ? "?"
                               : bytes.substr(intl + 6, bytes.find(' ', intl + 6) - intl - 6);
    if (to == "2:24/0") continue;
    messages.insert(to + " " + readStoredMessage(bytes).subject);
  }
  return messages;
}

// How many updates each downlink sent, as the data file among the files
// counts them.
std::vector<uint16_t> updatesReceived(const Files& files) {
  std::vector<uint16_t> counts;
  const std::optional<std::string> bytes = fileAt(files, "ZELK.DAT");
  DataFileHeader header;
  if (!bytes || !decodeHeader(*bytes, header)) return counts;
  const size_t table = kHeaderSize + kHistoryRecordSize * header.historyCount +
                       kUnknownSenderRecordSize * header.unknownCount;
  for (size_t at = table; counts.size() < header.downlinkCount; at += kDownlinkRecordSize) {
    DownlinkRecord record;
    if (!decodeDownlinkRecord(bytes->substr(std::min(at, bytes->size())), record)) break;
    counts.push_back(record.updatesReceived);
  }
  return counts;
}

bool isSuccess(int code) { return code == 0 || code == 1 || code == 10 || code == 11; }

// Copies a tree with the last-write times of its files (the own segment
// watch compares them).
void cloneTree(const TempTree& from, const TempTree& to) {
  for (const auto& e : fs::recursive_directory_iterator(from.root())) {
    const fs::path target = fs::path(to.root()) / fs::relative(e.path(), from.root());
    if (e.is_directory()) {
      fs::create_directories(target);
    } else if (e.is_regular_file()) {
      fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
      fs::last_write_time(target, fs::last_write_time(e.path()));
    }
  }
}

// --- The runs under test ---------------------------------------------------------

const char kHub100Update[] =
    "@PASSWORD:HUB100PW\r\n"
    "Hub,100,Nordhub,Musterstadt-Nord,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,V42B,IBN\r\n"
    ",101,Nordlicht_BBS,Nordhausen,Klaus_Kunde,49-555-200101,9600,XA,V32B,V42B\r\n"
    ",104,Neuling,Nordhausen,Nina_Neu,49-555-200104,33600,CM,XA,V34\r\n";

// An update of hub 200 with a wrong password: it is rejected and answered.
const char kHub200WrongPassword[] =
    "@PASSWORD:falsch\r\n"
    "Hub,200,Suedhub,Musterstadt-Sued,Bernd_Bauer,49-555-300200,33600,CM,XX,V34,IBN,ITN\r\n";

// The example net without reminders, its data file made by a first run on
// Monday 21 December 2026.
void exampleNet(Scenario& s) {
  s.setConfig("REMIND1", "");
  s.setConfig("REMIND2", "");
  s.setClock(2026, 12, 21, 9, 0);
  ASSERT_EQ(10, s.run({"-N"})) << s.consoleText();
}

// A run under a fault, and what it and the run after it must have done.
struct FaultCase {
  const char* id;  // the test's name
  // Lays out the tree and sets the clock for the run under test.
  std::function<void(Scenario&)> prepare;
  std::vector<std::string> args;  // of the run under test and of the next run
  // What must hold once the next run has ended.
  std::function<void(const TempTree&)> expectDone;
};

const std::vector<FaultCase>& faultCases() {
  static const std::vector<FaultCase> cases = {
      {
          "CompileOfAnAcceptedUpdate",
          [](Scenario& s) {
            exampleNet(s);
            s.tree.write("inbound/0224900100.UPD", kHub100Update);
            s.setClock(2026, 12, 21, 10, 0);
          },
          {},
          [](const TempTree& tree) {
            const std::string list = tree.read("nodelist/NET2490.351");
            EXPECT_TRUE(contains(list, "\r\n,104,Neuling,") &&
                        !contains(list, "\r\n,102,Leuchtturm,"))
                << "the accepted update was lost";
            EXPECT_EQ("", nodelistChecksumProblem(list));
          },
      },
      {
          "OwnSegmentBuiltAndSentAtTheAutosendTime",
          [](Scenario& s) {
            s.setConfig("REMIND1", "");
            s.setConfig("REMIND2", "");
            s.setClock(2026, 12, 17, 9, 0);
            ASSERT_EQ(10, s.run({"-N"})) << s.consoleText();
            s.setClock(2026, 12, 18, 20, 30);  // Friday
          },
          {},
          [](const TempTree& tree) {
            bool attached = false;
            for (const std::string& name : tree.list("netmail"))
              attached =
                  attached || contains(tree.read("netmail/" + name),
                                       tree.path("files/NET2490.UPD") + std::string(1, '\0'));
            ASSERT_TRUE(attached && tree.exists("files/NET2490.UPD") &&
                        currentRecord(tree).listSent == 1)
                << "the segment was not sent by the next run";
            const std::string sent = tree.read("files/NET2490.UPD");
            EXPECT_EQ("", nodelistChecksumProblem(sent));
            EXPECT_EQ(sent, tree.read("nodelist/net2490.seg"));
          },
      },
      {
          "DataFileWriteBackWithEarlierHistory",
          [](Scenario& s) {
            exampleNet(s);
            // Two earlier periods before the current record.
            std::string bytes = s.tree.read("ZELK.DAT");
            DataFileHeader header;
            decodeHeader(bytes, header);
            std::string earlier;
            for (int day : {337, 344}) {
              HistoryRecord r;
              r.runDate = DateRecord{static_cast<uint8_t>(day - 334), 12, 2026, 4};
              r.runTime = TimeRecord{20, 0, 0, 0};
              r.nodelistDay = static_cast<uint16_t>(day);
              r.updatesTotal = 3;
              r.updatesAccepted = 2;
              r.listCounts = ListCounts{3, 2, 9, 2, 1, 0};
              r.segmentCounts = r.listCounts;
              r.statsDone = 1;
              r.listSent = 1;
              encodeHistoryRecord(r, earlier);
            }
            header.historyCount = static_cast<uint16_t>(header.historyCount + 2);
            std::string rewritten;
            encodeHeader(header, rewritten);
            rewritten += earlier + bytes.substr(kHeaderSize);
            s.tree.write("ZELK.DAT", rewritten);
            s.setClock(2026, 12, 21, 10, 0);
          },
          {"-N"},
          [](const TempTree& tree) {
            std::string problem;
            const std::vector<std::string> history = historyOf(tree.read("ZELK.DAT"), problem);
            ASSERT_EQ(3u, history.size()) << problem;
            HistoryRecord first;
            decodeHistoryRecord(history[0], first);
            EXPECT_EQ(337, first.nodelistDay);
            EXPECT_EQ(1, first.listSent);
          },
      },
      {
          "AnswerToARejectedUpdateAndTheStatisticsEchomail",
          [](Scenario& s) {
            exampleNet(s);
            s.tree.write("inbound/HUB200.UPD", kHub200WrongPassword);
            s.setClock(2026, 12, 21, 10, 0);
          },
          {"-S"},
          [](const TempTree& tree) {
            EXPECT_FALSE(tree.exists("inbound/HUB200.UPD"));
            ASSERT_TRUE(tree.exists("stats.txt")) << "no statistics file";
            bool posted = false;
            for (const std::string& name : packetsOf(tree))
              posted = posted || contains(packetBytes(tree, name), "AREA:NET2490.INFO\r\n");
            EXPECT_TRUE(posted) << "the statistics echomail is missing after the next run";
          },
      },
  };
  return cases;
}

std::string caseName(const ::testing::TestParamInfo<size_t>& info) {
  return faultCases()[info.param].id;
}

// Makes `s` a copy of the prepared scenario: its tree (with the files'
// times) and its clock.
void copyPrepared(const Scenario& prepared, Scenario& s) {
  for (const auto& e : fs::directory_iterator(s.tree.root())) fs::remove_all(e.path());
  cloneTree(prepared.tree, s.tree);
  FakeHost& from = const_cast<FakeHost&>(prepared.host);
  s.host.setClock(from.today(), from.timeOfDay());
}

// The run without a fault: what it leaves and its exit code.
struct Reference {
  Files files;
  int exitCode = -1;
};

Reference referenceRun(const FaultCase& c, const Scenario& prepared) {
  Reference r;
  Scenario s;
  copyPrepared(prepared, s);
  r.exitCode = s.run(c.args);
  r.files = filesOf(s.tree);
  return r;
}

// A run that did not end with an error did all its work (the statistics
// echomail is told apart).
void expectErrorIfUndone(int code, const std::string& undone) {
  if (undone.empty()) return;
  bool statisticsOnly = true;
  for (size_t at = 1; at < undone.size();) {
    const size_t end = std::min(undone.find(' ', at), undone.size());
    const std::string path = undone.substr(at, end - at);
    statisticsOnly = statisticsOnly && (path == "ZELK.DAT" ||
                                        (path.compare(0, 8, "inbound/") == 0 && path.size() > 4 &&
                                         path.compare(path.size() - 4, 4, ".PKT") == 0));
    at = end + 1;
  }
  if (statisticsOnly) {
    EXPECT_GE(code, 100) << "the statistics echomail is missing, yet the run ended as a success";
  } else {
    EXPECT_GE(code, 100) << "a run that left work undone ended as a success; not done:" << undone;
  }
}

// --- 1. The disk full from some write on -------------------------------------------

void fullDiskAtEveryWrite(const FaultCase& c) {
  Scenario prepared;
  c.prepare(prepared);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const Reference reference = referenceRun(c, prepared);
  ASSERT_TRUE(isSuccess(reference.exitCode)) << reference.exitCode;
  int points = 0;
  bool anyUndone = false;
  for (int n = 0;; ++n) {
    SCOPED_TRACE(::testing::Message() << "every write after " << n << " fails");
    Scenario s;
    copyPrepared(prepared, s);
    const Files before = filesOf(s.tree);
    s.host.failWritesAfter(n);
    const int code = s.run(c.args);
    if (s.host.refusedWrites() == 0) {
      EXPECT_EQ(reference.exitCode, code);
      break;
    }
    ++points;
    const Files after = filesOf(s.tree);
    const std::string undone = expectOldOrNew(before, reference.files, after);
    anyUndone = anyUndone || !undone.empty();
    expectErrorIfUndone(code, undone);
    expectNodelistsWhole(after);
    expectDataFileSound(before, after);
    expectNothingCountedUnsent(before, reference.files, after);
    for (const auto& entry : after)
      EXPECT_FALSE(isHiddenTemporary(entry.first)) << entry.first << " was left behind";

    // The disk has room again.
    s.host.failWritesAfter(-1);
    s.host.advanceSeconds(1800);
    const int next = s.run(c.args);
    EXPECT_TRUE(isSuccess(next)) << "the next run ended with " << next << "\n" << s.consoleText();
    const Files finished = filesOf(s.tree);
    expectNodelistsWhole(finished);
    expectDataFileSound(before, finished);
    EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
    c.expectDone(s.tree);
  }
  EXPECT_TRUE(anyUndone) << "no fault reached a write that matters";
  ::testing::Test::RecordProperty("fault_points", points);
}

class FullDiskTest : public ::testing::TestWithParam<size_t> {};

TEST_P(FullDiskTest, EveryFileIsOldOrNewAndTheNextRunFinishesTheWork) {
  const FaultCase& c = faultCases()[GetParam()];
  fullDiskAtEveryWrite(c);
}

INSTANTIATE_TEST_SUITE_P(Runs, FullDiskTest, ::testing::Range<size_t>(0, faultCases().size()),
                         caseName);

// --- 2. The process killed at a write -----------------------------------------------

// Runs the program in a child process that the `n`th write kills. Returns
// true when that write killed it; false when the run ended before (its exit
// code in `code`).
bool killedAtWrite(Scenario& s, const std::vector<std::string>& args, int n, int& code) {
  const pid_t pid = fork();
  if (pid == 0) {
    s.host.crashAtWrite(n);
    _exit(s.run(args));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

// A run of the program on a host of its own (as a new process on the same
// tree), half an hour after the time of `after`.
int nextRun(const TempTree& tree, FakeHost& after, const std::vector<std::string>& args,
            std::string& console) {
  FakeHost host(tree.root());
  host.setClock(after.today(), after.timeOfDay());
  host.advanceSeconds(1800);
  const int code = zelk::run(args, host);
  for (const std::string& line : host.console().lines()) console += line + "\n";
  return code;
}

void killedAtEveryWrite(const FaultCase& c) {
  Scenario prepared;
  c.prepare(prepared);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const Reference reference = referenceRun(c, prepared);
  ASSERT_TRUE(isSuccess(reference.exitCode)) << reference.exitCode;
  int points = 0, withLeftovers = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(::testing::Message() << "killed at write " << n);
    Scenario s;
    copyPrepared(prepared, s);
    const Files before = filesOf(s.tree);
    int code = -1;
    if (!killedAtWrite(s, c.args, n, code)) {
      EXPECT_EQ(reference.exitCode, code);
      break;
    }
    ++points;
    const Files after = filesOf(s.tree);
    expectOldOrNew(before, reference.files, after);
    expectNodelistsWhole(after);
    expectDataFileSound(before, after);
    expectNothingCountedUnsent(before, reference.files, after);
    EXPECT_TRUE(after.count("ZELK.LOC")) << "the killed run's lock file is gone";

    // The same tree without what the killed run left half done (hidden
    // temporary files, the work file): the next run must come to the same
    // result on both.
    std::unique_ptr<TempTree> cleaned;
    for (const auto& entry : after) {
      if (!isHiddenTemporary(entry.first) && entry.first != "ZELK.$$$") continue;
      if (!cleaned) {
        cleaned = std::make_unique<TempTree>();
        cloneTree(s.tree, *cleaned);
      }
      fs::remove(cleaned->path(entry.first));
    }

    std::string console;
    const int next = nextRun(s.tree, s.host, c.args, console);
    EXPECT_TRUE(isSuccess(next)) << "the next run ended with " << next << "\n" << console;
    const Files finished = filesOf(s.tree);
    expectNodelistsWhole(finished);
    expectDataFileSound(before, finished);
    EXPECT_FALSE(s.tree.exists("ZELK.LOC"));
    c.expectDone(s.tree);
    // The next run removed what the killed one left half written, and
    // logged each file.
    const std::string log = *fileAt(finished, "zelk.log");
    for (const auto& [path, bytes] : after) {
      if (!isHiddenTemporary(path)) continue;
      EXPECT_FALSE(finished.count(path)) << path << " was left behind";
      EXPECT_TRUE(
          contains(log, lastComponent(path) + " (" + std::to_string(bytes.size()) + " Bytes)\n"))
          << path << " is not logged as removed";
    }
    // Each update is answered and counted once, as by the run without a kill.
    EXPECT_EQ(messagesBesidesTheUplink(reference.files), messagesBesidesTheUplink(finished));
    EXPECT_EQ(updatesReceived(reference.files), updatesReceived(finished));

    if (!cleaned) continue;
    ++withLeftovers;
    std::string cleanConsole;
    EXPECT_EQ(next, nextRun(*cleaned, s.host, c.args, cleanConsole));
    for (auto [path, bytes] : filesOf(*cleaned)) {
      if (isScratch(path)) continue;
      // Messages the killed run wrote name the other tree's attachments.
      for (size_t at; (at = bytes.find(s.tree.root())) != std::string::npos;)
        bytes.replace(at, s.tree.root().size(), "<root>");
      EXPECT_EQ(fileAt(finished, path), bytes) << path << " differs with the leftovers";
    }
  }
  EXPECT_GT(points, 0);
  EXPECT_GT(withLeftovers, 0) << "no kill left a half-written file";
  ::testing::Test::RecordProperty("fault_points", points);
  ::testing::Test::RecordProperty("kills_with_leftovers", withLeftovers);
}

class KilledProcessTest : public ::testing::TestWithParam<size_t> {};

TEST_P(KilledProcessTest, EveryFileIsOldOrNewAndTheNextRunTakesOverAndFinishes) {
  const FaultCase& c = faultCases()[GetParam()];
  killedAtEveryWrite(c);
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledProcessTest, ::testing::Range<size_t>(0, faultCases().size()),
                         caseName);

// An update taken in by a run that then fails is listed until the run's
// results are kept; the next run gives it back to the inbound, takes it up
// again and merges it.
// The intake's moves, copies and answers go to the disk in one pass after
// the compile and the own segment. A disk that reports a write error then
// ends the run before its results are kept: the list of taken updates
// stays, and the next run takes the update up again and answers it once.
TEST(TakenUpdateTest, AWriteErrorAtTheDeferredSyncEndsTheRunAndTheNextRunFinishes) {
  Scenario s;
  exampleNet(s);
  s.tree.write("inbound/0224900100.UPD", kHub100Update);
  s.setClock(2026, 12, 21, 10, 0);
  const std::string dataFile = s.tree.read("ZELK.DAT");
  s.host.failFileSystemSyncs(true);
  EXPECT_EQ(105, s.run());
  EXPECT_TRUE(contains(s.consoleText(), "Kann Datei nicht öffnen: "));
  EXPECT_TRUE(contains(s.logText(), " [39]")) << s.logText();
  EXPECT_TRUE(s.tree.exists("ZELK.TAK"));
  EXPECT_EQ(dataFile, s.tree.read("ZELK.DAT"));

  s.host.failFileSystemSyncs(false);
  s.setClock(2026, 12, 21, 11, 0);
  EXPECT_EQ(10, s.run()) << s.consoleText();
  EXPECT_TRUE(contains(s.tree.read("nodelist/NET2490.351"), "\r\n,104,Neuling,"));
  EXPECT_FALSE(s.tree.exists("ZELK.TAK"));
  size_t answers = 0;
  for (const ShownMessage& m : netmailMessages(s))
    answers += m.dest == NodeAddress{2, 2490, 100, 0} ? 1 : 0;
  EXPECT_EQ(1u, answers);
}

TEST(TakenUpdateTest, UpdateOfARunThatFailedIsTakenUpByTheNextRun) {
  Scenario s;
  exampleNet(s);
  s.tree.write("inbound/0224900100.UPD", kHub100Update);
  const std::string header = s.tree.read("header.txt");
  fs::remove(s.tree.path("header.txt"));  // the compile after the intake fails
  s.setClock(2026, 12, 21, 10, 0);
  EXPECT_EQ(105, s.run());
  EXPECT_TRUE(s.tree.exists("archive/0224900100.UPD"));
  EXPECT_FALSE(s.tree.exists("inbound/0224900100.UPD"));
  // The answer written, as message 1.
  EXPECT_EQ(
      "INBOUND\\0224900100.UPD\tARCHIVE\\0224900100.UPD\r\n"
      "*ANSWER\tARCHIVE\\0224900100.UPD\t1\r\n",
      s.tree.read("ZELK.TAK"));

  s.tree.write("header.txt", header);
  s.setClock(2026, 12, 21, 11, 0);
  EXPECT_EQ(10, s.run()) << s.consoleText();
  EXPECT_TRUE(contains(s.logText(),
                       "Unterbrochener Lauf: INBOUND\\0224900100.UPD wieder in den "
                       "Inbound gelegt"))
      << s.logText();
  EXPECT_TRUE(contains(s.tree.read("nodelist/NET2490.351"), "\r\n,104,Neuling,"));
  EXPECT_FALSE(s.tree.exists("ZELK.TAK"));
  EXPECT_FALSE(s.tree.exists("inbound/0224900100.UPD"));
  // The downlink is answered once.
  EXPECT_TRUE(contains(s.logText(),
                       "Antwort an 2:2490/100 schon geschrieben (NETMAIL\\1.msg, "
                       "unterbrochener Lauf)"))
      << s.logText();
  size_t answers = 0;
  for (const ShownMessage& m : netmailMessages(s))
    answers += m.dest == NodeAddress{2, 2490, 100, 0} ? 1 : 0;
  EXPECT_EQ(1u, answers);
  // A later run finds nothing left to give back.
  s.setClock(2026, 12, 21, 12, 0);
  EXPECT_EQ(0, s.run());
  EXPECT_EQ(1u, [&] {
    size_t n = 0;
    const std::string log = s.logText();
    for (size_t at = log.find("Unterbrochener Lauf"); at != std::string::npos;
         at = log.find("Unterbrochener Lauf", at + 1))
      ++n;
    return n;
  }());
}

// The hidden files that killed runs leave half written in the directories
// a run writes are removed by the next run, which logs each one; no other
// file is touched, nor a hidden file that a run elsewhere (another
// working directory, the same netmail directory) still writes.
TEST(LeftoverTest, HiddenFilesOfKilledRunsAreRemovedByTheNextRunAndLogged) {
  Scenario s;
  exampleNet(s);
  s.setConfig("SECURE", "SECURE      secure");
  struct Leftover {
    const char* path;
    std::string bytes;
    const char* logged;  // the path text the log line names
  };
  const Leftover leftovers[] = {
      {"nodelist/.zelk-Nl0001", "Nodeliste halb geschrieben", "NODELIST\\.zelk-Nl0001"},
      {"nodelist/.zelk-Nl0002", "", "NODELIST\\.zelk-Nl0002"},
      {"netmail/.zelk-Msg001", "Netmail", "NETMAIL\\.zelk-Msg001"},
      {".zelk-Dat001", "Daten", ".zelk-Dat001"},
      {"files/.zelk-Fil001", "Anhang", "FILES\\.zelk-Fil001"},
      {"secure/.zelk-Pkt001", "Paket", "secure\\.zelk-Pkt001"}};
  for (const Leftover& l : leftovers) s.tree.write(l.path, l.bytes);
  const std::vector<std::string> kept = {"templates/.zelk-Tpl001", "nodelist/.zelk-Nl001",
                                         "nodelist/zelk-Nl0001", "netmail/.zelk-Busy01"};
  for (const std::string& path : kept) s.tree.write(path, "bleibt");
  const int busy = open(s.tree.path("netmail/.zelk-Busy01").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(0, flock(busy, LOCK_EX | LOCK_NB));

  s.setClock(2026, 12, 21, 10, 0);
  EXPECT_EQ(0, s.run({"-N"})) << s.consoleText();
  close(busy);
  const std::string log = s.logText();
  for (const Leftover& l : leftovers) {
    EXPECT_FALSE(s.tree.exists(l.path)) << l.path;
    EXPECT_TRUE(contains(log, std::string("# 10:00:00  Rest eines abgebrochenen Laufs gelöscht: ") +
                                  l.logged + " (" + std::to_string(l.bytes.size()) + " Bytes)\n"))
        << log;
  }
  for (const std::string& path : kept) EXPECT_EQ("bleibt", s.tree.read(path)) << path;
}

// A run with -N that finds the own segment file changed takes its copy
// through the intake too (it is no downlink's file), so the edit is merged
// rather than missing its corrected copy run after run.
TEST(OwnSegmentEditTest, RunWithoutInboundAfterAnEditOfTheOwnSegmentWorks) {
  Scenario s;
  s.setConfig("REMIND1", "");
  s.setConfig("REMIND2", "");
  s.setClock(2026, 12, 17, 9, 0);
  ASSERT_EQ(10, s.run({"-N"}));
  std::string text = s.tree.read("nodelist/net2490.seg");
  const size_t at = text.find(",10,Einzelkaempfer,");
  ASSERT_NE(std::string::npos, at);
  text.replace(at, 19, ",10,Allein_Zuhaus,");
  const std::string path = s.tree.path("nodelist/net2490.seg");
  const auto written = fs::last_write_time(path);
  s.tree.write("nodelist/net2490.seg", text);
  fs::last_write_time(path, written + std::chrono::hours(1));
  s.setClock(2026, 12, 17, 11, 0);
  const int code = s.run({"-N"});
  EXPECT_TRUE(isSuccess(code)) << s.consoleText();
  EXPECT_TRUE(contains(s.tree.read("nodelist/NET2490.351"), "\r\n,10,Allein_Zuhaus,"));
}

// --- 3. Runs killed one after another ---------------------------------------------
//
// The run after a killed one may be killed too, and the one after that:
// whatever the second and the third kill hit, the run that finally ends
// leaves the work as the first kill alone would have left it.

// One run of a row.
struct RowRun {
  bool killed = false;  // its write killed it
  int exitCode = -1;    // of a run not killed
  // Of a run not killed: the list of taken updates before each of its
  // writes (what a kill at that write leaves), by write.
  std::vector<std::string> journals;
};

// Runs the program on a host of its own (as a new process on the tree): the
// first run of a row at the prepared clock, every later one half an hour
// after it, all at one clock, so that what two rows leave can be compared
// byte for byte. With `kill` above 0 in a child process that its `kill`th
// write kills.
RowRun runOfARow(const TempTree& tree, const FakeHost& prepared, bool first,
                 const std::vector<std::string>& args, int kill) {
  FakeHost& from = const_cast<FakeHost&>(prepared);
  FakeHost host(tree.root());
  host.setClock(from.today(), from.timeOfDay());
  if (!first) host.advanceSeconds(1800);
  host.syncWrites(false);
  RowRun r;
  if (kill == 0) {
    host.watchWrites([&](int) {
      r.journals.push_back(tree.exists("ZELK.TAK") ? tree.read("ZELK.TAK") : std::string());
    });
    r.exitCode = zelk::run(args, host);
    return r;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    host.crashAtWrite(kill);
    _exit(zelk::run(args, host));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// What a row of killed runs and the run that ends it leave.
struct RowEnd {
  bool allKilled = true;  // each run meant to be killed was killed
  RowRun last;            // the run that ends the row
  Files files;
  std::string log;  // what that run logged
};

RowEnd rowOfKills(const FaultCase& c, const Scenario& prepared, const std::vector<int>& kills) {
  RowEnd end;
  TempTree tree;
  cloneTree(prepared.tree, tree);
  for (size_t i = 0; i < kills.size(); ++i) {
    if (!runOfARow(tree, prepared.host, i == 0, c.args, kills[i]).killed) {
      end.allKilled = false;
      return end;
    }
  }
  const size_t logged = tree.exists("zelk.log") ? tree.read("zelk.log").size() : 0;
  end.last = runOfARow(tree, prepared.host, kills.empty(), c.args, 0);
  end.files = filesOf(tree);
  end.log = cp437ToUtf8(tree.read("zelk.log").substr(logged));
  return end;
}

// The row that ended after more kills than `one` left the same nodelist,
// own segment and files sent, archived and refused, sent the same answers
// (no second one to a downlink, none to the coordinator himself) and took
// no file of its own for a hand edit.
void expectAsAfterOneKill(const RowEnd& one, const RowEnd& more) {
  EXPECT_TRUE(isSuccess(more.last.exitCode))
      << "the run after the kills ended with " << more.last.exitCode << "\n"
      << more.log;
  std::set<std::string> paths;
  for (const Files* files : {&one.files, &more.files})
    for (const auto& entry : *files) paths.insert(entry.first);
  for (const std::string& path : paths) {
    if (isCorrectedCopy(path)) {
      EXPECT_FALSE(more.files.count(path)) << path << " was left behind";
      continue;
    }
    bool compared = false;
    for (const char* dir : {"nodelist/", "files/", "archive/", "bad/", "inbound/"})
      compared = compared || path.compare(0, std::strlen(dir), dir) == 0;
    if (!compared || isScratch(path)) continue;
    const std::optional<std::string> once = fileAt(one.files, path), now = fileAt(more.files, path);
    EXPECT_TRUE(once == now) << path << " is " << describe(now) << ", after one kill "
                             << describe(once) << difference(now, once);
  }
  const std::multiset<std::string> sent = messagesBesidesTheUplink(more.files);
  EXPECT_EQ(messagesBesidesTheUplink(one.files), sent);
  EXPECT_EQ(updatesReceived(one.files), updatesReceived(more.files));
  EXPECT_FALSE(sent.count("2:2490/0 Nodelist Update akzeptiert")) << "an answer to itself";
  EXPECT_FALSE(contains(more.log, "Eigene Segmentdatei wurde verändert")) << more.log;
  EXPECT_FALSE(contains(more.log, "Kann keinen Abschnitt")) << more.log;
}

// The writes of a run that a row kills, found by the list of taken updates
// before each write: every one; or the writes on either side of each change
// of the list (where it is kept or let go; only before it without
// `afterChanges`) and the last four (where the run keeps its results).
std::vector<int> killPoints(const std::vector<std::string>& journals, bool every,
                            bool afterChanges = true) {
  const int count = static_cast<int>(journals.size());
  std::vector<int> points;
  for (int n = 1; n <= count; ++n) {
    const bool changes = n < count && journals[n] != journals[n - 1];
    const bool changed = afterChanges && n > 1 && journals[n - 1] != journals[n - 2];
    if (every || changes || changed || n > count - 4) points.push_back(n);
  }
  return points;
}

// The case's run is killed at a write that leaves a list of taken updates,
// the run after it at a second write, and the one after that at a third.
// Without ZELK_EVERY_KILL set in the environment the rows are a sample: the
// first kill at the last write of each state of the list and the last ones,
// the second at the writes of killPoints, the third at those after the last
// first kill and a second at the fourth last write (that run has kept all
// but its data file): about a hundred rows, a few seconds. With it, the
// first and the second kill go through every write: some 3,000 rows, about
// two minutes.
void killedRowsEndAsAfterOneKill(const FaultCase& c) {
  const bool every = std::getenv("ZELK_EVERY_KILL") != nullptr;
  Scenario prepared;
  c.prepare(prepared);
  ASSERT_FALSE(::testing::Test::HasFailure());
  // Examples the configuration does not use, copied for every row.
  for (const char* unused : {"week", "region"}) fs::remove_all(prepared.tree.path(unused));
  const std::vector<std::string> journals = rowOfKills(c, prepared, {}).last.journals;
  std::vector<int> firsts;
  for (int n : killPoints(journals, every, false))
    if (!journals[n - 1].empty()) firsts.push_back(n);
  ASSERT_FALSE(firsts.empty()) << "no kill leaves a list of taken updates";
  int rows = 0;
  for (int n : firsts) {
    SCOPED_TRACE(::testing::Message() << "killed at write " << n);
    const RowEnd one = rowOfKills(c, prepared, {n});
    ASSERT_TRUE(one.allKilled);
    ++rows;
    expectAsAfterOneKill(one, one);
    const int secondWrites = static_cast<int>(one.last.journals.size());
    for (int m : killPoints(one.last.journals, every)) {
      SCOPED_TRACE(::testing::Message() << "then at write " << m);
      const RowEnd two = rowOfKills(c, prepared, {n, m});
      ASSERT_TRUE(two.allKilled);
      ++rows;
      expectAsAfterOneKill(one, two);
      if (n != firsts.back() || m != secondWrites - 3) continue;
      for (int k : killPoints(two.last.journals, false)) {
        SCOPED_TRACE(::testing::Message() << "then at write " << k);
        const RowEnd three = rowOfKills(c, prepared, {n, m, k});
        ASSERT_TRUE(three.allKilled);
        ++rows;
        expectAsAfterOneKill(one, three);
      }
    }
  }
  ::testing::Test::RecordProperty("first_kills", static_cast<int>(firsts.size()));
  ::testing::Test::RecordProperty("rows", rows);
}

class KilledInARowTest : public ::testing::TestWithParam<size_t> {};

TEST_P(KilledInARowTest, TwoAndThreeKillsInARowEndAsOneKill) {
  killedRowsEndAsAfterOneKill(faultCases()[GetParam()]);
}

// The runs that take updates in, answer them, compile and build the own
// segment.
INSTANTIATE_TEST_SUITE_P(Runs, KilledInARowTest, ::testing::Values<size_t>(0, 1, 3), caseName);

// --- 4. The built program under a file size limit and under SIGKILL ----------------

// The example net with `nets` generated nets of a hundred nodes each after
// its own entries, laid out for the built program (no timers, no
// reminders).
void layOutLargeNet(const TempTree& tree, int nets) {
  tree.copyTree(sourceDir() + "/examples", ".");
  for (const char* d : {"inbound", "netmail", "files", "bad", "archive", "secure", "templates"})
    tree.mkdir(d);
  std::string config;
  std::istringstream lines(tree.read("ZELK.INI"));
  for (std::string line; std::getline(lines, line);) {
    bool timer = false;
    for (const char* keyword : {"AUTOSEND", "PRESEND", "REMIND1", "REMIND2"})
      timer = timer || line.compare(0, std::strlen(keyword), keyword) == 0;
    if (!timer) config += line + "\n";
  }
  tree.write("ZELK.INI", config);
  std::string list = tree.read("nodelist/NET2490.351");
  std::string generated;
  char line[160];
  for (int net = 2500; net < 2500 + nets; ++net) {
    std::snprintf(line, sizeof line,
                  "Host,%d,Netz_%d,Stadt_%d,Koordinator_%d,49-555-%06d,33600,CM,XA,V34,IBN\r\n",
                  net, net, net, net, net);
    generated += ";\r\n" + std::string(line);
    for (int node = 1; node <= 100; ++node) {
      std::snprintf(line, sizeof line,
                    ",%d,System_%d_%d,Stadt_%d,Sysop_%d_%d,49-555-%03d%03d,33600,CM,XA,V34\r\n",
                    node, net, node, net, net, node, net % 1000, node);
      generated += line;
    }
  }
  const size_t end = list.find("\r\n;S\r\n;S Nodelist generated");
  ASSERT_NE(std::string::npos, end);
  list.insert(end + 2, generated);
  tree.write("nodelist/NET2490.351", withChecksum(list));
}

// The checksum problem of a large list, computed once for each content
// (the kills leave the same few lists again and again).
std::string crcProblemOf(const std::string& list) {
  static std::map<std::string, std::string> known;
  auto it = known.find(list);
  if (it == known.end()) it = known.emplace(list, nodelistCrcProblem(list)).first;
  return it->second;
}

// The lines of a text that are neither comments nor empty.
size_t entryCount(const std::string& text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find("\r\n", at), text.size());
    if (end > at && text[at] != ';') ++count;
    at = end + 2;
  }
  return count;
}

// A nodelist the compile wrote whole: its checksum holds, it ends with the
// closing line, and it has as many entries as `old`.
void expectCompiledWhole(const std::string& list, const std::string& old) {
  EXPECT_EQ("", crcProblemOf(list));
  EXPECT_NE(std::string::npos, list.find(";S Nodelist generated by Zelk"));
  EXPECT_EQ(list.size() - 2, list.rfind("\r\n"));
  EXPECT_EQ(entryCount(old), entryCount(list));
}

TEST(BinaryFaultTest, FileSizeLimitBelowTheNodelistEndsWithAnErrorAndKeepsTheOldList) {
  TempTree tree, output;
  layOutLargeNet(tree, 30);
  ASSERT_EQ(10, exitCodeOf(startZelk(tree.root(), {"-N"}, output.path("first.txt"))))
      << output.read("first.txt");
  const Files before = filesOf(tree);
  const std::string old = tree.read("nodelist/NET2490.351");
  ASSERT_GT(old.size(), 200000u);

  const int code =
      exitCodeOf(startZelk(tree.root(), {"-N", "-F"}, output.path("limited.txt"), {}, 65536));
  const std::string console = output.read("limited.txt");
  EXPECT_GE(code, 100) << console;
  EXPECT_TRUE(old == tree.read("nodelist/NET2490.351")) << "the old nodelist was changed";
  EXPECT_EQ("", nodelistCrcProblem(tree.read("nodelist/NET2490.351")));
  EXPECT_TRUE(fileAt(before, "ZELK.DAT") == tree.read("ZELK.DAT"));
  for (const auto& entry : filesOf(tree))
    EXPECT_FALSE(isHiddenTemporary(entry.first)) << entry.first << " was left behind";
  EXPECT_FALSE(tree.exists("ZELK.LOC"));

  EXPECT_EQ(10, exitCodeOf(startZelk(tree.root(), {"-N", "-F"}, output.path("next.txt"))))
      << output.read("next.txt");
  expectCompiledWhole(tree.read("nodelist/NET2490.351"), old);
}

TEST(BinaryFaultTest, KilledCompileLeavesOldOrNewListAndTheNextRunTakesOverTheLock) {
  TempTree prepared, output;
  layOutLargeNet(prepared, 500);
  ASSERT_EQ(10, exitCodeOf(startZelk(prepared.root(), {"-N"}, output.path("first.txt"))))
      << output.read("first.txt");
  const Files before = filesOf(prepared);
  const std::string old = prepared.read("nodelist/NET2490.351");
  ASSERT_GT(old.size(), 3000000u);

  bool finished = false;
  int kills = 0;
  int killedInCompile = 0;
  for (int delay = 0; !finished && delay <= 5000; delay += delay < 50 ? 3 : delay / 4) {
    SCOPED_TRACE(::testing::Message() << "killed after " << delay << " ms");
    TempTree tree;
    cloneTree(prepared, tree);
    const pid_t pid = startZelk(tree.root(), {"-F"}, output.path("killed.txt"));
    usleep(static_cast<useconds_t>(delay) * 1000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    finished = WIFEXITED(status);
    if (finished) {
      EXPECT_EQ(10, WEXITSTATUS(status)) << output.read("killed.txt");
    }
    kills += finished ? 0 : 1;

    const Files after = filesOf(tree);
    const std::string list = *fileAt(after, "nodelist/NET2490.351");
    if (list != old) expectCompiledWhole(list, old);
    for (const auto& entry : after)
      if (!finished && entry.first.compare(0, 15, "nodelist/.zelk-") == 0) ++killedInCompile;
    expectDataFileSound(before, after);

    const int next = exitCodeOf(startZelk(tree.root(), {"-F"}, output.path("next.txt")));
    EXPECT_EQ(10, next) << output.read("next.txt");
    const Files finishedFiles = filesOf(tree);
    expectCompiledWhole(*fileAt(finishedFiles, "nodelist/NET2490.351"), old);
    expectDataFileSound(before, finishedFiles);
    EXPECT_FALSE(finishedFiles.count("ZELK.LOC"));
    // What the killed run left half written is gone with the next run.
    for (const auto& entry : finishedFiles)
      EXPECT_FALSE(isHiddenTemporary(entry.first)) << entry.first << " was left behind";
  }
  EXPECT_TRUE(finished) << "the run never finished";
  EXPECT_GT(killedInCompile, 0) << "no kill came while the nodelist was being written";
  ::testing::Test::RecordProperty("kills", kills);
  ::testing::Test::RecordProperty("kills_while_writing_the_nodelist", killedInCompile);
}

// --- 4. A MASTER's nodediff ----------------------------------------------------

// The example tree as a MASTER that writes the nodediff: its list of day
// 351 compiled on Thursday 17 December 2026 and the nodediff of the week
// before beside it, a hub's update in the inbound for the compile of the
// next Thursday.
void masterBeforeItsNextList(Scenario& s) {
  s.setConfig("TYPE", "TYPE MASTER");
  s.setConfig("NODEDIFF", "NODEDIFF YES");
  s.setConfig("REMIND1", "");
  s.setConfig("REMIND2", "");
  s.setClock(2026, 12, 17, 9, 0);
  ASSERT_EQ(10, s.run({"-N", "-F"})) << s.consoleText();
  s.tree.write("nodelist/NODEDIFF.351", ";A the list of day 344\r\nD1\r\nA1\r\nmade 351\r\n");
  s.tree.write("inbound/0224900100.UPD", kHub100Update);
  s.setClock(2026, 12, 24, 10, 0);
}

class TextOutFile : public OutFile {
 public:
  bool write(const char* data, size_t n) override {
    text.append(data, n);
    return true;
  }
  bool writeAt(uint64_t, const char*, size_t) override { return false; }
  bool commit() override { return true; }
  std::string text;
};

// The list a nodediff makes of `oldList` with Zelk's own applying; empty
// when it does not apply.
std::string appliedTo(const std::string& oldList, const std::string& diff) {
  PieceFile oldFile(oldList, 4096), diffFile(diff, 4096);
  TextOutFile out;
  NodelistChecksum checksum;
  if (applyNodediff(oldFile, diffFile, out, checksum).result != NodediffApplying::Applied ||
      !checksum.fits())
    return std::string();
  return out.text;
}

// What a run of the MASTER leaves: the old list and the nodediff of the
// week before as they were, and neither new file; or the new list with
// the nodediff that makes it of the old list.
void expectOldOrNewWithItsNodediff(const Files& before, const Files& after) {
  const std::optional<std::string> oldList = fileAt(before, "nodelist/NET2490.351");
  EXPECT_EQ(fileAt(before, "nodelist/NODEDIFF.351"), fileAt(after, "nodelist/NODEDIFF.351"))
      << "the nodediff of the week before was changed";
  const std::optional<std::string> list = fileAt(after, "nodelist/NET2490.358");
  const std::optional<std::string> diff = fileAt(after, "nodelist/NODEDIFF.358");
  for (const auto& entry : after)
    EXPECT_FALSE(isHiddenTemporary(entry.first) && entry.first.compare(0, 9, "nodelist/") == 0)
        << entry.first << " was left behind";
  if (!list) {
    EXPECT_EQ(oldList, fileAt(after, "nodelist/NET2490.351")) << "the old list was changed";
    EXPECT_FALSE(diff) << "a nodediff of a list that is not there";
    return;
  }
  EXPECT_FALSE(after.count("nodelist/NET2490.351")) << "the old list is left with the new one";
  ASSERT_TRUE(diff) << "the new list has no nodediff";
  EXPECT_TRUE(appliedTo(*oldList, *diff) == *list) << "the nodediff does not make the new list";
}

// What a sweep checks: the files before the faulted run and after a run.
using FilesCheck = std::function<void(const Files& before, const Files& after)>;

// Every write after n fails, for n = 0, 1, ... until a run writes all it
// has to (`clean` then checks its files). After each run with refused
// writes its files pass `check`, a run without the new list ended as a
// failure, and the next run on a free disk finishes with files that pass
// `check` and `finished`. Some refused write comes before the new list.
void fullDiskSweep(const Scenario& prepared, const std::vector<std::string>& args,
                   const FilesCheck& check, const std::function<void(const Files&)>& clean,
                   const std::function<void(const Files&)>& finished) {
  int points = 0, failed = 0;
  for (int n = 0;; ++n) {
    SCOPED_TRACE(::testing::Message() << "every write after " << n << " fails");
    Scenario s;
    copyPrepared(prepared, s);
    const Files before = filesOf(s.tree);
    s.host.failWritesAfter(n);
    const int code = s.run(args);
    if (s.host.refusedWrites() == 0) {
      EXPECT_EQ(10, code) << s.consoleText();
      const Files after = filesOf(s.tree);
      check(before, after);
      clean(after);
      break;
    }
    ++points;
    const Files after = filesOf(s.tree);
    check(before, after);
    if (!after.count("nodelist/NET2490.358")) {
      ++failed;
      EXPECT_GE(code, 100) << "the new list is missing, yet the run ended as a success";
    }

    s.host.failWritesAfter(-1);
    s.host.advanceSeconds(1800);
    EXPECT_TRUE(isSuccess(s.run(args))) << s.consoleText();
    const Files done = filesOf(s.tree);
    check(before, done);
    finished(done);
  }
  EXPECT_GT(failed, 0) << "no fault came before the new list";
  ::testing::Test::RecordProperty("fault_points", points);
}

// The run is killed at its write n, for n = 1, 2, ... until a run ends
// before it. The files a killed run leaves (its hidden temporaries, the
// next run's to remove, aside) pass `check`, and the next run finishes
// with files that pass `check` and `finished`.
void killSweep(const Scenario& prepared, const std::vector<std::string>& args,
               const FilesCheck& check, const std::function<void(const Files&)>& finished) {
  int points = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(::testing::Message() << "killed at write " << n);
    Scenario s;
    copyPrepared(prepared, s);
    const Files before = filesOf(s.tree);
    int code = -1;
    if (!killedAtWrite(s, args, n, code)) {
      EXPECT_EQ(10, code);
      break;
    }
    ++points;
    Files after = filesOf(s.tree);
    for (auto it = after.begin(); it != after.end();)
      it = isHiddenTemporary(it->first) ? after.erase(it) : std::next(it);
    check(before, after);

    std::string console;
    EXPECT_TRUE(isSuccess(nextRun(s.tree, s.host, args, console))) << console;
    const Files done = filesOf(s.tree);
    check(before, done);
    finished(done);
  }
  EXPECT_GT(points, 0);
  ::testing::Test::RecordProperty("fault_points", points);
}

// The MASTER's new list of the next run holds the update.
void expectTheNewListWithTheUpdate(const Files& finished) {
  ASSERT_TRUE(finished.count("nodelist/NET2490.358")) << "the next run made no new list";
  EXPECT_TRUE(contains(*fileAt(finished, "nodelist/NET2490.358"), "\r\n,104,Neuling,"));
}

TEST(NodediffFaultTest, AFullDiskLeavesTheOldListAndNodediffOrBothNewAndTheNextRunFinishes) {
  Scenario prepared;
  masterBeforeItsNextList(prepared);
  ASSERT_FALSE(::testing::Test::HasFailure());
  fullDiskSweep(
      prepared, {}, expectOldOrNewWithItsNodediff, [](const Files&) {},
      expectTheNewListWithTheUpdate);
}

TEST(NodediffFaultTest, AKillAtAnyWriteLeavesTheOldListAndNodediffOrBothNew) {
  Scenario prepared;
  masterBeforeItsNextList(prepared);
  ASSERT_FALSE(::testing::Test::HasFailure());
  killSweep(prepared, {}, expectOldOrNewWithItsNodediff, expectTheNewListWithTheUpdate);
}

// --- 5. A received nodediff below MASTER ----------------------------------------

// The lines of a text ended by CR LF, without their ends.
std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find("\r\n", from);
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// The example net's coordinator with NODEDIFF YES: the example list as
// the zone published it, compiled into on Thursday 17 December 2026 with
// a hub's update; on the next Thursday the zone's nodediff of day 358
// (another Region line) lies in NLPATH. `published358` is the list it
// makes.
void receiverWithANodediff(Scenario& s, std::string& published358) {
  s.setConfig("NODEDIFF", "NODEDIFF YES");
  s.setConfig("REMIND1", "");
  s.setConfig("REMIND2", "");
  const std::string old = s.tree.read("nodelist/NET2490.351");
  s.tree.write("inbound/0224900100.UPD", kHub100Update);
  s.setClock(2026, 12, 17, 9, 0);
  ASSERT_EQ(10, s.run()) << s.consoleText();

  const std::vector<std::string> oldLines = crlfLines(old);
  std::vector<std::string> lines = oldLines;
  const size_t region = 6;
  ASSERT_EQ(0u, lines[region].rfind("Region,24,", 0));
  lines[region] = "Region,24,Germany,Neustadt,Neue_Koordinatorin,49-555-000024,33600,CM,XA,V34,IBN";
  std::string rest;
  for (size_t i = 1; i < lines.size(); ++i) rest += lines[i] + "\r\n";
  char first[100];
  std::snprintf(first, sizeof first,
                ";A fidonet nodelist for Thursday, December 24, 2026 -- Day number 358 : %05u",
                static_cast<unsigned>(crc16(rest)));
  published358 = std::string(first) + "\r\n" + rest;
  const std::string diff = oldLines[0] + "\r\nD1\r\nA1\r\n" + first + "\r\nC" +
                           std::to_string(region - 1) + "\r\nD1\r\nA1\r\n" + lines[region] +
                           "\r\nC" + std::to_string(lines.size() - region - 1) + "\r\n";
  s.tree.write("nodelist/NODEDIFF.358", diff);
  s.setClock(2026, 12, 24, 10, 0);
}

// What a run below MASTER leaves: the working list, the list as published
// and the nodediff as they were, and no new working list; or the new one,
// whole, with the zone's change and the hub's update, beside the new list
// as published, the nodediff in NLPATH or ARCHIVE as it was. A list as
// published of day 358 is always the one the nodediff makes.
void expectOldOrNewBelow(const Files& before, const Files& after, const std::string& published358) {
  const std::optional<std::string> diff = fileAt(before, "nodelist/NODEDIFF.358");
  for (const auto& entry : after)
    EXPECT_FALSE(isHiddenTemporary(entry.first) && entry.first.compare(0, 9, "nodelist/") == 0)
        << entry.first << " was left behind";
  const std::optional<std::string> published = fileAt(after, "nodelist/NET2490.P358");
  if (published) {
    EXPECT_TRUE(*published == published358) << "the list as published differs";
  }
  const std::optional<std::string> list = fileAt(after, "nodelist/NET2490.358");
  if (!list) {
    EXPECT_EQ(fileAt(before, "nodelist/NET2490.351"), fileAt(after, "nodelist/NET2490.351"));
    EXPECT_EQ(fileAt(before, "nodelist/NET2490.P351"), fileAt(after, "nodelist/NET2490.P351"));
    EXPECT_EQ(diff, fileAt(after, "nodelist/NODEDIFF.358")) << "the nodediff was changed";
    return;
  }
  EXPECT_TRUE(published) << "the new list has no list as published beside it";
  EXPECT_EQ("", nodelistChecksumProblem(*list));
  EXPECT_TRUE(contains(*list, "\r\nRegion,24,Germany,Neustadt,Neue_Koordinatorin,"));
  EXPECT_TRUE(contains(*list, "\r\n,104,Neuling,")) << "the own segment was not taken over";
  const std::optional<std::string> left = fileAt(after, "nodelist/NODEDIFF.358");
  const std::optional<std::string> archived = fileAt(after, "archive/NODEDIFF.358");
  EXPECT_TRUE(left == diff || archived == diff) << "the nodediff was lost";
}

TEST(NodediffFaultTest, BelowMasterAFullDiskLeavesTheListsAndTheNodediffAndTheNextRunApplies) {
  Scenario prepared;
  std::string published358;
  receiverWithANodediff(prepared, published358);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const auto check = [&](const Files& before, const Files& after) {
    expectOldOrNewBelow(before, after, published358);
  };
  const auto newList = [](const Files& files) {
    EXPECT_TRUE(files.count("nodelist/NET2490.358")) << "the next run made no new list";
  };
  fullDiskSweep(prepared, {"-N"}, check, newList, newList);
}

TEST(NodediffFaultTest, BelowMasterAKillAtAnyWriteLeavesTheListsAndTheNodediffOrTheNewList) {
  Scenario prepared;
  std::string published358;
  receiverWithANodediff(prepared, published358);
  ASSERT_FALSE(::testing::Test::HasFailure());
  killSweep(
      prepared, {"-N"},
      [&](const Files& before, const Files& after) {
        expectOldOrNewBelow(before, after, published358);
      },
      [](const Files& files) {
        EXPECT_TRUE(files.count("nodelist/NET2490.358")) << "the next run made no new list";
      });
}

}  // namespace
}  // namespace zelk::testing
