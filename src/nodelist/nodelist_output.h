// The pieces of the compiled nodelist around its entries, for the compile
// phase: the day-number names, the start (first line, header lines, ";")
// and the finish (flag lists, footer lines, closing line, checksum, the
// file put in place and, for a MASTER, the old list of another day
// deleted).
#ifndef ZELK_NODELIST_NODELIST_OUTPUT_H_
#define ZELK_NODELIST_NODELIST_OUTPUT_H_

#include <string>

#include "config/config.h"
#include "host/host.h"
#include "nodelist/nodelist_writer.h"

namespace zelk {

struct Run;

// Fatal error 5 codes of the compiled nodelist's files written here.
constexpr long kNodelistCreateCode = 13;  // the new nodelist cannot be created
constexpr long kFooterOpenCode = 16;      // the FOOTER file cannot be opened

// The nodelist of a period: NLPATH + NODELIST + day number ("%s%s%03d").
std::string nodelistPath(const Configuration& config, int dayNumber);
// Its name without the directory, for messages: NODELIST + day number.
std::string nodelistName(const Configuration& config, int dayNumber);
// The work name of the compile, NLPATH + NODELIST + "$$$", which messages
// give as the source of the move into place (the data themselves are
// written under a hidden name beside the nodelist).
std::string nodelistWorkPath(const Configuration& config);

// Starts the compiled nodelist of day number `dayNumber`: creates its file
// (put in place only by finishNodelist), writes the first line with the
// checksum placeholder (DOMAIN name and run date), the qualifying lines of
// the open HEADER file and the line ";". Ends the run with fatal error 5
// (the nodelist path, code 13) when the file cannot be created.
void startNodelist(Run& run, InFile& header, int dayNumber, NodelistWriter& writer);

// Finishes the compiled nodelist after its last entry line: writes the flag
// lists, the qualifying lines of the FOOTER file (fatal error 5 with its
// name and code 16 when it cannot be opened), ";S" and the closing line;
// shows the line count, writes the checksum into the first line (log line
// 36) and puts the file in place under its day-number name. When that
// fails (a write error, a full disk, the name cannot be taken) the run ends
// with fatal error 14 naming the work name and the nodelist; the old
// nodelist is then untouched and nothing of the new one is left behind.
// For a MASTER whose old nodelist (`oldPath`, number `oldDayNumber`) has
// another number than today's, the old one is deleted and the new name is
// shown (" -> NODELIST.075") and logged (log line 35); otherwise the status
// line is ended.
void finishNodelist(Run& run, NodelistWriter& writer, const std::string& oldPath, int oldDayNumber);

}  // namespace zelk

#endif  // ZELK_NODELIST_NODELIST_OUTPUT_H_
