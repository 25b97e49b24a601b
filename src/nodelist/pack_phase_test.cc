// The packer's command line: splitting without a shell, and the archive's
// name beside the nodelist. Whole packing runs are in tests/segment_test.cc.
#include "nodelist/pack_phase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodelist/run_external.h"

namespace zelk {
namespace {

TEST(SplitCommandTest, EverySeparatorEndsAPart) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(splitCommand("ARCHIVER -m C:\\NL\\NODELIST.Z75 C:\\NL\\NODELIST.075"),
            (Parts{"ARCHIVER", "-m", "C:\\NL\\NODELIST.Z75", "C:\\NL\\NODELIST.075"}));
  EXPECT_EQ(splitCommand("zip  -j"), (Parts{"zip", "", "-j"}));
  EXPECT_EQ(splitCommand("zip\t-j "), (Parts{"zip", "-j", ""}));
  EXPECT_EQ(splitCommand(""), (Parts{""}));
}

TEST(ArchivePathTest, FirstDigitOfTheDayNumberBecomesTheLetter) {
  EXPECT_EQ(archivePathOf("C:\\NL\\NODELIST.075", 'Z'), "C:\\NL\\NODELIST.Z75");
  EXPECT_EQ(archivePathOf("nodelist\\NET2490.352", 'A'), "nodelist\\NET2490.A52");
}

}  // namespace
}  // namespace zelk
