#include "run/command_line.h"

#include <utility>

#include "host/cp437.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

std::string helpText() { return catalogueText(kHelpText); }

namespace {

bool isSwitch(const std::string& arg) {
  return arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/');
}

char switchLetter(const std::string& arg) {
  return static_cast<char>(cp437Upper(static_cast<unsigned char>(arg[1])));
}

// The switch letter a whole word after "--" stands for, or 0.
char longSwitch(const std::string& arg) {
  static const std::pair<const char*, char> kWords[] = {
      {"--help", 'H'}, {"--version", 'V'}, {"--check", 'K'}, {"--quiet", 'Q'}};
  for (const auto& [word, letter] : kWords)
    if (cp437EqualNoCase(arg, word)) return letter;
  return 0;
}

[[noreturn]] void showHelp(Run& run) {
  // The help is asked for: it is shown even in the quiet mode.
  run.host.console().release();
  run.host.console().write(helpText());
  endRun(run, 0);
}

// Applies one switch letter (upper case); false when it names no switch.
bool applySwitch(Run& run, char letter, const std::string& arg) {
  RunSwitches& sw = run.state.switches;
  switch (letter) {
    case 'F':
      sw.forceCompile = true;
      return true;
    case 'C':
      // A list edited by hand is taken as it is, and compiled now so that
      // it gets its checksum.
      sw.acceptListAsIs = true;
      sw.forceCompile = true;
      return true;
    case 'N':
      sw.inboundEnabled = false;
      return true;
    case 'B':
      sw.reprocessBad = true;
      sw.relaxedCheck = true;
      run.state.relaxSwitchGiven = true;
      return true;
    case 'R':
      sw.relaxedCheck = true;
      run.state.relaxSwitchGiven = true;
      return true;
    case 'I':
      if (arg.size() < 3 || arg[2] != '=') return false;
      run.state.configPath = arg.substr(3);
      return true;
    case 'X':
      sw.buildSegment = true;
      return true;
    case 'Y':
      sw.sendSegment = true;
      sw.buildSegment = true;
      return true;
    case 'P':
      sw.prepostSegment = true;
      return true;
    case 'A':
      sw.autoSend = true;
      sw.clearSentFlag = true;
      return true;
    case 'Z':
      sw.clearSentFlag = true;
      return true;
    case 'S':
      sw.writeStats = true;
      sw.forceCompile = true;
      return true;
    case 'Q':
      sw.quiet = true;
      return true;
    case 'V':
      // Taken before the run starts (asksForVersion).
      return true;
    case 'H':
    case '?':
      showHelp(run);
    default:
      return false;
  }
}

// The switches only a whole word names.
bool applyLongSwitch(Run& run, char letter) {
  switch (letter) {
    case 'H':
      showHelp(run);
    case 'K':
      run.state.switches.checkOnly = true;
      return true;
    case 'Q':
      run.state.switches.quiet = true;
      return true;
    case 'V':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool asksForVersion(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (longSwitch(arg) == 'V' || (isSwitch(arg) && arg[1] != '-' && switchLetter(arg) == 'V'))
      return true;
  return false;
}

void applyCommandLine(Run& run, const std::vector<std::string>& args) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    const std::string& arg = *it;
    bool applied = false;
    if (const char word = longSwitch(arg))
      applied = applyLongSwitch(run, word);
    else if (isSwitch(arg))
      applied = applySwitch(run, switchLetter(arg), arg);
    if (!applied) showErrorStatus(run, kInvalidArgumentStatus, StatusPlacement::NewBullet, {arg});
  }
}

}  // namespace zelk
