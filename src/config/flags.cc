// The nodelist flag definitions file and the tables built from it. Phase 2,
// which reads the file, is in config/config_phase.cc.
#include "config/flags.h"

#include "common/text.h"

namespace zelk {

namespace {

// Without the list mark a second CALL line would be refused as a duplicate keyword.
constexpr uint8_t kTextList = static_cast<uint8_t>(ValueKind::Text) | kListMark;
constexpr uint8_t kWordList = static_cast<uint8_t>(ValueKind::Word) | kListMark;

ConfigKeyword row(const char* name, uint8_t kind, uint16_t required) {
  ConfigKeyword k;
  k.name = name;
  k.kind = kind;
  k.required = required;
  return k;
}

bool holds(const LogicRule& rule, const std::string& flag) {
  for (const std::string& f : rule.includes)
    if (f == flag) return true;
  return false;
}

}  // namespace

// Two adjacent rows of one name take the first and second word of the same line, so a pair must
// stay together. Where 0 is required, a missing word is stored as an empty text, which keeps both
// rows equally long.
KeywordTable flagDefinitionsTable() {
  return {
      row("CALL", kTextList, 1),    row("CALL", kTextList, 1),    row("MAILER", kTextList, 1),
      row("MAILER", kTextList, 1),  row("ENTRY", kTextList, 1),   row("ENTRY", kTextList, 1),
      row("SPECIAL", kTextList, 0), row("SPECIAL", kTextList, 0), row("LOGIC", kTextList, 0),
      row("LOGIC", kTextList, 0),   row("REPLACE", kTextList, 0), row("REPLACE", kTextList, 0),
      row("BAUD", kWordList, 1),
  };
}

bool buildLogicRules(const std::vector<std::pair<std::string, std::string>>& lines,
                     std::vector<LogicRule>& rules, std::string& failedFlag) {
  rules.clear();
  for (const auto& [flag, list] : lines) {
    LogicRule rule;
    rule.flag = flag.substr(0, LogicRule::kMaxFlagLength);
    size_t start = 0;
    // A list ending in a comma gets one more pass: "A,B," reaches start 4, equal to its size, and
    // the empty piece is dropped.
    while (start <= list.size()) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      // Cut to the same length as the flag, so that a long name still matches its rule in the
      // expansion.
      const std::string piece =
          list.substr(start, comma - start).substr(0, LogicRule::kMaxFlagLength);
      if (!piece.empty()) {
        if (rule.includes.size() == LogicRule::kMaxIncludes) {
          failedFlag = rule.flag;
          return false;
        }
        rule.includes.push_back(piece);
      }
      start = comma + 1;
    }
    rules.push_back(rule);
  }
  // Each rule takes over the includes of every other rule it includes,
  // directly or through the includes appended on the way.
  for (size_t r = 0; r < rules.size(); ++r) {
    // The size is read anew on each pass, so appended includes are followed too. This ends because
    // a name already held is not added again and a rule stops at 16.
    for (size_t i = 0; i < rules[r].includes.size(); ++i) {
      // A copy, because the push_back below may move the strings of this vector.
      const std::string include = rules[r].includes[i];
      for (size_t s = 0; s < rules.size(); ++s) {
        // Skipping the rule itself also keeps the loop below from growing the list it walks.
        if (s == r || rules[s].flag != include) continue;
        for (const std::string& more : rules[s].includes) {
          if (holds(rules[r], more)) continue;
          if (rules[r].includes.size() == LogicRule::kMaxIncludes) {
            failedFlag = rules[r].flag;
            return false;
          }
          rules[r].includes.push_back(more);
        }
      }
    }
  }
  return true;
}

}  // namespace zelk
