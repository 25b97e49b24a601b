// The template macros: sixteen names, each with a value that is a text or
// unset. A macro whose value was never set is left unreplaced in a
// template.
#ifndef ZELK_MAIL_MACROS_H_
#define ZELK_MAIL_MACROS_H_

#include <array>
#include <optional>
#include <string>

#include "common/text.h"

namespace zelk {

// In the fixed order in which the table is searched.
enum class TemplateMacro {
  VERSION,
  FILE,
  NODE,
  MYNODE,
  MYNAME,
  DOMAIN,
  ZONE,
  DATE,
  TIME,
  UPLINK,
  DEST,
  TYPE,
  ERROR,
  ORPHAN,
  LAST,
  AUTOSEND,
};

constexpr int kMacroCount = 16;

// The macro names as written in templates, in table order.
extern const std::array<const char*, kMacroCount> kMacroNames;

struct MacroTable {
  std::array<std::optional<std::string>, kMacroCount> values;

  // A value may come from outside (a file name, a text of an update): its
  // control characters are shown as "?", so it stays within its line.
  void set(TemplateMacro m, const std::string& value) {
    values[static_cast<int>(m)] = safeToShow(value);
  }
  const std::optional<std::string>& get(TemplateMacro m) const {
    return values[static_cast<int>(m)];
  }
};

}  // namespace zelk

#endif  // ZELK_MAIL_MACROS_H_
