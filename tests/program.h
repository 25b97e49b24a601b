// Zelk's built programs run as processes: the installed ones when
// ZELK_BIN_DIR names their directory (the test script runs these tests
// again after `cmake --install`), otherwise the ones of the build.
#ifndef ZELK_TESTS_PROGRAM_H_
#define ZELK_TESTS_PROGRAM_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::testing {

// The path of the program `name` ("zelk", "zelkview"); `built` is the one
// of the build.
std::string programPath(const char* name, const char* built);

// The zelk program under test.
const std::string& zelkBinary();

// Starts zelk in `dir` with `args`, standard output and error going to the
// file `out`. `prefix` is a wrapper started in its place with zelk as its
// argument (faketime); with a `sizeLimit` above 0 no file the program
// writes may grow beyond that many bytes (RLIMIT_FSIZE, with SIGXFSZ
// ignored so that such a write fails with EFBIG). The program sees
// LANG=de_DE.UTF-8 and neither LC_ALL nor LC_MESSAGES. Returns the child's
// pid.
pid_t startZelk(const std::string& dir, const std::vector<std::string>& args,
                const std::string& out, const std::vector<std::string>& prefix = {},
                uint64_t sizeLimit = 0);

// The same with standard output going to the file `out` and standard
// error to the file `err`, neither a terminal.
pid_t startZelkApart(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& out, const std::string& err,
                     const std::vector<std::string>& prefix = {});

// The directory of the example setup: the installed one beside the
// installed programs (ZELK_BIN_DIR/../share/zelk/examples), otherwise the
// source tree's examples/.
std::string exampleDir();

// The installed files' prefix (ZELK_BIN_DIR/..); empty when the programs
// of the build are tested.
std::string installPrefix();

// Waits for a started program; its exit code, -1 when a signal ended it.
int exitCodeOf(pid_t pid);

}  // namespace zelk::testing

#endif  // ZELK_TESTS_PROGRAM_H_
