#include "nodelist/nodediff_phase.h"

#include <algorithm>
#include <vector>

#include "common/files.h"
#include "common/nodelist_days.h"
#include "common/text.h"
#include "mail/netmail.h"
#include "mail/templates.h"
#include "nodelist/crc16.h"
#include "nodelist/merge.h"
#include "nodelist/nodediff.h"
#include "nodelist/nodelist_output.h"
#include "nodelist/own_segment.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

namespace {

// What the messages give as the stated checksum of a first line without one.
const char kNoStatedChecksum[] = "keine";

// The length of the stem "NODEDIFF." before a day number.
constexpr size_t kStemLength = 9;

std::unique_ptr<InFile> openOrEnd(Run& run, const std::string& path, long code) {
  std::unique_ptr<InFile> file = run.host.openRead(path);
  if (!file) endRun(run, kOpenFailed, {path, Long(code)});
  return file;
}

// The new list as written so far, read back before it takes its place.
std::unique_ptr<InFile> readBackOrEnd(Run& run, NodelistWriter& writer) {
  std::unique_ptr<InFile> file = writer.file->readBack();
  if (!file) endRun(run, kOpenFailed, {writer.path, Long(kNodelistCreateCode)});
  return file;
}

// The current nodelist of NLPATH as its date makes it, and that date.
struct ChosenList {
  std::string name;  // empty: none
  std::string path;
  int number = 0;
  int age = 0;
};

ChosenList currentList(Run& run) {
  const std::vector<std::string> names =
      run.host.find(run.config.NLPATH + run.config.NODELIST + "*");
  const size_t stem = lastPathComponent(run.config.NODELIST).size();
  ChosenList chosen;
  const int index = chooseCurrentNodelist(names, stem, run.state.today);
  if (index < 0) return chosen;
  chosen.name = names[static_cast<size_t>(index)];
  chosen.path = run.config.NLPATH + chosen.name;
  chosen.number = nodelistFileNumber(chosen.name, stem);
  nodelistAge(chosen.number, run.state.today, chosen.age);
  return chosen;
}

// The nodediffs below MASTER that were not applied, for the netmail.
struct Untaken {
  std::vector<std::string> lines;
};

void tell(Run& run, Untaken& untaken, int entry, const FormatArgs& args) {
  showStatus(run, entry, StatusPlacement::NewBullet, args);
  writeLog(run, entry, 0, args);
  untaken.lines.push_back(catalogueMessage(entry, safeToShow(args)));
  run.state.workUndone = true;
}

void sendUntakenNetmail(Run& run, const Untaken& untaken) {
  std::vector<std::string> lines = untaken.lines;
  lines.push_back(catalogueText(kDiffNotAppliedNote));
  sendLinesToCoordinator(run, catalogueText(kDiffNotAppliedSubject), lines, kNodediffWorkFileCode);
}

// The list as published that belongs to the current list: when there is
// none, the current list is taken for it (the list as the coordinator put
// it in), and the copies kept for lists of other days are removed.
std::string keepPublishedList(Run& run, const ChosenList& current) {
  const Configuration& cfg = run.config;
  const std::string path = publishedListPath(cfg, current.number);
  if (run.host.fileExists(path)) return path;
  if (!copyFile(run.host, current.path, path)) endRun(run, kCopyOrMoveFailed, {current.path, path});
  writeLog(run, kPublishedListKeptLog, 2, {current.path, path});
  const std::string stem = lastPathComponent(cfg.NODELIST) + kPublishedMark;
  for (const std::string& name : run.host.find(cfg.NLPATH + cfg.NODELIST + kPublishedMark + "*")) {
    bool digits = name.size() == stem.size() + 3;
    for (size_t i = stem.size(); digits && i < name.size(); ++i)
      digits = name[i] >= '0' && name[i] <= '9';
    if (digits && run.host.hostPath(cfg.NLPATH + name) != run.host.hostPath(path))
      run.host.remove(cfg.NLPATH + name);
  }
  return path;
}

// Writes the lines of the coordinator's own segment in the list at
// `listPath` into `segment`; false when a write fails.
bool copyOwnSegment(Run& run, const std::string& listPath, OutFile& segment) {
  std::unique_ptr<InFile> list = openOrEnd(run, listPath, kOldNodelistOpenCode);
  bool written = true;
  // Point lines too: they are the coordinator's, whatever POINTS says.
  takeSegment(*list, run.config.segmentType, ownSegmentAddress(run.config), true,
              [&](const char* text, size_t length, int) {
                written = written && segment.write(text, length) && segment.write("\r\n", 2);
              });
  if (list->failed()) endRun(run, kOpenFailed, {listPath, Long(kOldNodelistOpenCode)});
  return written;
}

// Applies one received nodediff to the list as published that belongs to
// the current list. The line of the run's first one is shown over the
// empty line the phase before left for the next.
void applyOne(Run& run, const std::string& diffPath, const std::string& diffName, int number,
              const ChosenList& current, const std::string& publishedPath, bool first,
              Untaken& untaken) {
  const Configuration& cfg = run.config;
  const std::string newPath = nodelistPath(cfg, number);
  const std::string newPublishedPath = publishedListPath(cfg, number);
  showStatus(run, kDiffApplyStatus, first ? StatusPlacement::Rewrite : StatusPlacement::NewBullet,
             {diffName, current.name});

  std::unique_ptr<InFile> diff = openOrEnd(run, diffPath, kNodediffReadCode);
  std::unique_ptr<InFile> old = openOrEnd(run, publishedPath, kOldNodelistOpenCode);
  std::unique_ptr<OutFile> out = run.host.create(newPublishedPath, WriteMode::Replace);
  if (!out) endRun(run, kOpenFailed, {newPublishedPath, Long(kNodelistCreateCode)});
  NodelistChecksum checksum;
  const NodediffApplying applying = applyNodediff(*old, *diff, *out, checksum);
  switch (applying.result) {
    case NodediffApplying::ReadFailed:
      if (old->failed()) endRun(run, kOpenFailed, {publishedPath, Long(kOldNodelistOpenCode)});
      endRun(run, kOpenFailed, {diffPath, Long(kNodediffReadCode)});
    case NodediffApplying::WriteFailed:
      out.reset();
      endRun(run, kCopyOrMoveFailed, {nodelistWorkPath(cfg), newPublishedPath});
    case NodediffApplying::FirstLineDiffers:
      tell(run, untaken, kDiffNoFit, {diffPath, publishedPath});
      return;
    case NodediffApplying::Broken:
      tell(run, untaken, kDiffDamaged, {diffPath, Long(applying.line)});
      return;
    case NodediffApplying::Applied:
      break;
  }
  if (!checksum.fits()) {
    std::string stated = checksum.stated();
    if (stated.empty()) stated = kNoStatedChecksum;
    tell(run, untaken, kDiffChecksum,
         {diffPath, newPath, stated, checksumText(checksum.computed())});
    return;
  }
  old.reset();
  diff.reset();

  // A current list no compile has changed is the list as published; one
  // with a first line of its own has the coordinator's segment as he
  // compiled it, which the new list takes over.
  std::string currentFirst, publishedFirst;
  {
    std::unique_ptr<InFile> list = openOrEnd(run, current.path, kOldNodelistOpenCode);
    if (!readFirstLine(*list, currentFirst))
      endRun(run, kOpenFailed, {current.path, Long(kOldNodelistOpenCode)});
    list = openOrEnd(run, publishedPath, kOldNodelistOpenCode);
    if (!readFirstLine(*list, publishedFirst))
      endRun(run, kOpenFailed, {publishedPath, Long(kOldNodelistOpenCode)});
  }
  const bool ownSegmentKept = !sameFirstLine(currentFirst, publishedFirst);
  if (!ownSegmentKept) {
    if (!out->commit()) endRun(run, kCopyOrMoveFailed, {nodelistWorkPath(cfg), newPublishedPath});
    out.reset();
    if (!copyFile(run.host, newPublishedPath, newPath))
      endRun(run, kCopyOrMoveFailed, {newPublishedPath, newPath});
  } else {
    // The segment is written beside the lists but never put in place.
    std::unique_ptr<OutFile> segment = run.host.create(nodelistWorkPath(cfg), WriteMode::Scratch);
    if (!segment) endRun(run, kOpenFailed, {nodelistWorkPath(cfg), Long(kNodelistCreateCode)});
    if (!copyOwnSegment(run, current.path, *segment))
      endRun(run, kCopyOrMoveFailed, {nodelistWorkPath(cfg), newPath});

    std::unique_ptr<InFile> header = openOrEnd(run, cfg.HEADER, kHeaderOpenCode);
    NodelistWriter writer;
    startNodelist(run, *header, number, writer);
    header.reset();
    std::unique_ptr<InFile> applied = out->readBack();
    if (!applied) endRun(run, kOpenFailed, {newPublishedPath, Long(kNodelistCreateCode)});
    const NodeAddress own = ownSegmentAddress(cfg);
    if (!mergeSegment(run, writer, *applied, newPublishedPath, own, *segment, current.path)) {
      tell(run, untaken, kNoPlaceForOwnSegment, {diffPath, formatAddress(own), newPublishedPath});
      return;
    }
    applied.reset();
    segment.reset();
    // The list as published first: a run that ends before the new list
    // is in place makes both again from the old ones.
    if (!out->commit()) endRun(run, kCopyOrMoveFailed, {nodelistWorkPath(cfg), newPublishedPath});
    out.reset();
    finishNodelist(run, writer, current.path, current.number);
  }

  const std::string archivePath = cfg.ARCHIVE + diffName;
  if (run.host.hostPath(archivePath) != run.host.hostPath(diffPath) &&
      !moveFile(run.host, diffPath, archivePath))
    endRun(run, kCopyOrMoveFailed, {diffPath, archivePath});
  if (run.host.hostPath(current.path) != run.host.hostPath(newPath)) run.host.remove(current.path);
  if (run.host.hostPath(publishedPath) != run.host.hostPath(newPublishedPath))
    run.host.remove(publishedPath);
  showStatus(run, kRenamedStatus, StatusPlacement::Continue, {nodelistName(cfg, number)});
  writeLog(run, kDiffAppliedLog, 2, {newPath, diffPath, archivePath});
  if (ownSegmentKept)
    writeLog(run, kOwnSegmentTakenOverLog, 2,
             {formatAddress(ownSegmentAddress(cfg)), current.path, newPath});
  run.state.nodelistCompiled = true;
}

}  // namespace

const char kNodediffName[] = "NODEDIFF.";
const char kPublishedMark[] = "P";

std::string publishedListPath(const Configuration& config, int dayNumber) {
  return formatText("%s%s%s%03d",
                    {config.NLPATH, config.NODELIST, kPublishedMark, Short(dayNumber)});
}

std::string nodediffPath(const Configuration& config, int dayNumber) {
  return formatText("%s%s%03d", {config.NLPATH, kNodediffName, Short(dayNumber)});
}

std::string nodediffWorkPath(const Configuration& config) {
  return formatText("%s%s$$$", {config.NLPATH, kNodediffName});
}

PreparedNodediff prepareNodediff(Run& run, NodelistWriter& writer, const std::string& oldPath,
                                 bool newDay) {
  const Configuration& cfg = run.config;
  PreparedNodediff prepared;
  prepared.path = nodediffPath(cfg, run.state.dayNumber());
  NodediffScript today;
  if (!newDay) {
    // The nodediff of today is made anew from its own commands; without
    // one there is no list of another day to begin from.
    if (!run.host.fileExists(prepared.path)) return prepared;
    std::unique_ptr<InFile> file = openOrEnd(run, prepared.path, kNodediffReadCode);
    const NodediffReading reading = readNodediffScript(*file, today);
    if (reading == NodediffReading::ReadFailed)
      endRun(run, kOpenFailed, {prepared.path, Long(kNodediffReadCode)});
    if (reading == NodediffReading::Broken) {
      prepared.unfitPath = prepared.path;
      return prepared;
    }
  }

  // The lines of both lists hashed side by side, and their difference.
  EditScript script;
  {
    std::vector<uint64_t> oldLines, newLines;
    bool oldRead = false, newRead = false;
    std::unique_ptr<InFile> old = openOrEnd(run, oldPath, kOldNodelistOpenCode);
    std::unique_ptr<InFile> back = readBackOrEnd(run, writer);
    hashLinesOfBoth(*old, oldLines, oldRead, *back, newLines, newRead);
    if (!oldRead) endRun(run, kOpenFailed, {oldPath, Long(kOldNodelistOpenCode)});
    if (!newRead) endRun(run, kOpenFailed, {writer.path, Long(kNodelistCreateCode)});
    if (!newDay && !nodediffMakes(today, oldLines)) {
      prepared.unfitPath = prepared.path;
      return prepared;
    }
    script = diffLines(oldLines, newLines);
  }

  std::string firstLine;
  std::unique_ptr<InFile> old = openOrEnd(run, oldPath, kOldNodelistOpenCode);
  if (newDay) {
    if (!readFirstLine(*old, firstLine))
      endRun(run, kOpenFailed, {oldPath, Long(kOldNodelistOpenCode)});
    old = openOrEnd(run, oldPath, kOldNodelistOpenCode);
  } else {
    // Today's nodediff followed by the difference of the list it made and
    // the new one; the old list of the day before is gone, so the copies
    // are confirmed against the list it made.
    std::unique_ptr<InFile> back = readBackOrEnd(run, writer);
    if (!confirmCopies(*old, *back, script)) {
      if (back->failed()) endRun(run, kOpenFailed, {writer.path, Long(kNodelistCreateCode)});
      endRun(run, kOpenFailed, {oldPath, Long(kOldNodelistOpenCode)});
    }
    EditScript composed;
    if (!composeScripts(today.script, script, composed)) {
      prepared.unfitPath = prepared.path;
      return prepared;
    }
    script = std::move(composed);
    firstLine = today.firstLine;
    old.reset();
  }

  std::unique_ptr<InFile> back = readBackOrEnd(run, writer);
  prepared.file = run.host.create(prepared.path, WriteMode::Replace);
  NodediffCounts counts;
  if (!prepared.file ||
      !writeNodediff(*prepared.file, firstLine, script, *back, old.get(), &counts)) {
    prepared.file.reset();
    if (old && old->failed()) endRun(run, kOpenFailed, {oldPath, Long(kOldNodelistOpenCode)});
    if (back->failed()) endRun(run, kOpenFailed, {writer.path, Long(kNodelistCreateCode)});
    endRun(run, kCopyOrMoveFailed, {nodediffWorkPath(cfg), prepared.path});
  }
  prepared.copied = counts.copied;
  prepared.deleted = counts.deleted;
  prepared.added = counts.added;
  return prepared;
}

void reportNodediff(Run& run, const PreparedNodediff& diff, const std::string& listPath) {
  if (!diff.unfitPath.empty()) {
    const FormatArgs args = {diff.unfitPath, listPath};
    showStatus(run, kDiffNoFit, StatusPlacement::NewBullet, args);
    writeLog(run, kDiffNoFit, 0, args);
    run.state.workUndone = true;
    return;
  }
  if (!diff.file) return;
  auto count = [](uint64_t n) {
    return Long(static_cast<int64_t>(std::min<uint64_t>(n, INT32_MAX)));
  };
  showStatus(
      run, kDiffWritten, StatusPlacement::NewBullet,
      {lastPathComponent(diff.path), count(diff.copied), count(diff.deleted), count(diff.added)});
  writeLog(run, kDiffWritten, 2,
           {diff.path, count(diff.copied), count(diff.deleted), count(diff.added)});
}

void applyReceivedNodediffs(Run& run) {
  const Configuration& cfg = run.config;
  if (!cfg.NODEDIFF || cfg.segmentType == SegmentType::Master) return;
  const std::string directory = nodediffDirectory(cfg);
  // Taken before any compile of this run changes the current list.
  const ChosenList listed = currentList(run);
  if (!listed.name.empty()) keepPublishedList(run, listed);

  struct Received {
    std::string name;
    int number;
    int age;
  };
  std::vector<Received> received;
  for (const std::string& name : run.host.find(directory + kNodediffName + "*")) {
    // A day number of three digits: packed ones (NODEDIFF.Z58) are not
    // taken.
    bool digits = name.size() == kStemLength + 3;
    for (size_t i = kStemLength; digits && i < name.size(); ++i)
      digits = name[i] >= '0' && name[i] <= '9';
    const int number = nodelistFileNumber(name, kStemLength);
    int age = 0;
    if (digits && nodelistAge(number, run.state.today, age))
      received.push_back(Received{name, number, age});
  }
  std::stable_sort(received.begin(), received.end(),
                   [](const Received& a, const Received& b) { return a.age > b.age; });

  Untaken untaken;
  bool shown = false;
  for (const Received& r : received) {
    const ChosenList current = currentList(run);
    if (current.name.empty() || r.age >= current.age) continue;
    applyOne(run, directory + r.name, r.name, r.number, current, keepPublishedList(run, current),
             !shown, untaken);
    shown = true;
  }
  if (!untaken.lines.empty()) sendUntakenNetmail(run, untaken);
  // The next phase begins by writing over the line below the last one.
  if (shown) showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
}

}  // namespace zelk
