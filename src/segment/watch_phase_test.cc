/*
 * Runs the own segment watch on files in a temporary tree and checks what it leaves behind:
 * switches, LISTFILE, accepted updates, the inbound copy, console lines and log. The fixture holds
 * a run for 2:24/100 on a fixed Friday morning; a test changes configuration, switches or files
 * first and then calls watchOwnSegment. Two tests build further runs on the same host, so the
 * files carry over while the state of the run starts afresh.
 */
#include "segment/watch_phase.h"

#include <gtest/gtest.h>

#include <string>

#include "host/cp437.h"
#include "host/fake_host.h"
#include "run/run.h"
#include "support/temp_tree.h"
#include "support/unit_run.h"

namespace zelk {
namespace {

class WatchTest : public ::testing::Test, public testing::UnitRun {
 protected:
  WatchTest() {
    tree.mkdir("IN");
    tree.mkdir("NL");
    Configuration& c = run.config;
    c.mainAddress = {2, 24, 100, 0};
    // With PREFILE set, advance posting has a destination; tests that need it without one reset
    // this value.
    c.PREFILE = "PRE.TXT";
    run.log.file = host.create("ZELK.LOG", WriteMode::Append);
    // Level 3 lets the address, AKA and copy lines through, which are logged at that level.
    run.log.level = 3;
    setStart(Date{18, 12, 2026, 5}, TimeOfDay{11, 15, 0, 0});  // a Friday
  }

  void setStart(const Date& d, const TimeOfDay& t) {
    run.state.today = d;
    run.state.startTime = t;
  }

  std::string console() {
    host.console().finish();
    std::string all;
    // Console lines are held in CP437, while the expected texts in this source are UTF-8.
    for (const std::string& line : host.console().lines()) all += cp437ToUtf8(line) + "\n";
    return all;
  }

  // Flushes and commits the log before reading it back, then opens it again in append mode so that
  // the run can go on logging.
  std::string logText() {
    flushLog(run);
    run.log.file->commit();
    run.log.file = host.create("ZELK.LOG", WriteMode::Append);
    return cp437ToUtf8(tree.read("ZELK.LOG"));
  }

  AcceptedUpdateList accepted;
};

TEST_F(WatchTest, PresendTimeTurnsAdvancePostingOn) {
  struct Case {
    int hour, minute;
    int weekday;
    uint8_t prepostDone;
    bool prefile;
    bool prepost;
  };
  // The timer below stands at weekday 5, 10:30. At 11:15 the later hour decides, although minute
  // 15 is less than 30.
  const Case cases[] = {
      {11, 15, 5, 0, true, true},    // hour 10 before 11
      {10, 29, 5, 0, true, false},   // a minute too early
      {10, 30, 5, 0, true, true},    // exactly the time
      {11, 15, 4, 0, true, false},   // another weekday
      {11, 15, 5, 1, true, false},   // already posted in this period
      {11, 15, 5, 0, false, false},  // neither PREECHO nor PREFILE
  };
  for (const Case& c : cases) {
    // A new run for each case, since a prepostSegment turned on by one case would stay on for the
    // next.
    zelk::Run r(host);
    r.config = run.config;
    r.config.presend = WeeklyTimer{true, 5, 10, 30};
    if (!c.prefile) r.config.PREFILE.reset();
    // The calendar date stays the same while the weekday varies: the trigger goes by the weekday
    // field.
    r.state.today = Date{18, 12, 2026, c.weekday};
    r.state.startTime = TimeOfDay{c.hour, c.minute, 0, 0};
    r.dataFile.current.prepostDone = c.prepostDone;
    tree.write("NL/02240100.LST", "x");  // present, so nothing else happens
    AcceptedUpdateList none;
    watchOwnSegment(r, none);
    EXPECT_EQ(c.prepost, r.state.switches.prepostSegment)
        << c.hour << ":" << c.minute << " day " << c.weekday;
  }
}

TEST_F(WatchTest, AdvancePostingSwitchNeedsAnEchoOrAFile) {
  run.config.PREFILE.reset();
  run.state.switches.prepostSegment = true;  // -P
  watchOwnSegment(run, accepted);
  EXPECT_FALSE(run.state.switches.prepostSegment);
}

TEST_F(WatchTest, ConfigurationReportTimersAndModeLines) {
  run.config.AKA = {"2:240/1", "2:240/2"};
  run.config.autosend = WeeklyTimer{true, 5, 20, 30};
  run.config.presend = WeeklyTimer{true, 4, 18, 0};
  // The THURSDAY timer below its line does not fire on this Friday; both timers are shown whether
  // or not their time has come.
  run.state.switches.buildSegment = true;  // -X
  run.state.switches.reprocessBad = true;  // -B
  watchOwnSegment(run, accepted);
  EXPECT_EQ(
      "\n"
      "■ Konfiguriert für 2:24/100, erstelle ein NET Segment\n"
      "■ Automatischer Nodelistversand am Freitag, 20:30h\n"
      "■ Automatisches Vorabposting des Segments am Donnerstag, 18:00h\n"
      "■ Erstelle ein NET Segment\n"
      "■ Bearbeite alle Updates aus dem BAD-Verzeichnis erneut\n"
      "  \n"
      "  \n",
      console());
  EXPECT_EQ("Freitag, 20:30h", run.macros.get(TemplateMacro::AUTOSEND).value_or("unset"));
  const std::string log = logText();
  EXPECT_NE(std::string::npos, log.find("Hauptadresse: 2:24/100, erstelle ein NET Segment"));
  EXPECT_NE(std::string::npos, log.find("Weitere AKAs: 2:240/1, 2:240/2\n"));
}

TEST_F(WatchTest, SendingShowsTheUplinkNotTheBuildLine) {
  run.state.switches.sendSegment = true;
  run.state.switches.buildSegment = true;
  watchOwnSegment(run, accepted);
  const std::string c = console();
  EXPECT_NE(std::string::npos, c.find("■ Sende ein NET Segment an 2:24/0"));
  // Both switches are on, so this shows that the sending line replaces the build line.
  EXPECT_EQ(std::string::npos, c.find("Erstelle ein"));
  EXPECT_EQ("", run.macros.get(TemplateMacro::AUTOSEND).value_or("unset"));
}

TEST_F(WatchTest, MissingOwnSegmentFileUnderItsDefaultNameTurnsTheBuildOn) {
  EXPECT_FALSE(watchOwnSegment(run, accepted));
  // The default name is written back to the configuration, even though no such file exists.
  EXPECT_EQ("NL\\02240100.LST", run.config.LISTFILE.value_or(""));
  EXPECT_TRUE(run.state.switches.buildSegment);
  EXPECT_TRUE(accepted.entries.empty());
}

TEST_F(WatchTest, ChangedFileIsQueuedOnceAndItsStampKept) {
  run.config.LISTFILE = "NL\\OWN.LST";
  tree.write("NL/OWN.LST", "Host,24,Net\r\n");
  DosStamp onDisk;
  ASSERT_TRUE(host.stamp("NL\\OWN.LST", onDisk));
  EXPECT_TRUE(watchOwnSegment(run, accepted));
  EXPECT_FALSE(run.state.switches.buildSegment);
  // For 2:24/100 the copy appears in IN as 00240100.002 with the content unchanged.
  EXPECT_EQ("Host,24,Net\r\n", tree.read("IN/00240100.002"));
  ASSERT_EQ(1u, accepted.entries.size());
  EXPECT_EQ(run.config.mainAddress, accepted.entries[0]);
  EXPECT_EQ(onDisk, run.dataFile.header.segmentFileStamp);
  const std::string log = logText();
  EXPECT_NE(std::string::npos,
            log.find("Eigene Segmentdatei wurde verändert (Dateidatum: " + formatStampDate(onDisk) +
                     " " + formatStampTime(onDisk) + ")"));
  EXPECT_NE(std::string::npos, log.find("Kopiere eigene Segementdatei nach IN\\00240100.002"));

  // Equal stamps: nothing to do.
  zelk::Run next(host);
  next.config = run.config;
  // Hands over the stamp by hand, as the header would carry it from one run to the next.
  next.dataFile.header.segmentFileStamp = onDisk;
  // Removes the first copy, so that a file found at the end could only come from the second watch.
  ASSERT_TRUE(host.remove("IN\\00240100.002"));
  AcceptedUpdateList none;
  EXPECT_FALSE(watchOwnSegment(next, none));
  EXPECT_TRUE(none.entries.empty());
  EXPECT_FALSE(tree.exists("IN/00240100.002"));
}

TEST_F(WatchTest, CopyThatFailsIsFatal) {
  run.config.LISTFILE = "NL\\OWN.LST";
  // A directory that was not created, so the copy has nowhere to go.
  run.config.INBOUND = "MISSING\\";
  tree.write("NL/OWN.LST", "x");
  try {
    watchOwnSegment(run, accepted);
    FAIL() << "the run went on";
  } catch (const RunEnded& ended) {
    // Fatal error 14 ends the run with exit code 114.
    EXPECT_EQ(114, ended.exitCode);
  }
}

TEST_F(WatchTest, MasterHasNoOwnSegmentFile) {
  run.config.TYPE = "MASTER";
  run.config.segmentType = SegmentType::Master;
  run.state.switches.buildSegment = true;
  watchOwnSegment(run, accepted);
  // An absent LISTFILE shows that the file watch was not entered, as it would have filled in the
  // default name first.
  EXPECT_FALSE(run.config.LISTFILE.has_value());
  EXPECT_EQ(std::string::npos, console().find("Erstelle ein"));
}

}  // namespace
}  // namespace zelk
