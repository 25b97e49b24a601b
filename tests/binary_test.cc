// The built program run as a process (the installed one when the test
// script sets ZELK_BIN_DIR): exit codes, the lock between two instances,
// what reaches standard output and standard error off a terminal, each
// switch, the check of a setup, the quiet mode under cron, the character
// sets, and what the installation holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "config/flags.h"
#include "mail/templates.h"
#include "program.h"
#include "support/stored_message.h"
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

// The example setup (the installed one when the installed programs are
// tested) with the directories it names.
void layOut(const TempTree& tree) {
  tree.copyTree(exampleDir(), ".");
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

// --- The interface of a Linux program -----------------------------------------

// Every file below a directory with its bytes: equal snapshots mean that
// nothing was written, created or removed.
std::map<std::string, std::string> snapshot(const TempTree& tree) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root())) {
    const std::string relative = entry.path().string().substr(tree.root().size() + 1);
    if (relative == "out.txt" || relative == "err.txt") continue;
    files[relative] = entry.is_directory() ? "/" : tree.read(relative);
  }
  return files;
}

TEST(BinaryTest, VersionAndHelpTouchNoFile) {
  TempTree tree;
  layOut(tree);
  const auto before = snapshot(tree);
  for (const char* arg : {"--version", "-V", "-v"}) {
    SCOPED_TRACE(arg);
    const Outcome o = runIn(tree, {arg});
    EXPECT_EQ(0, o.exitCode);
    EXPECT_EQ("Zelk 1.1a9\n", o.output);
  }
  for (const char* arg : {"--help", "-h", "-?"}) {
    SCOPED_TRACE(arg);
    const Outcome o = runIn(tree, {arg});
    EXPECT_EQ(0, o.exitCode) << o.output;
    EXPECT_NE(std::string::npos, o.output.find("■ Gültige Parameter sind...\n")) << o.output;
    EXPECT_NE(std::string::npos,
              o.output.find("  --check   Einrichtung prüfen, ohne etwas zu verändern\n"));
    EXPECT_EQ(std::string::npos, o.output.find("Ungültiger Parameter")) << o.output;
  }
  EXPECT_EQ(before, snapshot(tree));
  // A switch it does not know is shown and passed over, as before.
  const Outcome o = runIn(tree, {"--frobnicate", "-N"});
  EXPECT_EQ(10, o.exitCode);
  EXPECT_NE(std::string::npos,
            o.output.find("■ Ungültiger Parameter '--frobnicate', werde ihn ignorieren\n"));
}

TEST(BinaryTest, CheckShowsTheSetupAndChangesNothing) {
  TempTree tree;
  layOut(tree);
  tree.write("nlnew.flag", "");
  const auto before = snapshot(tree);
  const Outcome o = runIn(tree, {"--check"});
  EXPECT_EQ(0, o.exitCode) << o.output;
  for (const char* line :
       {"\n■ Prüfe die Einrichtung, ohne etwas zu verändern\n",
        "\n  Hauptadresse 2:2490/0, NET-Segment; Uplink 2:24/0, das Segment geht "
        "als NET2490.UPD\n",
        "\n  INBOUND: inbound/\n", "\n  Templates: alle 20 in templates/ lesbar\n",
        "\n  Nodeliste: nodelist/NET2490.351, Prüfsumme stimmt\n",
        "\n■ Einrichtung in Ordnung; nichts verändert\n"})
    EXPECT_NE(std::string::npos, o.output.find(line)) << line << o.output;
  EXPECT_EQ(before, snapshot(tree)) << "no log, lock, data file or message";
  // Another configuration, named with -I=.
  tree.write("cfg/net.ini", tree.read("ZELK.INI"));
  EXPECT_EQ(0, runIn(tree, {"--check", "-I=cfg/net.ini"}).exitCode);
  EXPECT_FALSE(tree.exists("cfg/net.dat"));
}

TEST(BinaryTest, CheckOfABrokenSetupEndsWithItsErrorAndChangesNothing) {
  struct Case {
    const char* name;
    const char* keyword;  // the line replaced, or
    const char* line;
    const char* removed;  // the file or directory removed
    int exitCode;
    const char* shown;
  };
  const Case cases[] = {
      {"misspelt keyword", "INBOUND", "INBOUDN     inbound", "", 102,
       "Unbekanntes Schlüsselwort 'INBOUDN'\n"},
      {"missing directory", "", "", "archive", 117,
       "■ Fehler in ZELK.INI: ARCHIVE archive: No such file or directory\n"},
      {"missing template", "", "", "templates/REMIND2.TPL", 120,
       "■ Fehler beim Öffnen/Bearbeiten von templates/REMIND2.TPL (Template)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    layOut(tree);
    if (*c.keyword) setConfigLine(tree, c.keyword, c.line);
    if (*c.removed) std::filesystem::remove_all(tree.path(c.removed));
    const auto before = snapshot(tree);
    const Outcome o = runIn(tree, {"--check"});
    EXPECT_EQ(c.exitCode, o.exitCode) << o.output;
    EXPECT_NE(std::string::npos, o.output.find(c.shown)) << o.output;
    EXPECT_EQ(before, snapshot(tree));
  }
}

// Under cron: no terminal, a bare environment. A quiet run that compiles
// and one that has nothing to do print nothing at all; one that fails
// shows the run on standard output and its error on standard error.
TEST(BinaryTest, QuietRunUnderCronPrintsNothingUnlessItFails) {
  const std::vector<std::string> cron = {"env", "-i", "PATH=/usr/bin:/bin", "HOME=/root",
                                         "SHELL=/bin/sh"};
  for (const bool keyword : {false, true}) {
    SCOPED_TRACE(keyword ? "QUIET YES" : "-Q");
    TempTree tree;
    layOut(tree);
    if (keyword) setConfigLine(tree, "QUIET", "QUIET       YES");
    const std::vector<std::string> args =
        keyword ? std::vector<std::string>{} : std::vector<std::string>{"-Q"};
    for (const int expected : {10, 0}) {
      const pid_t pid =
          startZelkApart(tree.root(), args, tree.path("out.txt"), tree.path("err.txt"), cron);
      EXPECT_EQ(expected, exitCodeOf(pid));
      EXPECT_EQ("", tree.read("out.txt"));
      EXPECT_EQ("", tree.read("err.txt"));
    }
    EXPECT_NE(std::string::npos, tree.read("zelk.log").find("Zelk beendet"));

    std::filesystem::remove_all(tree.path("archive"));
    const pid_t pid =
        startZelkApart(tree.root(), args, tree.path("out.txt"), tree.path("err.txt"), cron);
    EXPECT_EQ(117, exitCodeOf(pid));
    const std::string error = "■ Fehler in ZELK.INI: ARCHIVE archive: No such file or directory\n";
    const std::string out = tree.read("out.txt");
    EXPECT_NE(std::string::npos, out.find("■ Lese ZELK.INI und initialisiere Basisdaten... ok\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find(error)) << out;
    EXPECT_EQ(error, tree.read("err.txt"));
  }
}

// The configuration in UTF-8: the name reaches the answer as the CP437
// bytes of the netmail; the log in UTF-8 is found by grep.
TEST(BinaryTest, Utf8ConfigurationGivesCp437NetmailAndAUtf8Log) {
  TempTree tree;
  layOut(tree);
  setConfigLine(tree, "NAME", "NAME        \"Jörg Müller\"");
  setConfigLine(tree, "LOGCHARSET", "LOGCHARSET  UTF8");
  tree.write("inbound/0224900100.UPD", readHostFile(exampleDir() + "/week/mon-0224900100.UPD"));
  tree.write("nodelist/.zelk-Ab12Cd", "Rest eines Laufs, der getötet wurde");
  const Outcome o = runIn(tree, {});
  EXPECT_EQ(10, o.exitCode) << o.output;
  const std::string answer = tree.read("netmail/1.msg");
  EXPECT_EQ("Nodelist Update akzeptiert", readStoredMessage(answer).subject);
  EXPECT_NE(std::string::npos, answer.find("\rVielen Dank!\rJ\x94rg M\x81ller, 2:2490/0\r"))
      << answer;
  const std::string log = tree.read("zelk.log");
  EXPECT_NE(std::string::npos, log.find("=== Vielen Dank für das Testen von Alpha-Software ===\n"));
  EXPECT_EQ(0, std::system(
                   ("grep -q 'Laufs gelöscht: NODELIST' '" + tree.path("zelk.log") + "'").c_str()))
      << log;
}

// zelkview takes its switches as switches, not as file names, and refuses
// a file that is no data file of zelk.
TEST(BinaryTest, ZelkviewSwitchesAndAFileThatIsNoDataFile) {
  TempTree tree;
  const std::string viewer = programPath("zelkview", ZELKVIEW_BINARY);
  const auto view = [&](const std::string& args) {
    const std::string command =
        "cd '" + tree.root() + "' && '" + viewer + "' " + args + " > view.txt 2>&1";
    const int status = std::system(command.c_str());
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, tree.read("view.txt"));
  };
  const auto help = view("--help");
  EXPECT_EQ(0, help.first);
  EXPECT_EQ(0u, help.second.find("Usage: zelkview [FILE]\n")) << help.second;
  EXPECT_EQ(
      std::make_pair(0, std::string("ZELKVIEW 0.28   for Zelk versions above 1.0a5 (DATVER 2)\n")),
      view("--version"));
  std::string random;
  for (int i = 0; i < 100; ++i) random.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  tree.write("random.dat", random);
  EXPECT_EQ(std::make_pair(1, std::string("\nNot a Zelk data file: random.dat\n")),
            view("random.dat"));
}

// What `cmake --install` puts beside the programs: the templates, the
// example setup, the documents and the manual pages, zelk.ini(5) with every
// keyword of both configuration files. Without an installation the manual
// page of the build is looked at.
TEST(BinaryTest, InstallationHoldsTemplatesExamplesDocumentsAndManualPages) {
  const std::string prefix = installPrefix();
  const std::string manual = readHostFile(prefix.empty() ? std::string(ZELK_INI_MANPAGE)
                                                         : prefix + "/share/man/man5/zelk.ini.5");
  ASSERT_FALSE(manual.empty()) << "no zelk.ini(5)";
  uint16_t counter = 0;
  std::vector<std::string> keywords;
  for (const ConfigKeyword& k : mainConfigTable(&counter)) keywords.push_back(k.name);
  for (const ConfigKeyword& k : flagDefinitionsTable()) keywords.push_back(k.name);
  for (const std::string& keyword : keywords)
    EXPECT_NE(std::string::npos, manual.find(".TP\n\\fB" + keyword + "\\fR\n")) << keyword;
  if (prefix.empty()) return;
  for (const char* name : kTemplateNames) {
    EXPECT_FALSE(readHostFile(prefix + "/share/zelk/templates/" + name).empty()) << name;
    EXPECT_FALSE(readHostFile(prefix + "/share/zelk/examples/templates/" + name).empty()) << name;
  }
  for (const char* file :
       {"ZELK.INI", "flags.ctl", "header.txt", "footer.txt", "nodelist/NET2490.351",
        "crashmail.prefs", "binkd.cfg", "week/mon-0224900100.UPD", "region/ZELK.INI"})
    EXPECT_FALSE(readHostFile(prefix + "/share/zelk/examples/" + file).empty()) << file;
  for (const char* file : {"README.md", "configuration.md", "running.md", "updates.md"})
    EXPECT_FALSE(readHostFile(prefix + "/share/doc/zelk/" + file).empty()) << file;
  for (const char* page : {"man1/zelk.1", "man1/zelkview.1"})
    EXPECT_FALSE(readHostFile(prefix + "/share/man/" + page).empty()) << page;
}

}  // namespace
}  // namespace zelk::testing
