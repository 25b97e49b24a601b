// The own segment: the coordinator's own entry and everything below it, cut
// out of the period's nodelist and written to the own segment file with the
// segment header that the uplink's intake reads (sender, uplink, password),
// the HEADER and FOOTER lines and the checksum; optionally posted in advance
// (echomail in PREECHO, the file PREFILE) and sent to the uplink.
#ifndef ZELK_SEGMENT_BUILD_PHASE_H_
#define ZELK_SEGMENT_BUILD_PHASE_H_

#include <functional>
#include <string>
#include <vector>

#include "common/address.h"
#include "common/text.h"
#include "config/config.h"
#include "datafile/records.h"
#include "nodelist/nodelist_writer.h"
#include "nodelist/own_segment.h"

namespace zelk {

struct Run;

// Fatal error 5 codes of the build.
constexpr long kSegmentFileCode = 17;      // the own segment file cannot be written
constexpr long kSegmentNodelistCode = 18;  // the period's nodelist cannot be opened
constexpr long kPreviewWorkFileCode = 19;  // the work file of the preview cannot be created
constexpr long kSegmentHeaderCode = 20;    // the HEADER file cannot be opened
constexpr long kSegmentFooterCode = 21;    // the FOOTER file cannot be opened

// The longest line of a preview message before it is broken.
constexpr size_t kPreviewLineChars = 76;

// The own segment file: LISTFILE, or when it is absent or empty
// "%s%02d%02d%04d.LST" with NLPATH and zone, net and node of the main
// address (the name the own segment watch gives it).
std::string ownSegmentFileName(const Configuration& config);

// Adds one entry of `kind` to the counts (hosts: Zone, Region, Host; down:
// Down and Hold); lines of no kind count nothing.
void countEntry(ListCounts& counts, int kind);

// A line broken for display in the preview: unchanged when it has at most 76
// characters; otherwise broken right after the last comma among its
// characters 2 to 72 (after its 76th character when there is none), the
// rest with three blanks in front broken again the same way.
std::vector<std::string> previewPieces(const std::string& line);

// The own segment file cut from the new nodelist while the compile writes
// it: each line of the list goes through the cut as it is written, so that
// the list is not read again for the segment. Given to the compile
// (compilePhase) and then to buildOwnSegment, which finishes the file.
// It takes part only when the segment is built from that list in this run
// without a preview (a preview is made from the finished list); when its
// file cannot be started, buildOwnSegment makes the segment from the
// finished list, and a failure shows there.
class SegmentAlongside : public WrittenLines {
 public:
  SegmentAlongside(Run& run, bool ownSegmentQueued);

  // Creates the own segment file and writes its first lines; false when the
  // segment is not made alongside or its file cannot be started.
  bool begin() override;
  void written(const char* text, size_t n) override;
  void writtenAsRead(const char* text, size_t n) override;
  void flushing() override;
  // Hands what was cut to the file and has it start to the disk.
  void complete() override;

  // Whether the file was started and has seen the lines of the list.
  bool started() const { return started_; }
  NodelistWriter& writer() { return writer_; }
  const ListCounts& counts() const { return counts_; }

 private:
  Run& run_;
  const bool ownSegmentQueued_;
  // Keeps a line of the segment: a line as the list has it written joins
  // the run of such lines before it, which goes to the file in one piece
  // when the list's writer flushes (its last flush completes the list).
  void keep(const char* text, size_t length);
  // Takes a line written into the list; `passedPlainNode`: the cut would
  // hand it on as a plain node line.
  void take(const char* text, size_t n, bool passedPlainNode);
  void keepRun();

  bool started_ = false;
  NodelistWriter writer_;
  ListCounts counts_;
  SegmentCutter cutter_;
  const char* lastWritten_ = nullptr;  // the line the list's writer gave last
  const char* runStart_ = nullptr;     // lines kept as written, in the list's pending bytes
  const char* runEnd_ = nullptr;
  int32_t runLines_ = 0;
};

// Phase 11. When buildSegment or prepostSegment is on, the type is not
// MASTER and no hand-edited own segment waits for the intake
// (`ownSegmentQueued`, from the segment watch, off): builds the own
// segment from `nodelistPath` (the period's nodelist) into the own segment
// file, which replaces the old one only when complete, sets segmentCounts
// and segmentFileStamp (the stamp of the finished file); with
// prepostSegment posts the preview (PREECHO packet, PREFILE file) and sets
// prepostDone; with sendSegment sends the file to the uplink. The uplink and
// password lines of the segment header are written only with sendSegment.
// When a hand-edited own segment waits for the intake nothing is built or
// sent, and an automatic sending of this run is left due (listSent back to
// 0). With `alongside` started the segment is finished from what it cut
// while the list was compiled, and the list is not read. Ends the run with
// fatal error 5 (codes 17 to 21), 20 (a preview template) or 14 (the
// preview cannot be moved to PREFILE).
void buildOwnSegment(Run& run, const std::string& nodelistPath, bool ownSegmentQueued,
                     SegmentAlongside* alongside = nullptr);

}  // namespace zelk

#endif  // ZELK_SEGMENT_BUILD_PHASE_H_
