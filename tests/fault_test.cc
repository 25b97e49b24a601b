// Whole runs under the faults an unattended machine meets: the disk filling
// up at any write, the process killed at any write, and the built program
// itself under a file size limit and under SIGKILL. Whatever happens, each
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
#include "program.h"
#include "run/sequence.h"
#include "scenario.h"
#include "support/nodelist_check.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

// --- Trees and the files a run leaves -----------------------------------------

using Files = std::map<std::string, std::string>;  // relative path -> bytes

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
  size_t at = 0;
  while (at < a->size() && at < b->size() && (*a)[at] == (*b)[at]) ++at;
  return ", first differing at byte " + std::to_string(at);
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
  EXPECT_EQ("INBOUND\\0224900100.UPD\tARCHIVE\\0224900100.UPD\r\n", s.tree.read("ZELK.TAK"));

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

// --- 3. The built program under a file size limit and under SIGKILL ----------------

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

  // A kill between the own segment file and the data file makes the next
  // run take that file for a hand edit (see the known faults above).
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

}  // namespace
}  // namespace zelk::testing
