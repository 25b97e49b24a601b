// The real Zone 2 nodelist of the shared test data, cut into the blocks its
// coordinators send each other, and a scenario tree made the coordinator of
// one of its regions.
#ifndef ZELK_TESTS_REAL_LIST_H_
#define ZELK_TESTS_REAL_LIST_H_

#include <string>
#include <vector>

#include "scenario.h"

namespace zelk::testing {

// A net of the real list: its Host line, then its hubs and nodes.
struct RealNet {
  int number = 0;
  std::vector<std::string> lines;
};

// A region of the real list: its own lines (the Region line and the
// region's independent nodes) and its nets, in list order.
struct RealRegion {
  int number = 0;
  std::vector<std::string> own;
  std::vector<RealNet> nets;
};

struct RealZone {
  std::string zoneLine;
  std::vector<RealRegion> regions;
};

// Zone 2 of ../shared/testdata/z2daily.067, its entry lines as published;
// no regions when the file is missing.
RealZone realZoneTwo();

// Makes the example tree of `s` the tree of the region's coordinator
// (TYPE REGION, 2:<region>/0, below 2:2/0, no timers). Its list
// REGION<region>.351 holds the zone line, the region's own lines and an
// older state of every net: its Host line under another sysop and a node
// since gone. Every net is a downlink that sends NET<net>.UPD with the
// password PW<net>. The flag definitions are the example's with the three
// names the real list uses beyond them (BEER, EMA, V22B).
void becomeRealRegion(Scenario& s, const RealZone& zone, const RealRegion& region);

// Adds to the example flag definitions of `s` the three names the real
// list uses beyond them (BEER, EMA, V22B).
void addTheRealListsOtherFlags(Scenario& s);

// The region's list file in the tree (nodelist/REGION<region>.351).
std::string realRegionListFile(const RealRegion& region);

// A net's update as its coordinator sends it: the password line and the
// net's lines, each ending in CR LF.
std::string realNetUpdate(const RealNet& net);

}  // namespace zelk::testing

#endif  // ZELK_TESTS_REAL_LIST_H_
