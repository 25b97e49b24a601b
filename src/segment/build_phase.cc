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

void buildOwnSegment(Run& run, const std::string& nodelistPath, bool ownSegmentQueued) {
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
  counts = ListCounts();
  const NodeAddress own = ownSegmentAddress(cfg);
  const std::string segmentFile = ownSegmentFileName(cfg);

  NodelistWriter writer;
  const std::string stem = formatText(
      "%s -- Day number %03d : ", {";A " + segmentTitle(run, own), Short(run.state.dayNumber())});
  if (!createNodelistFile(run.host, segmentFile, stem, cfg.SEVENBIT, writer)) {
    endRun(run, kOpenFailed, {segmentFile, Long(kSegmentFileCode)});
  }
  std::unique_ptr<InFile> nodelist = run.host.openRead(nodelistPath);
  if (!nodelist) endRun(run, kOpenFailed, {nodelistPath, Long(kSegmentNodelistCode)});

  std::unique_ptr<OutFile> preview;
  if (sw.prepostSegment) {
    preview = run.host.create(kWorkFileName, WriteMode::Truncate);
    if (!preview) endRun(run, kOpenFailed, {kWorkFileName, Long(kPreviewWorkFileCode)});
    expandTemplateOrEnd(run, kPreview1Template, *preview);
    writeText(*preview, segmentTitle(run, own));
    writeText(*preview, "");
  }

  writeSegmentHeader(run, writer);
  copyFileLines(run, cfg.HEADER, kSegmentHeaderCode, writer);
  writeNodelistLine(writer, ";");
  showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(writer.lineCount)});

  {
    takeSegment(*nodelist, cfg.segmentType, own, cfg.POINTS,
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
  }
  nodelist.reset();

  copyFileLines(run, cfg.FOOTER, kSegmentFooterCode, writer);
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
