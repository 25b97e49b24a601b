#include "intake/taken.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/files.h"
#include "common/format.h"
#include "common/text.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

const char kTakenListName[] = "ZELK.TAK";

namespace {

constexpr size_t kLongestListLine = 1024;
// The line of the own segment file: this mark, its path, the date and the
// time word of its stamp and the data file of the configuration that wrote
// it.
const char kSegmentMark[] = "*SEGMENT";
// The line of an update given back to the inbound: this mark and its
// archive path.
const char kReturnedMark[] = "*RETURNED";
// The line of the answer to an update: this mark, the update's archive path
// and the number of the stored message.
const char kAnswerMark[] = "*ANSWER";

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// The decimal number of a text of digits; 0 when it is none or above
// `highest`.
long numberOf(const std::string& text, long highest) {
  if (text.empty()) return 0;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > highest) return 0;
  }
  return value;
}

void addUpdate(TakenJournal& journal, const std::string& inboundPath,
               const std::string& archivePath) {
  for (const auto& listed : journal.updates)
    if (listed.first == inboundPath && listed.second == archivePath) return;
  journal.updates.emplace_back(inboundPath, archivePath);
}

void writeList(Run& run) {
  TakenJournal& journal = run.state.journal;
  std::string text;
  for (const auto& [inbound, archive] : journal.updates) text += inbound + "\t" + archive + "\r\n";
  for (const std::string& archive : journal.returned)
    text += std::string(kReturnedMark) + "\t" + archive + "\r\n";
  for (const auto& [archive, number] : journal.answers)
    text += formatText("%s\t%s\t%ld\r\n", {kAnswerMark, archive, Long(number)});
  for (const DosStamp& stamp : journal.segmentStamps)
    text +=
        formatText("%s\t%s\t%u\t%u\t%s\r\n", {kSegmentMark, journal.segmentPath, UShort(stamp.date),
                                              UShort(stamp.time), run.config.dataFileName});
  for (const std::string& line : journal.otherLines) text += line + "\r\n";
  std::unique_ptr<OutFile> out = run.host.create(kTakenListName, WriteMode::Replace);
  if (!out || !out->write(text) || !out->commit())
    endRun(run, kOpenFailed, {kTakenListName, Long(kTakenListCode)});
  journal.onDisk = true;
}

// What a list file holds, line by line.
struct ListedWork {
  std::vector<std::pair<std::string, std::string>> updates;
  std::set<std::string> returned;
  std::map<std::string, long> answers;
  std::vector<std::pair<std::string, DosStamp>> segments;  // own segment file, stamp
  std::vector<std::string> otherLines;
};

bool readList(Host& host, const std::string& dataFileName, ListedWork& listed) {
  std::unique_ptr<InFile> in = host.openRead(kTakenListName);
  if (!in) return false;
  LineReader reader(*in);
  std::string line;
  while (reader.getLine(line, kLongestListLine)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::vector<std::string> fields = fieldsOf(line);
    if (fields.size() == 5 && fields[0] == kSegmentMark) {
      // Another configuration's segment file is not this one's business:
      // its line stays for that configuration's next run.
      if (fields[4] != dataFileName) {
        listed.otherLines.push_back(line);
        continue;
      }
      DosStamp stamp;
      stamp.date = static_cast<uint16_t>(numberOf(fields[2], 0xFFFF));
      stamp.time = static_cast<uint16_t>(numberOf(fields[3], 0xFFFF));
      listed.segments.emplace_back(fields[1], stamp);
    } else if (fields.size() == 2 && fields[0] == kReturnedMark && !fields[1].empty()) {
      listed.returned.insert(fields[1]);
    } else if (fields.size() == 3 && fields[0] == kAnswerMark && !fields[1].empty()) {
      if (const long number = numberOf(fields[2], 0xFFFF)) listed.answers[fields[1]] = number;
    } else if (fields.size() == 2 && !fields[0].empty() && !fields[1].empty() &&
               fields[0][0] != '*') {
      listed.updates.emplace_back(fields[0], fields[1]);
    }
  }
  return true;
}

}  // namespace

void recordTakenUpdates(Run& run, const std::vector<std::pair<std::string, std::string>>& taken) {
  if (taken.empty()) return;
  for (const auto& [inbound, archive] : taken) addUpdate(run.state.journal, inbound, archive);
  writeList(run);
}

void recordBuiltSegment(Run& run, const std::string& path, const DosStamp& stamp) {
  TakenJournal& journal = run.state.journal;
  // A stamp listed before stays while the file still carries it: the file
  // keeps it until the new one takes its place.
  std::vector<DosStamp> stamps;
  DosStamp now;
  if (journal.segmentPath == path && run.host.stamp(path, now)) {
    for (const DosStamp& listed : journal.segmentStamps)
      if (listed == now && listed != stamp) stamps.push_back(listed);
  }
  stamps.push_back(stamp);
  journal.segmentPath = path;
  journal.segmentStamps = stamps;
  writeList(run);
}

void recordAnswer(Run& run, const std::string& archivePath, long number) {
  TakenJournal& journal = run.state.journal;
  journal.answers[archivePath] = number;
  if (!journal.onDisk) {
    writeList(run);
    return;
  }
  // Added to the end of the list as it is, without waiting for the disk:
  // the lines before stay as they were made durable. A note lost to a
  // machine that stopped costs a second answer, not an update.
  std::unique_ptr<OutFile> out = run.host.create(kTakenListName, WriteMode::Append);
  if (!out ||
      !out->write(formatText("%s\t%s\t%ld\r\n", {kAnswerMark, archivePath, Long(number)})) ||
      !out->commit())
    endRun(run, kOpenFailed, {kTakenListName, Long(kTakenListCode)});
}

long earlierAnswer(const Run& run, const std::string& archivePath) {
  const TakenJournal& journal = run.state.journal;
  if (!journal.returned.count(archivePath)) return 0;
  const auto it = journal.answers.find(archivePath);
  return it == journal.answers.end() ? 0 : it->second;
}

void returnUnfinishedUpdates(Run& run) {
  ListedWork listed;
  if (!readList(run.host, run.config.dataFileName, listed)) return;
  TakenJournal& journal = run.state.journal;
  journal.onDisk = true;
  journal.otherLines = listed.otherLines;

  for (const auto& [path, stamp] : listed.segments) {
    DosStamp now;
    if (!run.host.stamp(path, now) || now != stamp) continue;
    run.dataFile.header.segmentFileStamp = stamp;
    journal.segmentPath = path;
    journal.segmentStamps = {stamp};
  }

  std::vector<std::pair<std::string, std::string>> toMove;
  for (const auto& [inbound, archive] : listed.updates) {
    const bool archived = run.host.fileExists(archive);
    const bool inInbound = run.host.fileExists(inbound);
    if (archived && !inInbound) {
      toMove.emplace_back(inbound, archive);
    } else if (archived || !inInbound || !listed.returned.count(archive)) {
      // Moved on by its verdict, or a newer file of that name waits in the
      // inbound: the update is no longer this run's work.
      continue;
    }
    addUpdate(journal, inbound, archive);
    journal.returned.insert(archive);
    const auto answer = listed.answers.find(archive);
    if (answer != listed.answers.end()) journal.answers[archive] = answer->second;
  }
  if (toMove.empty()) return;
  writeList(run);
  for (const auto& [inbound, archive] : toMove) {
    if (!moveFile(run.host, archive, inbound)) endRun(run, kCopyOrMoveFailed, {archive, inbound});
    writeLog(run, kReturnedToInboundLog, 1, {inbound});
  }
}

void forgetTakenUpdates(Run& run) {
  TakenJournal& journal = run.state.journal;
  for (const std::string& archive : journal.leavingArchive) run.host.remove(archive);
  if (!journal.onDisk) return;
  if (journal.otherLines.empty()) {
    run.host.remove(kTakenListName);
    journal = TakenJournal();
    return;
  }
  std::vector<std::string> others = std::move(journal.otherLines);
  journal = TakenJournal();
  journal.otherLines = std::move(others);
  writeList(run);
}

}  // namespace zelk
