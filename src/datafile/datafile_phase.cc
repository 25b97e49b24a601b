// Loading and writing back the data file.
#include "datafile/datafile_phase.h"

#include <memory>

#include "common/format.h"
#include "common/nodelist_days.h"
#include "datafile/records.h"
#include "run/catalogue_names.h"

namespace zelk {

namespace {

// The place code of the write-back in fatal error 5.
constexpr int kWriteBackOpenCode = 29;

// The ERR name takes the spelling the user gave the configuration file's
// name, as the data file does.
void rememberErrorSpelling(Run& run, const std::string& errName) {
  rememberUserSpelling(run.host, errName, siblingFileName(run.config.configPathAsWritten, "ERR"));
}

bool listFileSet(const Configuration& cfg) {
  return cfg.LISTFILE && !cfg.LISTFILE->empty() && cfg.segmentType != SegmentType::Master;
}

// The downlink table: one zeroed record per configured downlink.
std::vector<DownlinkRecord> emptyDownlinkTable(const Configuration& cfg) {
  std::vector<DownlinkRecord> table;
  for (const Downlink& d : cfg.downlinks) {
    DownlinkRecord r;
    r.address = d.address;
    table.push_back(r);
  }
  return table;
}

// Reads the records of a valid file behind its header: the earlier history
// records, the current one, the unknown senders and the downlink records of
// the configured downlinks (others are dropped). Records the file does not
// hold in full are taken as zero. Returns the current record's bytes as
// read (none without a history record).
std::string readRecords(Run& run, InFile& file) {
  DataFile& df = run.dataFile;
  const uint16_t count = df.header.historyCount;
  std::string current;
  if (count > 0) {
    df.earlierHistory = readBytes(file, kHistoryRecordSize * (count - 1));
    df.earlierHistory.resize(kHistoryRecordSize * (count - 1), '\0');
    current = readBytes(file, kHistoryRecordSize);
    current.resize(kHistoryRecordSize, '\0');
    decodeHistoryRecord(current, df.current);
  }
  for (uint16_t i = 0; i < df.header.unknownCount; ++i) {
    UnknownSenderRecord r;
    decodeUnknownSenderRecord(readBytes(file, kUnknownSenderRecordSize), r);
    df.oldUnknown.push_back(r);
  }
  for (uint16_t i = 0; i < df.header.downlinkCount; ++i) {
    DownlinkRecord r;
    decodeDownlinkRecord(readBytes(file, kDownlinkRecordSize), r);
    for (DownlinkRecord& slot : df.downlinks) {
      if (slot.address == r.address) {
        slot = r;
        break;
      }
    }
  }
  return current;
}

// Steps 3 to 6 of the load for a file that could be opened; returns false
// when the file is not to be used (a fresh state is created).
bool readValidFile(Run& run, std::unique_ptr<InFile> file) {
  DataFile& df = run.dataFile;
  const std::string& name = run.config.dataFileName;
  DataFileHeader header;
  decodeHeader(readBytes(*file, kHeaderSize), header);
  if (header.dataVersion != kDataVersion) {
    showStatus(run, kInvalidDataStatus, StatusPlacement::Continue);
    writeLog(run, kOldDataFileLog, 0, {name});
    return false;
  }
  if (header.mainAddress != run.config.mainAddress ||
      header.segmentType != static_cast<uint16_t>(run.config.segmentType)) {
    file.reset();
    const std::string errName = errorFileName(name);
    rememberErrorSpelling(run, errName);
    run.host.remove(errName);
    // A file of another coordinator is never overwritten.
    if (!run.host.move(name, errName)) endRun(run, kCopyOrMoveFailed, {name, errName});
    showStatus(run, kInvalidConfigStatus, StatusPlacement::Continue);
    writeLog(run, kInvalidDataFileLog, 0, {name, errName});
    return false;
  }

  writeLog(run, kReadingDataLog, 3, {name});
  showStatus(run, kOkStatus, StatusPlacement::Continue);
  df.header = header;
  const std::string current = readRecords(run, *file);
  file.reset();

  writeLog(run, kLastRunLog, 3,
           {Long(df.header.nodelistDay), formatDateRecord(df.header.lastRunDate),
            formatTimeRecord(df.header.lastRunTime)});
  writeLog(
      run, kCountsLog, 4,
      {Long(df.header.historyCount), Long(df.header.downlinkCount), Long(df.header.unknownCount)});
  if (listFileSet(run.config)) {
    writeLog(
        run, kSegmentStampLog, 3,
        {formatStampDate(df.header.segmentFileStamp), formatStampTime(df.header.segmentFileStamp)});
  }
  if (df.header.historyCount == 0) {
    // A file without a history record gets its first one: were a record
    // written without being counted, every reader would take it for the
    // lists that follow.
    df.newPeriod = true;
    return true;
  }
  // A MASTER's list is a week's: the period ends when its list is seven
  // days old, counted by date across the turn of the year, or is dated
  // after today, or carries no day number at all.
  int age = 0;
  const bool dated = nodelistAge(df.current.nodelistDay, run.state.today, age);
  if (run.config.segmentType == SegmentType::Master && (!dated || age < 0 || age >= 7)) {
    writeLog(run, kListOutdatedLog, 3, {Long(df.current.nodelistDay)});
    df.newPeriod = true;
    // The record of the period that ends stays in the file as it was read.
    df.earlierHistory += current;
  }
  return true;
}

}  // namespace

std::string errorFileName(const std::string& dataFileName) {
  return siblingFileName(dataFileName, "ERR");
}

void loadDataFile(Run& run) {
  DataFile& df = run.dataFile;
  const Configuration& cfg = run.config;
  const std::string& name = cfg.dataFileName;
  df = DataFile();
  df.downlinks = emptyDownlinkTable(cfg);

  showStatus(run, kReadingDataStatus, StatusPlacement::NewBullet, {name});
  std::unique_ptr<InFile> file = run.host.openRead(name);
  if (!file || !readValidFile(run, std::move(file))) {
    df = DataFile();
    df.downlinks = emptyDownlinkTable(cfg);
    showStatus(run, kNewFileStatus, StatusPlacement::Continue);
    writeLog(run, kNewDataFileLog, 1, {name});
    df.header.lastRunDate = dateRecordOf(run.host.today());
    df.header.lastRunTime = timeRecordOf(run.host.timeOfDay());
    df.newPeriod = true;
  }

  DataFileHeader& h = df.header;
  h.text = std::string(kVersionText) + kDataFileTitleSuffix;
  h.endOfText = kEndOfText;
  h.mainAddress = cfg.mainAddress;
  h.dataVersion = kDataVersion;
  h.segmentType = static_cast<uint16_t>(cfg.segmentType);
  h.downlinkCount = static_cast<uint16_t>(df.downlinks.size());
  if (df.newPeriod) df.current = HistoryRecord();
  df.current.runDate = dateRecordOf(run.host.today());
  df.current.runTime = timeRecordOf(run.host.timeOfDay());
  if (run.state.switches.clearSentFlag) df.current.listSent = 0;
  df.unknown = df.oldUnknown;
  showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
}

void writeDataFile(Run& run, void (*kept)(Run&)) {
  DataFile& df = run.dataFile;
  DataFileHeader& h = df.header;
  const std::string& name = run.config.dataFileName;
  if (df.newPeriod) ++h.historyCount;

  std::unique_ptr<OutFile> file = run.host.create(name, WriteMode::Replace);
  if (!file) endRun(run, kOpenFailed, {name, Long(kWriteBackOpenCode)});
  h.lastRunDate = dateRecordOf(run.host.today());
  h.lastRunTime = timeRecordOf(run.host.timeOfDay());
  h.unknownCount = static_cast<uint16_t>(df.unknown.size());
  h.downlinkCount = static_cast<uint16_t>(df.downlinks.size());

  std::string bytes;
  encodeHeader(h, bytes);
  bytes += df.earlierHistory;
  encodeHistoryRecord(df.current, bytes);
  for (const UnknownSenderRecord& r : df.unknown) encodeUnknownSenderRecord(r, bytes);
  for (const DownlinkRecord& r : df.downlinks) encodeDownlinkRecord(r, bytes);
  if (!file->write(bytes) || !file->commit())
    endRun(run, kOpenFailed, {name, Long(kWriteBackOpenCode)});
  if (kept) kept(run);

  writeLog(run, kLastRunLog, 4,
           {Long(h.nodelistDay), formatDateRecord(h.lastRunDate), formatTimeRecord(h.lastRunTime)});
  if (listFileSet(run.config)) {
    writeLog(run, kSegmentStampLog, 4,
             {formatStampDate(h.segmentFileStamp), formatStampTime(h.segmentFileStamp)});
  } else {
    writeLog(run, kNoSegmentFileLog, 4);
  }
  writeLog(run, kWritingDataLog, 3, {name});
}

}  // namespace zelk
