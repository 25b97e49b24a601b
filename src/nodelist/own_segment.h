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

// Reads the nodelist from `file` and hands each line of the segment of
// type `type` (ZONE .. NODE) whose first entry carries `ownAddress` to
// `emit`, prepared (blanks turned into "_", no line end, at most
// kLongestMergedLine characters; valid until `emit` returns), with its
// entry kind (kNoKind for comments and lines of no kind). Read errors show
// in the file's failed(). The leading comment
// block is passed over; the search for the first entry ends at the first
// ";S" line. The entries are followed by address: Zone lines set the zone,
// Region and Host lines the net, node lines the node; the zone starts as the
// own address's zone, so that a list without Zone lines (a net's or a
// region's) is taken to be of the own zone. After the first line the copy
// ends at a ";S" line or at an entry of the segment's level or above; point
// lines are left out when `points` is false, empty lines always. Emits
// nothing when no entry carries the own address.
void takeSegment(InFile& file, SegmentType type, const NodeAddress& ownAddress, bool points,
                 const std::function<void(const char* text, size_t length, int kind)>& emit);

}  // namespace zelk

#endif  // ZELK_NODELIST_OWN_SEGMENT_H_
