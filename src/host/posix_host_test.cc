// The file operations shared by both hosts, exercised through the test host
// (whose clock stamps the files) and, where the real clock or a second file
// system matters, through the real host.
#include "host/posix_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "host/fake_host.h"
#include "host/real_host.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using testing::TempTree;

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : host(tree.root()) { host.setClock(Date{21, 12, 1996, 0}, TimeOfDay{14, 3, 8, 50}); }

  DosStamp clockStamp() { return dosStampOf(host.today(), host.timeOfDay()); }

  DosStamp stampOf(const std::string& path) {
    DosStamp s;
    EXPECT_TRUE(host.stamp(path, s)) << path;
    return s;
  }

  bool writeFile(const std::string& path, WriteMode mode, const std::string& bytes) {
    auto out = host.create(path, mode);
    if (!out) return false;
    return out->write(bytes) && out->commit();
  }

  TempTree tree;
  FakeHost host;
};

TEST_F(FilesTest, FindMatchesWithoutRegardToCaseSortedByName) {
  tree.write("NL/NODELIST.352", "");
  tree.write("NL/nodelist.010", "");
  tree.write("NL/NodeList.200", "");
  tree.write("NL/NODELIST.Z52", "");
  tree.write("NL/abc", "");
  tree.write("NL/ABC", "");
  tree.write("NL/other.txt", "");
  tree.write("NL/.zelk-Ab12Cd", "");  // a leftover of a crashed write
  tree.mkdir("NL/NODELIST.DIR");
  EXPECT_EQ(
      host.find("C:\\nl\\NODELIST.*"),
      (std::vector<std::string>{"nodelist.010", "NodeList.200", "NODELIST.352", "NODELIST.Z52"}));
  EXPECT_EQ(host.find("/NL/*"),
            (std::vector<std::string>{"ABC", "abc", "nodelist.010", "NodeList.200", "NODELIST.352",
                                      "NODELIST.Z52", "other.txt"}));
  EXPECT_EQ(host.find("\\NL\\.ZELK-*"), std::vector<std::string>{});
  EXPECT_EQ(host.find("\\MISSING\\*"), std::vector<std::string>{});
  EXPECT_EQ(host.find("\\NL\\"), std::vector<std::string>{});
}

TEST_F(FilesTest, FindSortsByTheUpperCaseForm) {
  tree.write("IN/b.upd", "");
  tree.write("IN/A.UPD", "");
  tree.write("IN/c.UPD", "");
  EXPECT_EQ(host.find("\\IN\\*.upd"), (std::vector<std::string>{"A.UPD", "b.upd", "c.UPD"}));
}

// A scratch file (not made durable) takes its place the same way.
TEST_F(FilesTest, ReplaceLeavesTheTargetUntouchedUntilCommit) {
  for (const WriteMode mode : {WriteMode::Replace, WriteMode::Scratch}) {
    SCOPED_TRACE(mode == WriteMode::Replace ? "Replace" : "Scratch");
    tree.write("NL/NODELIST.352", "old");
    {
      auto out = host.create("\\NL\\NODELIST.352", mode);
      ASSERT_TRUE(out);
      ASSERT_TRUE(out->write("new content"));
      EXPECT_EQ(tree.read("NL/NODELIST.352"), "old");
    }  // dropped without commit
    EXPECT_EQ(tree.read("NL/NODELIST.352"), "old");
    EXPECT_EQ(tree.list("NL"), std::vector<std::string>{"NODELIST.352"});

    ASSERT_TRUE(writeFile("\\nl\\nodelist.352", mode, "new content"));
    EXPECT_EQ(tree.read("NL/NODELIST.352"), "new content");
    EXPECT_EQ(tree.list("NL"), std::vector<std::string>{"NODELIST.352"});
    EXPECT_EQ(stampOf("\\NL\\NODELIST.352"), clockStamp());
  }
}

TEST_F(FilesTest, ReplaceAfterAWriteErrorFailsAndKeepsTheOldFile) {
  tree.write("NL/NODELIST.352", "old");
  auto out = host.create("\\NL\\NODELIST.352", WriteMode::Replace);
  ASSERT_TRUE(out);
  host.failWritesAfter(2);
  EXPECT_TRUE(out->write("line 1\n"));
  EXPECT_TRUE(out->write("line 2\n"));
  EXPECT_FALSE(out->write("line 3\n"));
  EXPECT_FALSE(out->write("line 4\n"));  // stays failed
  EXPECT_FALSE(out->commit());
  EXPECT_EQ(tree.read("NL/NODELIST.352"), "old");
  EXPECT_EQ(tree.list("NL"), std::vector<std::string>{"NODELIST.352"});
}

// Sizes below and above the one from which a file is handed to the kernel
// by a thread of its own.
const size_t kLargeSizes[] = {200000, 3000000};

std::string pattern(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26 + (i / 26) % 3));
  return text;
}

TEST_F(FilesTest, LargeReplaceIsWrittenWhole) {
  for (size_t size : kLargeSizes) {
    SCOPED_TRACE(size);
    const std::string big = pattern(size);
    auto out = host.create("\\BIG", WriteMode::Replace);
    ASSERT_TRUE(out);
    for (size_t i = 0; i < big.size(); i += 1000) ASSERT_TRUE(out->write(big.substr(i, 1000)));
    out->syncAhead();              // what is written so far starts to the disk
    ASSERT_TRUE(out->write(big));  // one write larger than any buffer
    ASSERT_TRUE(out->commit());
    EXPECT_EQ(tree.read("BIG"), big + big);
  }
}

TEST_F(FilesTest, LargeReplaceDroppedWithoutCommitLeavesTheOldFile) {
  tree.write("NL/NODELIST.352", "old");
  {
    auto out = host.create("\\NL\\NODELIST.352", WriteMode::Replace);
    ASSERT_TRUE(out->write(pattern(3000000)));
    out->syncAhead();
    ASSERT_TRUE(out->write("more"));
  }
  EXPECT_EQ(tree.read("NL/NODELIST.352"), "old");
  EXPECT_EQ(tree.list("NL"), std::vector<std::string>{"NODELIST.352"});
}

// An Aside file (a corrected copy) is put in place on the host's thread
// after its commit: whole, with the host's time, by the time the host looks
// into its directory, however many wait; a later one of the same name
// replaces an earlier one; one larger than the host keeps in memory is
// written as it grows; one that failed to be written keeps the old file.
TEST_F(FilesTest, AsideFilesAreInPlaceWhenTheirDirectoryIsLookedAt) {
  tree.write("NL/24900100.002", "old copy");
  tree.write("NL/24900999.002", "kept");
  ASSERT_TRUE(writeFile("\\NL\\24900100.002", WriteMode::Aside, "first"));
  ASSERT_TRUE(writeFile("\\nl\\24900100.002", WriteMode::Aside, "second"));
  ASSERT_TRUE(writeFile("\\NL\\24900200.002", WriteMode::Aside, ""));
  const std::string half(700 * 1024, 'x');
  {
    auto out = host.create("\\NL\\24900300.002", WriteMode::Aside);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write(half) && out->write(half + "y") && out->commit());
  }
  {
    auto out = host.create("\\NL\\24900999.002", WriteMode::Aside);
    ASSERT_TRUE(out);
    host.failWritesAfter(1);
    EXPECT_TRUE(out->write("new"));
    EXPECT_FALSE(out->write("er"));
    EXPECT_FALSE(out->commit());
    host.failWritesAfter(-1);
  }
  std::vector<std::string> many;
  for (int node = 1; node <= 40; ++node) {
    many.push_back(std::string(64 * 1024, static_cast<char>('a' + node % 26)) +
                   std::to_string(node));
    ASSERT_TRUE(writeFile("\\NL\\2491" + std::to_string(1000 + node).substr(1) + ".002",
                          WriteMode::Aside, many.back()));
  }
  for (int node = 40; node >= 1; --node) {
    const std::string path = "\\NL\\2491" + std::to_string(1000 + node).substr(1) + ".002";
    auto in = host.openRead(path);
    ASSERT_TRUE(in) << path;
    std::string bytes(many[static_cast<size_t>(node - 1)].size() + 1, '\0');
    bytes.resize(in->read(&bytes[0], bytes.size()));
    EXPECT_EQ(many[static_cast<size_t>(node - 1)], bytes) << path;
  }
  EXPECT_EQ("second", tree.read("NL/24900100.002"));
  EXPECT_EQ("", tree.read("NL/24900200.002"));
  EXPECT_EQ(half + half + "y", tree.read("NL/24900300.002"));
  EXPECT_EQ("kept", tree.read("NL/24900999.002"));
  EXPECT_EQ(stampOf("\\NL\\24900100.002"), clockStamp());
  EXPECT_EQ(stampOf("\\NL\\24900200.002"), clockStamp());
  EXPECT_EQ(44u, host.find("\\NL\\*.002").size());
  EXPECT_EQ("", host.finishAsideFiles());
}

// One the thread cannot put in place is told by finishAsideFiles, once, by
// the path text it was created under; it leaves no temporary file, and
// the ones after it are written.
TEST_F(FilesTest, AnAsideFileThatCannotBePutInPlaceIsToldOnce) {
  tree.mkdir("NL");
  auto out = host.create("\\NL\\24900100.002", WriteMode::Aside);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->write("copy"));
  tree.mkdir("NL/24900100.002");  // a directory takes the name meanwhile
  ASSERT_TRUE(out->commit());
  ASSERT_TRUE(writeFile("\\NL\\24900200.002", WriteMode::Aside, "next"));
  EXPECT_EQ("\\NL\\24900100.002", host.finishAsideFiles());
  EXPECT_EQ("", host.finishAsideFiles());
  EXPECT_EQ((std::vector<std::string>{"24900100.002", "24900200.002"}), tree.list("NL"));
  EXPECT_EQ("next", tree.read("NL/24900200.002"));
  EXPECT_FALSE(host.create("\\NL\\24900100.002", WriteMode::Aside));  // a directory now
  EXPECT_FALSE(host.create("\\MISSING\\24900100.002", WriteMode::Aside));
}

// Files removed on a thread of its own (the copies a compile merged) are
// gone once the removals are finished; what else lies there stays, and the
// names can be taken again.
TEST_F(FilesTest, FilesRemovedLaterAreGoneWhenTheRemovalsAreFinished) {
  tree.write("NL/24900100.002", "copy");
  tree.write("NL/24900200.002", "copy");
  tree.write("NL/NODELIST.352", "list");
  tree.mkdir("NL/24900300.002");
  host.removeLater(
      {"\\NL\\24900100.002", "\\NL\\24900200.002", "\\NL\\24900300.002", "\\NL\\MISSING.002"});
  host.finishRemovals();
  EXPECT_EQ((std::vector<std::string>{"24900300.002", "NODELIST.352"}), tree.list("NL"));
  EXPECT_FALSE(host.fileExists("\\NL\\24900100.002"));
  EXPECT_TRUE(host.directoryExists("\\NL\\24900300.002"));
  ASSERT_TRUE(writeFile("\\NL\\24900100.002", WriteMode::Scratch, "new copy"));
  EXPECT_TRUE(host.fileExists("\\NL\\24900100.002"));
  EXPECT_EQ("new copy", tree.read("NL/24900100.002"));
}

// A file let go on a thread of its own (the old list a compile replaced)
// is closed, and its thread ended, by the time the host ends; a host that
// lets go of many (one serving many runs) keeps no ended thread, and its
// stack, for each.
TEST_F(FilesTest, FilesClosedLaterAreClosedWhenTheHostEnds) {
  const auto openDescriptors = [] {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      (void)entry;
      ++n;
    }
    return n;
  };
  tree.write("NL/NODELIST.352", "old");
  const size_t before = openDescriptors();
  {
    FakeHost other(tree.root());
    for (int i = 0; i < 3; ++i) {
      std::unique_ptr<InFile> old = other.openRead("\\NL\\NODELIST.352");
      ASSERT_TRUE(old);
      other.closeLater(std::move(old));
    }
    other.closeLater(nullptr);
    EXPECT_EQ("old", tree.read("NL/NODELIST.352"));

    const auto mappings = [] {
      std::ifstream maps("/proc/self/maps");
      size_t n = 0;
      for (std::string line; std::getline(maps, line);) ++n;
      return n;
    };
    const size_t mapped = mappings();
    for (int i = 0; i < 100; ++i) other.closeLater(other.openRead("\\NL\\NODELIST.352"));
    EXPECT_LT(mappings(), mapped + 50);
  }
  EXPECT_EQ(before, openDescriptors());
}

TEST_F(FilesTest, WriteAtPatchesBytesOnDiskAndInTheBufferAlike) {
  for (size_t size : kLargeSizes) {
    SCOPED_TRACE(size);
    tree.write("NL/NODELIST.352", "old");
    const std::string body = pattern(size);  // more than one buffer: the start reaches the disk
    auto out = host.create("\\NL\\NODELIST.352", WriteMode::Replace);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write("first : 00000\r\n"));
    ASSERT_TRUE(out->write(body));
    ASSERT_TRUE(out->write("tail"));
    ASSERT_TRUE(out->writeAt(8, "12345", 5));                    // on disk
    ASSERT_TRUE(out->writeAt(16 + body.size() - 2, "XXYY", 4));  // across disk and buffer
    ASSERT_TRUE(out->write("!"));                                // goes on at the end
    EXPECT_EQ(tree.read("NL/NODELIST.352"), "old");
    ASSERT_TRUE(out->commit());
    std::string expected = "first : 12345\r\n" + body + "tail!";
    expected.replace(16 + body.size() - 2, 4, "XXYY");
    EXPECT_EQ(tree.read("NL/NODELIST.352"), expected);
  }
}

// A file read back before its commit gives every byte written so far,
// patches included, while the old file keeps its place; writing goes on
// after it and the commit puts the whole in place.
TEST_F(FilesTest, ReadBackGivesWhatIsWrittenBeforeTheCommit) {
  for (size_t size : kLargeSizes) {
    SCOPED_TRACE(size);
    tree.write("NL/NODELIST.352", "old");
    const std::string body = pattern(size);
    auto out = host.create("\\NL\\NODELIST.352", WriteMode::Replace);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write("first : 00000\r\n"));
    ASSERT_TRUE(out->write(body));
    ASSERT_TRUE(out->writeAt(8, "12345", 5));
    std::unique_ptr<InFile> back = out->readBack();
    ASSERT_TRUE(back);
    std::string read(16 + body.size(), '\0');
    EXPECT_EQ(15 + body.size(), back->read(&read[0], read.size()));
    EXPECT_EQ("first : 12345\r\n" + body, read.substr(0, 15 + body.size()));
    EXPECT_EQ(tree.read("NL/NODELIST.352"), "old");
    ASSERT_TRUE(out->write("tail"));
    ASSERT_TRUE(out->commit());
    EXPECT_EQ(tree.read("NL/NODELIST.352"), "first : 12345\r\n" + body + "tail");
  }
  auto log = host.create("\\LOG", WriteMode::Append);
  EXPECT_FALSE(log->readBack());
  host.failWritesAfter(0);
  auto failed = host.create("\\NL\\FAILED", WriteMode::Replace);
  EXPECT_FALSE(failed->write("x"));
  EXPECT_FALSE(failed->readBack());
}

// A write the kernel refuses (here: past the process's file size limit)
// fails the file, wherever it is handed to the kernel, and the old file
// stays.
TEST_F(FilesTest, AKernelWriteErrorFailsALargeReplace) {
  for (size_t size : kLargeSizes) {
    SCOPED_TRACE(size);
    tree.write("NL/NODELIST.352", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = size / 2;
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
      auto out = host.create("\\NL\\NODELIST.352", WriteMode::Replace);
      if (!out) ::_exit(3);
      const std::string body = pattern(size);
      bool written = true;
      for (size_t i = 0; i < body.size() && written; i += 4096)
        written = out->write(body.substr(i, 4096));
      const bool committed = out->commit();
      out.reset();
      ::_exit(committed ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: committed despite the error";
    EXPECT_EQ(tree.read("NL/NODELIST.352"), "old");
    EXPECT_EQ(tree.list("NL"), std::vector<std::string>{"NODELIST.352"});
  }
}

TEST_F(FilesTest, WriteAtFailuresFailTheFileAndKeepTheOldOne) {
  tree.write("NL/NODELIST.352", "old");
  {  // past the end of what was written
    auto out = host.create("\\NL\\NODELIST.352", WriteMode::Replace);
    ASSERT_TRUE(out->write("12345"));
    EXPECT_FALSE(out->writeAt(3, "abc", 3));
    EXPECT_FALSE(out->write("6"));
    EXPECT_FALSE(out->commit());
  }
  {  // a full disk
    auto out = host.create("\\NL\\NODELIST.352", WriteMode::Replace);
    ASSERT_TRUE(out->write("12345"));
    host.failWritesAfter(0);
    EXPECT_FALSE(out->writeAt(0, "a", 1));
    host.failWritesAfter(-1);
    EXPECT_FALSE(out->commit());
  }
  EXPECT_EQ(tree.read("NL/NODELIST.352"), "old");
  EXPECT_EQ(tree.list("NL"), std::vector<std::string>{"NODELIST.352"});

  auto log = host.create("\\LOG", WriteMode::Append);
  ASSERT_TRUE(log->write("line\n"));
  EXPECT_FALSE(log->writeAt(0, "L", 1));
  EXPECT_EQ(tree.read("LOG"), "line\n");
}

TEST_F(FilesTest, ReplaceKeepsThePermissionsOfTheReplacedFile) {
  tree.write("seg.txt", "old");
  ::chmod(tree.path("seg.txt").c_str(), 0640);
  ASSERT_TRUE(writeFile("\\SEG.TXT", WriteMode::Replace, "new"));
  struct stat st;
  ASSERT_EQ(::stat(tree.path("seg.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FilesTest, ExclusiveNeverTakesAnExistingName) {
  tree.write("NETMAIL/5.msg", "message five");
  EXPECT_FALSE(writeFile("\\NETMAIL\\5.msg", WriteMode::Exclusive, "other"));
  EXPECT_EQ(tree.read("NETMAIL/5.msg"), "message five");

  // The name is taken by someone else while the message is being written.
  auto out = host.create("\\NETMAIL\\6.msg", WriteMode::Exclusive);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->write("mine"));
  tree.write("NETMAIL/6.msg", "theirs");
  EXPECT_FALSE(out->commit());
  EXPECT_EQ(tree.read("NETMAIL/6.msg"), "theirs");
  EXPECT_EQ(tree.list("NETMAIL"), (std::vector<std::string>{"5.msg", "6.msg"}));

  ASSERT_TRUE(writeFile("\\NETMAIL\\7.msg", WriteMode::Exclusive, "seven"));
  EXPECT_EQ(tree.read("NETMAIL/7.msg"), "seven");
  EXPECT_EQ(tree.list("NETMAIL"), (std::vector<std::string>{"5.msg", "6.msg", "7.msg"}));
}

TEST_F(FilesTest, TruncateAndAppendWriteInPlace) {
  tree.write("ZELK.$$$", "old report");
  ASSERT_TRUE(writeFile("ZELK.$$$", WriteMode::Truncate, "new"));
  EXPECT_EQ(tree.read("ZELK.$$$"), "new");
  EXPECT_EQ(stampOf("ZELK.$$$"), clockStamp());
  // Whatever the file held beyond the new bytes is gone: nothing written
  // (the semaphore), a file let go without a commit, one written in pieces
  // larger than the buffer.
  ASSERT_TRUE(writeFile("ZELK.$$$", WriteMode::Truncate, ""));
  EXPECT_EQ(tree.read("ZELK.$$$"), "");
  tree.write("ZELK.$$$", std::string(300000, 'o'));
  { ASSERT_TRUE(host.create("ZELK.$$$", WriteMode::Truncate)->write("dropped")); }
  EXPECT_EQ(tree.read("ZELK.$$$"), "dropped");
  tree.write("ZELK.$$$", std::string(300000, 'o'));
  const std::string large = pattern(100000) + "end";
  {
    auto out = host.create("ZELK.$$$", WriteMode::Truncate);
    ASSERT_TRUE(out->write(large.substr(0, 10)) && out->write(large.substr(10)));
    ASSERT_TRUE(out->commit());
  }
  EXPECT_EQ(tree.read("ZELK.$$$"), large);

  EXPECT_FALSE(host.create("\\LOG\\ZELK.LOG", WriteMode::Append));  // no directory yet
  tree.mkdir("log");
  ASSERT_TRUE(writeFile("\\LOG\\ZELK.LOG", WriteMode::Append, "one\n"));
  {
    auto out = host.create("\\LOG\\ZELK.LOG", WriteMode::Append);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write("two\n"));
    // Appended lines reach the file at once, before any commit.
    EXPECT_EQ(tree.read("log/ZELK.LOG"), "one\ntwo\n");
  }
  EXPECT_EQ(tree.read("log/ZELK.LOG"), "one\ntwo\n");
}

TEST_F(FilesTest, CreateFailsWithoutItsDirectory) {
  for (WriteMode mode :
       {WriteMode::Replace, WriteMode::Exclusive, WriteMode::Truncate, WriteMode::Append})
    EXPECT_FALSE(host.create("\\NO\\SUCH\\DIR\\FILE", mode));
  tree.mkdir("adir");
  EXPECT_FALSE(host.create("\\ADIR", WriteMode::Replace));
}

TEST_F(FilesTest, MoveCarriesTheTimeOfTheMove) {
  tree.write("in/02240005.upd", "update");
  tree.write("arc/02240005.UPD", "older update");
  host.advanceSeconds(3600 * 24 * 3 + 7);
  ASSERT_TRUE(host.move("\\IN\\02240005.UPD", "\\ARC\\02240005.UPD"));
  EXPECT_FALSE(tree.exists("in/02240005.upd"));
  EXPECT_EQ(tree.read("arc/02240005.UPD"), "update");
  EXPECT_EQ(stampOf("\\ARC\\02240005.UPD"), clockStamp());
  EXPECT_EQ(clockStamp(), dosStampOf(Date{24, 12, 1996, 2}, TimeOfDay{14, 3, 15, 0}));
}

TEST_F(FilesTest, FailedMoveLeavesTheSource) {
  tree.write("in/a.upd", "update");
  EXPECT_FALSE(host.move("\\IN\\A.UPD", "\\NOWHERE\\A.UPD"));
  EXPECT_EQ(tree.read("in/a.upd"), "update");
  EXPECT_FALSE(host.move("\\IN\\MISSING.UPD", "\\IN\\B.UPD"));
  tree.mkdir("in/dir");
  EXPECT_FALSE(host.move("\\IN\\DIR", "\\IN\\DIR2"));
}

TEST_F(FilesTest, CopyReplacesTheDestinationAndCarriesTheTimeOfTheCopy) {
  std::string data(32767, 'x');
  tree.write("seg/OWN.SEG", data);
  tree.write("files/own.seg", "old");
  ASSERT_TRUE(host.copy("\\SEG\\OWN.SEG", "\\FILES\\OWN.SEG"));
  EXPECT_EQ(tree.read("seg/OWN.SEG"), data);
  EXPECT_EQ(tree.read("files/own.seg"), data);
  EXPECT_EQ(stampOf("\\FILES\\OWN.SEG"), clockStamp());
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{"own.seg"});

  tree.write("empty", "");
  ASSERT_TRUE(host.copy("EMPTY", "EMPTY.BAK"));
  EXPECT_EQ(tree.read("EMPTY.BAK"), "");
}

TEST_F(FilesTest, CopyWithAWriteErrorKeepsTheOldDestination) {
  tree.write("src", std::string(100000, 'y'));
  tree.write("dst", "old");
  host.failWritesAfter(1);
  EXPECT_FALSE(host.copy("SRC", "DST"));
  EXPECT_EQ(tree.read("dst"), "old");
  EXPECT_EQ(tree.list(), (std::vector<std::string>{"dst", "src"}));
  EXPECT_FALSE(host.copy("MISSING", "DST"));
  EXPECT_EQ(tree.read("dst"), "old");
}

// What a phase deferred is synced in one pass: a few files and directories
// one by one, many with one sync of their file system. A write error the
// disk reports either way names what could not be synced.
TEST_F(FilesTest, DeferredSyncsNameWhatTheDiskCouldNotSync) {
  host.syncWrites(true);
  tree.mkdir("netmail");
  tree.mkdir("bad");
  tree.write("update", "lines");
  for (const int messages : {2, 40}) {
    for (const bool failing : {false, true}) {
      SCOPED_TRACE(::testing::Message() << messages << " messages, failing " << failing);
      host.deferSyncs();
      for (int i = 1; i <= messages; ++i)
        ASSERT_TRUE(writeFile("NETMAIL\\" + std::to_string(i) + ".MSG", WriteMode::Exclusive, "x"));
      ASSERT_TRUE(host.copy("UPDATE", "BAD\\UPDATE"));
      host.failFileSystemSyncs(failing);
      const std::string unsynced = host.syncDeferred();
      host.stopDeferringSyncs();
      host.failFileSystemSyncs(false);
      if (!failing) {
        EXPECT_EQ("", unsynced);
      } else if (messages == 2) {
        EXPECT_EQ(tree.path("bad/UPDATE"), unsynced);  // the files come first
      } else {
        EXPECT_NE(std::string::npos, unsynced.find(tree.root())) << unsynced;
      }
      // Nothing is left for a later pass.
      host.failFileSystemSyncs(true);
      EXPECT_EQ("", host.syncDeferred());
      host.failFileSystemSyncs(false);
      std::filesystem::remove_all(tree.path("netmail"));
      tree.mkdir("netmail");
    }
  }
  // A deferred file that cannot be opened any more (a link now stands
  // under its name) is synced with its file system.
  host.deferSyncs();
  ASSERT_TRUE(writeFile("NETMAIL\\1.MSG", WriteMode::Exclusive, "x"));
  std::filesystem::remove(tree.path("netmail/1.MSG"));
  std::filesystem::create_symlink("elsewhere", tree.path("netmail/1.MSG"));
  host.failFileSystemSyncs(true);
  EXPECT_EQ(tree.path("netmail"), host.syncDeferred());
  host.failFileSystemSyncs(false);
  host.stopDeferringSyncs();
  // A line added to a file in place meanwhile is synced by the pass too.
  host.deferSyncs();
  ASSERT_TRUE(writeFile("JOURNAL", WriteMode::Append, "a note\r\n"));
  host.failFileSystemSyncs(true);
  EXPECT_EQ(tree.path("JOURNAL"), host.syncDeferred());
  host.failFileSystemSyncs(false);
  host.stopDeferringSyncs();
}

TEST_F(FilesTest, ReadingSeekingAndStamps) {
  std::string data;
  for (int i = 0; i < 70000; ++i) data.push_back(static_cast<char>(i % 251));
  tree.write("ZELK.DAT", data);
  auto in = host.openRead("zelk.dat");
  ASSERT_TRUE(in);
  EXPECT_EQ(in->size(), data.size());
  std::string got(100, '\0');
  ASSERT_EQ(in->read(&got[0], 100), 100u);
  EXPECT_EQ(got, data.substr(0, 100));
  std::string rest(data.size(), '\0');
  ASSERT_EQ(in->read(&rest[0], rest.size()), data.size() - 100);
  EXPECT_EQ(rest.substr(0, data.size() - 100), data.substr(100));
  EXPECT_EQ(in->read(&got[0], 100), 0u);
  ASSERT_TRUE(in->seek(69990));
  ASSERT_EQ(in->read(&got[0], 100), 10u);
  EXPECT_EQ(got.substr(0, 10), data.substr(69990));
  EXPECT_FALSE(in->failed());
  // Grown since it was opened: a file read tells its size as it is now.
  tree.write("ZELK.DAT", data + "more");
  EXPECT_EQ(in->size(), data.size() + 4);

  // A file of exactly one copy block takes a full read and then an empty one.
  tree.write("block", std::string(32767, 'b'));
  auto blk = host.openRead("BLOCK");
  ASSERT_TRUE(blk);
  std::string buf(32767, '\0');
  EXPECT_EQ(blk->read(&buf[0], buf.size()), 32767u);
  EXPECT_EQ(blk->read(&buf[0], buf.size()), 0u);

  ASSERT_TRUE(writeFile("STAMPED", WriteMode::Replace, "x"));
  auto st = host.openRead("STAMPED");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->stamp(), clockStamp());

  EXPECT_FALSE(host.openRead("MISSING"));
  tree.mkdir("adir");
  EXPECT_FALSE(host.openRead("ADIR"));

  // A file made to fail after its first bytes does so however they are
  // taken.
  host.failReadsOf("ZELK.DAT", 20000);
  auto bad = host.openRead("ZELK.DAT");
  ASSERT_TRUE(bad);
  std::string piece(10000, '\0');
  EXPECT_EQ(bad->read(&piece[0], piece.size()), 10000u);
  EXPECT_EQ(bad->read(&piece[0], piece.size()), 10000u);
  EXPECT_FALSE(bad->failed());
  EXPECT_EQ(bad->read(&piece[0], piece.size()), 0u);
  EXPECT_TRUE(bad->failed());
}

TEST_F(FilesTest, ExistsAndRemove) {
  tree.write("NL/NODELIST.352", "");
  EXPECT_TRUE(host.fileExists("C:\\NL\\nodelist.352"));
  EXPECT_FALSE(host.fileExists("C:\\NL"));
  EXPECT_TRUE(host.directoryExists("C:\\nl\\"));
  EXPECT_FALSE(host.directoryExists("C:\\NL\\NODELIST.352"));
  EXPECT_FALSE(host.remove("\\NL"));
  EXPECT_TRUE(host.remove("\\NL\\NODELIST.352"));
  EXPECT_FALSE(host.remove("\\NL\\NODELIST.352"));
  EXPECT_FALSE(tree.exists("NL/NODELIST.352"));
  DosStamp s;
  EXPECT_FALSE(host.stamp("\\NL\\NODELIST.352", s));
}

// A name is taken for what it is, a link never for what it points to; a
// link is removed as itself.
TEST_F(FilesTest, EntryKindLooksAtTheNameItselfAndRemoveTakesALinkAway) {
  tree.write("in/plain.upd", "x");
  tree.write("secret", "s");
  tree.mkdir("in/dir.upd");
  ASSERT_EQ(0, symlink(tree.path("secret").c_str(), tree.path("in/file-link.upd").c_str()));
  ASSERT_EQ(0, symlink(tree.path("in").c_str(), tree.path("in/dir-link.upd").c_str()));
  ASSERT_EQ(0, symlink("nowhere", tree.path("in/dangling.upd").c_str()));
  ASSERT_EQ(0, mkfifo(tree.path("in/fifo.upd").c_str(), 0644));
  const std::pair<const char*, EntryKind> cases[] = {
      {"IN\\PLAIN.UPD", EntryKind::File},     {"IN\\DIR.UPD", EntryKind::Directory},
      {"IN\\FILE-LINK.UPD", EntryKind::Link}, {"IN\\DIR-LINK.UPD", EntryKind::Link},
      {"IN\\DANGLING.UPD", EntryKind::Link},  {"IN\\FIFO.UPD", EntryKind::Other},
      {"IN\\MISSING.UPD", EntryKind::None},   {"IN\\DIR-LINK.UPD\\PLAIN.UPD", EntryKind::File},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(kind, host.entryKind(path)) << path;

  EXPECT_TRUE(host.remove("IN\\FILE-LINK.UPD"));
  EXPECT_EQ(EntryKind::None, host.entryKind("IN\\FILE-LINK.UPD"));
  EXPECT_EQ("s", tree.read("secret"));
}

// The hidden files of writes that never came to their commit are removed
// only while the host holds the lock, only under the names the host gives
// them, only regular files, and never one that is still being written.
TEST_F(FilesTest, LeftoverTemporariesAreRemovedUnderTheLockUnlessStillWritten) {
  tree.write("NL/.zelk-Ab12Cd", "left");
  tree.write("NL/.zelk-Zz9900", "");
  const std::vector<std::string> others = {".zelk-Ab12C",  ".zelk-Ab12Cde", ".zelk-Ab_2Cd",
                                           "zelk-Ab12Cd",  ".Zelk-Ab12Cd",  ".zelk-DirDir",
                                           ".zelk-LinkTo", "NODELIST.352"};
  for (const std::string& name : others) tree.write("NL/" + name, "keep");
  std::filesystem::remove(tree.path("NL/.zelk-DirDir"));
  tree.mkdir("NL/.zelk-DirDir");
  tree.write("outside.txt", "target");
  std::filesystem::remove(tree.path("NL/.zelk-LinkTo"));
  std::filesystem::create_symlink(tree.path("outside.txt"), tree.path("NL/.zelk-LinkTo"));

  EXPECT_TRUE(host.removeLeftoverTemporaries("C:\\nl\\").empty()) << "removed without the lock";
  EXPECT_TRUE(tree.exists("NL/.zelk-Ab12Cd"));

  ASSERT_TRUE(host.acquireLock("ZELK.LOC"));
  // A file being written: its temporary file is there, locked by its writer.
  std::unique_ptr<OutFile> writing = host.create("NL\\NEW.TXT", WriteMode::Replace);
  ASSERT_TRUE(writing && writing->write("new"));
  size_t temporaries = 0;
  for (const std::string& name : tree.list("NL")) temporaries += name.rfind(".zelk-", 0) == 0;
  ASSERT_EQ(8u, temporaries);  // the two leftovers, the writer's, five of the others

  const std::vector<RemovedFile> removed = host.removeLeftoverTemporaries("C:\\nl\\");
  ASSERT_EQ(2u, removed.size());
  EXPECT_EQ(".zelk-Ab12Cd", removed[0].name);
  EXPECT_EQ(4u, removed[0].size);
  EXPECT_EQ(".zelk-Zz9900", removed[1].name);
  EXPECT_EQ(0u, removed[1].size);
  EXPECT_FALSE(tree.exists("NL/.zelk-Ab12Cd"));
  EXPECT_FALSE(tree.exists("NL/.zelk-Zz9900"));
  for (const std::string& name : others)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(tree.path("NL/" + name))))
        << name;
  EXPECT_EQ("target", tree.read("outside.txt"));
  EXPECT_TRUE(writing->commit());
  EXPECT_EQ("new", tree.read("NL/NEW.TXT"));
  host.releaseLock();
}

TEST_F(FilesTest, RememberedSpellingNamesCreatedFiles) {
  host.rememberSpelling("ZELK.LOG", "Zelk.log");
  host.rememberSpelling("ZELK.LOG", "zelk.log");  // the later spelling counts
  host.rememberSpelling("NL.FLAG", "nl.flag");
  ASSERT_TRUE(writeFile("\\ZELK.LOG", WriteMode::Append, "a\n"));
  ASSERT_TRUE(writeFile("\\NL.FLAG", WriteMode::Truncate, ""));
  EXPECT_EQ(tree.list(), (std::vector<std::string>{"nl.flag", "zelk.log"}));
  ASSERT_TRUE(writeFile("\\ZELK.LOG", WriteMode::Append, "b\n"));
  EXPECT_EQ(tree.read("zelk.log"), "a\nb\n");
  EXPECT_EQ(host.hostPath("\\ZELK.LOG"), tree.path("zelk.log"));
}

TEST_F(FilesTest, CurrentDirectoryOfRelativeTexts) {
  tree.mkdir("fido/cfg");
  host.setCurrentDirectory("\\FIDO\\CFG");
  ASSERT_TRUE(writeFile("ZELK.DAT", WriteMode::Replace, "d"));
  EXPECT_EQ(tree.read("fido/cfg/ZELK.DAT"), "d");
  EXPECT_EQ(host.hostPath("..\\IN\\"), tree.path("fido/IN"));
}

// A path as a message shows it: where it lies, written as the system
// writes it, relative to the current directory when the text is.
TEST_F(FilesTest, ShownPathIsTheHostPathThatExists) {
  tree.mkdir("fido/nodelist");
  tree.write("fido/nodelist/Net2490.351", "x");
  tree.write(
      "fido/\xC3\x9C"
      "bung.txt",
      "x");
  host.setCurrentDirectory("\\FIDO");
  EXPECT_EQ("nodelist/Net2490.351", host.shownPath("NODELIST\\NET2490.351"));
  EXPECT_EQ("nodelist/NET2490.*", host.shownPath("NODELIST\\NET2490.*"));
  EXPECT_EQ("nodelist/", host.shownPath("NODELIST\\"));
  EXPECT_EQ("nodelist/FEHLT.UPD", host.shownPath("nodelist/FEHLT.UPD"));
  EXPECT_EQ(
      "\x9A"
      "bung.txt",
      host.shownPath("\x9A"
                     "BUNG.TXT"));  // CP437, as messages are
  EXPECT_EQ(".", host.shownPath("."));
  // Absolute texts stay absolute (the test host's root stands for "/").
  EXPECT_EQ("/fido/nodelist/Net2490.351", host.shownPath("C:\\FIDO\\NODELIST\\NET2490.351"));
  EXPECT_EQ("/var/spool/in/", host.shownPath("/var/spool/in/"));
}

TEST(RealHostFiles, ResolvesAbsoluteAndRelativeTexts) {
  TempTree tree;
  tree.write("Sub/File.txt", "x");
  RealHost host;
  std::string dos = "C:" + tree.root();
  for (char& c : dos)
    if (c == '/') c = '\\';
  EXPECT_EQ(host.hostPath(dos + "\\SUB\\FILE.TXT"), tree.path("Sub/File.txt"));
  EXPECT_TRUE(host.fileExists(dos + "\\sub\\file.txt"));
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(host.hostPath("some\\file"), (cwd == "/" ? "" : cwd) + "/some/file");
}

// Files the program writes carry the current time, whether the system
// stamped their last write or the program stamps them at their close: a
// file opened in place and closed without a byte written is stamped too.
TEST(RealHostFiles, WrittenFilesCarryTheCurrentTime) {
  TempTree tree;
  RealHost host;
  struct Case {
    const char* name;
    WriteMode mode;
    const char* text;
  } cases[] = {
      {"REPLACED.TXT", WriteMode::Replace, "new"}, {"5.MSG", WriteMode::Exclusive, "msg"},
      {"COPY.TXT", WriteMode::Scratch, "copy"},    {"WORK.TXT", WriteMode::Truncate, "work"},
      {"EMPTIED.TXT", WriteMode::Truncate, ""},    {"LOG.TXT", WriteMode::Append, "line"},
      {"UNTOUCHED.TXT", WriteMode::Append, ""},
  };
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001
  for (const Case& c : cases) {
    if (c.mode != WriteMode::Exclusive) {
      tree.write(c.name, "old text");
      ASSERT_EQ(::utimensat(AT_FDCWD, tree.path(c.name).c_str(), old, 0), 0);
    }
  }
  const time_t before = ::time(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = host.create(tree.path(c.name), c.mode);
    ASSERT_TRUE(out);
    if (*c.text) {
      ASSERT_TRUE(out->write(c.text));
    }
    if (c.mode == WriteMode::Truncate || c.mode == WriteMode::Append) {
      out.reset();
    } else {
      ASSERT_TRUE(out->commit());
    }
    struct stat st;
    ASSERT_EQ(::stat(tree.path(c.name).c_str(), &st), 0);
    EXPECT_GE(st.st_mtime, before - 1);
    EXPECT_LE(st.st_mtime, ::time(nullptr) + 1);
  }
}

TEST(RealHostFiles, MoveAcrossFileSystems) {
  TempTree tree;
  std::string other = "/dev/shm";
  struct stat a, b;
  if (::stat(other.c_str(), &a) != 0 || ::stat(tree.root().c_str(), &b) != 0 ||
      a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  char tmpl[] = "/dev/shm/zelk-test-XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl));
  std::string src = std::string(tmpl) + "/update.upd";
  {
    RealHost host;
    auto out = host.create(src, WriteMode::Replace);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write("moved across"));
    ASSERT_TRUE(out->commit());
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001
    ::utimensat(AT_FDCWD, src.c_str(), old, 0);
    ASSERT_TRUE(host.move(src, tree.path("ARC.UPD")));
  }
  EXPECT_FALSE(std::filesystem::exists(src));
  EXPECT_EQ(tree.read("ARC.UPD"), "moved across");
  EXPECT_EQ(tree.list(), std::vector<std::string>{"ARC.UPD"});
  struct stat st;
  ASSERT_EQ(::stat(tree.path("ARC.UPD").c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, 1000000000 + 3600);  // the time of the move, not the source's
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace zelk
