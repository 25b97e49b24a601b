// The own segment watch: the configuration summary of a run, the timers,
// the advance-posting trigger, what the run will do with the own segment,
// and the watch on the own segment file, whose hand edits are queued for
// the intake as an update from the coordinator himself.
#ifndef ZELK_SEGMENT_WATCH_PHASE_H_
#define ZELK_SEGMENT_WATCH_PHASE_H_

#include <string>

#include "config/config.h"
#include "host/host.h"

namespace zelk {

struct AcceptedUpdateList;
struct Run;

// The AKA texts as written, joined by ", " and cut to 254 characters.
std::string joinedAkas(const Configuration& config);

// The AUTOSEND macro value: "%s, %02d:%02dh" with the German weekday name,
// hour and minute ("Freitag, 20:30h"); empty for a timer that is off.
std::string autosendMacroText(const WeeklyTimer& timer);

// Phase 5. Shows and logs the main address, the type and the AKAs, the
// AUTOSEND and PRESEND times (setting the AUTOSEND macro), turns
// prepostSegment on when the PRESEND time has come in a period not yet
// posted in advance (and off when neither PREECHO nor PREFILE is set),
// shows the mode lines, and below MASTER watches the own segment file
// (LISTFILE, given its default name when absent): a missing file turns
// buildSegment on; a file whose stamp differs from segmentFileStamp while
// buildSegment is off is copied into the inbound directory
// (ownSegmentCopyPath), queued and put on `accepted`; the file's stamp
// becomes segmentFileStamp. Returns whether the own segment was queued (the
// intake takes the copy, the segment build leaves the file alone). Ends the
// run with fatal error 14 when the copy fails.
bool watchOwnSegment(Run& run, AcceptedUpdateList& accepted);

}  // namespace zelk

#endif  // ZELK_SEGMENT_WATCH_PHASE_H_
