#include "nodelist/own_segment.h"

#include "nodelist/merge.h"

namespace zelk {

namespace {

// A whole line of the reader without its line end; false at the end.
bool readWholeLine(LineReader& reader, std::string& line) {
  std::string piece;
  line.clear();
  bool any = false;
  while (reader.getLine(piece, kLongestMergedLine)) {
    any = true;
    line += piece;
    if (!line.empty() && line.back() == '\n') break;
  }
  if (!any) return false;
  prepareLine(line);
  return true;
}

bool startsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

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

void takeSegment(LineReader& reader, SegmentType type, const NodeAddress& ownAddress, bool points,
                 const std::function<void(const std::string& line, int kind)>& emit) {
  std::string line;
  bool more = readWholeLine(reader, line);
  while (more && startsWith(line, ";")) more = readWholeLine(reader, line);

  NodeAddress search;
  search.zone = ownAddress.zone;
  bool found = false;
  for (; more; more = readWholeLine(reader, line)) {
    if (startsWith(line, ";S")) return;
    if (startsWith(line, ";")) continue;
    const int kind = entryKind(line);
    if (kind == kNoKind) continue;
    const uint16_t n = static_cast<uint16_t>(leadingNumber(line.substr(line.find(',') + 1)));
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
      emit(line, kind);
      break;
    }
  }
  if (!found) return;

  const int level = segmentLevel(type);
  while (readWholeLine(reader, line)) {
    if (startsWith(line, ";S")) return;
    if (startsWith(line, ";")) {
      emit(line, kNoKind);
      continue;
    }
    const int kind = entryKind(line);
    if (kind == kNoKind) {
      if (!line.empty()) emit(line, kNoKind);
      continue;
    }
    if (kindLevel(kind) <= level) return;
    if (kind == kPointKind && !points) continue;
    emit(line, kind);
  }
}

}  // namespace zelk
