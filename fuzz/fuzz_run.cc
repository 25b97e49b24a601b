/*
 * Reads the example configuration, flags and data file through the run's own phases once, then
 * copies the outcome into each input's run, so that the phases need not be repeated per input.
 */
#include "fuzz/fuzz_run.h"

#include <cstdio>
#include <cstdlib>

#include "config/config.h"
#include "config/config_phase.h"
#include "config/flags.h"
#include "datafile/datafile_phase.h"

namespace zelk::fuzz {

namespace {

struct ExampleRun {
  ExampleRun() : run(sharedHost()) {
    sharedHost().reset();
    takeRunStart(run);
    try {
      readMainConfiguration(run);
      readFlagDefinitions(run);
      deriveSettings(run);
      loadDataFile(run);
    } catch (const RunEnded& ended) {
      std::fprintf(stderr, "fuzz: the example configuration ends the run with %d\n",
                   ended.exitCode);
      std::abort();
    }
    closeLog(run);
    sharedHost().reset();
  }
  Run run;
};

}  // namespace

const Run& exampleRun() {
  static ExampleRun example;
  return example.run;
}

// The reset comes before openLog(), whose file would otherwise be lost. Files a target supplies
// must likewise be put on the host after this call.
void prepareRun(Run& run) {
  const Run& example = exampleRun();
  sharedHost().reset();
  run.state = example.state;
  run.config = example.config;
  run.flags = example.flags;
  run.macros = example.macros;
  run.dataFile = example.dataFile;
  run.log.level = example.log.level;
  run.log.type = example.log.type;
  run.netmailKnown = example.netmailKnown;
  openLog(run, run.config.LOG, run.config.LOGTYPE);
}

}  // namespace zelk::fuzz
