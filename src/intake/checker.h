// The segment checker: reads an update line by line, judges each nodelist
// line against the nodelist rules and the sender's place in the hierarchy,
// reports every problem into the answer report and writes the corrected
// copy of the update that the nodelist merge takes in.
#ifndef ZELK_INTAKE_CHECKER_H_
#define ZELK_INTAKE_CHECKER_H_

#include <cstdint>
#include <string>

#include "config/config.h"
#include "intake/types.h"

namespace zelk {

struct Run;

// The longest text read as one line of an update, its line end counted
// when it fits. The rest of a longer line is passed over, never read as a
// line of its own.
constexpr size_t kUpdateLineChars = 254;

// The most problem lines (errors and warnings) a report shows; the counts
// of the check count them all, and one line says how many more there were.
constexpr int64_t kReportProblemLines = 300;

// How the check divides an update: it reads `window` bytes at a time (and
// the rest of a line that runs on past them) and finds what the lines of
// each window show on their own in batches of at least `smallestBatch`
// bytes (at most two for each of the Workers' threads), while the lines of
// the window before are judged one after the other on the run's thread.
// What a check gives never depends on the division: tests make it small.
struct CheckDivision {
  size_t window = 512 * 1024;
  size_t smallestBatch = 64 * 1024;
  // An update found ahead (see checkUpdate) is shared by the workers in
  // batches of at least this many bytes.
  size_t smallestAheadBatch = 16 * 1024;
};
CheckDivision& checkDivision();

// Fatal error 5 code of the check's files: the update in ARCHIVE and its
// corrected copy.
constexpr long kCheckFileCode = 9;

// The template expanded into the report before the check lines.
extern const char kCheckTemplate[];  // "UPD$STD.TPL"

// The corrected copy of an update from `sender`: NLPATH followed by net and
// node (four digits each, zero-padded) and the zone (three digits) as the
// extension ("00240000.002" for 2:24/0).
std::string correctedCopyPath(const Configuration& config, const NodeAddress& sender);

// Checks the update of an intake in state Ok.
//
// Before: `intake.archivePath`, `foundName` and `senderAddress` are set,
// `intake.report` is the open answer report (begun with HEADER.TPL) and the
// template macros for it are set; run.config and run.flags are loaded.
// Does: expands UPD$STD.TPL into the report; writes the corrected copy
// (correctedCopyPath) whole, replacing an older one only once it is
// complete (WriteMode::Aside: not made durable, as the run that takes the
// update up after a crash makes it anew from ARCHIVE, and put in place
// while the run goes on; the copy of the update checked before is in place
// before this one is begun): one line per system line, ending in CR LF,
// faulty lines as error comments; appends a report line for every problem, up to
// kReportProblemLines of them and then one line (entry 201) with the
// number of the rest, and "Keine Warnungen, keine Fehler. Super!" when
// there was none; the log names the errors the report shows, and one line
// (entry 203, level 3) the number of the rest; fills
// `intake.counters`. Stops after the first line the sender may not send at
// all (`rejectUpdate`). A system line longer than kUpdateLineChars
// characters is an error (report line 193): its first kUpdateLineChars
// characters are checked and go out as an error comment, and the update is
// rejected (`rejectUpdate`) once all its lines are checked; a longer
// comment line is passed over whole. Shows the console lines of the check
// and logs it.
// Neither memory nor the report grows with the size of the update (beyond
// a line longer than the window, which is read whole).
// After: the report is still open; the caller hands the intake to the
// verdict, which finishes the report. With `intake.nextPath` set, what the
// lines of a small next update show on their own is found meanwhile by the
// workers, for the check of that update.
// Fatal errors (end the run): the archived update cannot be opened or read
// to its end, or the corrected copy (or the one of the update before)
// cannot be created or written (5 with code kCheckFileCode and the path);
// UPD$STD.TPL missing or broken (20).
void checkUpdate(Run& run, UpdateIntake& intake);

// What a check found ahead in the update of `intake.nextPath` (read as
// it lay then) is forgotten: called as a scan begins and ends, so that a
// check only ever takes what was found for the update after the one
// before it in the same scan, and only when its bytes are the same.
void forgetCheckAhead();

}  // namespace zelk

#endif  // ZELK_INTAKE_CHECKER_H_
