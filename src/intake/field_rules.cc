// The phone, baud rate and flag rules of a nodelist system line.
#include "intake/field_rules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "host/cp437.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"

namespace zelk {

namespace {

const char kUnpublished[] = "-unpublished-";
const char kUnpublishedToday[] = "-Unpublished-";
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

void appendPhone(LineKind kind, int32_t lineNumber, std::string_view phone, const FieldRules& rules,
                 std::string& out, std::string& report, uint16_t& warningCount) {
  // Today's lists spell the word as FTS-5000 does.
  const char* const unpublishedText = rules.fts5000 ? kUnpublishedToday : kUnpublished;
  if (!phone.empty() && phone[0] == '-') {
    bool unpublishedWord = phone.size() >= kUnpublishedChars;
    // Today's spelling as it stands needs no look at each letter's case.
    const bool asWritten =
        unpublishedWord && std::memcmp(phone.data(), unpublishedText, kUnpublishedChars) == 0;
    for (size_t i = 0; unpublishedWord && !asWritten && i < kUnpublishedChars; ++i)
      unpublishedWord = cp437Upper(static_cast<unsigned char>(phone[i])) ==
                        cp437Upper(static_cast<unsigned char>(kUnpublished[i]));
    if (rules.fts5000 && unpublishedWord) {
      // An Internet-only system of any kind has no phone.
      out += unpublishedText;
    } else if (kind != LineKind::Pvt && kind != LineKind::Point) {
      warn(report, warningCount, catalogueText(kUnpublishedReport), {Long(lineNumber)});
    } else if (unpublishedWord) {
      out += unpublishedText;
    } else if (rules.unpublished) {
      warn(report, warningCount, catalogueText(kPointPhoneReport), {Long(lineNumber)});
      out += unpublishedText;
    }
    return;
  }
  if (phone.empty() || phone[0] < '1' || phone[0] > '9') {
    warn(report, warningCount, catalogueText(kPhoneReport), {Long(lineNumber)});
    out += unpublishedText;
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
    if (rate != 0) listed = std::find(rates.begin(), rates.end(), rate) != rates.end();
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
      static const std::string format = widenedCatalogueText(kBaudRateReport);
      warn(report, warningCount, format, {Long(lineNumber), Long(rate), Long(used)});
    }
  }
  char digits[12];
  const auto written = std::to_chars(digits, digits + sizeof digits, used);
  out.append(digits, static_cast<size_t>(written.ptr - digits));
}

// The working list of a line's flags: its first kListRoom entries in
// place, and only those of a longer text on the heap.
template <typename T>
class WorkingList {
 public:
  void push(const T& entry) {
    if (count_ < kListRoom) {
      local_[count_++] = entry;
      return;
    }
    if (more_.empty()) more_.assign(local_, local_ + count_);
    more_.push_back(entry);
    ++count_;
  }
  T* data() { return more_.empty() ? local_ : more_.data(); }
  size_t size() const { return count_; }

 private:
  T local_[kListRoom];
  size_t count_ = 0;
  std::vector<T> more_;
};

Flag& nameOf(Flag& flag) { return flag; }

// REPLACE: each flag is compared with the pairs in table order, a
// replacement with the pairs after it.
template <typename T>
void replaceFlags(T* flags, size_t count, const FieldRules& rules) {
  for (size_t i = 0; i < count; ++i) {
    Flag& flag = nameOf(flags[i]);
    if (!(flag.kinds & FieldRules::kReplaced)) continue;
    for (const FlagEntry& pair : rules.flags->REPLACE) {
      if (flag.length != 0 && flag.view() == pair.flag) setFlag(flag, pair.description, rules);
    }
  }
}

// LOGIC: a rule empties the other entries that its flag makes redundant,
// never the entry whose turn it is (rules that name each other include
// their own flag after expansion).
template <typename T>
void dropRedundantFlags(T* flags, size_t count, const FieldRules& rules) {
  // Most lines carry no flag that any rule makes redundant.
  bool anyIncluded = false;
  for (size_t i = 0; i < count; ++i) {
    const Flag& flag = nameOf(flags[i]);
    anyIncluded = anyIncluded || (flag.length != 0 && (flag.kinds & FieldRules::kIncluded));
  }
  if (!anyIncluded) return;
  for (size_t i = 0; i < count; ++i) {
    const Flag& flag = nameOf(flags[i]);
    if (flag.length == 0 || !(flag.kinds & FieldRules::kLogic)) continue;
    const FieldRules::Slot& slot = rules.slots[flag.slot];
    const FieldRules::Text* first = rules.includes.data() + slot.firstInclude;
    const FieldRules::Text* last = first + slot.includeCount;
    for (size_t j = 0; j < count; ++j) {
      Flag& other = nameOf(flags[j]);
      if (j == i || other.length == 0) continue;
      for (const FieldRules::Text* include = first; include != last; ++include) {
        if (other.key == include->key && other.length == include->length) {
          other.length = 0;
          break;
        }
      }
    }
  }
}

// The flags of a dial-up list: upper case, cut to 8 characters, replaced,
// thinned out and written group by group.
void appendClassicFlags(int32_t lineNumber, std::string_view text, const FieldRules& rules,
                        std::string& out, std::string& report, uint16_t& warningCount) {
  WorkingList<Flag> list;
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
        warn(report, warningCount, catalogueText(kFlagTooLongReport),
             {Long(lineNumber), safeToShow(whole)});
      }
      Flag flag;
      std::memcpy(&flag.key, upper, sizeof flag.key);
      flag.length = static_cast<uint8_t>(std::min(length, kMaxFlagChars));
      lookUp(flag, rules);
      list.push(flag);
    }
    start = i + 1;
  }
  const size_t count = list.size();
  if (count == 0) return;
  Flag* flags = list.data();
  replaceFlags(flags, count, rules);
  dropRedundantFlags(flags, count, rules);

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
    warn(report, warningCount, catalogueText(kIgnoredFlagsReport),
         {Long(lineNumber), safeToShow(leftOver)});
}

// One flag of a line of today's list, where it lies in the flag text.
struct TodaysFlag {
  enum How : uint8_t {
    kChecked,  // its name is looked up; the name is `name`, emptied when dropped
    kAsSent,   // a user, availability or mail-hour flag: kept as it stands
    kNoName,   // nothing before its ':': dropped
  };
  Flag name;       // upper case, cut to 8 characters
  uint32_t start;  // the flag in the text
  uint32_t length;
  uint32_t nameLength;  // the part before the first ':' (its value follows)
  How how;
};

Flag& nameOf(TodaysFlag& flag) { return flag.name; }

bool isLetterAToX(char c) { return (c >= 'a' && c <= 'x') || (c >= 'A' && c <= 'X'); }

// Txy: on line from hour x to hour y, the letter case telling the hour
// (upper) from the half hour (lower).
bool isAvailabilityFlag(const char* p, size_t length) {
  return length == 3 && p[0] == 'T' && isLetterAToX(p[1]) && isLetterAToX(p[2]);
}

// #nn and !nn: the mail hour at hour nn (00 to 23).
bool isMailHourFlag(const char* p, size_t length) {
  if (length != 3 || (p[0] != '#' && p[0] != '!')) return false;
  if (p[1] < '0' || p[1] > '2' || p[2] < '0' || p[2] > '9') return false;
  return p[1] != '2' || p[2] <= '3';
}

// A flag name of 7-bit text shorter than 8 characters, read as one word
// from `f` (which has `room` bytes): its bytes in upper case into `upper`,
// its length into `length`, whether it had a lower-case letter into
// `lower`. False, and nothing set, for any other name (or less than 8 bytes
// of room), which is read byte by byte.
bool shortAsciiName(const char* f, size_t room, char* upper, size_t& length, bool& lower) {
  constexpr uint64_t kEveryByte = 0x0101010101010101ull;
  constexpr uint64_t kHighBits = kEveryByte << 7;
  if (room < 8) return false;
  const uint64_t word = wordAt(f);
  const uint64_t ends = bytesEqualTo(word, ',') | bytesEqualTo(word, ':');
  if (ends == 0) return false;  // 8 characters or more
  const unsigned bytes = static_cast<unsigned>(__builtin_ctzll(ends)) / 8;
  const uint64_t name = bytes == 0 ? 0 : word & (~uint64_t{0} >> (64 - 8 * bytes));
  if (name & kHighBits) return false;
  // The bytes from 'a' to 'z': at least 0x61 and not at least 0x7B.
  const uint64_t small =
      (name + kEveryByte * (0x80 - 'a')) & ~(name + kEveryByte * (0x80 - '{')) & kHighBits;
  const uint64_t key = name - (small >> 2);  // less 0x20 for each of them
  std::memcpy(upper, &key, sizeof key);
  length = bytes;
  lower = small != 0;
  return true;
}

constexpr uint8_t kGroups =
    FieldRules::kCall | FieldRules::kMailer | FieldRules::kEntry | FieldRules::kSpecial;

// The flags of today's list: a flag is a name and an optional value after
// the first ':'. The name is checked against the tables (upper case, at
// most 8 characters, REPLACE and LOGIC), the value is kept as sent; user
// flags from U on, availability and mail-hour flags are kept as they stand.
// Every flag that passes stays, in the sender's order.
void appendTodaysFlags(int32_t lineNumber, std::string_view text, const FieldRules& rules,
                       std::string& out, std::string& report, uint16_t& warningCount) {
  WorkingList<TodaysFlag> list;
  const char* p = text.data();
  const size_t n = text.size();
  bool userFlags = false;
  // Whether the text comes out as it stands: no empty field, and every name
  // as sent (upper case, at most 8 characters, not replaced) and kept.
  bool unchanged = true;
  for (size_t start = 0; start <= n;) {
    // The name runs up to the first ':', the value from there to the comma.
    size_t i = start;
    char upper[kMaxFlagChars] = {};
    bool lower = false;
    size_t shortName = 0;
    if (shortAsciiName(p + start, n - start, upper, shortName, lower)) {
      i += shortName;
    } else {
      for (; i < n && p[i] != ',' && p[i] != ':'; ++i) {
        if (i - start >= kMaxFlagChars) continue;
        const char c = static_cast<char>(cp437Upper(static_cast<unsigned char>(p[i])));
        lower = lower || c != p[i];
        upper[i - start] = c;
      }
    }
    const size_t nameLength = i - start;
    if (i < n && p[i] == ':') {
      const void* comma = std::memchr(p + i, ',', n - i);
      i = comma ? static_cast<size_t>(static_cast<const char*>(comma) - p) : n;
    }
    const size_t length = i - start;
    if (length == 0) {
      unchanged = false;
      start = i + 1;
      continue;
    }
    TodaysFlag flag;
    flag.start = static_cast<uint32_t>(start);
    flag.length = static_cast<uint32_t>(length);
    flag.nameLength = static_cast<uint32_t>(nameLength);
    flag.name.length = 0;
    flag.name.kinds = 0;
    const char* f = p + start;
    if (userFlags || isAvailabilityFlag(f, length) || isMailHourFlag(f, length)) {
      flag.how = TodaysFlag::kAsSent;
    } else if (length == 1 && upper[0] == 'U') {
      flag.how = TodaysFlag::kAsSent;
      userFlags = true;
    } else if (nameLength == 0) {
      flag.how = TodaysFlag::kNoName;
      unchanged = false;
    } else {
      flag.how = TodaysFlag::kChecked;
      if (nameLength > kMaxFlagChars) {
        std::string whole = cp437ToUpper(std::string(f, nameLength));
        whole.append(f + nameLength, length - nameLength);
        warn(report, warningCount, catalogueText(kFlagTooLongReport),
             {Long(lineNumber), safeToShow(whole)});
      }
      std::memcpy(&flag.name.key, upper, sizeof flag.name.key);
      flag.name.length = static_cast<uint8_t>(std::min(nameLength, kMaxFlagChars));
      lookUp(flag.name, rules);
      unchanged = unchanged && !lower && nameLength <= kMaxFlagChars &&
                  (flag.name.kinds & kGroups) && !(flag.name.kinds & FieldRules::kReplaced);
    }
    list.push(flag);
    start = i + 1;
  }
  const size_t count = list.size();
  if (count == 0) return;
  TodaysFlag* flags = list.data();
  replaceFlags(flags, count, rules);
  dropRedundantFlags(flags, count, rules);
  for (size_t i = 0; unchanged && i < count; ++i)
    unchanged = flags[i].how != TodaysFlag::kChecked || flags[i].name.length != 0;
  if (unchanged) {
    out += ',';
    out += text;
    return;
  }

  std::string leftOver;
  for (size_t i = 0; i < count; ++i) {
    const TodaysFlag& flag = flags[i];
    const char* f = p + flag.start;
    const std::string_view value(f + flag.nameLength, flag.length - flag.nameLength);
    switch (flag.how) {
      case TodaysFlag::kAsSent:
        out += ',';
        out.append(f, flag.length);
        break;
      case TodaysFlag::kNoName:
        leftOver.append(f, flag.length);
        leftOver += ' ';
        break;
      case TodaysFlag::kChecked:
        if (flag.name.length == 0) break;  // made redundant by another flag
        if (flag.name.kinds & kGroups) {
          out += ',';
          out.append(flag.name.text(), flag.name.length);
          out += value;
        } else {
          leftOver += flag.name.view();
          leftOver += value;
          leftOver += ' ';
        }
        break;
    }
  }
  if (!leftOver.empty())
    warn(report, warningCount, catalogueText(kIgnoredFlagsReport),
         {Long(lineNumber), safeToShow(leftOver)});
}

void appendFlags(int32_t lineNumber, std::string_view text, const FieldRules& rules,
                 std::string& out, std::string& report, uint16_t& warningCount) {
  if (text.empty()) return;
  if (rules.fts5000)
    appendTodaysFlags(lineNumber, text, rules, out, report, warningCount);
  else
    appendClassicFlags(lineNumber, text, rules, out, report, warningCount);
}

}  // namespace

FieldRules prepareFieldRules(const FlagDefinitions& flags, bool unpublished, bool fts5000) {
  FieldRules rules;
  rules.flags = &flags;
  rules.unpublished = unpublished;
  rules.fts5000 = fts5000;
  size_t texts = flags.CALL.size() + flags.MAILER.size() + flags.ENTRY.size() +
                 flags.SPECIAL.size() + flags.REPLACE.size() + flags.LOGIC.size();
  for (const LogicRule& r : flags.LOGIC) texts += r.includes.size();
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
  for (const LogicRule& r : flags.LOGIC) {
    add(r.flag, FieldRules::kLogic);
    for (const std::string& include : r.includes) add(include, FieldRules::kIncluded);
  }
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
  appendPhone(kind, lineNumber, fields.substr(0, phoneEnd), rules, out, report, warningCount);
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
