#include "nodelist/compile_phase.h"

#include "nodelist/merge.h"
#include "nodelist/nodelist_output.h"
#include "run/run.h"

namespace zelk {

namespace {

constexpr int kNotNeededStatus = 129;  // "Aktualisierung der Nodelist nicht notwendig"
constexpr int kNotNeededLog = 34;      // "Update der Nodeliste nicht notwendig"

}  // namespace

void compilePhase(Run& run) {
  RunSwitches& sw = run.state.switches;
  const bool master = run.config.segmentType == SegmentType::Master;
  const bool accepted = !run.state.accepted.entries.empty();
  if ((accepted && !master) || sw.buildSegment || run.dataFile.newPeriod) {
    sw.forceCompile = true;
    sw.buildSegment = true;
  }
  if (accepted || sw.forceCompile) {
    compileNodelist(run);
  } else {
    showStatus(run, kNotNeededStatus, StatusPlacement::NewBullet);
    writeLog(run, kNotNeededLog, 2);
  }

  run.state.periodNodelistPath = nodelistPath(run.config, run.dataFile.current.nodelistDay);
  if (master) run.dataFile.current.segmentCounts = run.dataFile.current.listCounts;
}

}  // namespace zelk
