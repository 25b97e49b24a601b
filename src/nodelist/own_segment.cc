#include "nodelist/own_segment.h"

#include <cstring>

#include "nodelist/entry_lines.h"
#include "nodelist/merge.h"

namespace zelk {

namespace {

bool isComment(const char* text, size_t length) { return length > 0 && text[0] == ';'; }
bool isSegmentMark(const char* text, size_t length) {
  return length > 1 && text[0] == ';' && text[1] == 'S';
}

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
    default:
      break;
  }
  return own;
}

void takeSegment(InFile& file, SegmentType type, const NodeAddress& ownAddress, bool points,
                 const std::function<void(const char* text, size_t length, int kind)>& emit) {
  EntryLineReader reader(file, kLongestMergedLine, EntryLineReader::Lines::Every);
  char* text = nullptr;
  size_t length = 0;
  bool more = reader.next(text, length);
  while (more && isComment(text, length)) more = reader.next(text, length);

  NodeAddress search;
  search.zone = ownAddress.zone;
  bool found = false;
  for (; more; more = reader.next(text, length)) {
    if (isSegmentMark(text, length)) return;
    if (isComment(text, length)) continue;
    const int kind = entryKind(text, length);
    if (kind == kNoKind) continue;
    const char* comma = static_cast<const char*>(std::memchr(text, ',', length));
    const std::string number = comma
                                   ? std::string(comma + 1, static_cast<const char*>(text + length))
                                   : std::string(text, length);
    const uint16_t n = static_cast<uint16_t>(leadingNumber(number));
    if (kind == kZoneKind) {
      search.zone = n;
      search.net = 0;
      search.node = 0;
    } else if (kind == kRegionKind || kind == kHostKind) {
      search.net = n;
      search.node = 0;
    } else if (kind != kPointKind) {
      search.node = n;
    }
    if (search == ownAddress) {
      found = true;
      emit(text, length, kind);
      break;
    }
  }
  if (!found) return;

  const int level = segmentLevel(type);
  while (reader.next(text, length)) {
    if (isSegmentMark(text, length)) return;
    if (isComment(text, length)) {
      emit(text, length, kNoKind);
      continue;
    }
    const int kind = entryKind(text, length);
    if (kind == kNoKind) {
      if (length > 0) emit(text, length, kNoKind);
      continue;
    }
    if (kindLevel(kind) <= level) return;
    if (kind == kPointKind && !points) continue;
    emit(text, length, kind);
  }
}

}  // namespace zelk
