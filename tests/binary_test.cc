// The built program run as a process: exit codes, the lock between two
// instances, and what reaches standard output off a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "program.h"
#include "support/temp_tree.h"

namespace zelk::testing {
namespace {

struct Outcome {
  int exitCode = -1;
  std::string output;
};

Outcome runIn(const TempTree& tree, const std::vector<std::string>& args) {
  Outcome o;
  o.exitCode = exitCodeOf(startZelk(tree.root(), args, tree.path("out.txt")));
  o.output = tree.read("out.txt");
  return o;
}

void layOut(const TempTree& tree) {
  tree.copyTree(sourceDir() + "/examples", ".");
  for (const char* d : {"inbound", "netmail", "files", "bad", "archive", "secure", "templates"})
    tree.mkdir(d);
}

TEST(BinaryTest, ExampleRunOffATerminalWritesFinishedLinesInUtf8) {
  TempTree tree;
  layOut(tree);
  const Outcome o = runIn(tree, {"-N"});
  EXPECT_EQ(10, o.exitCode) << o.output;  // a fresh data file: the list is compiled
  EXPECT_NE(std::string::npos,
            o.output.find("\n■ Lese ZELK.INI und initialisiere Basisdaten... ok\n"))
      << o.output;
  EXPECT_EQ(std::string::npos, o.output.find('\x1b')) << "no escape codes off a terminal";
  EXPECT_EQ(std::string::npos, o.output.find('\a')) << "no bell off a terminal";
  EXPECT_FALSE(tree.exists("ZELK.LOC"));
}

TEST(BinaryTest, SecondInstanceEndsWith113WhileTheFirstHoldsTheLock) {
  TempTree tree;
  layOut(tree);
  // The first instance reads its configuration from a pipe and so holds the
  // lock until the configuration is written into it.
  const std::string config = tree.read("ZELK.INI");
  std::remove(tree.path("ZELK.INI").c_str());
  ASSERT_EQ(0, mkfifo(tree.path("ZELK.INI").c_str(), 0644));
  const pid_t first = startZelk(tree.root(), {"-N"}, tree.path("first.txt"));
  // Wait until the first instance holds the lock.
  for (int i = 0; i < 500 && !tree.exists("ZELK.LOC"); ++i) usleep(10000);
  usleep(100000);
  ASSERT_TRUE(tree.exists("ZELK.LOC"));

  const Outcome second = runIn(tree, {"-N"});
  EXPECT_EQ(113, second.exitCode);
  EXPECT_NE(std::string::npos, second.output.find("Zelk läuft schon in einer anderen Task!"));
  EXPECT_TRUE(tree.exists("ZELK.LOC")) << "the second instance must not take the first one's lock";

  {
    const int fd = open(tree.path("ZELK.INI").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(config.size()), write(fd, config.data(), config.size()));
    close(fd);
  }
  EXPECT_EQ(10, exitCodeOf(first)) << tree.read("first.txt");  // it compiled the list
  EXPECT_FALSE(tree.exists("ZELK.LOC"));
}

// A run on a fixed date through faketime (file times left real, as the own
// segment watch compares them): the dates of the log, the nodelist's first
// line and the segment's day number are those of the faked day.
TEST(BinaryTest, RunOnAFakedDateCompilesWithThatDate) {
  if (system("command -v faketime >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
  TempTree tree;
  layOut(tree);
  // faketime is preloaded before the sanitizer runtime of a sanitizer build.
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
  setenv("NO_FAKE_STAT", "1", 1);
  const int code = exitCodeOf(
      startZelk(tree.root(), {}, tree.path("out.txt"), {"faketime", "2026-12-21 09:00:00"}));
  unsetenv("NO_FAKE_STAT");
  EXPECT_EQ(10, code) << tree.read("out.txt");
  const std::string log = tree.read("zelk.log");
  EXPECT_NE(std::string::npos, log.find("----------  Mon, 21.December '26  Zelk 1.1a9\n")) << log;
  const std::string list = tree.read("nodelist/NET2490.351");
  EXPECT_EQ(0u,
            list.rfind(";A fidonet nodelist for Monday, December 21, 2026 -- Day number 351 : ", 0))
      << list.substr(0, 90);
  const std::string segment = tree.read("nodelist/net2490.seg");
  EXPECT_NE(std::string::npos, segment.find("-- Day number 355 : ")) << segment.substr(0, 100);
  // A second run the same day finds nothing to do: the segment file written
  // by the first is not taken for a hand edit.
  setenv("NO_FAKE_STAT", "1", 1);
  const int again = exitCodeOf(
      startZelk(tree.root(), {}, tree.path("out.txt"), {"faketime", "2026-12-21 09:30:00"}));
  unsetenv("NO_FAKE_STAT");
  EXPECT_EQ(0, again) << tree.read("out.txt");
}

// The lock file is taken only as a regular file of the working directory:
// anything else of that name ends the run with exit code 104, naming the
// lock file and the system's reason (113 is for a lock another run holds
// only), and neither it nor what it points to is touched.
TEST(BinaryTest, LockFileThatIsNoRegularFileEndsWith104AndTheReason) {
  struct Case {
    const char* what;
    std::function<void(const TempTree& tree, const TempTree& elsewhere)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a symbolic link to a file elsewhere",
       [](const TempTree& tree, const TempTree& elsewhere) {
         ASSERT_EQ(0, symlink(elsewhere.path("kept.txt").c_str(), tree.path("ZELK.LOC").c_str()));
       },
       "Too many levels of symbolic links"},
      {"a symbolic link to a file not there",
       [](const TempTree& tree, const TempTree& elsewhere) {
         ASSERT_EQ(0, symlink(elsewhere.path("new.txt").c_str(), tree.path("ZELK.LOC").c_str()));
       },
       "Too many levels of symbolic links"},
      {"a directory", [](const TempTree& tree, const TempTree&) { tree.mkdir("ZELK.LOC"); },
       "Is a directory"},
      {"a FIFO",
       [](const TempTree& tree, const TempTree&) {
         ASSERT_EQ(0, mkfifo(tree.path("ZELK.LOC").c_str(), 0644));
       },
       "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree, elsewhere;
    layOut(tree);
    elsewhere.write("kept.txt", "another program's data\n");
    c.make(tree, elsewhere);
    struct stat before;
    ASSERT_EQ(0, lstat(tree.path("ZELK.LOC").c_str(), &before));
    const Outcome o = runIn(tree, {"-N"});
    EXPECT_EQ(104, o.exitCode) << o.output;
    EXPECT_NE(
        std::string::npos,
        o.output.find(std::string("■ Kann die Sperrdatei ZELK.LOC nicht anlegen oder öffnen: ") +
                      c.reason + "\n"))
        << o.output;
    EXPECT_EQ(std::string::npos, o.output.find("läuft schon")) << o.output;
    EXPECT_EQ("another program's data\n", elsewhere.read("kept.txt"));
    EXPECT_FALSE(elsewhere.exists("new.txt"));
    struct stat after;
    ASSERT_EQ(0, lstat(tree.path("ZELK.LOC").c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_FALSE(tree.exists("ZELK.DAT")) << "the run went on";
  }
}

// A working directory the program may not create its lock file in is no
// other run: exit code 104 with the system's reason. (Root may write to any
// directory, so only another user sees it.)
TEST(BinaryTest, ReadOnlyWorkingDirectoryEndsWith104NotAsAlreadyRunning) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes to a read-only directory";
  TempTree tree, output;
  layOut(tree);
  ASSERT_EQ(0, chmod(tree.root().c_str(), 0555));
  const int code = exitCodeOf(startZelk(tree.root(), {"-N"}, output.path("out.txt")));
  chmod(tree.root().c_str(), 0755);
  const std::string shown = output.read("out.txt");
  EXPECT_EQ(104, code) << shown;
  EXPECT_NE(std::string::npos,
            shown.find("■ Kann die Sperrdatei ZELK.LOC nicht anlegen oder öffnen: Permission "
                       "denied\n"))
      << shown;
  EXPECT_FALSE(tree.exists("ZELK.LOC"));
}

TEST(BinaryTest, MissingConfigurationEndsWith105AndLeavesNoLock) {
  TempTree tree;
  const Outcome o = runIn(tree, {});
  EXPECT_EQ(105, o.exitCode);
  EXPECT_NE(std::string::npos, o.output.find("■ Kann Datei nicht öffnen: ZELK.INI [01]\n"));
  EXPECT_FALSE(tree.exists("ZELK.LOC"));
}

// zelkview, run as a process in the tree of a finished run, prints the
// data file that run wrote: its header, the period's history record and
// each downlink.
TEST(BinaryTest, ZelkviewPrintsTheDataFileOfARun) {
  TempTree tree;
  layOut(tree);
  ASSERT_EQ(10, runIn(tree, {}).exitCode);
  const std::string viewer = programPath("zelkview", ZELKVIEW_BINARY);
  const std::string command = "cd '" + tree.root() + "' && '" + viewer + "' > view.txt 2>&1";
  EXPECT_EQ(0, std::system(command.c_str()));
  const std::string view = tree.read("view.txt");
  for (const char* line : {"Contents of internal data file: ZELK.DAT\n",
                           "Adress...... 2:2490/0.0  [segment type ID 3]\n",
                           "*** History record #1\n", "*** Downlinks' information ***\n",
                           "\n2:2490/100.0 ok: ", "\n2:2490/200.0 ok: ", "\n2:2490/10.0 ok: "})
    EXPECT_NE(std::string::npos, view.find(line)) << line << "\n" << view;
  // Another data file named on the command line; a missing one is an error.
  EXPECT_NE(
      0, std::system(
             ("cd '" + tree.root() + "' && '" + viewer + "' NONE.DAT > missing.txt 2>&1").c_str()));
  EXPECT_EQ("\nCan't open file: NONE.DAT\n", tree.read("missing.txt"));
}

// The packer is started without a shell: what would be a command to a
// shell in the configured line reaches the program as plain arguments.
TEST(BinaryTest, PackerIsStartedWithoutAShell) {
  TempTree tree;
  layOut(tree);
  std::string config = tree.read("ZELK.INI");
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"TYPE        NET", "TYPE        MASTER"},
        {"PACKER      \"zip -j\" Z",
         "PACKER      \"true $(touch${IFS}INJECTED) `touch${IFS}INJECTED` ;touch${IFS}INJECTED\" "
         "Z"}}) {
    const size_t at = config.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    config.replace(at, from.size(), to);
  }
  tree.write("ZELK.INI", config);
  const Outcome o = runIn(tree, {"-A"});
  EXPECT_EQ(10, o.exitCode) << o.output;
  EXPECT_FALSE(tree.exists("INJECTED"));
  const std::string log = tree.read("zelk.log");
  EXPECT_NE(std::string::npos, log.find("Zur\x81"
                                        "ck aus true $(touch${IFS}INJECTED)"))
      << log;
  EXPECT_NE(std::string::npos, log.find("Kann Nodeliste nicht packen")) << log;
}

// Replaces the line of ZELK.INI that begins with `keyword` by `line`.
void setConfigLine(const TempTree& tree, const std::string& keyword, const std::string& line) {
  std::string config = tree.read("ZELK.INI");
  const size_t at = config.find("\n" + keyword + " ");
  ASSERT_NE(std::string::npos, at) << keyword;
  config.replace(at + 1, config.find('\n', at + 1) - at - 1, line);
  tree.write("ZELK.INI", config);
}

// A directory the configuration names that is not there, or not a
// directory, ends the run before anything is touched, naming the keyword,
// the path as written and the system's reason.
TEST(BinaryTest, ConfigurationNamingAnUnusableDirectoryIsRefused) {
  struct Case {
    const char* keyword;
    const char* value;
    const char* reason;
  };
  const Case cases[] = {
      {"NETMAIL", "mail/netmail", "No such file or directory"},
      {"INBOUND", "/var/spool/nosuchftn/inbound", "No such file or directory"},
      {"ARCHIVE", "ZELK.INI", "Not a directory"},
      {"LOG", "logs/zelk.log", "No such file or directory"},
      {"LISTFILE", "segments/net2490.seg", "No such file or directory"},
      {"SEMAPHORE", "flags/nlnew.flag", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    TempTree tree;
    layOut(tree);
    setConfigLine(tree, c.keyword, std::string(c.keyword) + " " + c.value);
    const Outcome o = runIn(tree, {});
    EXPECT_EQ(117, o.exitCode) << o.output;
    const std::string shown =
        std::string("■ Fehler in ZELK.INI: ") + c.keyword + " " + c.value + ": " + c.reason + "\n";
    EXPECT_NE(std::string::npos, o.output.find(shown)) << o.output;
    EXPECT_FALSE(tree.exists("ZELK.DAT"));
    EXPECT_FALSE(tree.exists("ZELK.LOC"));
    // With the netmail directory usable the coordinator is told by netmail.
    const bool reported = tree.exists("netmail/1.msg");
    EXPECT_EQ(std::string(c.keyword) != "NETMAIL" && std::string(c.keyword) != "LOG", reported);
  }
  // A directory the program may not write to (only a user other than root
  // is refused).
  if (geteuid() == 0) return;
  TempTree tree;
  layOut(tree);
  ASSERT_EQ(0, chmod(tree.path("netmail").c_str(), 0555));
  const Outcome o = runIn(tree, {});
  EXPECT_EQ(117, o.exitCode) << o.output;
  EXPECT_NE(std::string::npos,
            o.output.find("■ Fehler in ZELK.INI: NETMAIL netmail: Permission denied\n"))
      << o.output;
}

// The subject of a file attach holds the attached file's whole path, 71
// characters: a FILES directory that leaves no room for the longest name
// this configuration attaches (0224900100.UPD, 14 characters) is refused.
TEST(BinaryTest, FilesDirectoryTooLongForTheAttachmentsIsRefused) {
  for (const size_t length : {56u, 57u}) {
    SCOPED_TRACE(length);
    TempTree tree;
    layOut(tree);
    ASSERT_LT(tree.root().size() + 2, length);
    const std::string files = tree.root() + "/" + std::string(length - tree.root().size() - 1, 'f');
    ASSERT_EQ(length, files.size());
    tree.mkdir(files.substr(tree.root().size() + 1));
    setConfigLine(tree, "FILES", "FILES " + files);
    const Outcome o = runIn(tree, {"-N"});
    if (length == 56) {
      EXPECT_EQ(10, o.exitCode) << o.output;
      continue;
    }
    EXPECT_EQ(118, o.exitCode) << o.output;
    const std::string shown = "■ Fehler in ZELK.INI: FILES " + files +
                              " lässt keinen Platz für Dateianhänge (" + files +
                              "/0224900100.UPD: 72 Zeichen, höchstens 71)\n";
    EXPECT_NE(std::string::npos, o.output.find(shown)) << o.output;
    EXPECT_FALSE(tree.exists("ZELK.DAT"));
  }
}

}  // namespace
}  // namespace zelk::testing
