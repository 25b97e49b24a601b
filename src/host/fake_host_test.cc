/*
 * Checks the fake host's calendar and clock arithmetic, its scripted programs, its settable memory
 * figure and the way path texts map below its root. The tests that need a host build it on a
 * TempTree of their own, so neither files nor clock settings pass from one to another. Expected
 * values are written out as literals, except the weekday after an advance, which comes from
 * weekdayOf().
 */
#include "host/fake_host.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/temp_tree.h"

namespace zelk {
namespace {

using testing::TempTree;

// Covers both century rules: 2000 has a 29 February, while 2100 has none, so its 1 March comes a
// day after 28 February.
TEST(WeekdayOf, KnownDates) {
  struct Case {
    int year, month, day, weekday;
  } cases[] = {
      {1996, 12, 21, 6}, {1980, 1, 1, 2}, {2000, 2, 29, 2},
      {2024, 1, 1, 1},   {1970, 1, 1, 4}, {2100, 3, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(weekdayOf(c.year, c.month, c.day), c.weekday)
        << c.day << "." << c.month << "." << c.year;
}

struct Moment {
  int day, month, year, hour, minute, second, hundredths;
};

// The cases cross a year end in both directions and the end of February in a leap and a common
// year; -100 needs division that rounds down, or the day would not go back.
TEST(FakeClock, AdvancingRollsOverCorrectly) {
  struct Case {
    Moment from;
    int64_t hundredths;
    Moment to;
  } cases[] = {
      {{31, 12, 1996, 23, 59, 59, 0}, 100, {1, 1, 1997, 0, 0, 0, 0}},
      {{28, 2, 1996, 23, 0, 0, 0}, 3600 * 100, {29, 2, 1996, 0, 0, 0, 0}},
      {{28, 2, 1997, 12, 0, 0, 0}, 24 * 3600 * 100, {1, 3, 1997, 12, 0, 0, 0}},
      {{1, 1, 1997, 0, 0, 0, 0}, -100, {31, 12, 1996, 23, 59, 59, 0}},
      {{21, 12, 1996, 14, 3, 59, 99}, 1, {21, 12, 1996, 14, 4, 0, 0}},
      {{21, 12, 1996, 14, 3, 7, 0}, 365LL * 24 * 3600 * 100, {21, 12, 1997, 14, 3, 7, 0}},
  };
  for (const Case& c : cases) {
    TempTree tree;
    FakeHost host(tree.root());
    // The weekday 0 is a filler, since setClock() computes its own; the check below would catch it
    // being kept.
    host.setClock(Date{c.from.day, c.from.month, c.from.year, 0},
                  TimeOfDay{c.from.hour, c.from.minute, c.from.second, c.from.hundredths});
    host.advanceHundredths(c.hundredths);
    Date d = host.today();
    TimeOfDay t = host.timeOfDay();
    EXPECT_EQ(d.day, c.to.day);
    EXPECT_EQ(d.month, c.to.month);
    EXPECT_EQ(d.year, c.to.year);
    EXPECT_EQ(d.weekday, weekdayOf(c.to.year, c.to.month, c.to.day));
    EXPECT_EQ(t.hour, c.to.hour);
    EXPECT_EQ(t.minute, c.to.minute);
    EXPECT_EQ(t.second, c.to.second);
    EXPECT_EQ(t.hundredths, c.to.hundredths);
  }
}

TEST(FakeClock, SetClockComputesTheWeekday) {
  TempTree tree;
  FakeHost host(tree.root());
  host.setClock(Date{21, 12, 1996, 0}, TimeOfDay{14, 3, 7, 0});
  EXPECT_EQ(host.today().weekday, 6);
  host.advanceSeconds(86400);
  EXPECT_EQ(host.today().weekday, 0);
  EXPECT_EQ(host.today().day, 22);
}

TEST(FakeRunner, ScriptedProgramsAndCalls) {
  TempTree tree;
  FakeHost host(tree.root());
  host.scriptProgram("zip", [&](const std::vector<std::string>& argv) {
    tree.write("NL/NODELIST.Z75", "archive of " + argv.back());
    return 0;
  });
  host.scriptProgram("arj", [](const std::vector<std::string>&) { return 3; });
  // Only "zip" is scripted, so this run is found through the last component of argv[0], and the
  // script still gets the full vector.
  ProcessResult r = host.runProgram({"/usr/bin/zip", "-m", "x.z75", "NODELIST.075"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(tree.read("NL/NODELIST.Z75"), "archive of NODELIST.075");
  r = host.runProgram({"arj", "a", ""});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 3);
  // No script has this name, so the run must report ENOENT and yet appear in calls().
  r = host.runProgram({"lha", "a"});
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.startError, ENOENT);
  EXPECT_EQ(host.calls(),
            (std::vector<std::vector<std::string>>{
                {"/usr/bin/zip", "-m", "x.z75", "NODELIST.075"}, {"arj", "a", ""}, {"lha", "a"}}));
}

TEST(FakeHost, FreeMemoryIsSettable) {
  TempTree tree;
  FakeHost host(tree.root());
  EXPECT_EQ(host.freeMemory(), 500000u);
  host.setFreeMemory(123);
  EXPECT_EQ(host.freeMemory(), 123u);
}

TEST(FakeHost, AbsoluteTextsStayBelowTheRoot) {
  TempTree tree;
  tree.mkdir("fido/in");
  // The extra slash must not show up in the host paths compared below.
  FakeHost host(tree.root() + "/");
  EXPECT_EQ(host.hostPath("C:\\FIDO\\IN\\"), tree.path("fido/in"));
  // Leading ".." components cannot climb above the root, so the text lands in the tree and the
  // system's own file of that name stays out of reach.
  EXPECT_EQ(host.hostPath("\\..\\..\\etc\\passwd"), tree.path("etc/passwd"));
  EXPECT_FALSE(host.fileExists("/etc/passwd"));
}

}  // namespace
}  // namespace zelk
