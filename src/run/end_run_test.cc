/*
 * Drives endRun on a fake host and checks the exit code it throws and the lines it leaves on the
 * console. endRun does not return, so each case catches RunEnded and looks at the host afterwards.
 * takeRunStart is not called; where the run time matters, the helper sets the start itself.
 */
#include <gtest/gtest.h>

#include "host/cp437.h"
#include "host/fake_host.h"
#include "run/catalogue_names.h"
#include "run/run.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

// Ends a run started at `start` when the clock shows `end`; returns the
// closing line as shown.
std::string closingLine(const TimeOfDay& start, const TimeOfDay& end) {
  testing::TempTree tree;
  FakeHost host(tree.root());
  host.setClock(Date{22, 12, 2026, 2}, start);
  zelk::Run run(host);
  // Uses the same tenths within the hour as endRun: 10:59:50 gives 35900 and 11:00:05 gives 50, so
  // the difference of -35850 plus 36000 is 150, shown as 15.0.
  run.state.startTenths = start.minute * 600 + start.second * 10 + start.hundredths / 10;
  host.setClock(Date{22, 12, 2026, 2}, end);
  try {
    endRun(run, 0);
  } catch (const RunEnded& ended) {
    EXPECT_EQ(0, ended.exitCode);
  }
  for (const std::string& line : host.console().lines())
    if (line.find("Zelk beendet") != std::string::npos) return cp437ToUtf8(line);
  return "";
}

TEST(EndRunTest, RunTimeIsMeasuredWithinTheHour) {
  EXPECT_EQ("■ Zelk beendet [15.0 Sekunden aktiv]", closingLine({10, 59, 50, 0}, {11, 0, 5, 0}));
  EXPECT_EQ("■ Zelk beendet [2.3 Sekunden aktiv]", closingLine({9, 1, 2, 5}, {9, 1, 4, 39}));
  // A run of 61 minutes and 5 seconds shows its time modulo one hour.
  EXPECT_EQ("■ Zelk beendet [65.0 Sekunden aktiv]", closingLine({10, 0, 0, 0}, {11, 1, 5, 0}));
}

TEST(EndRunTest, FatalErrorGivesHundredPlusItsNumber) {
  testing::TempTree tree;
  FakeHost host(tree.root());
  zelk::Run run(host);
  // Stays -1 when nothing is thrown, which then fails the comparison.
  int code = -1;
  try {
    endRun(run, kCopyOrMoveFailed, {"A.TXT", "B.TXT"});
  } catch (const RunEnded& ended) {
    code = ended.exitCode;
  }
  EXPECT_EQ(114, code);
  EXPECT_EQ(1, host.console().bells());
  bool shown = false;
  for (const std::string& line : host.console().lines())
    shown = shown || cp437ToUtf8(line) == "■ Fehler beim Kopieren/Verschieben: A.TXT -> B.TXT";
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace zelk
