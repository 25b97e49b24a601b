#include "nodelist/merge.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/text.h"
#include "host/cp437.h"
#include "intake/checker.h"
#include "mail/netmail.h"
#include "mail/templates.h"
#include "nodelist/crc16.h"
#include "nodelist/entry_lines.h"
#include "nodelist/nodelist_output.h"
#include "nodelist/nodelist_writer.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

namespace {

// What the messages give as the stated checksum of a first line without one.
const char kNoStatedChecksum[] = "keine";
constexpr long kUnplacedWorkFileCode = 36;  // the work file of that message cannot be written

struct Kind {
  const char* keyword;
  size_t length;
  const char* displayName;
  int level;
};

const Kind kKinds[] = {
    {"Zone,", 5, "Zone", 0}, {"Region,", 7, "Region", 1}, {"Host,", 5, "Host", 2},
    {"Hub,", 4, "Hub", 3},   {",", 1, "Node", 4},         {"Pvt,", 4, "Pvt Node", 4},
    {"Down,", 5, "Node", 4}, {"Point,", 6, "Point", 5},   {"Hold,", 5, "Node", 4},
};
constexpr int kKindCount = 9;
constexpr int kPvtKind = 5;

// registerAddress, for the merge's own use without a call per line.
inline bool registerIn(DupeRegister& dupes, const NodeAddress& a) {
  int level;
  uint16_t number;
  if (a.net == 0) {
    // A node before any Zone, Region or Host line: its net is not known.
    if (a.node != 0) return true;
    level = 0;
    number = a.zone;
  } else if (a.node == 0) {
    level = 1;
    number = a.net;
  } else if (a.point == 0) {
    level = 2;
    number = a.node;
  } else {
    level = 3;
    number = a.point;
  }
  for (int below = level + 1; below < 4; ++below) {
    DupeRegister::Level& l = dupes.levels[below];
    for (uint16_t v : l.present) l.bits[v / 64] &= ~(uint64_t{1} << (v % 64));
    l.present.clear();
  }
  if (level == 0 && number == 0) return true;
  DupeRegister::Level& l = dupes.levels[level];
  const uint64_t bit = uint64_t{1} << (number % 64);
  if (l.bits[number / 64] & bit) return false;
  l.bits[number / 64] |= bit;
  l.present.push_back(number);
  return true;
}

// A corrected copy without any entry line has no place in the list.
constexpr int kNoEntryLevel = -1;
// A corrected copy that could not be read ahead: placed by the general
// rule, and its open or read failure reported when it is inserted.
constexpr int kUnreadLevel = -2;

// The number after the keyword: its leading digits, 0 when there are none,
// kept as a 16-bit number.
uint16_t numberAfterKeyword(const char* text, size_t length, int kind) {
  uint32_t value = 0;
  for (size_t i = kKinds[kind].length; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  return static_cast<uint16_t>(value);
}

uint16_t numberAfterKeyword(const std::string& line, int kind) {
  return numberAfterKeyword(line.data(), line.size(), kind);
}

// Puts the keyword at the start of the line in the table's spelling (a
// plain node's "," needs none).
void spellKeyword(char* text, int kind) {
  if (kind == kPlainNodeKind) return;
  const Kind& k = kKinds[kind];
  for (size_t i = 0; i < k.length; ++i) text[i] = k.keyword[i];
}

// Follows an entry with the current address. Point lines move the address
// only when `points` is set.
void followEntry(NodeAddress& a, int kind, uint16_t n, bool points) {
  switch (kind) {
    case kZoneKind:
      a = NodeAddress{n, 0, 0, 0};
      break;
    case kRegionKind:
    case kHostKind:
      a.net = n;
      a.node = 0;
      a.point = 0;
      break;
    case kPointKind:
      if (points) a.point = n;
      break;
    default:
      a.node = n;
      a.point = 0;
      break;
  }
}

void addCount(uint16_t& counter, uint32_t n) {
  counter = static_cast<uint16_t>(std::min<uint32_t>(65535, counter + n));
}

void addCounts(ListCounts& to, const ListCounts& from) {
  addCount(to.hosts, from.hosts);
  addCount(to.hubs, from.hubs);
  addCount(to.nodes, from.nodes);
  addCount(to.down, from.down);
  addCount(to.pvt, from.pvt);
  addCount(to.points, from.points);
}

void countKind(ListCounts& counts, int kind, bool points) {
  switch (kind) {
    case kZoneKind:
    case kRegionKind:
    case kHostKind:
      addCount(counts.hosts, 1);
      break;
    case kHubKind:
      addCount(counts.hubs, 1);
      break;
    case kPlainNodeKind:
      addCount(counts.nodes, 1);
      break;
    case kPvtKind:
      addCount(counts.pvt, 1);
      break;
    case kPointKind:
      if (points) addCount(counts.points, 1);
      break;
    default:  // Down, Hold
      addCount(counts.down, 1);
      break;
  }
}

// Reads the next entry line of a corrected copy: prepared, keyword in the
// table's spelling. Empty lines, comments (";E " error lines among them)
// and lines of no kind are passed over. Returns its kind, or kNoKind at the
// end of the copy.
template <typename Reader>
int nextCopyEntry(Reader& reader, char*& text, size_t& length) {
  while (reader.next(text, length)) {
    const int kind = entryKind(text, length);
    if (kind == kNoKind) continue;
    spellKeyword(text, kind);
    return kind;
  }
  return kNoKind;
}

// An accepted update waiting for its place.
struct PendingUpdate {
  NodeAddress address;
  std::string copyPath;
  int level = kUnreadLevel;  // the kind of its first entry line
  // A copy not put in place (read back from it, not removed); copyPath
  // then names where its lines come from.
  OutFile* scratch = nullptr;
};

// The level of the first entry line of a copy; kUnreadLevel for one that
// cannot be opened or read.
int firstEntryLevel(std::unique_ptr<InFile> copy) {
  if (!copy) return kUnreadLevel;
  // Its first lines are enough; the rest is read when it is merged.
  constexpr size_t kFirstLinesBlock = 8192;
  EntryLineReader reader(*copy, kLongestMergedLine, EntryLineReader::Lines::Entries,
                         kFirstLinesBlock);
  char* text = nullptr;
  size_t length = 0;
  const int kind = nextCopyEntry(reader, text, length);
  // A copy that could not be read is not taken for one without entries.
  if (kind != kNoKind) return kindLevel(kind);
  return reader.failed() ? kUnreadLevel : kNoEntryLevel;
}

// Accepted updates that found no place: the coordinator gets a netmail
// naming each corrected copy left in NLPATH, and the run ends with its
// note of undone work.
void tellOfUnplacedUpdates(Run& run, const std::vector<PendingUpdate>& unplaced) {
  run.state.workUndone = true;
  std::vector<std::string> lines;
  for (const PendingUpdate& update : unplaced)
    lines.push_back(catalogueMessage(kUnplacedLog, {update.copyPath}));
  lines.push_back(catalogueText(kUnplacedNote));
  sendLinesToCoordinator(run, catalogueText(kUnplacedSubject), lines, kUnplacedWorkFileCode);
}

// The old list, read to its end by the merge, must be what its first line
// says: a list cut short, emptied or overwritten would otherwise become the
// new one under a fresh checksum, and the own segment would be cut from
// it. Fatal error 19 unless -C takes it as it is (a list edited by hand),
// which console and log line 198 then say.
void checkOldChecksum(Run& run, const std::string& path, const NodelistChecksum& checksum) {
  if (checksum.fits()) return;
  std::string stated = checksum.stated();
  if (stated.empty()) stated = kNoStatedChecksum;
  const std::string computed = checksumText(checksum.computed());
  if (!run.state.switches.acceptListAsIs) endRun(run, kChecksumFailed, {path, stated, computed});
  // The list as it lies on the disk, as in the fatal error.
  const FormatArgs args = {run.host.shownPath(path), stated, computed};
  showStatus(run, kTakenAsIs, StatusPlacement::NewBullet, args);
  writeLog(run, kTakenAsIs, 1, args);
}

struct Merge {
  // The entries before the first Zone line (a net's or a region's own list
  // usually has none) lie in the zone of the coordinator's main address.
  Merge(Run& r, NodelistWriter& w, EntryLinesAhead& o, std::vector<AcceptedCounts>& c)
      : run(r), writer(w), old(o), acceptedCounts(c), duplicateLog(kDuplicateLog) {
    current.zone = r.config.mainAddress.zone;
  }

  Run& run;
  NodelistWriter& writer;
  EntryLinesAhead& old;
  std::vector<AcceptedCounts>& acceptedCounts;  // of the accepted updates not yet placed
  const QuickLogLine duplicateLog;              // logged for each duplicate entry
  std::vector<PendingUpdate> pending;
  std::vector<std::string> mergedCopies;  // corrected copies used up, to be removed
  NodeAddress current;
  ListCounts counts;
  DupeRegister dupes;
  std::string held;  // the held-back line, prepared
  bool haveHeld = false;
  int32_t lastShownCount = 0;
  // The least net of the updates placed by their address in the zone
  // `minNetZone` (0x10000 for none): no such update belongs before a line
  // of a smaller net, which spares most lines the look through the list.
  bool minNetKnown = false;
  uint16_t minNetZone = 0;
  uint32_t minNet = 0;

  bool typeWithOneNet() const {
    return run.config.segmentType == SegmentType::Hub ||
           run.config.segmentType == SegmentType::Node;
  }

  void separatorBefore(int kind) {
    if (kind <= kHostKind || (kind == kHubKind && run.config.SEPARATOR))
      writeNodelistLine(writer, ";");
  }

  // Registers the current address; false (and log line 84) for a duplicate.
  bool registerCurrent() {
    if (registerIn(dupes, current)) return true;
    if (logsLevel(run, 3)) duplicateLog.write(run, 3, formatAddress(current));
    return false;
  }

  // After a Zone entry the net becomes the zone number, the zone being
  // known by zone:zone/0.
  void afterZone() {
    if (current.net != 0) return;
    current.net = current.zone;
    if (run.config.DUPECHECK) registerIn(dupes, current);
  }

  void showLineCount() {
    if (writer.lineCount % 100 != 0 || writer.lineCount == lastShownCount) return;
    lastShownCount = writer.lineCount;
    showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(writer.lineCount)});
  }

  // The first pending update that belongs before the line just read (of
  // `kind` and number `n`, the current address following it); -1 for none.
  // Sets `exact` when the update replaces the line's system.
  //
  // A zone-level update (its first entry a Zone line) goes only to Zone
  // lines: it replaces the Zone line of its zone, or is placed before the
  // Zone line of the next greater zone. A region-level update goes only to
  // Region lines of its zone: it replaces the Region line of its number
  // (the address's net), or is placed before the next greater region.
  // Region and net numbers are counted apart, so comparing a region's
  // number with the nets before it would place it in the wrong region.
  // Every other update is placed by its address: same zone, the net equal
  // (types HUB and NODE) or not greater, node and point not greater than
  // the current address, each compared on its own.
  int placement(int kind, uint16_t n, bool& exact) {
    if (kind != kZoneKind && kind != kRegionKind) {
      if (!minNetKnown || minNetZone != current.zone) findMinNet();
      if (current.net < minNet) return -1;
    }
    for (size_t i = 0; i < pending.size(); ++i) {
      const PendingUpdate& u = pending[i];
      const NodeAddress& a = u.address;
      if (u.level == kNoEntryLevel) continue;
      if (u.level == kindLevel(kZoneKind)) {
        if (kind != kZoneKind || a.zone > n) continue;
        exact = a.zone == n;
        return static_cast<int>(i);
      }
      if (u.level == kindLevel(kRegionKind)) {
        if (kind != kRegionKind || a.zone != current.zone || a.net > n) continue;
        exact = a.net == n;
        return static_cast<int>(i);
      }
      const bool netFits = typeWithOneNet() ? a.net == current.net : a.net <= current.net;
      if (a.zone == current.zone && netFits && a.node <= current.node && a.point <= current.point) {
        exact = a == current;
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  void findMinNet() {
    minNet = 0x10000;
    for (const PendingUpdate& u : pending) {
      if (u.level == kNoEntryLevel || u.level == kindLevel(kZoneKind) ||
          u.level == kindLevel(kRegionKind) || u.address.zone != current.zone)
        continue;
      minNet = std::min<uint32_t>(minNet, u.address.net);
    }
    minNetZone = current.zone;
    minNetKnown = true;
  }

  // The main pass: every line of the old list, and the updates put in.
  void mainPass() {
    std::string line;  // a held-back line taken up again
    char* text = nullptr;
    size_t length = 0;
    for (;;) {
      const bool fromOld = !haveHeld;
      if (haveHeld) {
        line.swap(held);
        haveHeld = false;
        text = &line[0];
        length = line.size();
      } else if (!old.next(text, length)) {
        break;
      }
      const int kind = entryKind(text, length);
      if (kind == kNoKind) continue;
      spellKeyword(text, kind);
      const uint16_t n = numberAfterKeyword(text, length, kind);
      followEntry(current, kind, n, run.config.POINTS);

      bool exact = false;
      const int found = placement(kind, n, exact);
      if (found >= 0) {
        insertUpdate(static_cast<size_t>(found), exact, text, length);
        continue;
      }

      separatorBefore(kind);
      if (!run.config.DUPECHECK || registerCurrent()) {
        if (fromOld && old.printable())
          writePrintableNodelistLine(writer, text, length);
        else
          writeNodelistLine(writer, text, length);
      }
      countKind(counts, kind, run.config.POINTS);
      afterZone();
      showLineCount();
    }
  }

  // Puts a pending update before the line just read; for an exact
  // placement that line and the old copy after it are left out.
  void insertUpdate(size_t index, bool exact, const char* text, size_t length) {
    const PendingUpdate update = pending[index];
    pending.erase(pending.begin() + static_cast<long>(index));
    minNetKnown = false;
    held.assign(text, length);
    haveHeld = true;

    std::unique_ptr<InFile> copy =
        update.scratch ? update.scratch->readBack() : run.host.openRead(update.copyPath);
    if (!copy) endRun(run, kOpenFailed, {update.copyPath, Long(kCorrectedCopyOpenCode)});
    writeLog(run, kInsertLog, 3,
             {update.copyPath, Long(writer.lineCount), formatAddress(update.address)});
    showStatus(run, kInsertStatus, StatusPlacement::Continue, {update.copyPath});

    int firstKind = kNoKind;
    {
      // A large copy (a hub's update of many lines) is read and prepared
      // on a thread of its own while its lines go into the list.
      EntryLinesAhead reader(*copy, kLongestMergedLine);
      char* entry = nullptr;
      size_t entryLength = 0;
      // Most lines of a copy hold only printable 7-bit text, as the reader
      // saw: nothing for the writer to look at again.
      auto writeEntry = [&] {
        if (reader.printable())
          writePrintableNodelistLine(writer, entry, entryLength);
        else
          writeNodelistLine(writer, entry, entryLength);
      };
      for (int kind; (kind = nextCopyEntry(reader, entry, entryLength)) != kNoKind;) {
        if (firstKind == kNoKind) firstKind = kind;
        separatorBefore(kind);
        if (!run.config.DUPECHECK) {
          writeEntry();
        } else {
          followEntry(current, kind, numberAfterKeyword(entry, entryLength, kind), true);
          if (registerCurrent()) writeEntry();
          afterZone();
        }
        showLineCount();
      }
      if (reader.failed())
        endRun(run, kOpenFailed, {update.copyPath, Long(kCorrectedCopyOpenCode)});
    }
    copy.reset();
    if (!update.scratch) mergedCopies.push_back(update.copyPath);
    addPlacedCounts(update.address);

    // A copy that turned out to hold no entry line replaces nothing.
    NodeAddress lastRead = current;
    if (exact && firstKind != kNoKind) {
      haveHeld = false;
      skipOldCopy(kindLevel(firstKind), update.address, lastRead);
    }
    if (haveHeld) {
      writeLog(run, kHeldLineLog, 4, {"w/  backup", held, Long(0)});
      lastRead = current;
      const int kind = entryKind(held);
      followEntry(lastRead, kind, numberAfterKeyword(held, kind), run.config.POINTS);
    } else {
      writeLog(run, kHeldLineLog, 4, {"w/o backup", "", Long(0)});
    }
    const int levelKind = firstKind == kNoKind ? kPlainNodeKind : firstKind;
    writeLog(run, kSkipLog, 3, {kindDisplayName(levelKind), formatAddress(lastRead)});
  }

  // The counts the checker gave the update of this sender (the last one
  // accepted when there were several).
  void addPlacedCounts(const NodeAddress& sender) {
    std::vector<AcceptedCounts>& all = acceptedCounts;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->sender != sender) continue;
      addCounts(counts, it->counts);
      break;
    }
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const AcceptedCounts& c) { return c.sender == sender; }),
              all.end());
  }

  // Leaves out the old copy of an exactly placed update of `level`: the
  // lines below that level up to the next line at or above it, which is
  // held back for the main pass. Below a Zone line the Region and Host
  // lines of that zone belong to the zone's segment, below a Region line
  // the Host lines up to the next Region or Zone line to the region's. A
  // Hub line ends the skip of a zone, region or net when the update's
  // address names a node or the type is HUB or NODE. `lastRead` follows
  // the lines left out.
  void skipOldCopy(int level, const NodeAddress& address, NodeAddress& lastRead) {
    char* text = nullptr;
    size_t length = 0;
    while (old.next(text, length)) {
      const int kind = entryKind(text, length);
      if (kind == kNoKind) continue;
      const int lineLevel = kindLevel(kind);
      bool ends = lineLevel <= level;
      if (!ends && kind == kHubKind) ends = address.node != 0 || typeWithOneNet();
      if (ends) {
        spellKeyword(text, kind);
        held.assign(text, length);
        haveHeld = true;
        return;
      }
      followEntry(lastRead, kind, numberAfterKeyword(text, length, kind), run.config.POINTS);
    }
  }
};

}  // namespace

int entryKind(const char* text, size_t length) {
  if (length > 0 && text[0] == ',') return kPlainNodeKind;  // no other keyword begins so
  for (int k = 0; k < kKindCount; ++k) {
    const Kind& kind = kKinds[k];
    if (length < kind.length) continue;
    size_t i = 0;
    while (i < kind.length && cp437Upper(static_cast<unsigned char>(text[i])) ==
                                  cp437Upper(static_cast<unsigned char>(kind.keyword[i])))
      ++i;
    if (i == kind.length) return k;
  }
  return kNoKind;
}

int entryKind(const std::string& line) { return entryKind(line.data(), line.size()); }

int kindLevel(int kind) { return kKinds[kind].level; }

const char* kindDisplayName(int kind) { return kKinds[kind].displayName; }

bool registerAddress(DupeRegister& dupes, const NodeAddress& a) { return registerIn(dupes, a); }

CurrentNodelist findCurrentNodelist(Run& run) {
  const std::string pattern = run.config.NLPATH + run.config.NODELIST + "*";
  const std::vector<std::string> names = run.host.find(pattern);
  if (names.empty()) endRun(run, kOpenFailed, {pattern, Long(kNoNodelistCode)});
  const size_t stem = lastPathComponent(run.config.NODELIST).size();
  const int chosen = chooseCurrentNodelist(names, stem, run.state.today);
  if (chosen < 0) endRun(run, kOpenFailed, {pattern, Long(kNoNodelistNumberCode)});

  CurrentNodelist current;
  current.name = names[chosen];
  current.path = run.config.NLPATH + current.name;
  current.number = nodelistFileNumber(current.name, stem);
  showStatus(run, kCurrentListStatus, StatusPlacement::NewBullet, {current.name});
  writeLog(run, kCurrentListLog, 2, {current.path});
  return current;
}

void compileNodelist(Run& run, AcceptedUpdateList& accepted, WrittenLines* alongside) {
  const CurrentNodelist old = findCurrentNodelist(run);
  const int day =
      run.config.segmentType == SegmentType::Master ? run.state.dayNumber() : old.number;
  run.dataFile.current.nodelistDay = static_cast<uint16_t>(day);
  run.dataFile.header.nodelistDay = static_cast<uint16_t>(day);

  std::unique_ptr<InFile> header = run.host.openRead(run.config.HEADER);
  if (!header) endRun(run, kOpenFailed, {run.config.HEADER, Long(kHeaderOpenCode)});
  NodelistWriter writer;
  startNodelist(run, *header, day, writer);
  header.reset();
  // The HEADER's lines are comments, which a file made from the list's
  // lines passes over before its first entry.
  if (alongside && alongside->begin()) writer.tap = alongside;
  std::unique_ptr<InFile> oldFile = run.host.openRead(old.path);
  if (!oldFile) endRun(run, kOpenFailed, {old.path, Long(kOldNodelistOpenCode)});

  EntryLinesAhead oldReader(*oldFile, kLongestMergedLine);
  NodelistChecksum oldChecksum;
  oldReader.sumInto(&oldChecksum);
  Merge merge(run, writer, oldReader, accepted.counts);
  // Each system once, in list order, with the level its corrected copy
  // begins at.
  for (const NodeAddress& address : accepted.entries) {
    if (std::any_of(merge.pending.begin(), merge.pending.end(),
                    [&](const PendingUpdate& u) { return u.address == address; }))
      continue;
    PendingUpdate update{address, correctedCopyPath(run.config, address)};
    update.level = firstEntryLevel(run.host.openRead(update.copyPath));
    merge.pending.push_back(update);
  }

  merge.mainPass();
  // The copies merged go while the list is finished.
  run.host.removeLater(merge.mergedCopies);
  // A list not read to its end must not become the new one.
  if (oldReader.failed()) endRun(run, kOpenFailed, {old.path, Long(kOldNodelistOpenCode)});
  checkOldChecksum(run, old.path, oldChecksum);

  // What is left on the list found no place; its copies stay.
  accepted.entries.clear();
  for (const PendingUpdate& update : merge.pending) {
    writeLog(run, kUnplacedLog, 0, {update.copyPath});
    showStatus(run, kUnplacedLog, StatusPlacement::NewBullet, {update.copyPath});
    accepted.entries.push_back(update.address);
  }
  // Kept open while the new list takes its place: the file system frees
  // the old one's blocks when it is closed, which is left to a thread.
  finishNodelist(run, writer, old.path, old.number);
  run.host.closeLater(std::move(oldFile));
  run.host.finishRemovals();
  if (!merge.pending.empty()) tellOfUnplacedUpdates(run, merge.pending);

  run.dataFile.current.listCounts = merge.counts;
  run.state.nodelistCompiled = true;
  run.state.switches.buildSegment = true;
}

bool mergeSegment(Run& run, NodelistWriter& writer, InFile& base, const std::string& basePath,
                  const NodeAddress& address, OutFile& segment, const std::string& segmentSource) {
  EntryLinesAhead reader(base, kLongestMergedLine);
  // No update of a downlink is merged here: no counts to give.
  std::vector<AcceptedCounts> noCounts;
  Merge merge(run, writer, reader, noCounts);
  PendingUpdate update{address, segmentSource};
  update.scratch = &segment;
  update.level = firstEntryLevel(segment.readBack());
  if (update.level == kUnreadLevel)
    endRun(run, kOpenFailed, {segmentSource, Long(kCorrectedCopyOpenCode)});
  if (update.level != kNoEntryLevel) merge.pending.push_back(update);
  merge.mainPass();
  if (reader.failed()) endRun(run, kOpenFailed, {basePath, Long(kOldNodelistOpenCode)});
  return merge.pending.empty();
}

}  // namespace zelk
