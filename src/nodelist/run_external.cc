#include "nodelist/run_external.h"

#include "common/format.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

std::vector<std::string> splitCommand(const std::string& command) {
  std::vector<std::string> parts(1);
  for (char c : command) {
    if (c == ' ' || c == '\t') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

bool runExternal(Run& run, const std::string& command,
                 const std::vector<std::string>& wholeArguments,
                 const std::optional<std::string>& producedFile) {
  std::string commandLine = command;
  for (const std::string& argument : wholeArguments) commandLine += " " + argument;
  writeLog(run, kShellLog, 4, {commandLine});
  showStatus(run, kShellStatus, StatusPlacement::NewBullet, {commandLine});

  std::vector<std::string> parts = splitCommand(command);
  parts.insert(parts.end(), wholeArguments.begin(), wholeArguments.end());
  if (parts.size() > kMostCommandParts) {
    writeLog(run, kShellNotStartedLog, 0, {commandLine, Long(-1)});
    return false;
  }

  showStatus(run, kEmptyStatus, StatusPlacement::NewIndent);
  flushLog(run);  // the program may look at the log, and may never come back
  const ProcessResult result = run.host.runProgram(parts);
  showStatus(run, kEmptyStatus, StatusPlacement::Continue);

  if (!result.started) {
    writeLog(run, kShellNotStartedLog, 0, {commandLine, Long(-result.startError)});
    return false;
  }
  if (result.exitCode != 0) {
    writeLog(run, kShellReturnedLog, 0, {commandLine, Long(result.exitCode)});
    return false;
  }
  // A program that reports success without leaving what it was to make has
  // failed: a packer given an empty archive name packs (and may move) the
  // file somewhere else and still ends with 0.
  if (producedFile && !run.host.fileExists(*producedFile)) {
    writeLog(run, kShellReturnedLog, 0, {commandLine, Long(0)});
    return false;
  }
  writeLog(run, kShellReturnedLog, 2, {commandLine, Long(0)});
  return true;
}

}  // namespace zelk
