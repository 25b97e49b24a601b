// One run of the main program.
#ifndef ZELK_RUN_SEQUENCE_H_
#define ZELK_RUN_SEQUENCE_H_

#include <string>
#include <vector>

#include "host/host.h"

namespace zelk {

// The exit code of a run that ended normally is the sum of its notes: 1
// when update files of unknown senders remain in the inbound, 10 when a
// new nodelist was compiled, 2 when a piece of work was left undone (a
// message not written, an accepted update not merged). So 0, 1, 10 and 11
// mean what they always meant, 2, 3, 12 and 13 tell a cron job that
// something failed, and a batch file testing "errorlevel 10" still finds a
// new list in 12 and 13. A fatal error n gives 100 + n.
constexpr int kExitUnknownLeft = 1;
constexpr int kExitWorkUndone = 2;
constexpr int kExitNodelistCompiled = 10;

// Runs the program once with its command-line arguments (without the
// program name) on the given host, and returns the exit code (above).
int run(const std::vector<std::string>& args, Host& host);

struct Run;

// The last phase: creates the SEMAPHORE file when a new nodelist was
// compiled, shows and logs (level 0) that work was left undone when it was,
// then ends the run with its exit code.
[[noreturn]] void finishRun(Run& run);

// The arguments of a process (after the program name) as the program's
// CP437 texts; the terminal's UTF-8 is converted.
std::vector<std::string> argumentsFromCommandLine(int argc, char** argv);

}  // namespace zelk

#endif  // ZELK_RUN_SEQUENCE_H_
