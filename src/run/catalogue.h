// The message catalogue: the numbered texts of the program (entries
// 0..239), in CP437, fixed at build time.
//
//   0        the closing line of a run
//   1..23    fatal error texts (fatal error n shows entry n)
//   24       the help text
//   25..91   log line texts
//   92..190  console status texts and fixed texts written into files and
//            messages
//   191      the two rows of the eight counts of a check in the answer report
//   192      log line of an update given back to the inbound
//   193      report line of an update line longer than 254 characters
//   194      console and log line of a run that left work undone
//   195, 196 the netmail about accepted updates that found no place
//   197      log line of a leftover work file removed
//   198      console and log line of a nodelist taken despite its checksum
//   200..203 an update refused for its size, and the problem lines of a
//            report beyond the ones it shows
//   204      console and log line of an update's name that is no plain file
//   220..226 why a configuration value cannot be used
//   227..236 the check of the setup (--check)
//
// Entries the program does not use are empty and flagged as absent. The
// code names the entries it uses by the constants of run/catalogue_names.h.
#ifndef ZELK_RUN_CATALOGUE_H_
#define ZELK_RUN_CATALOGUE_H_

#include <string>

#include "common/format.h"

namespace zelk {

constexpr int kCatalogueSize = 240;

// True when the catalogue has a text for this entry.
bool catalogueHas(int entry);

// The CP437 text of an entry; throws FormatError for an entry it does not
// have.
const std::string& catalogueText(int entry);

// The entry formatted with its arguments (CP437).
std::string catalogueMessage(int entry, const FormatArgs& args = {});

}  // namespace zelk

#endif  // ZELK_RUN_CATALOGUE_H_
