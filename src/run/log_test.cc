#include <gtest/gtest.h>

#include "host/cp437.h"
#include "host/fake_host.h"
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

}  // namespace
}  // namespace zelk
