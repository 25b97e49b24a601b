// What the update intake hands from one step to the next: the intake of one
// update file (sender, header outcome, the open answer report), the results
// of its line-by-line check, and the kinds of nodelist lines.
#ifndef ZELK_INTAKE_TYPES_H_
#define ZELK_INTAKE_TYPES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "common/address.h"
#include "host/host.h"

namespace zelk {

// The outcome of reading an update's header and applying the password rules.
enum class HeaderState {
  Ok = 0,           // to be checked line by line
  BadNode = 1,      // the sender's address in the segment header cannot be read
  BadSegment = 2,   // the segment header lacks its uplink or its password line
  BadDest = 3,      // addressed to another coordinator
  NoPassword = 4,   // the downlink has a password, the update carries none
  BadPassword = 5,  // the update's password is not the downlink's
  OtherDomain = 6,  // belongs to another network domain
  TooLarge = 7,     // larger than any segment can be; not read at all
};

// The results of checking one update line by line. Every counter starts at
// 0 for each update and stops at 65535 instead of wrapping.
struct CheckResult {
  uint16_t errorCount = 0;
  uint16_t warningCount = 0;
  uint16_t hostCount = 0;   // accepted region and host lines
  uint16_t hubCount = 0;    // accepted hub lines
  uint16_t nodeCount = 0;   // accepted plain node lines
  uint16_t pointCount = 0;  // accepted point lines
  uint16_t pvtCount = 0;    // accepted private node lines
  uint16_t downCount = 0;   // accepted down and hold lines
  // A line the sender may not send at all was found, or a line too long to
  // be taken whole.
  bool rejectUpdate = false;
};

// The intake of one update file, from the moment it is found until the
// verdict is done with it.
struct UpdateIntake {
  // The `downlink` value of the own segment copy.
  static constexpr int kOwnSegment = -1;

  int downlink = kOwnSegment;     // index into Configuration::downlinks
  std::string foundName;          // the name as found, upper case
  std::string archivePath;        // ARCHIVE + foundName
  NodeAddress configuredAddress;  // the downlink's address, or ADRESS for the own segment
  NodeAddress senderAddress;      // from the segment header where there is one
  std::string updatePassword;     // the password the update carries; empty if none
  std::string destinationText;    // the address text the update was addressed to (BadDest)
  DosStamp fileStamp;             // of the archived copy
  uint64_t size = 0;              // of the archived copy, in bytes
  HeaderState state = HeaderState::Ok;
  CheckResult counters;             // filled by the check (state Ok only)
  std::unique_ptr<OutFile> report;  // the open answer report ZELK.$$$
  // The update the scan takes after this one, where it lies now; empty
  // when there is none. The check may look at it ahead.
  std::string nextPath;
};

// The kinds of nodelist lines, in the order their keywords are tried.
enum class LineKind { Zone = 0, Region, Host, Hub, Node, Pvt, Down, Point, Hold };

constexpr int kLineKindCount = 9;

// The line keywords with their comma, indexed by LineKind: "Zone,",
// "Region,", "Host,", "Hub,", "," (a plain node), "Pvt,", "Down,", "Point,",
// "Hold,".
extern const char* const kLineKeywords[kLineKindCount];

}  // namespace zelk

#endif  // ZELK_INTAKE_TYPES_H_
