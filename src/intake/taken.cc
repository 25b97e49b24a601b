#include "intake/taken.h"

#include <memory>
#include <vector>

#include "common/files.h"
#include "common/format.h"
#include "common/text.h"
#include "run/run.h"

namespace zelk {

const char kTakenListName[] = "ZELK.TAK";

namespace {

constexpr int kOpenFailed = 5;
constexpr int kMoveFailed = 14;
constexpr int kReturnedLog = 192;
constexpr size_t kLongestListLine = 1024;
// The line of the own segment file: this mark, its path, the date and the
// time word of its stamp and the data file of the configuration that wrote
// it, separated by tabs.
const char kSegmentMark[] = "*SEGMENT";

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

uint16_t wordOf(const std::string& text) {
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 0xFFFF) return 0;
  }
  return static_cast<uint16_t>(value);
}

void writeList(Run& run) {
  const RunState& st = run.state;
  std::string text;
  for (const auto& [inbound, archive] : st.takenUpdates) text += inbound + "\t" + archive + "\r\n";
  if (!st.builtSegmentPath.empty())
    text += formatText("%s\t%s\t%u\t%u\t%s\r\n",
                       {kSegmentMark, st.builtSegmentPath, UShort(st.builtSegmentStamp.date),
                        UShort(st.builtSegmentStamp.time), run.config.dataFileName});
  std::unique_ptr<OutFile> out = run.host.create(kTakenListName, WriteMode::Replace);
  if (!out || !out->write(text) || !out->commit())
    endRun(run, kOpenFailed, {kTakenListName, Long(kTakenListCode)});
}

}  // namespace

void recordTakenUpdate(Run& run, const std::string& inboundPath, const std::string& archivePath) {
  run.state.takenUpdates.emplace_back(inboundPath, archivePath);
  writeList(run);
}

void recordBuiltSegment(Run& run, const std::string& path, const DosStamp& stamp) {
  run.state.builtSegmentPath = path;
  run.state.builtSegmentStamp = stamp;
  writeList(run);
}

void returnUnfinishedUpdates(Run& run) {
  std::vector<std::pair<std::string, std::string>> listed;
  std::string segmentPath;
  DosStamp segmentStamp;
  {
    std::unique_ptr<InFile> in = run.host.openRead(kTakenListName);
    if (!in) return;
    LineReader reader(*in);
    std::string line;
    while (reader.getLine(line, kLongestListLine)) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      const std::vector<std::string> fields = fieldsOf(line);
      if (fields.size() == 5 && fields[0] == kSegmentMark) {
        // Another configuration's segment file is not this one's business.
        if (fields[4] != run.config.dataFileName) continue;
        segmentPath = fields[1];
        segmentStamp.date = wordOf(fields[2]);
        segmentStamp.time = wordOf(fields[3]);
      } else if (fields.size() == 2 && !fields[0].empty() && !fields[1].empty()) {
        listed.emplace_back(fields[0], fields[1]);
      }
    }
  }
  DosStamp now;
  if (!segmentPath.empty() && run.host.stamp(segmentPath, now) && now == segmentStamp)
    run.dataFile.header.segmentFileStamp = segmentStamp;
  for (const auto& [inbound, archive] : listed) {
    if (!run.host.fileExists(archive) || run.host.fileExists(inbound)) continue;
    if (!moveFile(run.host, archive, inbound)) endRun(run, kMoveFailed, {archive, inbound});
    writeLog(run, kReturnedLog, 1, {inbound});
  }
  run.host.remove(kTakenListName);
}

void forgetTakenUpdates(Run& run) {
  if (!run.state.takenUpdates.empty() || !run.state.builtSegmentPath.empty())
    run.host.remove(kTakenListName);
}

}  // namespace zelk
