// The weekly nodediff in a run (NODEDIFF YES): a MASTER writes
// NODEDIFF.nnn beside each list of a new day, which turns the list it
// replaced into the new one; a coordinator below MASTER has the ones he
// receives applied to his current list before anything else is done with
// it.
#ifndef ZELK_NODELIST_NODEDIFF_PHASE_H_
#define ZELK_NODELIST_NODEDIFF_PHASE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "config/config.h"
#include "host/host.h"
#include "nodelist/nodelist_writer.h"

namespace zelk {

struct Run;

// Fatal error 5 codes of the nodediff.
constexpr long kNodediffReadCode = 37;      // a nodediff cannot be opened or read
constexpr long kNodediffWorkFileCode = 38;  // the work file of the netmail about it

// The base name of every nodediff file.
extern const char kNodediffName[];
// What follows NODELIST in the name of a list as published.
extern const char kPublishedMark[];

// Below MASTER, the list as published that belongs to the current list of
// day `dayNumber`, kept beside it: NLPATH + NODELIST + "P" + day number
// ("%s%sP%03d"), which no day number begins, so that it is never taken
// for the current list. The received nodediffs are applied to it.
std::string publishedListPath(const Configuration& config, int dayNumber);

// The nodediff of a day: NLPATH + "NODEDIFF." + day number ("%s%s%03d").
std::string nodediffPath(const Configuration& config, int dayNumber);
// The work name of the nodediff a compile writes, NLPATH + "NODEDIFF.$$$",
// which messages give as the source of the move into place (the data are
// written under a hidden name beside it).
std::string nodediffWorkPath(const Configuration& config);

// The nodediff a MASTER's compile has written, not yet in place.
struct PreparedNodediff {
  std::unique_ptr<OutFile> file;  // none: no nodediff to put in place
  std::string path;
  uint64_t copied = 0, deleted = 0, added = 0;  // lines, the first line included
  // A nodediff of today that does not fit the list this compile replaces;
  // it is left as it is (empty: none).
  std::string unfitPath;
};

// For a MASTER with NODEDIFF, after the new list is complete
// (completeNodelistFile) and before it takes its place: writes the
// nodediff of today under its hidden name. On a new day (`newDay`) it
// turns the old list at `oldPath` into the new one. On a compile of the
// same day the old list is today's own, and the nodediff of today, which
// turns the list of the day before into it, is made anew to give the new
// list instead: from its own commands and the difference of the old list
// and the new (none when there is no nodediff of today; one that does not
// give the old list is left and named in unfitPath). The old list is only
// read. Ends the run with fatal error 14 (the work name and the nodediff)
// when the nodediff cannot be written, or fatal error 5 when a list or the
// nodediff cannot be read, before either file has taken its place.
PreparedNodediff prepareNodediff(Run& run, NodelistWriter& writer, const std::string& oldPath,
                                 bool newDay);

// Tells what became of the nodediff once the list is in place: console
// (NewBullet) and log line 210 (level 2) for one written; for one of today
// that does not fit, console and log line 214 (level 0) and the run's note
// of undone work.
void reportNodediff(Run& run, const PreparedNodediff& diff, const std::string& listPath);

// Below MASTER, with NODEDIFF: first keeps the list as published of the
// current list (publishedListPath) when there is none, copied from the
// current list (log line 237), the copies of other days removed. Then
// applies the nodediffs found in DIFFPATH (else NLPATH) named NODEDIFF. +
// a day number, oldest date first, each whose day number is newer than
// the current list's (older ones are passed over): when its first line is
// the first line of the list as published, the list it makes is written
// as the new list as published (console line 212, then " -> name"); once
// its checksum holds, the new current list NLPATH + NODELIST + its day
// number is made of it: a copy when the current list still has the
// published first line, else a compile of it with the own segment of the
// current list in place of its own (log line 239). Both take their places
// only when complete, the list as published first; the nodediff is moved
// into ARCHIVE, the old lists are deleted (log line 213) and the run
// counts as one that made a new nodelist. A nodediff whose first line is
// another (214), that is damaged (215), whose list fails its checksum
// (216) or has no place for the own segment (238) is left where it is:
// console and log at level 0, a netmail to the coordinator (subject 217)
// naming each, and the run's note of undone work. Ends the run with fatal
// error 5 when a file cannot be read (codes 12, 14, 15 and 37) or created
// (13), or 14 when a list cannot be written or copied or the nodediff not
// moved; the current list and the list as published are then untouched.
void applyReceivedNodediffs(Run& run);

}  // namespace zelk

#endif  // ZELK_NODELIST_NODEDIFF_PHASE_H_
