// The inbound scan: finds the update files of the configured downlinks (and
// the queued copy of the changed own segment), takes each into the archive,
// reads its segment header, applies the password rules, begins the answer
// report and hands the update to the checker and the verdict; afterwards
// lists the update files nobody configured sent.
#ifndef ZELK_INTAKE_SCAN_PHASE_H_
#define ZELK_INTAKE_SCAN_PHASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "config/config.h"
#include "intake/types.h"

namespace zelk {

struct AcceptedUpdateList;
struct Run;

// Fatal error 5 codes of the intake.
constexpr long kInboundOpenCode = 7;  // the update cannot be opened in the inbound directory
constexpr long kArchiveOpenCode = 8;  // the update cannot be opened after its move to the archive
constexpr long kReportFileCode = 32;  // the answer report ZELK.$$$ cannot be created or written
constexpr long kIntakeSyncCode = 39;  // what the intake wrote cannot be synced to the disk

// The largest update that is read and checked, in bytes: a whole zone's
// list is far smaller. A larger one is refused unread (HeaderState
// TooLarge).
constexpr uint64_t kLargestUpdate = 16 * 1024 * 1024;

// The template that begins every answer report.
extern const char kReportHeaderTemplate[];  // "HEADER.TPL"

// The copy of the changed own segment file queued for the intake: INBOUND
// followed by net and node (four digits each, zero-padded) and the zone
// (three digits) of the main address ("00240100.002" for 2:24/100).
std::string ownSegmentCopyPath(const Configuration& config);

// The names an update of `downlink` is looked for under, in this order,
// without a directory: zone (2 digits), net (2), node (4 digits) + ".UPD";
// the same with the node unpadded; and, when the downlink has a file name,
// that name with ".UPD" appended unless a full stop is among its last four
// characters. A name that comes twice is tried once.
std::vector<std::string> downlinkUpdateNames(const Downlink& downlink);

// True when both passwords have the same length and the same characters
// without regard to letter case (CP437 case table).
bool passwordsEqual(const std::string& a, const std::string& b);

// A password as it is shown in the log and on the console: one asterisk
// for each of its characters.
std::string maskedPassword(const std::string& password);

// Reads the segment header of an update from the start of `reader` and
// sets `intake.state` (Ok, BadNode, BadSegment, BadDest or OtherDomain),
// `senderAddress` (from a full segment header), `updatePassword` and, for
// BadDest, `destinationText`. Shows the console notes 109, 110, 111 and
// 179 placed Continue. A line the file does not have is read as an empty
// line. Reads at most seven lines.
void readSegmentHeader(Run& run, LineReader& reader, UpdateIntake& intake);

// Phase 6. Visits each configured downlink in order, then the own segment
// copy when the segment watch queued it (`ownSegmentQueued`); each visit takes at most one
// file through archive, header, password rules, check and verdict, and
// deletes the report afterwards. With reprocessBad, a file under one of a
// downlink's names in BAD is moved back into the inbound directory when no
// file of that name is there (a newer update is never replaced by the
// rejected one). Only a plain file is taken: a name that is a symbolic
// link (wherever it points), a directory or a pipe is left where it is,
// shown and logged (entry 204, level 0), and the next name is tried. An
// update larger than kLargestUpdate is not read (HeaderState TooLarge).
// Updates updatesReceived and updatesTotal of the data file. Fatal errors
// (end the run): 5 (codes 7, 8, 32), 14 (a failed move), 20 (HEADER.TPL),
// and those of the checker and the verdict. The verdicts add to `accepted`.
// The syncs of what the scan writes besides the list of taken updates are
// deferred (Host::deferSyncs) until syncDeferredWrites.
void scanInbound(Run& run, bool ownSegmentQueued, AcceptedUpdateList& accepted);

// After the build of the own segment: what the intake and the phases after
// it deferred goes to the disk in one pass, and syncs are no longer
// deferred. A write error the disk reports ends the run with fatal error
// 5 (code 39, kIntakeSyncCode), before the data file keeps the run's
// results.
void syncDeferredWrites(Run& run);

// The last step of the scan, also taken by a run that leaves the inbound
// alone (-N): the copy of the own segment file that the segment watch
// queued in the inbound goes through the intake like an update, so that a
// queued edit always has its corrected copy. Nothing when the copy is
// gone; a copy that is no plain file is left alone as in scanInbound.
// Fatal errors as scanInbound.
void takeOwnSegmentCopy(Run& run, AcceptedUpdateList& accepted);

// Phase 7. Rebuilds the data file's unknown-sender list from the "*.UPD"
// files left in the inbound directory (names upper-cased and cut to the
// record's 20 characters; firstSeen and noticeDate carried over from the
// old record of the same name, else today and zero), logs each, sets
// unknownLeft when there are any, and shows the summary line (with the
// number of updates accepted when none is left). Ends with an empty console
// line.
void listUnknownSenders(Run& run, size_t acceptedCount);

}  // namespace zelk

#endif  // ZELK_INTAKE_SCAN_PHASE_H_
