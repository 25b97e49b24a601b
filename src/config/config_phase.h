// Phases 1 to 3 of a run: the main configuration, the flag definitions and
// the settings derived from them (config/config_phase.cc).
#ifndef ZELK_CONFIG_CONFIG_PHASE_H_
#define ZELK_CONFIG_CONFIG_PHASE_H_

namespace zelk {

struct Run;

// Phase 1: reads the configuration file named by the run's configuration
// path, sets the configuration macros, opens the log, checks and prepares
// every value. Ends the run with a fatal error at the first value that
// cannot be used.
void readMainConfiguration(Run& run);

// Phase 2: reads the FLAGS file and builds the tables with the LOGIC rules
// expanded. Ends the run with the fatal errors of a faulty file.
void readFlagDefinitions(Run& run);

// Phase 3: the settings derived after the flag definitions (relaxed
// checking, default origin texts, the data file name).
void deriveSettings(Run& run);

}  // namespace zelk

#endif  // ZELK_CONFIG_CONFIG_PHASE_H_
