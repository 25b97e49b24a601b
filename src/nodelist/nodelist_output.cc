/*
 * Writes everything of a compiled nodelist except its entries. startNodelist opens the writer and
 * puts in the first line and the header; the caller then sends the entries through the same
 * writer, and finishNodelist adds the rest, fills in the checksum and puts the file in place.
 * Until that commit the new data stand apart from the old list, so a failure before it ends the
 * run with the old list as it was.
 */
#include "nodelist/nodelist_output.h"

#include "common/format.h"
#include "nodelist/nodediff_phase.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

std::string nodelistPath(const Configuration& config, int dayNumber) {
  return formatText("%s%s%03d", {config.NLPATH, config.NODELIST, Short(dayNumber)});
}

std::string nodelistName(const Configuration& config, int dayNumber) {
  return formatText("%s%03d", {config.NODELIST, Short(dayNumber)});
}

std::string nodelistWorkPath(const Configuration& config) {
  return formatText("%s%s$$$", {config.NLPATH, config.NODELIST});
}

void startNodelist(Run& run, InFile& header, int dayNumber, NodelistWriter& writer) {
  const std::string path = nodelistPath(run.config, dayNumber);
  const std::string stem = nodelistFirstLineStem(run.config.domainName, run.state.today, dayNumber);
  if (!createNodelistFile(run.host, path, stem, run.config.SEVENBIT, writer)) {
    // endRun leaves by throwing RunEnded, so the lines below run only with a writer that was
    // opened.
    endRun(run, kOpenFailed, {path, Long(kNodelistCreateCode)});
  }
  copyQualifyingLines(writer, header);
  writeNodelistLine(writer, ";");
}

void finishNodelist(Run& run, NodelistWriter& writer, const std::string& oldPath,
                    int oldDayNumber) {
  writeFlagLists(writer, run.flags);
  {
    std::unique_ptr<InFile> footer = run.host.openRead(run.config.FOOTER);
    if (!footer) endRun(run, kOpenFailed, {run.config.FOOTER, Long(kFooterOpenCode)});
    copyQualifyingLines(writer, *footer);
  }
  writeClosingLines(writer, run.state.today, run.state.startTime);
  showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(writer.lineCount)});

  const std::string path = writer.path;
  // No line may be written after this point, because the checksum would not count it.
  const std::string checksum = checksumText(writtenChecksum(writer));
  writeLog(run, kChecksumLog, 3, {checksum});
  showStatus(run, kChecksumStatus, StatusPlacement::Continue);
  if (!completeNodelistFile(writer)) {
    endRun(run, kCopyOrMoveFailed, {nodelistWorkPath(run.config), path});
  }
  // What was cut from it goes to the disk while the list is synced.
  if (writer.tap) writer.tap->complete();

  // A MASTER's nodediff is written before the list takes its place, and
  // is put in place first: a run that fails before leaves the old list
  // and its nodediff as they were.
  const int today = run.state.dayNumber();
  const bool master = run.config.segmentType == SegmentType::Master;
  // Keeps no file for other segment types or without NODEDIFF; the commit below is then skipped.
  PreparedNodediff diff;
  if (master && run.config.NODEDIFF)
    diff = prepareNodediff(run, writer, oldPath, today != oldDayNumber);
  if (diff.file && !diff.file->commit()) {
    endRun(run, kCopyOrMoveFailed, {nodediffWorkPath(run.config), diff.path});
  }
  if (!commitNodelistFile(writer)) {
    endRun(run, kCopyOrMoveFailed, {nodelistWorkPath(run.config), path});
  }

  // On a second compile of day 75 oldPath is the NODELIST.075 just put in place, and removing it
  // would lose the new list.
  if (master && today != oldDayNumber) {
    run.host.remove(oldPath);
    const std::string name = nodelistName(run.config, today);
    showStatus(run, kRenamedStatus, StatusPlacement::Continue, {name});
    writeLog(run, kRenamedLog, 2, {name});
  } else {
    showStatus(run, kEmptyStatus, StatusPlacement::Continue);
  }
  reportNodediff(run, diff, path);
}

}  // namespace zelk
