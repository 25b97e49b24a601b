#include "nodelist/compile_phase.h"

#include "common/nodelist_days.h"
#include "common/text.h"
#include "intake/checker.h"
#include "nodelist/merge.h"
#include "nodelist/nodelist_output.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

void compilePhase(Run& run, AcceptedUpdateList& accepted, WrittenLines* alongside) {
  // The corrected copies the intake wrote are in place before the list is
  // looked at.
  const std::string unwritten = run.host.finishAsideFiles();
  if (!unwritten.empty()) endRun(run, kOpenFailed, {unwritten, Long(kCheckFileCode)});
  RunSwitches& sw = run.state.switches;
  const bool master = run.config.segmentType == SegmentType::Master;
  const bool anyAccepted = !accepted.entries.empty();
  if ((anyAccepted && !master) || sw.buildSegment || run.dataFile.newPeriod) {
    sw.forceCompile = true;
    sw.buildSegment = true;
  }
  run.state.periodNodelistPath.clear();
  if (anyAccepted || sw.forceCompile) {
    compileNodelist(run, accepted, alongside);
  } else {
    showStatus(run, kNotNeededStatus, StatusPlacement::NewBullet);
    writeLog(run, kNotNeededLog, 2);
    // Below MASTER the list of the period is the one the next compile
    // starts from, which may be a newer one than the record's since a list
    // came in from the uplink.
    if (!master) {
      const std::vector<std::string> names =
          run.host.find(run.config.NLPATH + run.config.NODELIST + "*");
      const int chosen = chooseCurrentNodelist(names, lastPathComponent(run.config.NODELIST).size(),
                                               run.state.today);
      if (chosen >= 0) run.state.periodNodelistPath = run.config.NLPATH + names[chosen];
    }
  }

  if (run.state.periodNodelistPath.empty())
    run.state.periodNodelistPath = nodelistPath(run.config, run.dataFile.current.nodelistDay);
  if (master) run.dataFile.current.segmentCounts = run.dataFile.current.listCounts;
}

}  // namespace zelk
