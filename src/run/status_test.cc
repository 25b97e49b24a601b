/*
 * Checks the console lines left by sequences of status texts that start a line, continue one or
 * rewrite one. The tests drive showStatus through the fixture's run and compare the whole list of
 * lines, so text wrongly left over from an earlier status counts as a failure too.
 */
#include <gtest/gtest.h>

#include "host/fake_host.h"
#include "run/catalogue_names.h"
#include "run/run.h"
#include "support/temp_tree.h"
#include "support/unit_run.h"

namespace zelk {
namespace {

class StatusTest : public ::testing::Test, public testing::UnitRun {};

TEST_F(StatusTest, ContinueTextsReplaceEachOtherAfterTheLastPlacedText) {
  showStatus(run, kCheckingUpdateStatus, StatusPlacement::NewIndent, {Long(2), Long(240), Long(5)});
  showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(1)});
  showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(12)});
  showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(3)});
  // The empty first entry is the line the console was on before NewIndent began another. Going
  // from 12 back to 3 shows that a shorter count leaves no digit behind.
  EXPECT_EQ((std::vector<std::string>{"", "  Bearbeite Update von 2:240/5, , Zeile 3"}),
            consoleLines());
}

TEST_F(StatusTest, OkFollowsItsOpeningLine) {
  showStatus(run, kReadingConfigStatus, StatusPlacement::NewBullet, {"ZELK.INI"});
  showStatus(run, kOkStatus, StatusPlacement::Continue);
  EXPECT_EQ((std::vector<std::string>{"", "■ Lese ZELK.INI und initialisiere Basisdaten... ok"}),
            consoleLines());
}

TEST_F(StatusTest, RewriteReplacesTheCurrentLine) {
  showStatus(run, kSearchStatus, StatusPlacement::NewBullet, {"2:2490/100"});
  showStatus(run, kFoundStatus, StatusPlacement::Rewrite, {"X.UPD"});
  showStatus(run, kInvalidArgumentStatus, StatusPlacement::NewBullet, {"foo"});
  EXPECT_EQ((std::vector<std::string>{"", "■ Gefunden: X.UPD",
                                      "■ Ungültiger Parameter 'foo', werde ihn ignorieren"}),
            consoleLines());
}

TEST_F(StatusTest, ContinueAfterRewriteStartsWhereTheRewrittenTextEnded) {
  showStatus(run, kFoundStatus, StatusPlacement::Rewrite, {"LANGER_NAME.UPD"});
  showStatus(run, kFoundStatus, StatusPlacement::Rewrite, {"A.UPD"});
  showStatus(run, kUpdateStampStatus, StatusPlacement::Continue, {"2:2490/1", "ok"});
  // No empty entry comes first here, since Rewrite stays on the current line. The stamp follows
  // the short A.UPD, not the column where LANGER_NAME.UPD ended.
  EXPECT_EQ((std::vector<std::string>{"■ Gefunden: A.UPD [2:2490/1], ok"}), consoleLines());
}

}  // namespace
}  // namespace zelk
