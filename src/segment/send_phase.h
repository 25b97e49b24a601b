// Sending the own segment to the uplink: the automatic-sending trigger that
// turns an ordinary run into a sending run, and the netmail to the uplink
// with the segment file attached under the name the uplink's intake looks
// for.
#ifndef ZELK_SEGMENT_SEND_PHASE_H_
#define ZELK_SEGMENT_SEND_PHASE_H_

#include <string>

#include "config/config.h"
#include "host/host.h"

namespace zelk {

struct Run;

// Fatal error 5 code of the uplink message's work file.
constexpr long kUplinkWorkFileCode = 22;

// True when a weekly time has come at `startTime` on `today`: the weekday
// is the timer's and the start time is at or after the timer's hour and
// minute. False for a timer that is off.
bool weeklyTimeHasCome(const WeeklyTimer& timer, const Date& today, const TimeOfDay& startTime);

// The name the segment travels under: the third UPLINK value when it is
// given and not empty, otherwise "%02d%02d%04d.UPD" with zone, net and node
// of the main address (2:24/100 gives 02240100.UPD).
std::string segmentSendName(const Configuration& config);

// Refuses a FILES directory whose host path leaves no room for the name of
// a file attached from it: the subject of a file attach holds the whole
// host path of the file, at most 71 characters. The longest name checked is
// the longest this configuration can attach (the segment's send name, the
// downlinks' update names, the own segment's queued copy). Ends the run
// with fatal error 18 naming the configuration file, FILES as written, the
// longest attachment's host path, its length and the limit.
void checkAttachmentRoom(Run& run);

// Phase 8. When autoSend is on (-A) or the AUTOSEND time has come: with
// listSent set console line 126, and writeStats when the period's
// statistics (STATECHO or STATFILE) are not marked done (a run that kept
// its data file ended before it posted them); otherwise console line 127 and log
// line 51, writeStats, forceCompile, sendSegment, autoSend and buildSegment
// turned on and listSent set. Otherwise does nothing.
void autoSendTrigger(Run& run);

// Sends the own segment file `segmentFile` (a path text) to the uplink:
// the message text from UPLINK.TPL (with the FILE macro set to the send
// name) in the work file, the segment copied to FILES + send name and
// attached, crash when AUTOCRASH is set; once the message is written,
// netmailsWritten of the current history record + 1. Ends the run with
// fatal error 5 (work file, code 22), 20 (the template) or 14 (the copy); a
// message that cannot be written is reported by the netmail writer, the run
// goes on, and an automatic sending stays due (listSent back to 0).
void sendOwnSegment(Run& run, const std::string& segmentFile);

}  // namespace zelk

#endif  // ZELK_SEGMENT_SEND_PHASE_H_
