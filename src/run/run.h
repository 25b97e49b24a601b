// The state of one run of the main program, shared by all its phases, and
// the one routine that ends a run.
#ifndef ZELK_RUN_RUN_H_
#define ZELK_RUN_RUN_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/address.h"
#include "common/format.h"
#include "config/config.h"
#include "config/flags.h"
#include "datafile/records.h"
#include "host/host.h"
#include "mail/macros.h"

namespace zelk {

// The version text: banner, log opening line, VERSION macro, sender of
// every netmail.
extern const char kVersionText[];

// The switches of a run. The command line sets them first; some phases
// set further ones later.
struct RunSwitches {
  bool forceCompile = false;    // -F: compile even without an accepted update
  bool acceptListAsIs = false;  // -C: compile from a current nodelist whose checksum fails
  bool inboundEnabled = true;   // -N turns it off: no look for update files
  bool buildSegment = false;    // -X: build the own segment
  bool sendSegment = false;     // -Y: build the own segment and send it to the uplink
  bool reprocessBad = false;    // -B: examine the updates of the BAD directory again
  bool relaxedCheck = false;    // -R: relaxed checking of incoming updates
  bool prepostSegment = false;  // -P: build the own segment and post it in advance
  bool autoSend = false;        // -A: act as if the AUTOSEND time had come
  bool clearSentFlag = false;   // -Z: clear the automatic-sending mark at load
  bool writeStats = false;      // -S: write the statistics
  bool quiet = false;           // -Q, --quiet: nothing on the console unless something failed
  bool checkOnly = false;       // --check: check the setup, change nothing
};

// The systems whose updates were accepted in this run, in the order added.
struct AcceptedUpdateList {
  static constexpr size_t kRoom = 128;
  std::vector<NodeAddress> entries;
};

// The check counts of one accepted update (hosts, hubs, nodes, down, pvt,
// points, as the checker counted them), under the sender's address.
struct AcceptedCounts {
  NodeAddress sender;
  ListCounts counts;
};

// The run's part in the list of taken updates (intake/taken.h).
struct TakenJournal {
  // The update files in ARCHIVE that are this run's work: the ones it took
  // from the inbound and the ones it gave back to the inbound after an
  // interrupted run, as (inbound path, archive path).
  std::vector<std::pair<std::string, std::string>> updates;
  // The archive paths of the updates given back to the inbound after an
  // interrupted run (by this run, or by an interrupted one).
  std::set<std::string> returned;
  // The number of the stored message noted for the answer to an update, by
  // its archive path.
  std::map<std::string, long> answers;
  // The own segment file the program wrote last (empty: none) and the
  // stamps it may carry as the program's own: the one it is about to get,
  // after the one it has while it is being replaced.
  std::string segmentPath;
  std::vector<DosStamp> segmentStamps;
  // The archive paths of rejected updates, copied on by their verdict: they
  // leave ARCHIVE once the run's results are kept (not listed: a run after
  // an interrupted one takes them up again).
  std::vector<std::string> leavingArchive;
  // Lines of another configuration's run, kept as they were found.
  std::vector<std::string> otherLines;
  bool onDisk = false;  // a list file is there, found at the start or written
};

struct RunState {
  Date today;               // taken once at start
  TimeOfDay startTime;      // taken once at start, right after the date
  int32_t startTenths = 0;  // minutes * 600 + seconds * 10 + hundredths / 10
  std::string configPath = "ZELK.INI";
  RunSwitches switches;
  bool relaxSwitchGiven = false;  // -R or -B was on the command line
  bool unknownLeft = false;       // exit note: update files of unknown senders remain
  bool nodelistCompiled = false;  // exit note: a new nodelist was written
  // Exit note: a piece of work could not be done (a message that was not
  // written, an accepted update that found no place); the run says so at
  // its end and in its exit code, and leaves the work due for the next run
  // where it can.
  bool workUndone = false;
  bool ownSegmentQueued = false;  // the changed own segment waits in the inbound
  AcceptedUpdateList accepted;
  // One record per accepted update, added by the verdict (the own segment
  // copy included); the nodelist merge adds the counts of each update it
  // places to the counts of the new nodelist.
  std::vector<AcceptedCounts> acceptedCounts;
  // The nodelist of the period, NLPATH + NODELIST + nodelistDay, formed at
  // the end of phase 10 whether it compiled or not (the own segment build
  // and the packing read it).
  std::string periodNodelistPath;
  // The journal of the run's unfinished work, listed on disk until the
  // run's results are kept (see intake/taken.h).
  TakenJournal journal;

  // The day number of today: 1 January is 1.
  int dayNumber() const;
};

// The log file of the run.
// The lines are gathered and written out at the end of each phase (see
// flushLog), so a run killed in a phase loses at most that phase's lines.
struct LogState {
  std::unique_ptr<OutFile> file;  // none: nothing is logged
  int level = 2;                  // highest level written, 1..4
  int type = 1;                   // 2: dated line format; otherwise the short one
  std::string pending;            // lines not yet written to the file
  bool utf8 = false;              // the lines go out in UTF-8 (LOGCHARSET UTF8), not CP437
};

// Placements of a console status line.
enum class StatusPlacement { Continue = 0, Rewrite = 1, NewBullet = 2, NewIndent = 3 };

struct ConsoleState {
  int rememberedColumn = 0;  // where the last text placed other than Continue ended
};

// Everything one run of the main program holds. Lives for one run only.
struct Run {
  explicit Run(Host& h) : host(h) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Host& host;
  RunState state;
  LogState log;
  ConsoleState console;
  Configuration config;
  FlagDefinitions flags;
  MacroTable macros;
  DataFile dataFile;  // the data file in memory, loaded in phase 4

  // The netmail directory is known (set by the configuration phase once it
  // has normalised NETMAIL): from then on a fatal error sends a report.
  bool netmailKnown = false;
  // Sends the error report of a fatal error (set by the run sequence).
  std::function<void(Run&, const std::string&)> errorReport;

  bool ending = false;  // endRun is under way
  int exitCode = 0;
};

// Takes the start of the run: today's date, the time (also in tenths of
// the hour, for the run time endRun shows) and the VERSION macro.
void takeRunStart(Run& run);

// Ends the run and never returns: a code n > 0 is fatal error n (catalogue
// entry n with the arguments; exit code 100 + n), a code 0 or below a
// normal end with exit code -code. Shows and logs the closing line with the
// run time, closes the log and releases the lock file; the exit code goes
// back to run() (sequence.h).
[[noreturn]] void endRun(Run& run, int code, const FormatArgs& args = {});

// What endRun throws to unwind to run(); nothing else may catch it.
struct RunEnded {
  int exitCode;
};

// Writes one log line (catalogue entry formatted with args) at a level
// 0..4, or nothing when no log is open or the level is above LOGLEVEL.
void writeLog(Run& run, int entry, int level, const FormatArgs& args = {});

// Opens the log file for appending (created when missing) and writes its
// opening line; returns whether it is open. Without it nothing is logged.
bool openLog(Run& run, const std::string& path, int lineType);

// Writes the gathered log lines out: at the end of each phase, before
// another program is started, and as the run ends (closeLog).
void flushLog(Run& run);

// Writes the gathered lines out and closes the log file if it is open.
void closeLog(Run& run);

// Shows one console status line: the placement, the catalogue entry
// formatted with args, then the rest of the screen line cleared.
void showStatus(Run& run, int entry, StatusPlacement placement, const FormatArgs& args = {});

// The same for a line that tells of a failure: off a terminal it also goes
// to standard error, and in the quiet mode it makes the run's console
// output be shown.
void showErrorStatus(Run& run, int entry, StatusPlacement placement, const FormatArgs& args = {});

}  // namespace zelk

#endif  // ZELK_RUN_RUN_H_
