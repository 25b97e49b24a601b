// The spine of a run: start-up, the command line, the sixteen phases in
// their fixed order, and the end.
#include "run/sequence.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "config/config.h"
#include "config/config_phase.h"
#include "config/flags.h"
#include "datafile/datafile_phase.h"
#include "host/cp437.h"
#include "intake/scan_phase.h"
#include "intake/taken.h"
#include "nodelist/compile_phase.h"
#include "nodelist/nodediff_phase.h"
#include "nodelist/pack_phase.h"
#include "reports/reminders_phase.h"
#include "reports/statistics_phase.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/check.h"
#include "run/command_line.h"
#include "run/error_report.h"
#include "run/run.h"
#include "segment/build_phase.h"
#include "segment/send_phase.h"
#include "segment/watch_phase.h"

namespace zelk {

namespace {

const char kLockFile[] = "ZELK.LOC";
const char* const kCreditLines[2][2] = {{"Nodelist-Verwaltung für Koordinatoren",
                                         "Updates prüfen, Nodeliste erstellen, Segmente versenden"},
                                        {"Nodelist management for coordinators",
                                         "Checking updates, building nodelists, sending segments"}};

void startUp(Run& run) {
  takeRunStart(run);
  run.errorReport = sendErrorReport;

  // Until the configuration has said whether the run is to be quiet, the
  // console holds its lines back.
  Console& console = run.host.console();
  console.holdBack();
  console.write(formatText("\n%s", {kVersionText}));
  const char* const* credits = kCreditLines[catalogueLanguage() == Language::English ? 1 : 0];
  console.write(formatText("  %s\n\r             %s\n\r",
                           {utf8ToCp437(credits[0]), utf8ToCp437(credits[1])}));
  run.state.configPath = "ZELK.INI";
}

// The lock is taken once the command line is known: neither the help nor
// the check of the setup touches a file.
void takeLock(Run& run) {
  const LockResult lock = run.host.acquireLock(kLockFile);
  if (lock.outcome == LockResult::Outcome::HeldByAnother) endRun(run, kRunningElsewhere);
  if (!lock) endRun(run, kLockUnusable, {kLockFile, lock.problem});
}

// The directory part of a path text (up to its last separator), "" for a
// name in the current directory.
std::string directoryPart(const std::string& path) {
  return path.substr(0, path.size() - lastPathComponent(path).size());
}

// A run that was killed or crashed leaves the hidden temporary files it was
// writing in the directories it writes. With the lock held no other run of
// this directory is under way, so those found there now are leftovers
// (the host passes over any that a run elsewhere still writes); each one
// removed is logged.
void removeLeftoversOfEarlierRuns(Run& run) {
  const Configuration& cfg = run.config;
  std::vector<std::string> directories = {"",
                                          directoryPart(cfg.dataFileName),
                                          cfg.NLPATH,
                                          cfg.NETMAIL,
                                          cfg.FILES,
                                          cfg.INBOUND,
                                          cfg.ARCHIVE,
                                          cfg.BAD,
                                          packetDirectory(cfg)};
  for (const std::optional<std::string>* file : {&cfg.LISTFILE, &cfg.STATFILE, &cfg.PREFILE})
    if (*file) directories.push_back(directoryPart(**file));
  std::vector<std::string> done;
  for (const std::string& directory : directories) {
    const std::string where = run.host.hostPath(directory + "*");
    if (std::find(done.begin(), done.end(), where) != done.end()) continue;
    done.push_back(where);
    for (const RemovedFile& file : run.host.removeLeftoverTemporaries(directory))
      writeLog(run, kLeftoverLog, 1, {directory + file.name, std::to_string(file.size)});
  }
}

// Phase 9: a MASTER compiles the whole list and builds no own segment.
void checkMasterSwitches(Run& run) {
  if (run.config.segmentType != SegmentType::Master) return;
  RunSwitches& sw = run.state.switches;
  if (sw.buildSegment) {
    if (!sw.forceCompile) endRun(run, kPartialSegmentForMaster);
    showStatus(run, kMasterNoSegmentStatus, StatusPlacement::NewBullet);
    sw.buildSegment = false;
    sw.sendSegment = false;
  }
  if (sw.prepostSegment) {
    showStatus(run, kMasterNoPrepostStatus, StatusPlacement::NewBullet);
    sw.prepostSegment = false;
  }
}

[[noreturn]] void runPhases(Run& run, const std::vector<std::string>& args) {
  startUp(run);
  applyCommandLine(run, args);
  const RunSwitches& sw = run.state.switches;
  if (sw.checkOnly) checkSetup(run);
  takeLock(run);

  // The log's lines are written out after each phase (flushLog).
  // clang-format off
  readMainConfiguration(run);  // 1
  if (!sw.quiet && !run.config.QUIET) run.host.console().release();
  readFlagDefinitions(run);    // 2
  deriveSettings(run);         // 3
  checkAttachmentRoom(run);
  removeLeftoversOfEarlierRuns(run);                   flushLog(run);
  loadDataFile(run);           // 4
  returnUnfinishedUpdates(run);                        flushLog(run);
  // The updates accepted in this run: the own segment the watch queued and
  // the ones the intake accepts, taken into the nodelist by the compile.
  AcceptedUpdateList accepted;
  const bool ownSegmentQueued = watchOwnSegment(run, accepted);  // 5
  applyReceivedNodediffs(run);
  if (sw.inboundEnabled) {
    scanInbound(run, ownSegmentQueued, accepted);      // 6
    listUnknownSenders(run, accepted.entries.size());  // 7
  } else {
    showStatus(run, kInboundIgnoredStatus, StatusPlacement::Rewrite);
    showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
    // The coordinator's own edit is no file of a downlink's.
    if (ownSegmentQueued) takeOwnSegmentCopy(run, accepted);
  }                                                    flushLog(run);
  autoSendTrigger(run);                                // 8
  checkMasterSwitches(run);                            // 9
  // The own segment is cut from the new list as the compile writes it.
  SegmentAlongside segment(run, ownSegmentQueued);
  compilePhase(run, accepted, &segment);               flushLog(run);  // 10
  buildOwnSegment(run, run.state.periodNodelistPath, ownSegmentQueued, &segment);
  syncDeferredWrites(run);                             flushLog(run);  // 11
  packNodelist(run, run.state.periodNodelistPath);     flushLog(run);  // 12
  sendRemindersAndNotices(run);                        flushLog(run);  // 13
  writeDataFile(run, forgetTakenUpdates);              flushLog(run);  // 14
  if (sw.writeStats) {         writeStatistics(run); flushLog(run); }  // 15
  finishRun(run);                                      // 16
  // clang-format on
}

}  // namespace

[[noreturn]] void finishRun(Run& run) {
  const RunState& st = run.state;
  if (run.config.SEMAPHORE && st.nodelistCompiled) {
    if (auto file = run.host.create(*run.config.SEMAPHORE, WriteMode::Truncate)) file->commit();
  }
  if (st.workUndone) {
    showErrorStatus(run, kWorkUndone, StatusPlacement::NewBullet);
    writeLog(run, kWorkUndone, 0);
  }
  const int code = (st.unknownLeft ? kExitUnknownLeft : 0) +
                   (st.nodelistCompiled ? kExitNodelistCompiled : 0) +
                   (st.workUndone ? kExitWorkUndone : 0);
  endRun(run, -code);
}

std::vector<std::string> argumentsFromCommandLine(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8ToCp437(argv[i]));
  return args;
}

int run(const std::vector<std::string>& args, Host& host) {
  if (asksForVersion(args)) {
    host.console().write(std::string(kVersionText) + "\n");
    host.console().finish();
    return 0;
  }
  // Until the configuration names a language (and for the help), the
  // locale's decides; the run's choice ends with it.
  const CatalogueLanguageScope language(languageOfLocale(host.environmentValue("LC_ALL"),
                                                         host.environmentValue("LC_MESSAGES"),
                                                         host.environmentValue("LANG")));
  Run state(host);
  try {
    try {
      runPhases(state, args);
    } catch (const std::bad_alloc&) {
      endRun(state, kOutOfMemory);
    }
  } catch (const RunEnded& ended) {
    return ended.exitCode;
  }
  return state.exitCode;  // not reached: every run ends through endRun
}

}  // namespace zelk
