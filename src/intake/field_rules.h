// The rules for the phone, baud rate and flag fields of a nodelist system
// line: each field is put into the one form the nodelist allows, and every
// change is reported to the sender as a warning.
#ifndef ZELK_INTAKE_FIELD_RULES_H_
#define ZELK_INTAKE_FIELD_RULES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/flags.h"
#include "intake/types.h"

namespace zelk {

// The longest flag a nodelist line may carry.
constexpr size_t kMaxFlagChars = 8;

// The flag definitions and the UNPUBLISHED setting prepared for the field
// rules, built once per check. Refers to the FlagDefinitions it was built
// from, which must outlive it.
struct FieldRules {
  // What a flag text is in the definitions (bits of `kinds`).
  // kIncluded: a flag that a LOGIC rule makes redundant.
  static constexpr uint8_t kCall = 1, kMailer = 2, kEntry = 4, kSpecial = 8, kReplaced = 16,
                           kLogic = 32, kIncluded = 64;
  // A text of at most 8 characters: its bytes as one key (zero bytes after
  // the text) and its length.
  struct Text {
    uint64_t key = 0;
    uint8_t length = 0;
  };
  struct Slot {
    uint64_t key = 0;    // the flag's bytes
    uint8_t length = 0;  // 0: a free slot
    uint8_t kinds = 0;
    // For a LOGIC flag: includes[firstInclude, firstInclude + includeCount)
    // are the flags its rules make redundant.
    uint32_t firstInclude = 0;
    uint32_t includeCount = 0;
  };
  const FlagDefinitions* flags = nullptr;
  bool unpublished = true;
  // Today's field rules (FTS-5000 and FTS-5001) instead of the dial-up
  // ones: see rewriteFields.
  bool fts5000 = false;
  // The flags of the tables of at most 8 characters in an open-addressed
  // table of a power-of-two size, at most a quarter full.
  std::vector<Slot> slots;
  int shift = 64;
  // The included flags of the LOGIC rules of at most 8 characters, those of
  // one flag's rules side by side.
  std::vector<Text> includes;
};

// Prepares the field rules for these definitions and the UNPUBLISHED and
// FTS5000 settings.
FieldRules prepareFieldRules(const FlagDefinitions& flags, bool unpublished, bool fts5000);

// Rewrites the fields of one system line from the phone (field 6) on.
//
// `fields` is the prepared line text after the comma that ends field 5
// (empty when the line has fewer fields); `kind` is the line's keyword kind
// and `lineNumber` its number in the update (for the report lines).
// Appends to `out` the phone, a comma, the baud rate in decimal and each kept
// flag with a comma in front. The dial-up rules:
//  - phone: "-unpublished-" where the number cannot be right, an empty
//    field where a line other than a private node or a point claims to be
//    unpublished, else as sent;
//  - baud rate: snapped to the BAUD table (the first rate not below it, the
//    last when all are below); kept as read when the table is empty;
//  - flags: upper case, cut to 8 characters, REPLACE applied (a replacement
//    longer than 8 characters is cut to 8), flags made redundant by a LOGIC
//    rule of another flag of the line dropped, then written group by group
//    (CALL, the first MAILER flag, ENTRY, SPECIAL), each in line order; the
//    rest is dropped. A line may carry any number of flags.
// Today's rules (`rules.fts5000`) differ in the phone and the flags:
//  - phone: "-Unpublished-" in any letter case is right for every kind of
//    line and written as "-Unpublished-", the spelling also used where the
//    dial-up rules write "-unpublished-"; the other rules as above;
//  - flags: a flag is a name with an optional value after its first ':'.
//    The name is checked as above (upper case, cut to 8, REPLACE, LOGIC, in
//    a table or dropped), the value is kept as sent. U and every flag after
//    it, the availability flags Txy and the mail-hour flags #nn and !nn are
//    kept as sent without a table. Every flag that passes is written, in
//    the sender's order.
// Each warning is appended to `report` as a report line ("%04ld  Warnung -
// ..." with a line end) and counts 1 in `warningCount` (which stops at
// 65535). Never fails.
void rewriteFields(LineKind kind, int32_t lineNumber, std::string_view fields,
                   const FieldRules& rules, std::string& out, std::string& report,
                   uint16_t& warningCount);

// The catalogue text of a report line with its 16-bit number conversions
// ("%d", "%u") widened to 32 bits ("%ld", "%lu"), so that a number is shown
// as it was sent even when it does not fit 16 bits (40000, 115200). Throws
// FormatError for an entry the catalogue does not have.
std::string widenedCatalogueText(int entry);

// Adds 1 to a check counter, which stops at its highest value.
inline void countOne(uint16_t& counter) {
  if (counter != UINT16_MAX) ++counter;
}

}  // namespace zelk

#endif  // ZELK_INTAKE_FIELD_RULES_H_
