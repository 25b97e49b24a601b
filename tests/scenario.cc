/*
 * Runs the program on a temporary copy of the examples through a fake host and reads back what the
 * run left there. Tests edit the tree's files and set the clock before a run; the host is built on
 * the same tree's root, so results are then read from that tree. Console lines, the log and
 * message bodies are converted from CP437 to UTF-8 on the way out.
 */
#include "scenario.h"

#include <sstream>

#include "host/cp437.h"
#include "run/sequence.h"
#include "support/stored_message.h"

namespace zelk::testing {

namespace {

// Directories the example configuration names that hold no file.
const char* const kEmptyDirectories[] = {"inbound", "netmail", "files",    "bad",
                                         "archive", "secure",  "templates"};

}  // namespace

// The host takes the tree's root, so tree must stay declared before host in the class: members are
// built in that order.
Scenario::Scenario() : host(tree.root()) {
  tree.copyTree(sourceDir() + "/examples", ".");
  for (const char* dir : kEmptyDirectories) tree.mkdir(dir);
  setClock(2026, 12, 22, 12, 0, 0, 0);
}

void Scenario::setClock(int year, int month, int day, int hour, int minute, int second,
                        int hundredths) {
  host.setClock(Date{day, month, year, weekdayOf(year, month, day)},
                TimeOfDay{hour, minute, second, hundredths});
}

int Scenario::run(const std::vector<std::string>& args) { return zelk::run(args, host); }

std::vector<std::string> Scenario::consoleLines() {
  std::vector<std::string> out;
  for (const std::string& line : host.console().lines()) out.push_back(cp437ToUtf8(line));
  return out;
}

std::string Scenario::consoleText() {
  std::string text;
  for (const std::string& line : consoleLines()) text += line + "\n";
  return text;
}

std::string Scenario::logText(const std::string& logFile) const {
  if (logFile.empty()) {
    // The first name that exists wins, so a log at the root hides the other two.
    for (const char* candidate : {"zelk.log", "srv/ftn/zelk.log", "fido/zelk.log"})
      if (tree.exists(candidate)) return cp437ToUtf8(tree.read(candidate));
    return std::string();
  }
  return tree.exists(logFile) ? cp437ToUtf8(tree.read(logFile)) : std::string();
}

int Scenario::setConfig(const std::string& keyword, const std::string& line) {
  return setLine("ZELK.INI", keyword, line);
}

int Scenario::setFlags(const std::string& keyword, const std::string& line) {
  return setLine("flags.ctl", keyword, line);
}

// Rebuilds the file line by line: the first match becomes `line`, later matches are dropped, and
// without a match `line` goes to the end. For lines A, K 1, K 2, B and keyword K, the new line
// takes the place of K 1 and 2 is returned.
int Scenario::setLine(const std::string& file, const std::string& keyword,
                      const std::string& line) {
  std::istringstream in(tree.read(file));
  std::string out, current;
  int number = 0, written = 0;
  bool placed = false;
  while (std::getline(in, current)) {
    // The keyword must be a whole word: STAT does not match a STATFILE line. An empty keyword
    // matches nothing, so a non-empty line is appended.
    const bool matches = !keyword.empty() && current.compare(0, keyword.size(), keyword) == 0 &&
                         (current.size() == keyword.size() || current[keyword.size()] == ' ' ||
                          current[keyword.size()] == '\t');
    if (matches) {
      if (!placed && !line.empty()) {
        out += line + "\n";
        written = ++number;
      }
      placed = true;
      continue;
    }
    out += current + "\n";
    ++number;
  }
  if (!placed && !line.empty()) {
    out += line + "\n";
    written = ++number;
  }
  tree.write(file, out);
  return written;
}

HistoryRecord currentRecord(const TempTree& tree) {
  const std::string bytes = tree.read("ZELK.DAT");
  DataFileHeader header;
  decodeHeader(bytes, header);
  HistoryRecord record;
  // Records have a fixed size, so with a historyCount of 9 the last one starts eight records after
  // the header. The count must be at least 1.
  decodeHistoryRecord(bytes.substr(kHeaderSize + kHistoryRecordSize * (header.historyCount - 1)),
                      record);
  return record;
}

std::vector<std::string> packetsOf(const TempTree& tree) {
  std::vector<std::string> out;
  for (const std::string& name : tree.list("inbound"))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".PKT") out.push_back(name);
  return out;
}

std::vector<ShownMessage> netmailMessages(const Scenario& s) {
  std::vector<ShownMessage> out;
  for (const std::string& name : s.tree.list("netmail")) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".msg") continue;
    const StoredMessageView stored = readStoredMessage(s.tree.read("netmail/" + name));
    out.push_back(ShownMessage{stored.to, stored.subject, stored.dest, stored.attributes,
                               cp437ToUtf8(stored.text)});
  }
  return out;
}

}  // namespace zelk::testing
