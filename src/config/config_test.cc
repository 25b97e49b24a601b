/*
 * Feeds words, file names and keyword lines to the configuration helpers and compares what comes
 * back. The timer and file name tests make a separate call for each case. The table test sends its
 * lines to one table from mainConfigTable, so values and counts build up across the calls before
 * the rows are read.
 */
#include "config/config.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// Days count from Sunday as 0, and "S", which also begins Saturday, gives 0. An empty weekday
// gives day 0 too, and an empty time gives 0:00.
TEST(WeeklyTimerTest, WeekdayAndTimeWords) {
  struct Case {
    const char* weekday;
    const char* time;
    TimerWords result;
    int day;
    int hour;
    int minute;
  };
  constexpr TimerWords kOk = TimerWords::Ok;
  const Case cases[] = {
      {"Friday", "20:30", kOk, 5, 20, 30},
      {"Freitag", "8", kOk, 5, 8, 0},
      {"Friday", "", kOk, 5, 0, 0},
      {"", "", kOk, 0, 0, 0},
      {"fr", "20.30", kOk, 5, 20, 30},
      {"Fri", "20h30", kOk, 5, 20, 30},
      {"Fri", "20h", kOk, 5, 20, 0},
      {"Sa", "7:05", kOk, 6, 7, 5},
      {"So", "23:59", kOk, 0, 23, 59},
      {"Mi", "12", kOk, 3, 12, 0},
      {"S", "1:2", kOk, 0, 1, 2},
      {"THURSDAY", "18:00", kOk, 4, 18, 0},
      // A word that names no weekday, or no time of day, is refused.
      {"Feiertag", "20:00", TimerWords::BadWeekday, 0, 0, 0},
      {"Freitg", "20:30", TimerWords::BadWeekday, 0, 0, 0},
      {"Donnerstagabend", "18:00", TimerWords::BadWeekday, 0, 0, 0},
      {"Friday", "24:00", TimerWords::BadTime, 0, 0, 0},
      {"Friday", "20:60", TimerWords::BadTime, 0, 0, 0},
      {"Friday", "2o:30", TimerWords::BadTime, 0, 0, 0},
      {"Friday", "20:3x", TimerWords::BadTime, 0, 0, 0},
      {"Friday", "abends", TimerWords::BadTime, 0, 0, 0},
      {"Friday", "+8", TimerWords::BadTime, 0, 0, 0},
      {"Friday", "120:30", TimerWords::BadTime, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.weekday) + " " + c.time);
    // The timer starts switched on at 9:09, so a refused word passes only if it is turned off, and
    // an accepted one only if hour and minute are overwritten: no accepted case expects a 9 for
    // either.
    WeeklyTimer t{true, 3, 9, 9};
    EXPECT_EQ(c.result, parseWeeklyTimer(c.weekday, c.time, t));
    EXPECT_EQ(c.result == kOk, t.on);
    if (c.result != kOk) continue;
    EXPECT_EQ(c.day, t.weekday);
    EXPECT_EQ(c.hour, t.hour);
    EXPECT_EQ(c.minute, t.minute);
  }
}

TEST(DataFileNameTest, TakesTheConfigurationNameWithDat) {
  EXPECT_EQ("ZELK.DAT", dataFileNameFor("ZELK.INI"));
  EXPECT_EQ("C:\\NET\\ZONE2.DAT", dataFileNameFor("C:\\NET\\ZONE2.CFG"));
  EXPECT_EQ("/etc/ftn/zelk.dat", dataFileNameFor("/etc/ftn/zelk.ini"));
  EXPECT_EQ("AB.DAT", dataFileNameFor("AB"));
}

// LOG also begins LOGLEVEL, so the LOG row must come first in the table; LOGL is too long for LOG
// and goes on to LOGLEVEL.
TEST(MainConfigTableTest, AbbreviationsPickTheFirstKeywordInTableOrder) {
  uint16_t downlinks = 0;
  KeywordTable table = mainConfigTable(&downlinks);
  ASSERT_EQ(ParseResult::Done, parseKeywordLine("LOG C:\\X.LOG ; Kommentar", table));
  ASSERT_EQ(ParseResult::Done, parseKeywordLine("LOGL 3", table));
  ASSERT_EQ(ParseResult::Done, parseKeywordLine("DOWN 2:240/5 pw", table));
  ASSERT_EQ(ParseResult::Done, parseKeywordLine("DOWN 2:240/6", table));
  EXPECT_EQ(ParseResult::UnknownKeyword, parseKeywordLine("TYPEX NET", table));
  for (const ConfigKeyword& k : table) {
    if (k.name == "LOG") {
      EXPECT_EQ("C:\\X.LOG", k.value().text);
    }
    if (k.name == "LOGLEVEL") {
      EXPECT_EQ(3, k.value().word);
    }
  }
  // A counter receives its row's count after each stored value, so two accepted DOWN lines leave
  // 2.
  EXPECT_EQ(2, downlinks);
}

}  // namespace
}  // namespace zelk
