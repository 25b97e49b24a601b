// The state of one run of the main program, shared by all its phases, and
// the one routine that ends a run.
#ifndef ZELK_RUN_RUN_H_
#define ZELK_RUN_RUN_H_

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/address.h"
#include "common/format.h"
#include "config/config.h"
#include "config/flags.h"
#include "datafile/records.h"
#include "host/host.h"
#include "mail/macros.h"
#include "mail/netmail.h"

namespace zelk {

// The version text: banner, log opening line, VERSION macro, sender of
// every netmail.
extern const char kVersionText[];

// The switches of a run. The command line (run/command_line.cc) sets them
// first; where a phase sets or clears one later, the comment names it, and
// the phases that act on it. Phases are numbered as in runPhases.
struct RunSwitches {
  // -F: compile even without an accepted update. Also set by the automatic
  // sending (8) and the compile phase itself (10); read by the compile (10).
  bool forceCompile = false;
  // -C: compile from a current nodelist whose checksum fails. Read by the
  // merge (10) and the check of the setup.
  bool acceptListAsIs = false;
  // -N turns it off: no look for update files. Read by runPhases (6, 7).
  bool inboundEnabled = true;
  // -X: build the own segment. Also set by the segment watch (5, a missing
  // own segment file), the automatic sending (8) and the compile (10);
  // cleared for a MASTER (9); read by the watch (5) and the build (11).
  bool buildSegment = false;
  // -Y: build the own segment and send it to the uplink. Also set by the
  // automatic sending (8); cleared for a MASTER (9); read by the watch (5)
  // and the build (11).
  bool sendSegment = false;
  // -B: examine the updates of the BAD directory again. Read by the watch
  // (5) and the intake (6).
  bool reprocessBad = false;
  // -R (and -B): relaxed checking of incoming updates; without either the
  // configuration phase (1) takes RELAX. Read by the intake (6).
  bool relaxedCheck = false;
  // -P: build the own segment and post it in advance. Also set and cleared
  // by the segment watch (5, the PRESEND time); cleared for a MASTER (9);
  // read by the build (11).
  bool prepostSegment = false;
  // -A: act as if the AUTOSEND time had come. Also set by the automatic
  // sending (8) when the time has come; read by it, the build (11) and the
  // packing (12).
  bool autoSend = false;
  // -Z: clear the automatic-sending mark. Read by the data file load (4).
  bool clearSentFlag = false;
  // -S: write the statistics. Also set by the automatic sending (8);
  // cleared by the statistics (15) when there is nowhere to write them;
  // read by runPhases (15).
  bool writeStats = false;
  // -Q, --quiet: nothing on the console unless something failed. Read by
  // runPhases (after 1) and the check of the setup.
  bool quiet = false;
  // --check: check the setup, change nothing. Read by runPhases and the
  // configuration phase (1).
  bool checkOnly = false;
};

// The check counts of one accepted update (hosts, hubs, nodes, down, pvt,
// points, as the checker counted them), under the sender's address.
struct AcceptedCounts {
  NodeAddress sender;
  ListCounts counts;
};

// The updates accepted in this run. runPhases holds the list and hands it
// on: the segment watch (phase 5) adds the queued own segment, the verdicts
// of the intake (phase 6) add each accepted update (and take a rejected own
// segment copy off again), the unknown-sender listing (phase 7) shows how
// many there are, and the compile (phase 10) merges them, leaving on the
// list the ones that found no place.
struct AcceptedUpdateList {
  static constexpr size_t kRoom = 128;
  std::vector<NodeAddress> entries;  // the senders, in the order added
  // One record per accepted update, the own segment copy included; the
  // merge adds the counts of each update it places to the new nodelist's.
  std::vector<AcceptedCounts> counts;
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

// What the phases of a run hand on to each other. Each field names the
// phase that writes it and the ones that read it (numbered as in
// runPhases). What only runPhases passes from one phase to the next (the
// accepted updates, whether the own segment was queued) is not kept here.
struct RunState {
  // Taken once at start (takeRunStart); read throughout: dates and stamps,
  // the timers of the watch (5) and the automatic sending (8), the run time
  // endRun shows.
  Date today;
  TimeOfDay startTime;      // right after the date
  int32_t startTenths = 0;  // minutes * 600 + seconds * 10 + hundredths / 10
  // Set by the command line (-I); upper-cased and read by the configuration
  // phase (1), named by its fatal errors.
  std::string configPath = "ZELK.INI";
  RunSwitches switches;
  // -R or -B was on the command line; read by the configuration phase (1),
  // which otherwise takes RELAX.
  bool relaxSwitchGiven = false;
  // Exit note: update files of unknown senders remain. Set by the
  // unknown-sender listing (7); read by finishRun (16).
  bool unknownLeft = false;
  // Exit note: a new nodelist was written. Set by the received nodediffs
  // (5) and the merge (10); read by finishRun (16, SEMAPHORE and exit code).
  bool nodelistCompiled = false;
  // Exit note: a piece of work could not be done (a message that was not
  // written, an accepted update that found no place, a list not packed, a
  // nodediff not applied). Set by whichever phase failed at it; read by
  // finishRun (16), which says so and adds it to the exit code. The work is
  // left due for the next run where it can be.
  bool workUndone = false;
  // The nodelist of the period, NLPATH + NODELIST + nodelistDay, formed at
  // the end of the compile phase (10) whether it compiled or not; runPhases
  // hands it to the own segment build (11) and the packing (12).
  std::string periodNodelistPath;
  // The journal of the run's unfinished work, listed on disk until the
  // run's results are kept (see intake/taken.h): read and given back at the
  // data file load (4), added to by the intake and its verdicts (6) and the
  // netmail answers, and cleared once the data file is written (14).
  TakenJournal journal;

  // The day number of today: 1 January is 1.
  int dayNumber() const;
};

// Writes the blocks of lines a phase that logs much gathers on a thread of
// its own while the phase goes on; the phase's end (flushLog) waits for
// them. Write errors on the log are ignored, as on the run's thread.
class LogBlocks {
 public:
  LogBlocks() = default;
  ~LogBlocks();
  LogBlocks(const LogBlocks&) = delete;
  LogBlocks& operator=(const LogBlocks&) = delete;

  // Hands the lines (in UTF-8 when `utf8`) over to be written to `file`
  // after the block before; `lines` comes back empty. False (the lines
  // left as they are) when no thread is to be had.
  bool writeLater(OutFile& file, std::string& lines, bool utf8);
  // Waits until the blocks handed over are written.
  void finish();

 private:
  void write();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string block_;  // the lines being written, while `busy_`
  OutFile* file_ = nullptr;
  bool utf8_ = false;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// The log file of the run.
// The lines are gathered and written out at the end of each phase (see
// flushLog), so a run killed in a phase loses at most that phase's lines.
struct LogState {
  std::unique_ptr<OutFile> file;  // none: nothing is logged
  // The blocks of a phase that logs much, written while it goes on; gone
  // before `file`.
  LogBlocks blocks;
  int level = 2;        // highest level written, 1..4
  int type = 1;         // 2: dated line format; otherwise the short one
  std::string pending;  // lines not yet written to the file
  bool utf8 = false;    // the lines go out in UTF-8 (LOGCHARSET UTF8), not CP437
  // The start of a line (level, date, time) as last written, for the
  // lines of the same level and format within the same second.
  std::string lineStart;
  // What it was made for: level, format, year, month, day, second of the day.
  std::array<int, 6> lineStartFor{{-1}};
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
  LogState log;          // opened by the configuration phase (1), written by every phase
  ConsoleState console;  // kept by showStatus
  // Read and checked by the configuration phase (1) and the derived
  // settings (3); read by every later phase (the segment watch (5) gives
  // LISTFILE its default name).
  Configuration config;
  FlagDefinitions flags;  // read by phase 2; used by the check (6) and the nodelist writer (10)
  // The template macros: set where their values become known (the
  // configuration, the watch, the intake, the reminders); read by every
  // template expanded.
  MacroTable macros;
  // The bodies of the templates expanded so far (expandTemplateOrEnd), by
  // path: each is read once per run.
  std::map<std::string, std::vector<std::string>> templateBodies;
  // The message numbers taken in NETMAIL as the answers and notes of the
  // run have seen them (sendNetmail).
  MessageNumbers messageNumbers;
  // The data file in memory: loaded in phase 4, changed by the phases
  // after it, written back in phase 14 (and read by the statistics, 15).
  DataFile dataFile;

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
// The same for arguments written out in the call, which need no list of
// their own (a run may log a line for each line of a large update).
void writeLog(Run& run, int entry, int level, std::initializer_list<FormatArg> args);
// Whether a line of this level is written: arguments that take work to
// make are made only then.
bool logsLevel(const Run& run, int level);

// The log line of a catalogue entry whose only conversion is one "%s",
// made without the general formatting: for a line logged for each of many
// thousand lines of a list (a duplicate entry). The same line as
// writeLog(run, entry, level, {text}).
class QuickLogLine {
 public:
  explicit QuickLogLine(int entry);
  void write(Run& run, int level, const std::string& text) const;

 private:
  int entry_;
  bool quick_ = false;  // the entry's text is `before_`, "%s", `after_`
  std::string before_, after_;
};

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
