/*
 * Cuts one coordinator's segment out of a nodelist, line by line, without holding the list in
 * memory. takeSegment() drives the cut from a file, while takeWritten() serves callers that hold
 * lines not yet prepared; both rely on take(), which hands each line to search() or follow()
 * according to stage_. The stage moves forward from Leading to Ended, so lines must come in file
 * order and a cutter serves a single list. Lines leave through emit_ as soon as they are judged.
 */
#include "nodelist/own_segment.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/text.h"
#include "nodelist/entry_lines.h"
#include "nodelist/merge.h"

namespace zelk {

namespace {

bool isComment(const char* text, size_t length) { return length > 0 && text[0] == ';'; }
// A segment mark is also a comment to isComment(), so search() and follow() test for the mark
// first; the other way round it would be skipped or emitted and the cut would run on.
bool isSegmentMark(const char* text, size_t length) {
  return length > 1 && text[0] == ';' && text[1] == 'S';
}

constexpr char kCtrlZ = 0x1A;

// True when a byte of the n at p is a blank, a control character or
// Ctrl-Z: a reader of the file does not give the line back as it was
// written.
bool changedWhenRead(const char* p, size_t n) { return bytesInRange(p, n, '!', 0xFF) < n; }

// The highest level of kind that ends the segment of a type: Zone for
// ZONE, Region for REGION, Host for NET, Hub for HUB, node for NODE.
int segmentLevel(SegmentType type) { return static_cast<int>(type) - 1; }

}  // namespace

NodeAddress ownSegmentAddress(const Configuration& config) {
  NodeAddress own = config.mainAddress;
  own.point = 0;
  switch (config.segmentType) {
    case SegmentType::Zone:
      own.net = 0;
      own.node = 0;
      break;
    case SegmentType::Region:
    case SegmentType::Net:
      own.node = 0;
      break;
    // HUB and NODE keep the node number, since their segment begins at an entry with a node of its
    // own.
    default:
      break;
  }
  return own;
}

// plainNodesInside_ is computed from level_, so level_ must stay declared before it in the class:
// members are initialised in declaration order.
SegmentCutter::SegmentCutter(SegmentType type, const NodeAddress& ownAddress, bool points,
                             Emit emit)
    : own_(ownAddress),
      level_(segmentLevel(type)),
      plainNodesInside_(level_ < kindLevel(kPlainNodeKind)),
      points_(points),
      emit_(std::move(emit)) {
  search_.zone = ownAddress.zone;
}

bool SegmentCutter::take(const char* text, size_t length) {
  switch (stage_) {
    case Stage::Leading:
      // There is no test for a mark here, so a ";S" line within the leading block is passed over
      // like its other comments.
      if (isComment(text, length)) return true;
      stage_ = Stage::Searching;
      // The line that ends the block may already be the wanted entry, so it is searched at once.
      return search(text, length);
    case Stage::Searching:
      return search(text, length);
    case Stage::Inside:
      return follow(text, length);
    case Stage::Ended:
      break;
  }
  return false;
}

bool SegmentCutter::search(const char* text, size_t length) {
  if (isSegmentMark(text, length)) {
    stage_ = Stage::Ended;
    return false;
  }
  if (isComment(text, length)) return true;
  const int kind = entryKind(text, length);
  if (kind == kNoKind) return true;
  // The number follows the first comma: "Host,249,..." gives 249, and ",5,..." gives 5 because its
  // comma is the first character. Without a comma it is read from the start of the line.
  const char* comma = static_cast<const char*>(std::memchr(text, ',', length));
  const uint16_t n = static_cast<uint16_t>(
      comma ? leadingNumber(comma + 1, static_cast<size_t>(text + length - (comma + 1)))
            : leadingNumber(text, length));
  if (kind == kZoneKind) {
    search_.zone = n;
    search_.net = 0;
    search_.node = 0;
  } else if (kind == kRegionKind || kind == kHostKind) {
    search_.net = n;
    search_.node = 0;
  } else if (kind != kPointKind) {
    search_.node = n;
  }
  // Only the address decides, not the kind. For a NET segment at 2:249/0, "Zone,2" gives 2:0/0 and
  // "Host,249" then gives 2:249/0, a match. The line is emitted here because follow() would take
  // its level for the end of the segment.
  if (search_ == own_) {
    stage_ = Stage::Inside;
    emit_(text, length, kind);
  }
  return true;
}

bool SegmentCutter::follow(const char* text, size_t length) {
  if (isSegmentMark(text, length)) {
    stage_ = Stage::Ended;
    return false;
  }
  if (isComment(text, length)) {
    emit_(text, length, kNoKind);
    return true;
  }
  const int kind = entryKind(text, length);
  if (kind == kNoKind) {
    if (length > 0) emit_(text, length, kNoKind);
    return true;
  }
  // For NET, a further Host line ends the segment but a Hub line does not. Comments just ahead of
  // that ending entry have already been emitted, as the end shows only here.
  if (kindLevel(kind) <= level_) {
    stage_ = Stage::Ended;
    return false;
  }
  if (kind == kPointKind && !points_) return true;
  emit_(text, length, kind);
  return true;
}

bool SegmentCutter::passesWrittenPlainNode(const char* text, size_t length) const {
  return passesPlainNode(text, length) && length <= kLongestMergedLine &&
         !changedWhenRead(text, length);
}

bool SegmentCutter::takeWritten(const char* text, size_t length) {
  if (ended()) return false;
  // Its bytes looked at once: a line a reader gets back as written.
  if (length <= kLongestMergedLine && !changedWhenRead(text, length)) {
    if (!passesPlainNode(text, length)) return take(text, length);
    emit_(text, length, kPlainNodeKind);
    return true;
  }
  size_t stop = length;
  // The whole line is searched before it is shortened, so a Ctrl-Z beyond kLongestMergedLine still
  // ends the text.
  if (const void* end = std::memchr(text, kCtrlZ, length)) {
    stop = static_cast<size_t>(static_cast<const char*>(end) - text);
    textEnded_ = true;
    if (stop == 0) return false;
  }
  prepared_.assign(text, std::min(stop, kLongestMergedLine));
  std::replace(prepared_.begin(), prepared_.end(), ' ', '_');
  const bool more = take(prepared_.data(), prepared_.size());
  // What stood before the Ctrl-Z has been taken as a normal line, yet the caller is told to stop
  // even if the segment was still open.
  return more && !textEnded_;
}

void takeSegment(InFile& file, SegmentType type, const NodeAddress& ownAddress, bool points,
                 const std::function<void(const char* text, size_t length, int kind)>& emit) {
  EntryLineReader reader(file, kLongestMergedLine, EntryLineReader::Lines::Every);
  SegmentCutter cutter(type, ownAddress, points, emit);
  char* text = nullptr;
  size_t length = 0;
  while (reader.next(text, length) && cutter.take(text, length)) {
  }
}

}  // namespace zelk
