// Running another program: the one way the system starts a program (the
// configured packer). The command is split into program and arguments at
// blanks and tabs and the program is run without a shell, looked up along
// PATH; the run waits for it.
#ifndef ZELK_NODELIST_RUN_EXTERNAL_H_
#define ZELK_NODELIST_RUN_EXTERNAL_H_

#include <optional>
#include <string>
#include <vector>

namespace zelk {

struct Run;

// The most parts a command line may have: the program and six arguments.
constexpr size_t kMostCommandParts = 7;

// Splits a command into its parts: the first is the program; every blank
// or tab ends a part and the next begins right after it, so two separators
// in a row give an empty part and a separator at the end an empty last
// part. An empty command gives one empty part.
std::vector<std::string> splitCommand(const std::string& command);

// Runs `command` followed by `wholeArguments`: the command is split as
// splitCommand() does, each of the whole arguments is appended as one part
// even when it holds a blank (a host path), and the command line shown and
// logged is the command and the whole arguments joined by single blanks.
// Shows and logs the command line (log line 59 and console line 171), then
// starts the program and waits for it. Returns true when it ran and ended
// with errorlevel 0 and, when `producedFile` (a path text) is given, that
// file exists afterwards. Returns false, after log line 61 or 60 at level 0,
// when the command line has more than seven parts (61, code -1, nothing is
// started), the program cannot be started (61 with the negated system error,
// -2 for a program not found), it ends with another errorlevel (60 with the
// errorlevel), or it ends with 0 but `producedFile` does not exist (60 with
// errorlevel 0).
bool runExternal(Run& run, const std::string& command,
                 const std::vector<std::string>& wholeArguments = {},
                 const std::optional<std::string>& producedFile = std::nullopt);

}  // namespace zelk

#endif  // ZELK_NODELIST_RUN_EXTERNAL_H_
