/*
 * Checks the real host against the live system, and the lock file that hosts share. The first
 * tests start actual programs and compare exit codes, start errors and the arguments received,
 * then compare the clock with the C library's. The lock tests work in a temporary tree, where fake
 * hosts name the lock by DOS paths below the tree's root and real hosts by its system path, so
 * both kinds compete for one file. They follow the lock through taking, refusal and release,
 * checking after each step whether the file is still there.
 */
#include "host/real_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/fake_host.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using testing::TempTree;

// The exit code of a program ended by a signal is 128 plus the signal number, so the shell that
// kills itself with signal 9 must give 137. A failed exec must come back as a start error, not as
// the child's exit status 127.
TEST(RunProgram, ExitStatusesAndStartFailures) {
  RealHost host;
  struct Case {
    std::vector<std::string> argv;
    bool started;
    int code;  // exit status, or the start error
  } cases[] = {
      {{"true"}, true, 0},
      {{"false"}, true, 1},
      {{"sh", "-c", "exit 7"}, true, 7},
      {{"sh", "-c", "kill -9 $$"}, true, 128 + 9},
      {{"zelk-no-such-program"}, false, ENOENT},
      {{"/nonexistent/dir/zip"}, false, ENOENT},
      {{"/etc/passwd"}, false, EACCES},
      {{}, false, ENOENT},
  };
  for (const Case& c : cases) {
    ProcessResult r = host.runProgram(c.argv);
    // An empty argv has no last element to name the case by, and back() on it would be undefined.
    std::string what = c.argv.empty() ? "(empty)" : c.argv.back();
    EXPECT_EQ(r.started, c.started) << what;
    EXPECT_EQ(c.started ? r.exitCode : r.startError, c.code) << what;
  }
}

// The words after the script become $0, $1 and so on: "sh" is $0, the output path is $1 and is
// shifted away, and the other five are echoed one per line. A shell in between would have expanded
// $HOME and *, split "a b" and dropped the empty argument.
TEST(RunProgram, ArgumentsArriveIntactWithoutAShell) {
  TempTree tree;
  RealHost host;
  const std::string out = tree.path("argv.txt");
  ProcessResult r = host.runProgram(
      {"sh", "-c", "out=$1; shift; for a in \"$@\"; do echo \"<$a>\"; done > \"$out\"", "sh", out,
       "a b", "", "$HOME", "*", "c;d"});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(tree.read("argv.txt"), "<a b>\n<>\n<$HOME>\n<*>\n<c;d>\n");
}

TEST(RealHost, ClockAndMemory) {
  RealHost host;
  time_t now = ::time(nullptr);
  struct tm tm;
  ::localtime_r(&now, &tm);
  Date d = host.today();
  EXPECT_EQ(d.year, tm.tm_year + 1900);
  EXPECT_EQ(d.month, tm.tm_mon + 1);
  EXPECT_EQ(d.weekday, tm.tm_wday);
  TimeOfDay t = host.timeOfDay();
  // Nanoseconds divided by 10000000 give at most 99, for 999999999.
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
  EXPECT_LE(t.hour, 23);
  EXPECT_GT(host.freeMemory(), 0u);
}

constexpr LockResult::Outcome kHeld = LockResult::Outcome::HeldByAnother;

class LockTest : public ::testing::Test {
 protected:
  TempTree tree;
};

// All three hosts live in one process, so the lock has to conflict between separate openings of
// the file, not just between processes. The differing spellings, with and without drive and in
// lower case, must lead to the same file.
TEST_F(LockTest, SecondHostIsRefusedUntilTheFirstReleases) {
  FakeHost first(tree.root());
  FakeHost second(tree.root());
  RealHost real;
  ASSERT_TRUE(first.acquireLock("C:\\ZELK.LOC"));
  EXPECT_TRUE(tree.exists("ZELK.LOC"));
  EXPECT_EQ(kHeld, second.acquireLock("\\zelk.loc").outcome);
  EXPECT_EQ(kHeld, real.acquireLock(tree.path("ZELK.LOC")).outcome);
  EXPECT_TRUE(tree.exists("ZELK.LOC"));  // a refused host leaves it alone
  first.releaseLock();
  EXPECT_FALSE(tree.exists("ZELK.LOC"));
  first.releaseLock();  // nothing held: nothing happens
  ASSERT_TRUE(real.acquireLock(tree.path("ZELK.LOC")));
  EXPECT_EQ(kHeld, second.acquireLock("\\ZELK.LOC").outcome);
  real.releaseLock();
  EXPECT_FALSE(tree.exists("ZELK.LOC"));
}

TEST_F(LockTest, AStaleLockFileIsTakenOver) {
  tree.write("ZELK.LOC", "left by a crashed run");
  FakeHost host(tree.root());
  ASSERT_TRUE(host.acquireLock("\\ZELK.LOC"));
  // Taking over the file also empties it.
  EXPECT_EQ(tree.read("ZELK.LOC"), "");
  host.releaseLock();
  EXPECT_FALSE(tree.exists("ZELK.LOC"));
}

TEST_F(LockTest, ALockHeldByAnotherProcessIsDetectedAndKept) {
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const std::string path = tree.path("ZELK.LOC");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
    // _exit ends the child without running the exit handlers it copied from the test process.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    char c = 'x';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    // The read returns at end of file once the parent closes its end of the pipe; the child closed
    // its own copy of that end, which would otherwise keep it waiting forever.
    ssize_t ignored = ::read(done[0], &c, 1);  // holds the lock until told
    (void)ignored;
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char c;
  // Waits until the child has the lock. If the child fails first, the pipe closes, the read gives
  // 0 and the test stops instead of hanging.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  FakeHost host(tree.root());
  EXPECT_EQ(kHeld, host.acquireLock("\\ZELK.LOC").outcome);
  // Releasing after a refusal must not delete the file of the process that holds it.
  host.releaseLock();
  EXPECT_TRUE(tree.exists("ZELK.LOC"));

  ::close(done[1]);  // the other process ends
  int status;
  // Once the child is reaped its descriptors are closed and its lock is gone, so the next attempt
  // can't race with its exit.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(host.acquireLock("\\ZELK.LOC"));
  host.releaseLock();
  EXPECT_FALSE(tree.exists("ZELK.LOC"));
  ::close(ready[0]);
}

TEST_F(LockTest, ReleaseKeepsALockFileThatIsNoLongerOurs) {
  FakeHost first(tree.root());
  ASSERT_TRUE(first.acquireLock("\\ZELK.LOC"));
  // Someone removes our lock file and another instance takes a new one.
  ASSERT_EQ(::unlink(tree.path("ZELK.LOC").c_str()), 0);
  FakeHost second(tree.root());
  ASSERT_TRUE(second.acquireLock("\\ZELK.LOC"));
  // The first host still has the removed file open, while the name now leads to the second host's
  // file. Deleting by name alone would take away a lock that is in use.
  first.releaseLock();
  EXPECT_TRUE(tree.exists("ZELK.LOC"));
  FakeHost third(tree.root());
  EXPECT_EQ(kHeld, third.acquireLock("\\ZELK.LOC").outcome);
  second.releaseLock();
  EXPECT_FALSE(tree.exists("ZELK.LOC"));
}

// What cannot serve as the lock file is left as it is, and the reason is
// the system's; none of it is "held by another".
TEST_F(LockTest, ALockFileThatCannotBeUsedIsRefusedWithTheReason) {
  tree.write("elsewhere.txt", "not to be emptied");
  tree.mkdir("dir");
  tree.mkdir("dir/ZELK.LOC");
  tree.mkdir("link");
  ASSERT_EQ(0, ::symlink(tree.path("elsewhere.txt").c_str(), tree.path("link/ZELK.LOC").c_str()));
  tree.mkdir("dangling");
  // Creating the lock through this link would make created.txt, which must stay absent.
  ASSERT_EQ(0, ::symlink(tree.path("created.txt").c_str(), tree.path("dangling/ZELK.LOC").c_str()));
  tree.mkdir("fifo");
  ASSERT_EQ(0, ::mkfifo(tree.path("fifo/ZELK.LOC").c_str(), 0644));
  const std::pair<const char*, const char*> cases[] = {
      {"\\NO\\SUCH\\ZELK.LOC", "No such file or directory"},
      {"\\dir\\ZELK.LOC", "Is a directory"},
      {"\\link\\ZELK.LOC", "Too many levels of symbolic links"},
      {"\\dangling\\ZELK.LOC", "Too many levels of symbolic links"},
      {"\\fifo\\ZELK.LOC", "Not a regular file"},
  };
  for (const auto& [path, problem] : cases) {
    FakeHost host(tree.root());
    const LockResult r = host.acquireLock(path);
    EXPECT_EQ(LockResult::Outcome::Unusable, r.outcome) << path;
    EXPECT_EQ(problem, r.problem) << path;
    host.releaseLock();
  }
  EXPECT_EQ("not to be emptied", tree.read("elsewhere.txt"));
  EXPECT_FALSE(tree.exists("created.txt"));
  EXPECT_TRUE(tree.exists("link/ZELK.LOC") && tree.exists("fifo/ZELK.LOC"));
}

TEST_F(LockTest, StartedProgramsDoNotInheritTheLock) {
  RealHost host;
  ASSERT_TRUE(host.acquireLock(tree.path("ZELK.LOC")));
  // A packer that outlived the run must not keep the lock of the run.
  ProcessResult r =
      host.runProgram({"sh", "-c", "ls -l /proc/$$/fd/ > \"$0\"", tree.path("fds.txt")});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  std::string fds = tree.read("fds.txt");
  // Shows that the listing really names the open files, so that the lock's absence from it means
  // something.
  EXPECT_NE(fds.find("fds.txt"), std::string::npos);
  EXPECT_EQ(fds.find("ZELK.LOC"), std::string::npos);
  host.releaseLock();
}

}  // namespace
}  // namespace zelk
