#include "reports/statistics_phase.h"

#include <memory>

#include "common/files.h"
#include "common/format.h"
#include "mail/packet.h"
#include "mail/templates.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

namespace {

// The place codes of fatal error 5.
constexpr int kDataFileOpenCode = 30;
constexpr int kWorkFileOpenCode = 31;
constexpr int kWriteBackOpenCode = 29;  // the data file cannot be replaced, as at the write-back
// Where statsDone lies inside a history record.
constexpr size_t kStatsDoneOffset = 41;

const char kRuleLine[] =
    "---------+----------++--------+--------+--------+--------+--------+--------+\n";

size_t historyOffset(uint16_t index) { return kHeaderSize + kHistoryRecordSize * index; }

// Writes the table rows of the last history records of the open data file.
void writeRows(Run& run, InFile& data, uint16_t historyCount, OutFile& work) {
  const uint16_t n = historyCount < kStatisticsRows ? historyCount : kStatisticsRows;
  if (n == 0) return;
  if (!data.seek(historyOffset(historyCount - n))) return;
  for (uint16_t i = 0; i < n; ++i) {
    HistoryRecord record;
    decodeHistoryRecord(readBytes(data, kHistoryRecordSize), record);
    if (!work.write(statisticsRow(record)))
      endRun(run, kOpenFailed, {kWorkFileName, Long(kWorkFileOpenCode)});
  }
}

// Sets statsDone of the current (last) history record in the data file;
// nothing else in the file changes. A file without a history record or one
// too short to hold it is left as it is; one that cannot be read or
// replaced ends the run with fatal error 5, as the write-back does, so
// that no run that failed to record its statistics ends as a success.
void markStatisticsDone(Run& run, uint16_t historyCount) {
  if (historyCount == 0) return;
  const std::string& name = run.config.dataFileName;
  std::string bytes;
  {
    std::unique_ptr<InFile> in = run.host.openRead(name);
    if (!in) endRun(run, kOpenFailed, {name, Long(kDataFileOpenCode)});
    const uint64_t size = in->size();
    bytes = readBytes(*in, size);
    if (in->failed() || bytes.size() != size)
      endRun(run, kOpenFailed, {name, Long(kDataFileOpenCode)});
  }
  const size_t at = historyOffset(historyCount - 1) + kStatsDoneOffset;
  if (at >= bytes.size()) return;
  bytes[at] = 1;
  std::unique_ptr<OutFile> out = run.host.create(name, WriteMode::Replace);
  if (!out || !out->write(bytes) || !out->commit())
    endRun(run, kOpenFailed, {name, Long(kWriteBackOpenCode)});
}

}  // namespace

std::string statisticsRow(const HistoryRecord& r) {
  const ListCounts& c = r.segmentCounts;
  std::string row = formatText("%02d.%02d.%02d |     %03d  ||",
                               {Short(r.runDate.day), Short(r.runDate.month),
                                Short(r.runDate.year % 100), Short(r.nodelistDay)});
  row += formatText(" %6u | %6u | %6u | %6u | %6u | %6u |\n",
                    {UShort(c.hosts), UShort(c.hubs), UShort(c.nodes), UShort(c.points),
                     UShort(c.pvt), UShort(c.down)});
  row += kRuleLine;
  return row;
}

void writeStatistics(Run& run) {
  const Configuration& cfg = run.config;
  if (!cfg.STATECHO && !cfg.STATFILE) {
    showStatus(run, kNoStatisticsTargetStatus, StatusPlacement::NewBullet);
    writeLog(run, kNoStatisticsTargetLog, 0);
    run.state.switches.writeStats = false;
    return;
  }
  showStatus(run, kStatisticsStatus, StatusPlacement::NewBullet);

  uint16_t historyCount = 0;
  {
    const std::string& name = cfg.dataFileName;
    std::unique_ptr<InFile> data = run.host.openRead(name);
    if (!data) endRun(run, kOpenFailed, {name, Long(kDataFileOpenCode)});
    DataFileHeader header;
    decodeHeader(readBytes(*data, kHeaderSize), header);
    historyCount = header.historyCount;

    std::unique_ptr<OutFile> work = run.host.create(kWorkFileName, WriteMode::Truncate);
    if (!work) endRun(run, kOpenFailed, {kWorkFileName, Long(kWorkFileOpenCode)});
    expandTemplateOrEnd(run, "STAT.TPL", *work);
    writeRows(run, *data, historyCount, *work);
    expandTemplateOrEnd(run, "STAT2.TPL", *work);
    if (!work->commit()) endRun(run, kOpenFailed, {kWorkFileName, Long(kWorkFileOpenCode)});
  }
  writeLog(run, kStatisticsWrittenLog, 2);

  // Posted first and marked as done after: a failure in between posts the
  // statistics again rather than never.
  if (cfg.STATECHO) {
    showStatus(run, kEchoStatus, StatusPlacement::Continue, {*cfg.STATECHO});
    writeEchoPacket(run, *cfg.STATECHO, catalogueText(kStatisticsSubject),
                    cfg.STATORIGIN ? *cfg.STATORIGIN : catalogueText(kStatisticsSubject),
                    packetDirectory(cfg));
    writeLog(run, kStatisticsEchoLog, 3, {*cfg.STATECHO});
  }
  if (cfg.STATFILE) {
    if (!moveFile(run.host, kWorkFileName, *cfg.STATFILE))
      endRun(run, kCopyOrMoveFailed, {kWorkFileName, *cfg.STATFILE});
  } else {
    run.host.remove(kWorkFileName);
  }
  markStatisticsDone(run, historyCount);
  showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
}

}  // namespace zelk
