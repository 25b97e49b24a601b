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
// inbound, where it takes them up again. A rejected update leaves ARCHIVE
// (for BAD, FILES) only then too; one whose verdict had already moved it on
// (back to the inbound) is left where it is. The own segment file a run writes is listed too, with
// its stamp: the next run then knows the file as the program's own, not a hand edit, although the
// data file did not get to record the stamp. And the number of the stored message that answers an
// update is noted before the message is written: the run that takes the update up again does not
// answer it a second time when that message is in place.
//
// The list holds through any number of interrupted runs: a run that finds
// it keeps what is still due in its own list (the updates it gives back,
// their answers, the own segment file) until its own results are kept, and
// it marks the updates it gives back before it moves them, so that a run
// after it knows an update in the inbound as one given back. While the own
// segment file is being replaced, both its stamp and the one it is about to
// get are listed.
//
// The lines of the list, each ended by CR LF, fields separated by tabs:
//   <inbound path> <archive path>        an update taken into ARCHIVE
//   *RETURNED <archive path>             that update given back
//   *ANSWER <archive path> <number>      the message answering it
//   *SEGMENT <path> <date> <time> <data file>
//                                        the own segment file and a stamp
//                                        it may carry (the newest last)
// A *SEGMENT line of another data file (another configuration in the same
// directory) is kept as it is. A list of an earlier version (updates and
// one *SEGMENT line) reads the same.
#ifndef ZELK_INTAKE_TAKEN_H_
#define ZELK_INTAKE_TAKEN_H_

#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace zelk {

struct Run;

// The list file.
extern const char kTakenListName[];
// Fatal error 5 code for a list that cannot be written.
constexpr long kTakenListCode = 34;

// Adds the updates about to be moved from the inbound into ARCHIVE
// (inbound path, archive path) to the run's list and replaces the list file
// with it, on the disk before any of them is moved. A list file that cannot
// be written ends the run with fatal error 5 (code 34), before the updates
// are moved.
void recordTakenUpdates(Run& run, const std::vector<std::pair<std::string, std::string>>& taken);

// Lists the own segment file at `path` with the stamp it has (or is about
// to get), and replaces the list file (fatal error 5, code 34, when it
// cannot).
void recordBuiltSegment(Run& run, const std::string& path, const DosStamp& stamp);

// Notes that the answer to the update taken into `archivePath` is about to
// be written as stored message `number`: a line added to the list file,
// not synced (fatal error 5, code 34, when it cannot be written).
void recordAnswer(Run& run, const std::string& archivePath, long number);

// The number an interrupted run noted for the answer to the update taken
// into `archivePath`, when this run gave that update back to the inbound
// (and so takes it up again); 0 otherwise.
long earlierAnswer(const Run& run, const std::string& archivePath);

// At the start of a run: when a list file is there (an earlier run ended
// before its results were kept), moves each listed update that is still in
// ARCHIVE, and whose inbound name is free, back into the inbound (log line
// 192), after marking it in the list as given back; an update a run before
// gave back is in the inbound already. When the list names the own segment
// file of this configuration (its data file) and that file still carries
// the stamp listed, that stamp becomes segmentFileStamp of the data file.
// What is still due stays in the run's list (the list file is left as it
// is until the run writes its own). A failed move ends the run with fatal
// error 14.
void returnUnfinishedUpdates(Run& run);

// Once the run's results are kept: removes the archive copies of the
// updates rejected (leavingArchive), then the list file (keeping only the
// lines of another configuration, when there are any).
void forgetTakenUpdates(Run& run);

}  // namespace zelk

#endif  // ZELK_INTAKE_TAKEN_H_
