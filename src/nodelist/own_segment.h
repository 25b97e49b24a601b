// The coordinator's own segment in a nodelist: the address it begins at
// and the lines that belong to it, as the own segment file is cut from the
// period's list and as a received nodediff's list takes it over from the
// coordinator's own.
#ifndef ZELK_NODELIST_OWN_SEGMENT_H_
#define ZELK_NODELIST_OWN_SEGMENT_H_

#include <functional>
#include <string>

#include "common/address.h"
#include "config/config.h"
#include "host/host.h"

namespace zelk {

// The main address cut to the level of the segment type, point 0: ZONE
// zone:0/0, REGION and NET zone:net/0, HUB and NODE zone:net/node.
NodeAddress ownSegmentAddress(const Configuration& config);

// The lines of the segment of type `type` (ZONE .. NODE) whose first entry
// carries `ownAddress`, taken from a nodelist's lines handed in one at a
// time in file order, each prepared (blanks turned into "_", no line end,
// at most kLongestMergedLine characters). Each line of the segment goes to
// `emit` with its entry kind (kNoKind for comments and lines of no kind);
// its text is valid until `emit` returns.
//
// The leading comment block is passed over; the search for the first entry
// ends at the first ";S" line. The entries are followed by address: Zone
// lines set the zone, Region and Host lines the net, node lines the node;
// the zone starts as the own address's zone, so that a list without Zone
// lines (a net's or a region's) is taken to be of the own zone. After the
// first line the segment ends at a ";S" line or at an entry of the
// segment's level or above; point lines are left out when `points` is
// false, empty lines always. Nothing is emitted when no entry carries the
// own address.
class SegmentCutter {
 public:
  using Emit = std::function<void(const char* text, size_t length, int kind)>;
  SegmentCutter(SegmentType type, const NodeAddress& ownAddress, bool points, Emit emit);

  // Takes the next line of the list, prepared; false once the segment (or
  // the search for it) has ended, when no later line can belong to it.
  bool take(const char* text, size_t length);
  // Takes the next line as it is written into a list file (no line end),
  // prepared here as a reader of that file prepares it: a Ctrl-Z ends the
  // text, the rest of a line longer than kLongestMergedLine is dropped,
  // blanks become "_".
  bool takeWritten(const char* text, size_t length);
  // Whether takeWritten() of this line would only hand it on unchanged as
  // a plain node line (most lines of a segment): a caller that keeps such
  // a line itself need not give it to the cut.
  bool passesWrittenPlainNode(const char* text, size_t length) const;
  // The same for a line that is as a reader of the file prepares it.
  bool passesPlainNode(const char* text, size_t length) const {
    // Most lines of a segment are plain node lines, below every segment
    // level but a node's.
    return stage_ == Stage::Inside && !textEnded_ && plainNodesInside_ && length > 0 &&
           text[0] == ',';
  }
  bool ended() const { return stage_ == Stage::Ended || textEnded_; }

 private:
  enum class Stage { Leading, Searching, Inside, Ended };
  bool search(const char* text, size_t length);
  bool follow(const char* text, size_t length);

  const NodeAddress own_;
  const int level_;
  const bool plainNodesInside_;  // a plain node line does not end the segment
  const bool points_;
  const Emit emit_;
  Stage stage_ = Stage::Leading;
  NodeAddress search_;
  bool textEnded_ = false;  // a written line held a Ctrl-Z
  std::string prepared_;    // a written line that a reader changes
};

// Reads the nodelist from `file` and hands the lines of the own segment to
// `emit`, as SegmentCutter cuts them. Read errors show in the file's
// failed().
void takeSegment(InFile& file, SegmentType type, const NodeAddress& ownAddress, bool points,
                 const std::function<void(const char* text, size_t length, int kind)>& emit);

}  // namespace zelk

#endif  // ZELK_NODELIST_OWN_SEGMENT_H_
