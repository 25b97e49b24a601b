// The phone, baud rate and flag rules of a nodelist system line.
#include "intake/field_rules.h"

#include <algorithm>
#include <charconv>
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

// Appends the report line of a catalogue entry with its arguments and counts
// the warning.
void warn(std::string& report, uint16_t& warningCount, const std::string& format,
          std::initializer_list<FormatArg> args) {
  appendFormatted(report, format, args);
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
  uint64_t key;   // the text's bytes, zero bytes after it
  uint32_t slot;  // its slot in the table (a free one when it is in no table)
  uint8_t length;
  uint8_t kinds;  // FieldRules kinds of the text, 0 when it is in no table

  const char* text() const { return reinterpret_cast<const char*>(&key); }
  std::string_view view() const { return {text(), length}; }
};

size_t slotOf(const FieldRules& rules, uint64_t key) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> rules.shift);
}

// The index of a flag text's slot in the table, or of the free slot where
// it would go.
size_t findSlot(const FieldRules& rules, uint64_t key, size_t length) {
  size_t i = slotOf(rules, key);
  const FieldRules::Slot* slots = rules.slots.data();
  const size_t mask = (size_t{1} << (64 - rules.shift)) - 1;  // the table's size less 1
  for (;;) {
    const FieldRules::Slot& slot = slots[i];
    if (slot.length == 0 || (slot.key == key && slot.length == length)) return i;
    i = (i + 1) & mask;
  }
}

// Looks up the flag's kinds by its key and length.
void lookUp(Flag& flag, const FieldRules& rules) {
  flag.kinds = 0;
  flag.slot = 0;
  if (flag.length == 0) return;
  flag.slot = static_cast<uint32_t>(findSlot(rules, flag.key, flag.length));
  flag.kinds = rules.slots[flag.slot].kinds;
}

void setFlag(Flag& flag, std::string_view text, const FieldRules& rules) {
  flag.length = static_cast<uint8_t>(std::min(text.size(), kMaxFlagChars));
  flag.key = keyOf(text.data(), flag.length);
  lookUp(flag, rules);
}

void appendPhone(LineKind kind, int32_t lineNumber, std::string_view phone, bool unpublished,
                 std::string& out, std::string& report, uint16_t& warningCount) {
  if (!phone.empty() && phone[0] == '-') {
    bool unpublishedWord = phone.size() >= kUnpublishedChars;
    for (size_t i = 0; unpublishedWord && i < kUnpublishedChars; ++i)
      unpublishedWord = cp437Upper(static_cast<unsigned char>(phone[i])) ==
                        cp437Upper(static_cast<unsigned char>(kUnpublished[i]));
    if (kind != LineKind::Pvt && kind != LineKind::Point) {
      warn(report, warningCount, catalogueText(156), {Long(lineNumber)});
    } else if (unpublishedWord) {
      out += kUnpublished;
    } else if (unpublished) {
      warn(report, warningCount, catalogueText(157), {Long(lineNumber)});
      out += kUnpublished;
    }
    return;
  }
  if (phone.empty() || phone[0] < '1' || phone[0] > '9') {
    warn(report, warningCount, catalogueText(158), {Long(lineNumber)});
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
      warn(report, warningCount, format, {Long(lineNumber), Long(rate), Long(used)});
    }
  }
  char digits[12];
  const auto written = std::to_chars(digits, digits + sizeof digits, used);
  out.append(digits, static_cast<size_t>(written.ptr - digits));
}

void appendFlags(int32_t lineNumber, std::string_view text, const FieldRules& rules,
                 std::string& out, std::string& report, uint16_t& warningCount) {
  if (text.empty()) return;
  const FlagDefinitions& defs = *rules.flags;
  // The working list, in line order: room for every flag of a line as the
  // checker reads it, and beyond that a vector for longer texts.
  Flag list[kListRoom];
  size_t count = 0;
  std::vector<Flag> more;
  const char* p = text.data();
  const size_t n = text.size();
  // Each field upper case and cut to 8 characters as it is read; empty
  // fields are dropped.
  for (size_t start = 0; start <= n;) {
    char upper[kMaxFlagChars] = {};
    size_t i = start;
    for (; i < n && p[i] != ','; ++i)
      if (i - start < kMaxFlagChars)
        upper[i - start] = static_cast<char>(cp437Upper(static_cast<unsigned char>(p[i])));
    const size_t length = i - start;
    if (length > 0) {
      if (length > kMaxFlagChars) {
        const std::string whole = cp437ToUpper(std::string(text.substr(start, length)));
        warn(report, warningCount, catalogueText(160), {Long(lineNumber), whole});
      }
      Flag flag;
      std::memcpy(&flag.key, upper, sizeof flag.key);
      flag.length = static_cast<uint8_t>(std::min(length, kMaxFlagChars));
      lookUp(flag, rules);
      if (count < kListRoom)
        list[count++] = flag;
      else
        more.push_back(flag);
    }
    start = i + 1;
  }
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
    const FieldRules::Slot& slot = rules.slots[flags[i].slot];
    const FieldRules::Text* first = rules.includes.data() + slot.firstInclude;
    const FieldRules::Text* last = first + slot.includeCount;
    for (size_t j = 0; j < count; ++j) {
      if (j == i || flags[j].length == 0) continue;
      for (const FieldRules::Text* include = first; include != last; ++include) {
        if (flags[j].key == include->key && flags[j].length == include->length) {
          flags[j].length = 0;
          break;
        }
      }
    }
  }

  // The kept flags, each with its comma, gathered and appended in pieces.
  char written[kListRoom * (kMaxFlagChars + 1)];
  size_t used = 0;
  auto writeGroup = [&](uint8_t group, bool firstOnly) {
    for (size_t i = 0; i < count; ++i) {
      Flag& flag = flags[i];
      if (flag.length == 0 || !(flag.kinds & group)) continue;
      if (used + 1 + kMaxFlagChars > sizeof written) {
        out.append(written, used);
        used = 0;
      }
      written[used] = ',';
      std::memcpy(written + used + 1, flag.text(), kMaxFlagChars);
      used += 1 + flag.length;
      flag.length = 0;
      if (firstOnly) return;
    }
  };
  writeGroup(FieldRules::kCall, false);
  writeGroup(FieldRules::kMailer, true);
  writeGroup(FieldRules::kEntry, false);
  writeGroup(FieldRules::kSpecial, false);
  out.append(written, used);

  std::string leftOver;
  for (size_t i = 0; i < count; ++i) {
    if (flags[i].length == 0) continue;
    leftOver += flags[i].view();
    leftOver += ' ';
  }
  if (!leftOver.empty())
    warn(report, warningCount, catalogueText(162), {Long(lineNumber), leftOver});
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
    slot.length = static_cast<uint8_t>(text.size());
    slot.kinds |= kind;
  };
  for (const FlagEntry& e : flags.CALL) add(e.flag, FieldRules::kCall);
  for (const FlagEntry& e : flags.MAILER) add(e.flag, FieldRules::kMailer);
  for (const FlagEntry& e : flags.ENTRY) add(e.flag, FieldRules::kEntry);
  for (const FlagEntry& e : flags.SPECIAL) add(e.flag, FieldRules::kSpecial);
  for (const FlagEntry& e : flags.REPLACE) add(e.flag, FieldRules::kReplaced);
  for (const LogicRule& r : flags.LOGIC) add(r.flag, FieldRules::kLogic);
  // The includes of all rules of a flag side by side, in the order of the
  // rules; an include longer than 8 characters or empty never equals a kept
  // flag.
  std::vector<bool> gathered(size, false);
  for (size_t r = 0; r < flags.LOGIC.size(); ++r) {
    const std::string& flag = flags.LOGIC[r].flag;
    if (flag.empty() || flag.size() > kMaxFlagChars) continue;
    const size_t index = findSlot(rules, keyOf(flag.data(), flag.size()), flag.size());
    if (gathered[index]) continue;
    gathered[index] = true;
    FieldRules::Slot& slot = rules.slots[index];
    slot.firstInclude = static_cast<uint32_t>(rules.includes.size());
    for (size_t same = r; same < flags.LOGIC.size(); ++same) {
      if (flags.LOGIC[same].flag != flag) continue;
      for (const std::string& include : flags.LOGIC[same].includes) {
        if (include.empty() || include.size() > kMaxFlagChars) continue;
        FieldRules::Text text;
        text.key = keyOf(include.data(), include.size());
        text.length = static_cast<uint8_t>(include.size());
        rules.includes.push_back(text);
      }
    }
    slot.includeCount = static_cast<uint32_t>(rules.includes.size()) - slot.firstInclude;
  }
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
  // The end of the field that starts at `from`: its comma, or the end.
  auto fieldEnd = [&fields](size_t from) {
    while (from < fields.size() && fields[from] != ',') ++from;
    return from;
  };
  const size_t phoneEnd = fieldEnd(0);
  appendPhone(kind, lineNumber, fields.substr(0, phoneEnd), rules.unpublished, out, report,
              warningCount);
  out += ',';
  std::string_view baud;
  std::string_view flagText;
  if (phoneEnd < fields.size()) {
    const size_t baudStart = phoneEnd + 1;
    const size_t baudEnd = fieldEnd(baudStart);
    baud = fields.substr(baudStart, baudEnd - baudStart);
    if (baudEnd < fields.size()) flagText = fields.substr(baudEnd + 1);
  }
  appendBaud(lineNumber, baud, rules.flags->BAUD, out, report, warningCount);
  appendFlags(lineNumber, flagText, rules, out, report, warningCount);
}

}  // namespace zelk
