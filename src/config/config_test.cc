#include "config/config.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(WeeklyTimerTest, WeekdayAndTimeWords) {
  struct Case {
    const char* weekday;
    const char* time;
    bool on;
    int day;
    int hour;
    int minute;
  };
  const Case cases[] = {
      {"Friday", "20:30", true, 5, 20, 30},
      {"Freitag", "8", true, 5, 8, 0},
      {"Friday", "", true, 5, 0, 0},
      {"Feiertag", "20:00", false, 0, 0, 0},
      {"", "", true, 0, 0, 0},
      {"fr", "20.30", true, 5, 20, 30},
      {"Fri", "20h30", true, 5, 20, 30},
      {"Sa", "7:05", true, 6, 7, 5},
      {"So", "23:59", true, 0, 23, 59},
      {"Mi", "12", true, 3, 12, 0},
      {"S", "1:2", true, 0, 1, 2},
      {"THURSDAY", "18:00", true, 4, 18, 0},
      {"Donnerstagabend", "18:00", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.weekday) + " " + c.time);
    const WeeklyTimer t = parseWeeklyTimer(c.weekday, c.time);
    EXPECT_EQ(c.on, t.on);
    if (!c.on) continue;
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
  EXPECT_EQ(2, downlinks);
}

}  // namespace
}  // namespace zelk
