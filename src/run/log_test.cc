#include <gtest/gtest.h>

#include "host/cp437.h"
#include "host/fake_host.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"
#include "support/temp_tree.h"
#include "support/unit_run.h"

namespace zelk {
namespace {

class LogLineTest : public ::testing::Test, public testing::UnitRun {};

// The start of a line is made once for the lines of a second; each line
// still shows its own level, time, date and format.
TEST_F(LogLineTest, EachLineStartsWithItsOwnLevelTimeAndFormat) {
  tree.write("ZELK.LOG", "");
  run.log.level = 4;
  ASSERT_TRUE(openLog(run, "ZELK.LOG", 1));
  host.setClock(Date{22, 12, 2026, 2}, TimeOfDay{23, 59, 58, 50});
  auto line = [&](int level, const char* address) {
    writeLog(run, kDuplicateLog, level, {address});
  };
  line(3, "2:2490/1");
  line(3, "2:2490/2");
  line(2, "2:2490/3");
  host.advanceHundredths(30);  // the same second
  line(2, "2:2490/4");
  host.advanceHundredths(30);
  line(2, "2:2490/5");
  run.log.type = 2;
  line(2, "2:2490/6");
  run.state.today = Date{23, 12, 2026, 3};
  line(2, "2:2490/7");
  flushLog(run);
  const std::string log = tree.read("ZELK.LOG");
  EXPECT_EQ(
      "- 23:59:58  Doppelte Eintragung für 2:2490/1 wurde ignoriert\n"
      "- 23:59:58  Doppelte Eintragung für 2:2490/2 wurde ignoriert\n"
      "+ 23:59:58  Doppelte Eintragung für 2:2490/3 wurde ignoriert\n"
      "+ 23:59:58  Doppelte Eintragung für 2:2490/4 wurde ignoriert\n"
      "+ 23:59:59  Doppelte Eintragung für 2:2490/5 wurde ignoriert\n"
      "+ 22 Dec 23:59:59 Zelk Doppelte Eintragung für 2:2490/6 wurde ignoriert\n"
      "+ 23 Dec 23:59:59 Zelk Doppelte Eintragung für 2:2490/7 wurde ignoriert\n",
      cp437ToUtf8(log.substr(log.find("- 23:59:58"))));
}

// The quick line of an entry with one "%s" is the line writeLog makes, in
// either language; an entry of other conversions, or a text that must be
// made safe to show, goes the general way.
TEST_F(LogLineTest, AQuickLineIsTheLineWriteLogMakes) {
  tree.write("ZELK.LOG", "");
  run.log.level = 4;
  ASSERT_TRUE(openLog(run, "ZELK.LOG", 1));
  host.setClock(Date{22, 12, 2026, 2}, TimeOfDay{12, 0, 0, 0});
  const auto written = [&] {
    flushLog(run);
    const std::string log = tree.read("ZELK.LOG");
    tree.write("ZELK.LOG", "");
    return log;
  };
  written();
  for (const Language language : {Language::German, Language::English}) {
    const CatalogueLanguageScope scope(language);
    for (const int entry : {kDuplicateLog, kUpdateFileLog, kSkipLog}) {
      for (const char* text : {"2:2490/100", "Zeile\x01zwei", ""}) {
        SCOPED_TRACE(::testing::Message() << "entry " << entry << ", text " << text);
        if (entry == kSkipLog) {  // two conversions: one text does not fit
          EXPECT_ANY_THROW(QuickLogLine(entry).write(run, 3, text));
          EXPECT_ANY_THROW(writeLog(run, entry, 3, {text}));
          written();
          continue;
        }
        QuickLogLine(entry).write(run, 3, text);
        const std::string quick = written();
        writeLog(run, entry, 3, {text});
        EXPECT_EQ(written(), quick);
        EXPECT_NE(std::string::npos, quick.find("- 12:00:00  ")) << quick;
      }
    }
  }
}

// A phase that logs a line for each of many entries has its blocks
// written while it goes on: at its end the log holds every line in order,
// in CP437 and in UTF-8.
TEST_F(LogLineTest, AManyLinedPhaseReachesTheLogWholeAndInOrder) {
  run.log.level = 4;
  host.setClock(Date{22, 12, 2026, 2}, TimeOfDay{12, 0, 0, 0});
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "CP437");
    tree.write("ZELK.LOG", "");
    ASSERT_TRUE(openLog(run, "ZELK.LOG", 1));
    run.log.utf8 = utf8;
    flushLog(run);
    tree.write("ZELK.LOG", "");
    const QuickLogLine duplicate(kDuplicateLog);
    constexpr int kLines = 30000;  // some 2 MB: several blocks
    for (int i = 0; i < kLines; ++i) duplicate.write(run, 3, "2:2490/" + std::to_string(i));
    flushLog(run);
    std::string log = tree.read("ZELK.LOG");
    if (!utf8) log = cp437ToUtf8(log);
    size_t at = 0;
    for (int i = 0; i < kLines; ++i) {
      const std::string line =
          "- 12:00:00  Doppelte Eintragung für 2:2490/" + std::to_string(i) + " wurde ignoriert\n";
      ASSERT_EQ(log.compare(at, line.size(), line), 0) << "line " << i;
      at += line.size();
    }
    EXPECT_EQ(at, log.size());
    closeLog(run);
  }
}

}  // namespace
}  // namespace zelk
