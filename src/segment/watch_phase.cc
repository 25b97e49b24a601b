// The own segment watch.
#include "segment/watch_phase.h"

#include "common/address.h"
#include "common/files.h"
#include "common/format.h"
#include "common/text.h"
#include "datafile/records.h"
#include "intake/scan_phase.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"
#include "segment/build_phase.h"
#include "segment/send_phase.h"

namespace zelk {

namespace {

// The limit that joinedAkas cuts to; a shorter text passes whole.
constexpr size_t kLogTextChars = 254;

void showTimer(Run& run, int entry, const WeeklyTimer& timer) {
  showStatus(run, entry, StatusPlacement::NewBullet,
             {weekdayName(timer.weekday), Long(timer.hour), Long(timer.minute)});
}

// The own segment file: a missing one is built, a hand-edited one queued
// (true) and put on the list of accepted updates.
bool watchSegmentFile(Run& run, AcceptedUpdateList& accepted) {
  Configuration& cfg = run.config;
  RunState& st = run.state;
  // The default name is stored in the configuration itself, so whatever reads LISTFILE after this
  // phase finds it. It must be set before the next line, which takes a reference to the text.
  if (!cfg.LISTFILE || cfg.LISTFILE->empty()) cfg.LISTFILE = ownSegmentFileName(cfg);
  const std::string& file = *cfg.LISTFILE;
  DosStamp stamp;
  // Returns before the stored stamp is touched: without a readable file there is nothing to copy
  // and no stamp to keep.
  if (!run.host.fileExists(file) || !run.host.stamp(file, stamp)) {
    st.switches.buildSegment = true;
    return false;
  }
  // A reference into the data file header, so the assignment at the end changes the header
  // directly.
  DosStamp& known = run.dataFile.header.segmentFileStamp;
  // With buildSegment already on, a differing stamp is not treated as a hand edit, yet it is still
  // taken over below.
  const bool queue = stamp != known && !st.switches.buildSegment;
  if (queue) {
    writeLog(run, kSegmentChangedLog, 1, {formatStampDate(stamp), formatStampTime(stamp)});
    showStatus(run, kSegmentChangedStatus, StatusPlacement::NewBullet);
    const std::string copy = ownSegmentCopyPath(cfg);
    // The copy comes before the list entry and the new stamp, so a failed copy leaves both as they
    // were.
    if (!copyFile(run.host, file, copy)) endRun(run, kCopyOrMoveFailed, {file, copy});
    writeLog(run, kSegmentCopyLog, 3, {copy});
    accepted.entries.push_back(cfg.mainAddress);
  }
  // From now on the stamps are equal, so the same edit is not queued a second time.
  known = stamp;
  return queue;
}

}  // namespace

std::string joinedAkas(const Configuration& config) {
  std::string joined;
  for (const std::string& aka : config.AKA) {
    if (!joined.empty()) joined += ", ";
    joined += aka;
  }
  return joined.substr(0, kLogTextChars);
}

std::string autosendMacroText(const WeeklyTimer& timer) {
  if (!timer.on) return std::string();
  return formatText("%s, %02d:%02dh",
                    {weekdayName(timer.weekday), Short(timer.hour), Short(timer.minute)});
}

bool watchOwnSegment(Run& run, AcceptedUpdateList& accepted) {
  const Configuration& cfg = run.config;
  RunSwitches& sw = run.state.switches;
  const bool master = cfg.segmentType == SegmentType::Master;

  const std::string address = formatAddress(cfg.mainAddress);
  showStatus(run, kConfiguredForStatus, StatusPlacement::NewBullet, {address, cfg.TYPE});
  writeLog(run, kMainAddressLog, 3, {address, cfg.TYPE});
  if (!cfg.AKA.empty()) writeLog(run, kAkasLog, 3, {joinedAkas(cfg)});

  if (cfg.autosend.on) showTimer(run, kAutoSendTimeStatus, cfg.autosend);
  // Set for a timer that is off too, which makes the macro empty instead of leaving it unset.
  run.macros.set(TemplateMacro::AUTOSEND, autosendMacroText(cfg.autosend));

  if (cfg.presend.on) {
    showTimer(run, kPrepostTimeStatus, cfg.presend);
    if (weeklyTimeHasCome(cfg.presend, run.state.today, run.state.startTime) &&
        run.dataFile.current.prepostDone == 0)
      sw.prepostSegment = true;
  }
  // Stands after the timer check so that it also clears a switch the timer has just turned on.
  if (sw.prepostSegment && !cfg.PREECHO && !cfg.PREFILE) sw.prepostSegment = false;

  const std::string uplink = formatAddress(cfg.uplinkAddress);
  // Sending takes precedence when both switches are on. These lines come before the file watch, so
  // a build that a missing file turns on is not announced here.
  if (sw.sendSegment && !master)
    showStatus(run, kSendSegmentStatus, StatusPlacement::NewBullet, {cfg.TYPE, uplink});
  else if (sw.buildSegment && !master)
    showStatus(run, kBuildSegmentStatus, StatusPlacement::NewBullet, {cfg.TYPE});
  if (sw.reprocessBad) showStatus(run, kReprocessBadStatus, StatusPlacement::NewBullet);

  // For MASTER the call is skipped altogether, so LISTFILE gets no default name and the header
  // stamp stays unchanged.
  const bool queued = !master && watchSegmentFile(run, accepted);

  showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
  showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
  return queued;
}

}  // namespace zelk
