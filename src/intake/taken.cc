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

}  // namespace

void recordTakenUpdate(Run& run, const std::string& inboundPath, const std::string& archivePath) {
  run.state.takenUpdates.emplace_back(inboundPath, archivePath);
  std::string text;
  for (const auto& [inbound, archive] : run.state.takenUpdates)
    text += inbound + "\t" + archive + "\r\n";
  std::unique_ptr<OutFile> out = run.host.create(kTakenListName, WriteMode::Replace);
  if (!out || !out->write(text) || !out->commit())
    endRun(run, kOpenFailed, {kTakenListName, Long(kTakenListCode)});
}

void returnUnfinishedUpdates(Run& run) {
  std::vector<std::pair<std::string, std::string>> listed;
  {
    std::unique_ptr<InFile> in = run.host.openRead(kTakenListName);
    if (!in) return;
    LineReader reader(*in);
    std::string line;
    while (reader.getLine(line, kLongestListLine)) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      const size_t tab = line.find('\t');
      if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
      listed.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
  }
  for (const auto& [inbound, archive] : listed) {
    if (!run.host.fileExists(archive) || run.host.fileExists(inbound)) continue;
    if (!moveFile(run.host, archive, inbound)) endRun(run, kMoveFailed, {archive, inbound});
    writeLog(run, kReturnedLog, 1, {inbound});
  }
  run.host.remove(kTakenListName);
}

void forgetTakenUpdates(Run& run) {
  if (!run.state.takenUpdates.empty()) run.host.remove(kTakenListName);
}

}  // namespace zelk
