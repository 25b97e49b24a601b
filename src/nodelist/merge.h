// The nodelist merge: finding the coordinator's current nodelist and
// streaming it into a new one with every accepted update put in place of
// the old entries of its systems, comments dropped, separators rebuilt,
// duplicates left out, and the entries counted.
//
// The old nodelist is read line by line and the new one written line by
// line; what is kept in memory does not grow with the size of the list
// (one line, one held-back line, the duplicate register of fixed size).
// The new list is put in place only when complete, so the old one stays as
// it is whatever fails.
#ifndef ZELK_NODELIST_MERGE_H_
#define ZELK_NODELIST_MERGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/address.h"
#include "common/nodelist_days.h"
#include "host/host.h"

namespace zelk {

struct AcceptedUpdateList;
struct Run;
struct NodelistWriter;
class WrittenLines;

// Fatal error 5 codes of the merge; code 11 is kNoNodelistNumberCode
// (common/nodelist_days.h): no file among them is named by a day number.
constexpr long kNoNodelistCode = 10;         // no file matches NLPATH + NODELIST + "*"
constexpr long kHeaderOpenCode = 12;         // the HEADER file cannot be opened
constexpr long kOldNodelistOpenCode = 14;    // the current nodelist cannot be opened
constexpr long kCorrectedCopyOpenCode = 15;  // a corrected copy cannot be opened

// The longest line kept whole; the rest of a longer line is dropped.
constexpr size_t kLongestMergedLine = 32768;

// The entry kinds in the order their keywords are tried; also the kind
// index of the messages. kNoKind: a line of none of them.
constexpr int kNoKind = -1;
constexpr int kZoneKind = 0;
constexpr int kRegionKind = 1;
constexpr int kHostKind = 2;
constexpr int kHubKind = 3;
constexpr int kPlainNodeKind = 4;  // a node line without keyword (",")
constexpr int kPointKind = 7;

// The kind of a prepared line: the first keyword ("Zone,", "Region,",
// "Host,", "Hub,", ",", "Pvt,", "Down,", "Point,", "Hold,") it begins with,
// compared without regard to case; kNoKind when none.
int entryKind(const char* text, size_t length);
int entryKind(const std::string& line);
// The level of a kind for the skipping of an old copy: Zone 0, Region 1,
// Host 2, Hub 3, plain node, Pvt, Down and Hold 4, Point 5.
int kindLevel(int kind);
// The name of a kind in messages ("Zone", "Region", "Host", "Hub", "Node",
// "Pvt Node", "Node", "Point", "Node").
const char* kindDisplayName(int kind);

// The duplicate register: which zones, nets, nodes and points have been
// listed so far, each number unique within the entry above it. Fixed size;
// registering and emptying cost no search.
struct DupeRegister {
  struct Level {
    std::vector<uint64_t> bits = std::vector<uint64_t>(65536 / 64);
    std::vector<uint16_t> present;  // the numbers set, to empty the level quickly
  };
  Level levels[4];  // zones, nets, nodes, points
};

// Registers an address: the level is chosen by the first zero from the top
// (net 0: the zone number; else node 0: the net number; else point 0: the
// node number; else the point number); choosing a level empties the levels
// below it. Returns true for an address not listed before (now registered),
// false for a duplicate. An address of net 0 with a node (an entry before
// any Zone, Region or Host line) and the address of zone 0 cannot be told
// apart and are always new.
bool registerAddress(DupeRegister& dupes, const NodeAddress& address);

// The current nodelist of the run.
struct CurrentNodelist {
  std::string name;  // the file's name as found, without directory
  std::string path;  // NLPATH + name
  int number = 0;    // its day number
};

// Finds the current nodelist in NLPATH among the files NODELIST + "*" by
// the dates of their day numbers (chooseCurrentNodelist), shows it (console
// line 130) and logs it (log line 28). Fatal error 5 with the pattern and
// code 10 when there is no such file, code 11 when none of them is named by
// a day number (the run ends; nothing is changed).
CurrentNodelist findCurrentNodelist(Run& run);

// Compiles the nodelist (phase 10 after the compile decision): finds the
// current nodelist, sets nodelistDay (today's day number for a MASTER, the
// list's number otherwise) in the current history record and the data file
// header, streams the old list into the new one with the accepted updates
// in place, finishes the new list under its day-number name (a MASTER's
// list of another day is deleted) and sets listCounts: the old entries
// written or dropped as duplicates plus the check counts of the updates
// placed (from `accepted`, which is left holding the updates that found no
// place). Updates that find no place, and updates whose corrected copy
// holds no entry line, are logged (log line 30) and their copies kept; the
// placed copies are deleted. Turns on nodelistCompiled and buildSegment.
// The old list's checksum is computed as the merge reads it; when its first
// line states none or another one, the run ends with fatal error 19 (the
// path, the stated checksum or "keine", the computed one) before the new
// list takes its place, unless -C (acceptListAsIs) takes the list as it is
// (console and log line 198).
// Ends the run with fatal error 5 (codes 10 to 16), 14 (the new list cannot
// be put in place), 19 or 3 (out of memory); the old list is then untouched.
// `alongside`, when given and its begin() agrees, sees every line of the
// new list written after the HEADER's.
void compileNodelist(Run& run, AcceptedUpdateList& accepted, WrittenLines* alongside = nullptr);

// Writes into `writer` (begun by startNodelist) the entries of the list
// read from `base` (at `basePath`) with the entry lines of `segment`, a
// file written but not put in place, instead of the segment of `address`:
// placed as a compile places an accepted update of that address, the old
// lines of that segment left out. `segmentSource` names where the lines
// come from in the log. Returns false when they found no place in the
// list (a segment without any entry line needs none). Ends the run with
// fatal error 5 when the list cannot be read to its end (code 14) or the
// segment not read back (code 15).
bool mergeSegment(Run& run, NodelistWriter& writer, InFile& base, const std::string& basePath,
                  const NodeAddress& address, OutFile& segment, const std::string& segmentSource);

}  // namespace zelk

#endif  // ZELK_NODELIST_MERGE_H_
