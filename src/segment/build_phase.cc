#include "segment/build_phase.h"

#include <memory>

#include "common/files.h"
#include "common/format.h"
#include "intake/taken.h"
#include "mail/packet.h"
#include "mail/templates.h"
#include "nodelist/merge.h"
#include "nodelist/nodelist_writer.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"
#include "segment/send_phase.h"

namespace zelk {

namespace {

constexpr int32_t kStatusEvery = 100;  // lines between two redraws of the count
constexpr int kNodeKind = 4;
constexpr int kPvtKind = 5;
constexpr int kDownKind = 6;
constexpr int kHoldKind = 8;
const char kPreview1Template[] = "PREVIEW1.TPL";
const char kPreview2Template[] = "PREVIEW2.TPL";

// "<domain> <TYPE> <address> segment for <Weekday>, <Month> <d>, <yyyy>"
std::string segmentTitle(const Run& run, const NodeAddress& own) {
  const Date& d = run.state.today;
  return formatText(
      "%s %s %s segment for %s, %s %d, %d",
      {run.config.domainName, run.config.TYPE, formatAddress(own), weekdayNameEnglish(d.weekday),
       monthName(d.month), Short(d.day), Short(d.year)});
}

void writeSegmentHeader(Run& run, NodelistWriter& writer) {
  const Configuration& cfg = run.config;
  const Date& d = run.state.today;
  const TimeOfDay& t = run.state.startTime;
  writeNodelistLine(writer, ";A");
  writeNodelistLine(writer, formatText(";A compiled by  %s", {kVersionText}));
  writeNodelistLine(writer, ";A created by   " + formatAddress(cfg.mainAddress));
  writeNodelistLine(writer, formatText(";A date/time    %02d.%02d.%02d/%02d:%02d:%02d",
                                       {Short(d.day), Short(d.month), Short(d.year), Short(t.hour),
                                        Short(t.minute), Short(t.second)}));
  if (run.state.switches.sendSegment) {
    writeNodelistLine(writer, ";A nlc uplink   " + formatAddress(cfg.uplinkAddress));
    writeNodelistLine(writer, formatText(";A password     %s", {cfg.uplinkPassword}));
  }
}

void copyFileLines(Run& run, const std::string& path, long code, NodelistWriter& writer) {
  std::unique_ptr<InFile> file = run.host.openRead(path);
  if (!file) endRun(run, kOpenFailed, {path, Long(code)});
  copyQualifyingLines(writer, *file);
}

void writeText(OutFile& out, const std::string& line) { out.write(line + "\n"); }

// Posts the finished preview of the work file: echomail, PREFILE or both.
void postPreview(Run& run) {
  const Configuration& cfg = run.config;
  if (cfg.PREECHO) {
    showStatus(run, kEchoStatus, StatusPlacement::Continue, {*cfg.PREECHO});
    writeEchoPacket(run, *cfg.PREECHO, catalogueText(kPreviewSubject),
                    cfg.PREORIGIN ? *cfg.PREORIGIN : catalogueText(kPreviewSubject),
                    packetDirectory(cfg));
  }
  if (cfg.PREFILE) {
    if (!moveFile(run.host, kWorkFileName, *cfg.PREFILE)) {
      endRun(run, kCopyOrMoveFailed, {kWorkFileName, *cfg.PREFILE});
    }
    showStatus(run, kWrittenStatus, StatusPlacement::NewBullet, {*cfg.PREFILE});
  } else {
    run.host.remove(kWorkFileName);
  }
  run.dataFile.current.prepostDone = 1;
}

}  // namespace

std::string ownSegmentFileName(const Configuration& config) {
  if (config.LISTFILE && !config.LISTFILE->empty()) return *config.LISTFILE;
  const NodeAddress& a = config.mainAddress;
  return formatText("%s%02d%02d%04d.LST",
                    {config.NLPATH, Short(a.zone), Short(a.net), Short(a.node)});
}

void countEntry(ListCounts& counts, int kind) {
  switch (kind) {
    case kZoneKind:
    case kRegionKind:
    case kHostKind:
      ++counts.hosts;
      break;
    case kHubKind:
      ++counts.hubs;
      break;
    case kNodeKind:
      ++counts.nodes;
      break;
    case kPvtKind:
      ++counts.pvt;
      break;
    case kDownKind:
    case kHoldKind:
      ++counts.down;
      break;
    case kPointKind:
      ++counts.points;
      break;
    default:
      break;
  }
}

std::vector<std::string> previewPieces(const std::string& line) {
  std::vector<std::string> pieces;
  std::string rest = line;
  while (rest.size() > kPreviewLineChars) {
    // Characters 2 to 72 are the indices 1 to 71.
    size_t cut = rest.find_last_of(',', 71);
    cut = (cut == std::string::npos || cut < 1) ? kPreviewLineChars : cut + 1;
    pieces.push_back(rest.substr(0, cut));
    rest = "   " + rest.substr(cut);
  }
  pieces.push_back(rest);
  return pieces;
}

namespace {

// Creates the own segment file with its first line.
bool createSegmentFile(Run& run, NodelistWriter& writer) {
  const std::string stem = formatText(
      "%s -- Day number %03d : ",
      {";A " + segmentTitle(run, ownSegmentAddress(run.config)), Short(run.state.dayNumber())});
  return createNodelistFile(run.host, ownSegmentFileName(run.config), stem, run.config.SEVENBIT,
                            writer);
}

// The lines before the segment's entries: the segment header, the HEADER
// lines and ";".
void writeSegmentFront(Run& run, NodelistWriter& writer, InFile& header) {
  writeSegmentHeader(run, writer);
  copyQualifyingLines(writer, header);
  writeNodelistLine(writer, ";");
}

// The lines after the entries, the file put in place and its stamp kept.
void finishSegmentFile(Run& run, NodelistWriter& writer) {
  const std::string segmentFile = ownSegmentFileName(run.config);
  copyFileLines(run, run.config.FOOTER, kSegmentFooterCode, writer);
  writeClosingLines(writer, run.state.today, run.state.startTime);
  showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(writer.lineCount)});
  // Listed before it takes its place, with the stamp it is about to get,
  // so that no failure in between makes it a hand edit for the next run.
  const DosStamp expected = dosStampOf(run.host.today(), run.host.timeOfDay());
  recordBuiltSegment(run, segmentFile, expected);
  if (!finishNodelistFile(writer)) endRun(run, kOpenFailed, {segmentFile, Long(kSegmentFileCode)});
  // The stamp of the finished file as the file system keeps it: the watch
  // of the next run compares it with the file it finds.
  run.host.stamp(segmentFile, run.dataFile.header.segmentFileStamp);
  if (run.dataFile.header.segmentFileStamp != expected)
    recordBuiltSegment(run, segmentFile, run.dataFile.header.segmentFileStamp);
}

}  // namespace

SegmentAlongside::SegmentAlongside(Run& run, bool ownSegmentQueued)
    : run_(run),
      ownSegmentQueued_(ownSegmentQueued),
      cutter_(run.config.segmentType, ownSegmentAddress(run.config), run.config.POINTS,
              [this](const char* text, size_t length, int kind) {
                keep(text, length);
                countEntry(counts_, kind);
              }) {}

bool SegmentAlongside::begin() {
  // A compile below MASTER turns buildSegment on: the segment is built
  // from its list unless a hand-edited one waits for the intake.
  if (started_ || run_.config.segmentType == SegmentType::Master || ownSegmentQueued_ ||
      run_.state.switches.prepostSegment)
    return false;
  std::unique_ptr<InFile> header = run_.host.openRead(run_.config.HEADER);
  if (!header || !createSegmentFile(run_, writer_)) return false;
  writeSegmentFront(run_, writer_, *header);
  started_ = true;
  return true;
}

void SegmentAlongside::written(const char* text, size_t n) {
  take(text, n, cutter_.passesWrittenPlainNode(text, n));
}

void SegmentAlongside::writtenAsRead(const char* text, size_t n) {
  take(text, n, cutter_.passesPlainNode(text, n));
}

void SegmentAlongside::take(const char* text, size_t n, bool passedPlainNode) {
  lastWritten_ = text;
  // What the cut does with most lines, without a call through it.
  if (passedPlainNode) {
    keep(text, n);
    countEntry(counts_, kPlainNodeKind);
    return;
  }
  cutter_.takeWritten(text, n);
}

void SegmentAlongside::flushing() { keepRun(); }

void SegmentAlongside::complete() {
  // The last run was kept as the list's lines were handed to its file.
  if (!started_ || !writer_.file) return;
  makePendingRoom(writer_, 0);
  writer_.file->syncAhead();
}

void SegmentAlongside::keep(const char* text, size_t length) {
  // The cut hands on the line where the list has it unless it prepared it
  // anew; there it is followed by its CR LF.
  if (text == lastWritten_) {
    if (text != runEnd_) {
      keepRun();
      runStart_ = text;
    }
    runEnd_ = text + length + 2;
    ++runLines_;
    return;
  }
  keepRun();
  writeNodelistLine(writer_, text, length);
}

void SegmentAlongside::keepRun() {
  if (runLines_ > 0)
    writeNodelistBytes(writer_, runStart_, static_cast<size_t>(runEnd_ - runStart_), runLines_);
  runStart_ = runEnd_ = nullptr;
  runLines_ = 0;
}

void buildOwnSegment(Run& run, const std::string& nodelistPath, bool ownSegmentQueued,
                     SegmentAlongside* alongside) {
  const Configuration& cfg = run.config;
  const RunSwitches& sw = run.state.switches;
  if (!sw.buildSegment && !sw.prepostSegment) return;
  if (cfg.segmentType == SegmentType::Master) return;
  if (ownSegmentQueued) {
    // The hand-edited file is not overwritten in the run that takes it in,
    // so nothing goes to the uplink now: an automatic sending stays due, and
    // the next run at its time sends the segment with the edit merged.
    if (sw.sendSegment && sw.autoSend) run.dataFile.current.listSent = 0;
    return;
  }

  showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
  showStatus(run, kBuildingStatus, StatusPlacement::NewBullet, {cfg.TYPE});
  ListCounts& counts = run.dataFile.current.segmentCounts;
  const std::string segmentFile = ownSegmentFileName(cfg);

  if (alongside && alongside->started()) {
    // Cut while the list was written.
    counts = alongside->counts();
    finishSegmentFile(run, alongside->writer());
    showStatus(run, kWrittenStatus, StatusPlacement::NewBullet, {segmentFile});
    if (sw.sendSegment) sendOwnSegment(run, segmentFile);
    return;
  }

  counts = ListCounts();
  NodelistWriter writer;
  if (!createSegmentFile(run, writer))
    endRun(run, kOpenFailed, {segmentFile, Long(kSegmentFileCode)});
  std::unique_ptr<InFile> nodelist = run.host.openRead(nodelistPath);
  if (!nodelist) endRun(run, kOpenFailed, {nodelistPath, Long(kSegmentNodelistCode)});

  std::unique_ptr<OutFile> preview;
  if (sw.prepostSegment) {
    preview = run.host.create(kWorkFileName, WriteMode::Truncate);
    if (!preview) endRun(run, kOpenFailed, {kWorkFileName, Long(kPreviewWorkFileCode)});
    expandTemplateOrEnd(run, kPreview1Template, *preview);
    writeText(*preview, segmentTitle(run, ownSegmentAddress(cfg)));
    writeText(*preview, "");
  }

  {
    std::unique_ptr<InFile> header = run.host.openRead(cfg.HEADER);
    if (!header) endRun(run, kOpenFailed, {cfg.HEADER, Long(kSegmentHeaderCode)});
    writeSegmentFront(run, writer, *header);
  }
  showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(writer.lineCount)});

  takeSegment(*nodelist, cfg.segmentType, ownSegmentAddress(cfg), cfg.POINTS,
              [&](const char* text, size_t length, int kind) {
                writeNodelistLine(writer, text, length);
                // The count is redrawn every so many lines; the closing count below
                // shows where it ended.
                if (writer.lineCount % kStatusEvery == 0)
                  showStatus(run, kLineCountStatus, StatusPlacement::Continue,
                             {Long(writer.lineCount)});
                countEntry(counts, kind);
                if (preview) {
                  for (const std::string& piece : previewPieces(std::string(text, length)))
                    writeText(*preview, piece);
                }
              });
  nodelist.reset();

  finishSegmentFile(run, writer);
  if (preview) {
    expandTemplateOrEnd(run, kPreview2Template, *preview);
    if (!preview->commit()) endRun(run, kOpenFailed, {kWorkFileName, Long(kPreviewWorkFileCode)});
    preview.reset();
    postPreview(run);
  }
  showStatus(run, kWrittenStatus, StatusPlacement::NewBullet, {segmentFile});

  if (sw.sendSegment) sendOwnSegment(run, segmentFile);
}

}  // namespace zelk
