// The nodelist flag definitions: which flags and baud rates the network
// accepts, what they mean, which flags make others redundant and which are
// to be rewritten.
#ifndef ZELK_CONFIG_FLAGS_H_
#define ZELK_CONFIG_FLAGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "config/keyword_file.h"

namespace zelk {

struct Run;

struct FlagEntry {
  std::string flag;
  std::string description;  // or, for REPLACE, the replacement
};

// A LOGIC rule: the flag makes its includes redundant.
struct LogicRule {
  static constexpr size_t kMaxIncludes = 16;
  static constexpr size_t kMaxFlagLength = 8;
  std::string flag;                   // at most 8 characters
  std::vector<std::string> includes;  // at most 16, each at most 8 characters
};

struct FlagDefinitions {
  std::vector<FlagEntry> CALL;
  std::vector<FlagEntry> MAILER;
  std::vector<FlagEntry> ENTRY;
  std::vector<FlagEntry> SPECIAL;
  std::vector<FlagEntry> REPLACE;
  std::vector<uint16_t> BAUD;
  std::vector<LogicRule> LOGIC;
};

// The keyword table of the flag definitions file.
KeywordTable flagDefinitionsTable();

// Builds the rules from the LOGIC lines (flag and comma list of each) and
// expands them so that each rule lists everything it makes redundant.
// Returns false with `failedFlag` set when a rule would get more than 16
// includes.
bool buildLogicRules(const std::vector<std::pair<std::string, std::string>>& lines,
                     std::vector<LogicRule>& rules, std::string& failedFlag);

}  // namespace zelk

#endif  // ZELK_CONFIG_FLAGS_H_
