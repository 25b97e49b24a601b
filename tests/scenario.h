// Whole runs of the main program on a fake host: a working tree made from
// examples/, a clock the test sets, and what the run left behind.
#ifndef ZELK_TESTS_SCENARIO_H_
#define ZELK_TESTS_SCENARIO_H_

#include <cstddef>
#include <string>
#include <vector>

#include "common/address.h"
#include "datafile/records.h"
#include "host/fake_host.h"
#include "support/temp_tree.h"

namespace zelk::testing {

inline bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Where two texts part: the first byte that differs, or the length of the
// shorter one when it begins the other.
inline size_t firstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

inline bool hasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line == text) return true;
  return false;
}

class Scenario {
 public:
  // A working tree holding a copy of examples/ and the directories it
  // names, the clock at `date` `time`.
  Scenario();

  TempTree tree;
  FakeHost host;

  void setClock(int year, int month, int day, int hour = 12, int minute = 0, int second = 0,
                int hundredths = 0);
  // Runs the program once with these arguments; returns its exit code.
  int run(const std::vector<std::string>& args = {});
  // The finished console lines of all runs so far, as UTF-8.
  std::vector<std::string> consoleLines();
  // All console output as one UTF-8 text, lines joined with "\n".
  std::string consoleText();
  // The log file (CP437 converted to UTF-8); empty when there is none. A
  // name without a directory is looked for anywhere in the tree.
  std::string logText(const std::string& logFile = "zelk.log") const;
  // Replaces every line of ZELK.INI that starts with `keyword` (or adds one)
  // by `line`; an empty line removes the keyword.
  int setConfig(const std::string& keyword, const std::string& line);
  // Returns the number of the line written (0 when removed).
  // Same for the flag definitions file.
  int setFlags(const std::string& keyword, const std::string& line);

 private:
  int setLine(const std::string& file, const std::string& keyword, const std::string& line);
};

// The last (the current period's) history record of the tree's data file
// ZELK.DAT.
HistoryRecord currentRecord(const TempTree& tree);
inline HistoryRecord currentRecord(const Scenario& s) { return currentRecord(s.tree); }

// A stored message of the tree's netmail directory as a mail reader shows
// it.
struct ShownMessage {
  std::string to, subject;
  NodeAddress dest;
  uint16_t attributes = 0;
  std::string text;  // CP437 turned into UTF-8
};

// The echomail packets (*.PKT) in the example's SECURE directory, which is
// the tosser's inbound ("inbound"), in name order.
std::vector<std::string> packetsOf(const TempTree& tree);
inline std::vector<std::string> packetsOf(const Scenario& s) { return packetsOf(s.tree); }
// The bytes of one of them.
inline std::string packetBytes(const TempTree& tree, const std::string& name) {
  return tree.read("inbound/" + name);
}

// The stored messages (*.msg) in the tree's netmail directory, in name
// order.
std::vector<ShownMessage> netmailMessages(const Scenario& s);

}  // namespace zelk::testing

#endif  // ZELK_TESTS_SCENARIO_H_
