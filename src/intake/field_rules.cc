// The phone, baud rate and flag rules of a nodelist system line.
#include "intake/field_rules.h"

#include <charconv>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/cp437.h"
#include "run/catalogue.h"

namespace zelk {

namespace {

const char kUnpublished[] = "-unpublished-";
constexpr size_t kUnpublishedChars = sizeof kUnpublished - 1;

// A line of 254 characters holds fewer flags than this.
constexpr size_t kListRoom = 128;

void warn(std::string& report, uint16_t& warningCount, const std::string& line) {
  report += line;
  countOne(warningCount);
}

// The bytes of a flag of at most 8 characters as one key.
uint64_t keyOf(const char* text, size_t length) {
  uint64_t key = 0;
  std::memcpy(&key, text, length);
  return key;
}

// One flag of the working list; length 0 means emptied.
struct Flag {
  char text[kMaxFlagChars];
  uint8_t length;
  uint8_t kinds;  // FieldRules kinds of the text, 0 when it is in no table

  std::string_view view() const { return {text, length}; }
};

size_t slotOf(const FieldRules& rules, uint64_t key) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> rules.shift);
}

// The index of a flag text's slot in the table, or of the free slot where
// it would go.
size_t findSlot(const FieldRules& rules, uint64_t key, size_t length) {
  size_t i = slotOf(rules, key);
  for (;;) {
    const FieldRules::Slot& slot = rules.slots[i];
    if (slot.known.length == 0 || (slot.key == key && slot.known.length == length)) return i;
    i = (i + 1) & (rules.slots.size() - 1);
  }
}

void setFlag(Flag& flag, std::string_view text, const FieldRules& rules) {
  flag.length = static_cast<uint8_t>(std::min(text.size(), kMaxFlagChars));
  std::memcpy(flag.text, text.data(), flag.length);
  flag.kinds = 0;
  if (flag.length == 0) return;
  flag.kinds = rules.slots[findSlot(rules, keyOf(flag.text, flag.length), flag.length)].known.kinds;
}

void appendPhone(LineKind kind, int32_t lineNumber, std::string_view phone, bool unpublished,
                 std::string& out, std::string& report, uint16_t& warningCount) {
  if (!phone.empty() && phone[0] == '-') {
    bool unpublishedWord = phone.size() >= kUnpublishedChars;
    for (size_t i = 0; unpublishedWord && i < kUnpublishedChars; ++i)
      unpublishedWord = cp437Upper(static_cast<unsigned char>(phone[i])) ==
                        cp437Upper(static_cast<unsigned char>(kUnpublished[i]));
    if (kind != LineKind::Pvt && kind != LineKind::Point) {
      warn(report, warningCount, catalogueMessage(156, {Long(lineNumber)}));
    } else if (unpublishedWord) {
      out += kUnpublished;
    } else if (unpublished) {
      warn(report, warningCount, catalogueMessage(157, {Long(lineNumber)}));
      out += kUnpublished;
    }
    return;
  }
  if (phone.empty() || phone[0] < '1' || phone[0] > '9') {
    warn(report, warningCount, catalogueMessage(158, {Long(lineNumber)}));
    out += kUnpublished;
    return;
  }
  out += phone;
}

// The digits at the start of the field as an unsigned number (no digits
// give 0); a number too large for 32 bits stops at the largest one.
uint32_t leadingUnsigned(std::string_view field) {
  uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

void appendBaud(int32_t lineNumber, std::string_view field, const std::vector<uint16_t>& rates,
                std::string& out, std::string& report, uint16_t& warningCount) {
  const uint32_t rate = leadingUnsigned(field);
  uint32_t used = rate;
  if (!rates.empty()) {
    bool listed = false;
    if (rate != 0) {
      for (uint16_t r : rates) listed = listed || r == rate;
    }
    if (!listed) {
      used = rates.back();
      if (rate == 0) {
        used = rates.front();
      } else {
        for (uint16_t r : rates) {
          if (r >= rate) {
            used = r;
            break;
          }
        }
      }
      // The numbers are shown as read, also beyond 16 bits.
      static const std::string format = widenedCatalogueText(159);
      warn(report, warningCount, formatText(format, {Long(lineNumber), Long(rate), Long(used)}));
    }
  }
  char digits[12];
  const auto written = std::to_chars(digits, digits + sizeof digits, used);
  out.append(digits, static_cast<size_t>(written.ptr - digits));
}

void appendFlags(int32_t lineNumber, std::string_view text, const FieldRules& rules,
                 std::string& out, std::string& report, uint16_t& warningCount) {
  const FlagDefinitions& defs = *rules.flags;
  // The working list, in line order: room for every flag of a line as the
  // checker reads it, and beyond that a vector for longer texts.
  Flag list[kListRoom];
  size_t count = 0;
  std::vector<Flag> more;
  auto take = [&](size_t start, size_t end) {
    if (end == start) return;  // empty fields are dropped
    const size_t length = end - start;
    char upper[kMaxFlagChars];
    for (size_t i = 0; i < length && i < kMaxFlagChars; ++i)
      upper[i] = static_cast<char>(cp437Upper(static_cast<unsigned char>(text[start + i])));
    if (length > kMaxFlagChars) {
      const std::string whole = cp437ToUpper(std::string(text.substr(start, length)));
      warn(report, warningCount, catalogueMessage(160, {Long(lineNumber), whole}));
    }
    Flag flag;
    setFlag(flag, std::string_view(upper, std::min(length, kMaxFlagChars)), rules);
    if (count < kListRoom)
      list[count++] = flag;
    else
      more.push_back(flag);
  };
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ',') continue;
    take(start, i);
    start = i + 1;
  }
  take(start, text.size());
  if (count == 0) return;
  Flag* flags = list;
  if (!more.empty()) {
    more.insert(more.begin(), list, list + count);
    flags = more.data();
    count = more.size();
  }

  for (size_t i = 0; i < count; ++i) {
    if (!(flags[i].kinds & FieldRules::kReplaced)) continue;
    for (const FlagEntry& pair : defs.REPLACE) {
      if (flags[i].length != 0 && flags[i].view() == pair.flag)
        setFlag(flags[i], pair.description, rules);
    }
  }

  // A rule empties the other entries that its flag makes redundant, never
  // the entry whose turn it is (rules that name each other include their
  // own flag after expansion).
  for (size_t i = 0; i < count; ++i) {
    if (flags[i].length == 0 || !(flags[i].kinds & FieldRules::kLogic)) continue;
    for (const LogicRule& rule : defs.LOGIC) {
      if (flags[i].view() != rule.flag) continue;
      for (size_t j = 0; j < count; ++j) {
        if (j == i || flags[j].length == 0) continue;
        for (const std::string& include : rule.includes) {
          if (flags[j].view() == include) {
            flags[j].length = 0;
            break;
          }
        }
      }
    }
  }

  auto writeGroup = [&](uint8_t group, bool firstOnly) {
    for (size_t i = 0; i < count; ++i) {
      Flag& flag = flags[i];
      if (flag.length == 0 || !(flag.kinds & group)) continue;
      out += ',';
      out += flag.view();
      flag.length = 0;
      if (firstOnly) return;
    }
  };
  writeGroup(FieldRules::kCall, false);
  writeGroup(FieldRules::kMailer, true);
  writeGroup(FieldRules::kEntry, false);
  writeGroup(FieldRules::kSpecial, false);

  std::string leftOver;
  for (size_t i = 0; i < count; ++i) {
    if (flags[i].length == 0) continue;
    leftOver += flags[i].view();
    leftOver += ' ';
  }
  if (!leftOver.empty())
    warn(report, warningCount, catalogueMessage(162, {Long(lineNumber), leftOver}));
}

}  // namespace

FieldRules prepareFieldRules(const FlagDefinitions& flags, bool unpublished) {
  FieldRules rules;
  rules.flags = &flags;
  rules.unpublished = unpublished;
  const size_t texts = flags.CALL.size() + flags.MAILER.size() + flags.ENTRY.size() +
                       flags.SPECIAL.size() + flags.REPLACE.size() + flags.LOGIC.size();
  size_t size = 16;
  rules.shift = 60;
  while (size < 4 * texts) {
    size *= 2;
    --rules.shift;
  }
  rules.slots.assign(size, FieldRules::Slot{});
  // A text longer than 8 characters never equals a flag of the list.
  auto add = [&](const std::string& text, uint8_t kind) {
    if (text.empty() || text.size() > kMaxFlagChars) return;
    const uint64_t key = keyOf(text.data(), text.size());
    FieldRules::Slot& slot = rules.slots[findSlot(rules, key, text.size())];
    slot.key = key;
    slot.known.length = static_cast<uint8_t>(text.size());
    slot.known.kinds |= kind;
  };
  for (const FlagEntry& e : flags.CALL) add(e.flag, FieldRules::kCall);
  for (const FlagEntry& e : flags.MAILER) add(e.flag, FieldRules::kMailer);
  for (const FlagEntry& e : flags.ENTRY) add(e.flag, FieldRules::kEntry);
  for (const FlagEntry& e : flags.SPECIAL) add(e.flag, FieldRules::kSpecial);
  for (const FlagEntry& e : flags.REPLACE) add(e.flag, FieldRules::kReplaced);
  for (const LogicRule& r : flags.LOGIC) add(r.flag, FieldRules::kLogic);
  return rules;
}

std::string widenedCatalogueText(int entry) {
  std::string text = catalogueText(entry);
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '%') {
      ++i;
    } else if (text[i + 1] == 'd' || text[i + 1] == 'u') {
      text.insert(i + 1, 1, 'l');
      i += 2;
    }
  }
  return text;
}

void rewriteFields(LineKind kind, int32_t lineNumber, std::string_view fields,
                   const FieldRules& rules, std::string& out, std::string& report,
                   uint16_t& warningCount) {
  const size_t phoneEnd = std::min(fields.find(','), fields.size());
  appendPhone(kind, lineNumber, fields.substr(0, phoneEnd), rules.unpublished, out, report,
              warningCount);
  out += ',';
  std::string_view baud;
  std::string_view flagText;
  if (phoneEnd < fields.size()) {
    const size_t baudStart = phoneEnd + 1;
    const size_t baudEnd = std::min(fields.find(',', baudStart), fields.size());
    baud = fields.substr(baudStart, baudEnd - baudStart);
    if (baudEnd < fields.size()) flagText = fields.substr(baudEnd + 1);
  }
  appendBaud(lineNumber, baud, rules.flags->BAUD, out, report, warningCount);
  appendFlags(lineNumber, flagText, rules, out, report, warningCount);
}

}  // namespace zelk
