// The run state the fuzz targets start each input from: the example
// configuration, flag definitions and a fresh data file, read once per
// process on the shared host.
#ifndef ZELK_FUZZ_FUZZ_RUN_H_
#define ZELK_FUZZ_FUZZ_RUN_H_

#include <string>

#include "fuzz/fuzz_host.h"
#include "run/run.h"

namespace zelk::fuzz {

// A run that has been through phases 1 to 4 on the example tree (read once;
// aborts when that fails). Its settings are copied, never changed.
const Run& exampleRun();

// Resets the shared host and gives `run` the settings, flags, macros, state
// and data file of exampleRun(), with the log open (in the host's overlay).
void prepareRun(Run& run);

// The input's bytes as a text.
inline std::string textOf(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace zelk::fuzz

#endif  // ZELK_FUZZ_FUZZ_RUN_H_
