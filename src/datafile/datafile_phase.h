// Loading the data file at the start of a run and writing it back at the
// end (the records and their layout are in records.h).
#ifndef ZELK_DATAFILE_DATAFILE_PHASE_H_
#define ZELK_DATAFILE_DATAFILE_PHASE_H_

#include <string>

#include "run/run.h"

namespace zelk {

// Phase 4. Reads the data file named by the configuration into
// run.dataFile: the header, the current history record, the unknown
// senders (as the old and the current list) and the downlink records of the
// configured downlinks (one per DOWNLINK in configuration order, zero for a
// downlink the file does not know). A missing file, a file of another data
// version, or one of another main address or segment type (which is moved
// to the ERR name first) gives a fresh state; run.dataFile.newPeriod tells
// whether a new nodelist period begins (for a MASTER when the current
// record's list is seven or more days old by the date its day number stands
// for, nodelist_days.h, or dated after today). Missing bytes of a file shorter
// than its counts are taken as zero. Shows and logs what it does. Ends the
// run with fatal error 14 when a file of another coordinator cannot be
// moved aside (it would otherwise be overwritten).
void loadDataFile(Run& run);

// Phase 14. Writes run.dataFile back, replacing the file whole: the header
// with the time of now, the earlier history records as read, the current
// record, the current unknown senders and the downlink table, then calls
// `kept` (when given) before it logs anything: what waited only for the
// run's results to be kept is let go at once. Ends the run with fatal error
// 5 (code 29) when the file cannot be written.
void writeDataFile(Run& run, void (*kept)(Run&) = nullptr);

// The name a data file of another coordinator is moved to: the data file
// name with "ERR" for its last three characters.
std::string errorFileName(const std::string& dataFileName);

}  // namespace zelk

#endif  // ZELK_DATAFILE_DATAFILE_PHASE_H_
