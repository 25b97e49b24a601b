/*
 * Packs the period's nodelist, and then its nodediff if there is one, by running the configured
 * packer once for each. Both archives get their names from archivePathOf(), and runExternal()
 * judges success by the exit code and by the archive being there afterwards. The two steps are
 * independent: a failed nodelist archive does not keep the nodediff from being packed.
 */
#include "nodelist/pack_phase.h"

#include "nodelist/nodediff_phase.h"
#include "nodelist/run_external.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

std::string archivePathOf(const std::string& nodelistPath, char letter) {
  std::string archive = nodelistPath;
  if (archive.size() >= 3) archive[archive.size() - 3] = letter;
  return archive;
}

void packNodelist(Run& run, const std::string& nodelistPath) {
  const Configuration& cfg = run.config;
  if (!run.state.switches.autoSend || cfg.segmentType != SegmentType::Master) return;
  // The test for an empty letter protects the [0] below; only the first character is used.
  if (!cfg.packerCommand || !cfg.packerLetter || cfg.packerLetter->empty()) return;

  const std::string archivePath = archivePathOf(nodelistPath, (*cfg.packerLetter)[0]);
  writeLog(run, kPackingLog, 2, {nodelistPath, archivePath});
  // Only an archive this packer run made counts as its result.
  run.host.remove(archivePath);
  const std::vector<std::string> paths = {run.host.hostPath(archivePath),
                                          run.host.hostPath(nodelistPath)};
  if (!runExternal(run, *cfg.packerCommand, paths, archivePath)) {
    writeLog(run, kPackFailedLog, 0);
  }

  // The nodediff of the period goes out packed the same way.
  if (!cfg.NODEDIFF) return;
  const std::string diffPath = nodediffPath(cfg, run.dataFile.current.nodelistDay);
  if (!run.host.fileExists(diffPath)) return;
  const std::string diffArchive = archivePathOf(diffPath, (*cfg.packerLetter)[0]);
  writeLog(run, kDiffPackingLog, 2, {diffPath, diffArchive});
  // runExternal() checks only that the archive exists, so an old one left here would make a failed
  // packing look successful.
  run.host.remove(diffArchive);
  const std::vector<std::string> diffPaths = {run.host.hostPath(diffArchive),
                                              run.host.hostPath(diffPath)};
  // Unlike a failed nodelist archive, this failure is also shown on the console and marks the
  // run's work as undone.
  if (!runExternal(run, *cfg.packerCommand, diffPaths, diffArchive)) {
    showStatus(run, kDiffPackFailed, StatusPlacement::NewBullet, {diffArchive});
    writeLog(run, kDiffPackFailed, 0, {diffArchive});
    run.state.workUndone = true;
  }
}

}  // namespace zelk
