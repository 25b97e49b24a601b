/*
 * Runs small rule sets through buildLogicRules and compares the resulting includes, in order, for
 * splitting, expansion and the limit of 16. Sets that must succeed go through build, which reports
 * the failing flag; the limit test calls the function directly because it also expects refusals.
 */
#include "config/flags.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;
using Includes = std::vector<std::string>;

std::vector<LogicRule> build(const Lines& lines) {
  std::vector<LogicRule> rules;
  std::string failed;
  EXPECT_TRUE(buildLogicRules(lines, rules, failed)) << failed;
  return rules;
}

TEST(LogicRulesTest, IncludesAreSplitAtCommasAndCut) {
  const auto rules = build({{"V32BISFAST", "A,B,,C"}, {"X", "A,B,"}, {"Y", "LONGFLAGNAME"}});
  EXPECT_EQ("V32BISFA", rules[0].flag);
  EXPECT_EQ((Includes{"A", "B", "C"}), rules[0].includes);
  EXPECT_EQ((Includes{"A", "B"}), rules[1].includes);
  EXPECT_EQ((Includes{"LONGFLAG"}), rules[2].includes);
}

TEST(LogicRulesTest, ExpansionFollowsOtherRules) {
  const auto rules = build({{"P", "Q"}, {"Q", "R1,R2"}});
  EXPECT_EQ((Includes{"Q", "R1", "R2"}), rules[0].includes);
  EXPECT_EQ((Includes{"R1", "R2"}), rules[1].includes);
}

// A gets C from B and then D by following C, although B itself has not been expanded yet.
TEST(LogicRulesTest, ChainsAreFollowedThroughAppendedIncludes) {
  const auto rules = build({{"A", "B"}, {"B", "C"}, {"C", "D"}});
  EXPECT_EQ((Includes{"B", "C", "D"}), rules[0].includes);
}

// P takes its own name over from Q, then finds only its own rule under that name, which is
// skipped.
TEST(LogicRulesTest, RulesNamingEachOtherStop) {
  const auto rules = build({{"P", "Q"}, {"Q", "P"}});
  EXPECT_EQ((Includes{"Q", "P"}), rules[0].includes);
  EXPECT_EQ((Includes{"P", "Q"}), rules[1].includes);
}

TEST(LogicRulesTest, SixteenIncludesAreTheLimit) {
  std::string sixteen = "I1";
  for (int i = 2; i <= 16; ++i) sixteen += ",I" + std::to_string(i);
  std::vector<LogicRule> rules;
  std::string failed;
  EXPECT_TRUE(buildLogicRules({{"P", sixteen}}, rules, failed));
  EXPECT_EQ(16u, rules[0].includes.size());

  EXPECT_FALSE(buildLogicRules({{"P", sixteen + ",I17"}}, rules, failed));
  EXPECT_EQ("P", failed);

  // The seventeenth arrives through the expansion.
  EXPECT_FALSE(buildLogicRules({{"P", sixteen}, {"I1", "X"}}, rules, failed));
  // The flag reported is that of the rule that overflows, P, and not I1, whose X is one too many.
  EXPECT_EQ("P", failed);
}

}  // namespace
}  // namespace zelk
