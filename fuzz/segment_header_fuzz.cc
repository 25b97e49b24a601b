// The segment header of an update: the first lines of the text read for the
// sender's address, the password and the destination, with the example
// configuration.
#include <cstdint>
#include <string>

#include "common/text.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_run.h"
#include "intake/scan_phase.h"

using namespace zelk;
using namespace zelk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run run(sharedHost());
  prepareRun(run);
  MemoryInFile file(textOf(data, size), DosStamp{});
  LineReader reader(file);
  UpdateIntake intake;
  intake.foundName = "0224900100.UPD";
  intake.configuredAddress = NodeAddress{2, 2490, 100, 0};
  intake.senderAddress = intake.configuredAddress;
  try {
    readSegmentHeader(run, reader, intake);
  } catch (const RunEnded&) {
    require(false, "reading a segment header never ends the run");
  }
  const int state = static_cast<int>(intake.state);
  require(state >= 0 && state <= static_cast<int>(HeaderState::OtherDomain),
          "the header gives a known state");
  closeLog(run);
  return 0;
}
