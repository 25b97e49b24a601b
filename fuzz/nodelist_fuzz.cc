// The nodelist merge: the line reader it takes the old list and the
// corrected copies through, and a whole compile of a fuzzed old list with a
// fuzzed corrected copy put in place.
//
// The first byte chooses. Bit 7 clear: the rest is a text read by the
// merge's line reader, with the longest line kept whole chosen by bits 0-1
// (3, 16, 40 or 32768 characters) and the size of each read by bits 2-6;
// it must give exactly the lines a plain DOS text-mode reading gives, each
// prepared, and call printable only lines that are. Bit 7 set: bits 0-2
// choose the segment type (modulo 6), bits 3-4 the sender of the update,
// bit 5 7BIT, bit 6 DUPECHECK; the next two bytes (little-endian, modulo
// the size of the rest) split the rest into the old nodelist and the
// corrected copy, and their top bit clear takes the old list as it is (-C),
// whatever its checksum. The compile must end as a run ends or write a list
// whose first line carries the checksum of the rest, every line ending in
// CR LF; without -C only from an old list whose first line ends in the
// checksum of its lines.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_run.h"
#include "intake/checker.h"
#include "nodelist/crc16.h"
#include "nodelist/entry_lines.h"
#include "nodelist/merge.h"
#include "support/plain_reading.h"

using namespace zelk;
using namespace zelk::fuzz;
using zelk::testing::PieceFile;
using zelk::testing::plainEntryLines;
using zelk::testing::printableText;

namespace {

void readLines(const std::string& text, uint8_t mode) {
  static const size_t kLongest[4] = {3, 16, 40, 32768};
  const size_t longest = kLongest[mode & 3];
  const size_t piece = 1 + ((mode >> 2) & 31) * 97;
  PieceFile file(text, piece);
  EntryLineReader reader(file, longest);
  std::vector<std::string> lines;
  char* line = nullptr;
  size_t length = 0;
  while (reader.next(line, length)) {
    lines.emplace_back(line, length);
    if (reader.printable())
      require(printableText(lines.back()), "a line called printable is printable");
  }
  require(lines == plainEntryLines(text, longest), "the lines are those a plain reading gives");
}

const NodeAddress kSenders[4] = {{2, 2490, 100, 0}, {2, 2490, 0, 0}, {2, 24, 0, 0}, {2, 2, 0, 0}};

// True when the first line of `list` ends (blanks and a CR after it let
// pass) in the five digits of the CRC-16 of the bytes after its LF up to a
// Ctrl-Z.
bool statesItsChecksum(const std::string& list) {
  const size_t eof = std::min(list.find('\x1A'), list.size());
  const size_t lf = std::min(list.find('\n'), eof);
  size_t end = lf;
  while (end > 0 && (list[end - 1] == ' ' || list[end - 1] == '\t' || list[end - 1] == '\r')) --end;
  if (end < 7) return false;
  const std::string lines = lf < eof ? list.substr(lf + 1, eof - lf - 1) : std::string();
  return list.substr(end - 5, 5) == std::to_string(100000 + crc16(lines)).substr(1);
}

void compile(const std::string& rest, uint8_t mode, size_t split, bool asIs) {
  FuzzHost& host = sharedHost();
  Run run(host);
  prepareRun(run);
  Configuration& cfg = run.config;
  cfg.segmentType = static_cast<SegmentType>((mode & 7) % 6);
  cfg.SEVENBIT = (mode & 0x20) != 0;
  cfg.DUPECHECK = (mode & 0x40) != 0;
  const NodeAddress sender = kSenders[(mode >> 3) & 3];
  const std::string oldPath = cfg.NLPATH + "NET2490.351";
  host.putFile(oldPath, rest.substr(0, split));
  host.putFile(correctedCopyPath(cfg, sender), rest.substr(split));
  AcceptedUpdateList accepted;
  accepted.entries.push_back(sender);
  accepted.counts.push_back({sender, ListCounts{}});
  run.state.switches.forceCompile = true;
  run.state.switches.acceptListAsIs = asIs;
  try {
    compileNodelist(run, accepted);
  } catch (const RunEnded&) {
    closeLog(run);
    return;  // a fatal error ends the run as it would
  }
  const int day = cfg.segmentType == SegmentType::Master ? run.state.dayNumber() : 351;
  const std::string name = cfg.NLPATH + "NET2490." + std::to_string(day);
  const std::optional<std::string> list = host.writtenFile(name);
  require(list.has_value(), "a compile that ends normally writes the list");
  require(asIs || statesItsChecksum(rest.substr(0, split)),
          "without -C only an old list that states its checksum is compiled from");
  const size_t firstEnd = list->find("\r\n");
  require(firstEnd != std::string::npos && firstEnd >= 5, "the list has its first line");
  const std::string digits = list->substr(firstEnd - 5, 5);
  const std::string after = list->substr(firstEnd + 2);
  require(std::to_string(100000 + crc16(after)).substr(1) == digits,
          "the first line carries the checksum of the lines after it");
  for (size_t i = list->find('\n'); i != std::string::npos; i = list->find('\n', i + 1))
    require(i > 0 && (*list)[i - 1] == '\r', "every line of the list ends in CR LF");
  require(list->size() >= 2 && list->compare(list->size() - 2, 2, "\r\n") == 0,
          "the list ends with a line end");
  closeLog(run);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  if ((mode & 0x80) == 0) {
    readLines(textOf(data + 1, size - 1), mode);
    return 0;
  }
  if (size < 3) return 0;
  const std::string rest = textOf(data + 3, size - 3);
  const unsigned word = data[1] | data[2] << 8;
  const size_t split = rest.empty() ? 0 : word % (rest.size() + 1);
  compile(rest, mode, split, (word & 0x8000) == 0);
  return 0;
}
