// The statistics of the last nodelist periods: a table of at most five
// history records read from the written data file, framed by STAT.TPL and
// STAT2.TPL, posted into the STATECHO area and/or stored as STATFILE.
#ifndef ZELK_REPORTS_STATISTICS_PHASE_H_
#define ZELK_REPORTS_STATISTICS_PHASE_H_

#include <string>

#include "datafile/records.h"

namespace zelk {

struct Run;

// The most history records the table shows (the last ones, oldest first).
constexpr int kStatisticsRows = 5;

// One table row of a history record, with its line end and the rule line
// that follows it: the run date "%02d.%02d.%02d" (two-digit year), the
// nodelist day "%03d", then the segment counts hosts, hubs, nodes, points,
// pvt, down, each right-aligned in six places.
std::string statisticsRow(const HistoryRecord& record);

// Phase 15. Without STATECHO and STATFILE, shows and logs that no
// statistics can be written and turns writeStats off. Otherwise builds the
// table from the data file as written back, marks the current history
// record's statsDone in the file, posts the text as a packet when STATECHO
// is set and moves it to STATFILE when that is set (deleting the work file
// otherwise). Ends the run with fatal error 5 (code 30) when the data file
// cannot be read, fatal error 5 (code 31) when the work file cannot be
// written, and fatal error 20 when a template is missing or broken. A mark
// that cannot be written, a packet that cannot be written and a failed move
// to STATFILE are not reported, and the run goes on.
void writeStatistics(Run& run);

}  // namespace zelk

#endif  // ZELK_REPORTS_STATISTICS_PHASE_H_
