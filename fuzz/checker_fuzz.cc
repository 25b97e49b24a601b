// The update check: one update file's text checked line by line against the
// nodelist rules and the field rules made from examples/flags.ctl, with the
// configuration of examples/ZELK.INI.
//
// The first byte chooses: bits 0-2 the segment type (modulo 6; the values 6
// and 7, MASTER and ZONE again, check by the dial-up field rules, FTS5000
// NO, the others by the example configuration's FTS5000 YES), bits 3-5 the
// sender, bit 6 POINTS off (or relaxed checking for a whole intake), bit 7
// a whole intake: the text arrives in the inbound directory under a
// downlink's name and goes through the segment header, the password rules,
// the check and the verdict as in a run. Otherwise the check alone runs on
// the archived text, and its corrected copy is examined.
#include <cstdint>
#include <string>

#include "config/config.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_run.h"
#include "intake/checker.h"
#include "intake/scan_phase.h"
#include "mail/templates.h"

using namespace zelk;
using namespace zelk::fuzz;

namespace {

const NodeAddress kSenders[8] = {
    {2, 2490, 100, 0}, {2, 2490, 200, 0}, {2, 2490, 10, 0}, {2, 2490, 0, 0},
    {2, 24, 0, 0},     {2, 2490, 100, 5}, {1, 1, 0, 0},     {2, 0, 0, 0},
};

// The corrected copy is written whole, every line ending in CR LF.
void examineCopy(FuzzHost& host, const std::string& path) {
  const std::optional<std::string> copy = host.writtenFile(path);
  require(copy.has_value(), "the check writes the corrected copy");
  if (copy->empty()) return;
  require(copy->size() >= 2 && copy->compare(copy->size() - 2, 2, "\r\n") == 0,
          "the corrected copy ends in CR LF");
  for (size_t i = copy->find('\n'); i != std::string::npos; i = copy->find('\n', i + 1))
    require(i > 0 && (*copy)[i - 1] == '\r', "every line of the corrected copy ends in CR LF");
}

void checkAlone(Run& run, const std::string& text, const NodeAddress& sender) {
  FuzzHost& host = sharedHost();
  UpdateIntake intake;
  intake.foundName = "UPDATE.UPD";
  intake.archivePath = run.config.ARCHIVE + intake.foundName;
  intake.senderAddress = sender;
  host.putFile(intake.archivePath, text);
  intake.report = host.create(kWorkFileName, WriteMode::Truncate);
  require(intake.report != nullptr, "the report can be created");
  try {
    checkUpdate(run, intake);
  } catch (const RunEnded&) {
    require(false, "the check of a readable update never ends the run");
  }
  require(intake.report->commit(), "the report can be written");
  examineCopy(host, correctedCopyPath(run.config, sender));
}

void wholeIntake(Run& run, const std::string& text, size_t senderIndex) {
  const Configuration& cfg = run.config;
  const Downlink& downlink = cfg.downlinks[senderIndex % cfg.downlinks.size()];
  const std::vector<std::string> names = downlinkUpdateNames(downlink);
  sharedHost().putFile(cfg.INBOUND + names[senderIndex / cfg.downlinks.size() % names.size()],
                       text);
  try {
    AcceptedUpdateList accepted;
    scanInbound(run, false, accepted);
    listUnknownSenders(run, accepted.entries.size());
  } catch (const RunEnded&) {
    // a fatal error of the intake ends the run as it would
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string text = textOf(data + 1, size - 1);
  Run run(sharedHost());
  prepareRun(run);
  run.config.segmentType = static_cast<SegmentType>((mode & 7) % 6);
  if ((mode & 7) >= 6) run.config.FTS5000 = false;
  const size_t sender = (mode >> 3) & 7;
  if (mode & 0x80) {
    if (mode & 0x40) run.state.switches.relaxedCheck = true;
    wholeIntake(run, text, sender);
  } else {
    if (mode & 0x40) run.config.POINTS = false;
    checkAlone(run, text, kSenders[sender]);
  }
  closeLog(run);
  return 0;
}
