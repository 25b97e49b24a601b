// One run of the main program.
#ifndef ZELK_RUN_SEQUENCE_H_
#define ZELK_RUN_SEQUENCE_H_

#include <string>
#include <vector>

#include "host/host.h"

namespace zelk {

// Runs the program once with its command-line arguments (without the
// program name) on the given host, and returns the exit code: 0, 1, 10, 11,
// or 100 + n after fatal error n.
int run(const std::vector<std::string>& args, Host& host);

struct Run;

// The last phase: creates the SEMAPHORE file when a new nodelist was
// compiled, then ends the run with its exit code (1 for update files of
// unknown senders left, plus 10 for a new nodelist).
[[noreturn]] void finishRun(Run& run);

// The arguments of a process (after the program name) as the program's
// CP437 texts; the terminal's UTF-8 is converted.
std::vector<std::string> argumentsFromCommandLine(int argc, char** argv);

}  // namespace zelk

#endif  // ZELK_RUN_SEQUENCE_H_
