// The error report: the netmail a coordinator gets when a run ends with a
// fatal error after the netmail directory is known.
#ifndef ZELK_RUN_ERROR_REPORT_H_
#define ZELK_RUN_ERROR_REPORT_H_

#include <string>

#include "run/run.h"

namespace zelk {

// Builds the report in the work file from ERROR.TPL with the ERROR macro
// set to `errorText`, sends it to the coordinator (NAME at the origin
// address, subject "Fehler bei der Programmausfuehrung!", never crash) and
// removes the work file. A template that is missing or faulty still sends
// the body as far as it got; a work file that cannot be created sends
// nothing. Never ends the run and raises no fatal error of its own.
void sendErrorReport(Run& run, const std::string& errorText);

}  // namespace zelk

#endif  // ZELK_RUN_ERROR_REPORT_H_
