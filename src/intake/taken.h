// The updates a run has taken from the inbound, listed on disk until the
// run's results are kept.
//
// The intake moves an update from the inbound into ARCHIVE when it finds
// it, while its verdict, its place in the nodelist and the counts of the
// data file are kept only at the end of the run. A run that fails or is
// killed in between would leave the update in ARCHIVE, where no later run
// looks: never merged, never answered. So each update is listed in the
// file ZELK.TAK (in the current directory, beside the lock file) before it
// is moved; the list is removed once the data file is written back, and a
// later run that finds it gives the updates still in ARCHIVE back to the
// inbound, where it takes them up again. An update whose verdict had
// already moved it on (BAD, FILES, back to the inbound) is left where it
// is. The own segment file a run writes is listed too, with its stamp: the
// next run then knows the file as the program's own, not a hand edit,
// although the data file did not get to record the stamp.
#ifndef ZELK_INTAKE_TAKEN_H_
#define ZELK_INTAKE_TAKEN_H_

#include <string>

#include "host/host.h"

namespace zelk {

struct Run;

// The list file.
extern const char kTakenListName[];
// Fatal error 5 code for a list that cannot be written.
constexpr long kTakenListCode = 34;

// Adds an update about to be moved from `inboundPath` to `archivePath` to
// the run's list and replaces the list file with it. A list file that
// cannot be written ends the run with fatal error 5 (code 34), before the
// update is moved.
void recordTakenUpdate(Run& run, const std::string& inboundPath, const std::string& archivePath);

// Lists the own segment file at `path` with the stamp it has (or is about
// to get), and replaces the list file (fatal error 5, code 34, when it
// cannot).
void recordBuiltSegment(Run& run, const std::string& path, const DosStamp& stamp);

// At the start of a run: when a list file is there (an earlier run ended
// before its results were kept), moves each listed update that is still in
// ARCHIVE, and whose inbound name is free, back into the inbound (log line
// 192); when it lists the own segment file of this configuration (its data
// file) and that file still carries the stamp listed, that stamp becomes
// segmentFileStamp of the data file.
// Then removes the list. A failed move ends the run with fatal error 14.
void returnUnfinishedUpdates(Run& run);

// Once the run's results are kept: removes the list file this run wrote.
void forgetTakenUpdates(Run& run);

}  // namespace zelk

#endif  // ZELK_INTAKE_TAKEN_H_
