// The verdict on one update: the answer report finished with the template
// of its case, the update file put where the case sends it, the answer to
// the sender, and the outcome recorded in the data file and in the list of
// accepted updates that the nodelist merge works through.
#ifndef ZELK_INTAKE_VERDICT_H_
#define ZELK_INTAKE_VERDICT_H_

#include <string>

#include "intake/types.h"

namespace zelk {

struct AcceptedUpdateList;
struct Run;

// The template that follows the check lines of a checked update.
extern const char kReportFooterTemplate[];  // "FOOTER.TPL"

// The row of the eight counts of a check (errors, warnings, hosts, hubs,
// nodes, points, pvt, down) as it goes into the report, with its line end.
std::string countsRow(const CheckResult& result);

// Pronounces and carries out the verdict on `intake`.
//
// Before: the update lies in the archive (`archivePath`); `intake.report`
// is the open answer report; for state Ok the checker has filled
// `intake.counters` and written the check lines.
// Does: for state Ok first appends FOOTER.TPL and the counts row; then, by
// case (rejected for errors, accepted, or the HeaderState), appends the
// case's template and closes the report, copies and moves the update
// (BAD, FILES, back to INBOUND, or left in the archive), answers "Sysop" at
// `senderAddress` (none for another domain), and updates netmailsWritten,
// updatesAccepted, the downlink's lastOkStamp or lastBadStamp, and
// `accepted` (the senders and their counts). An accepted update removes a bad copy
// of its name. A rejected own segment copy is taken off the list of
// accepted updates again, so that it is not merged. An update refused for
// its size (TooLarge) has no template of its own: its report says why
// (entry 200); it goes to BAD and is answered without attachment, like a
// wrong password.
// After: the report is closed (the caller deletes it).
// Fatal errors (end the run): 14 (a copy or move failed), 20 (a template),
// 5 with code 32 (the report could not be written).
void pronounceVerdict(Run& run, UpdateIntake& intake, AcceptedUpdateList& accepted);

}  // namespace zelk

#endif  // ZELK_INTAKE_VERDICT_H_
