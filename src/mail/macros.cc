/*
 * Spells out the template macros' names.
 */
#include "mail/macros.h"

namespace zelk {

// Indexed by TemplateMacro, so both orders must match: "DEST" is 10.
const std::array<const char*, kMacroCount> kMacroNames = {
    "VERSION", "FILE",   "NODE", "MYNODE", "MYNAME", "DOMAIN", "ZONE", "DATE",
    "TIME",    "UPLINK", "DEST", "TYPE",   "ERROR",  "ORPHAN", "LAST", "AUTOSEND",
};

}  // namespace zelk
