// The command line of the main program.
#ifndef ZELK_RUN_COMMAND_LINE_H_
#define ZELK_RUN_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace zelk {

struct Run;

// The help text: a heading and one line per switch.
std::string helpText();

// True when an argument asks for the version only: -V (any case, after
// "-" or "/") or --version.
bool asksForVersion(const std::vector<std::string>& args);

// Applies the arguments, from the last one to the first, to the run's
// switches and configuration path. Besides the one-letter switches the
// words --help, --check and --quiet are taken (any case). An argument that
// names no switch is shown as an error and ignored; a help switch shows
// the help and ends the run with 0.
void applyCommandLine(Run& run, const std::vector<std::string>& args);

}  // namespace zelk

#endif  // ZELK_RUN_COMMAND_LINE_H_
