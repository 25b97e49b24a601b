#include "run/command_line.h"

#include "host/cp437.h"
#include "run/catalogue.h"
#include "run/run.h"

namespace zelk {

std::string helpText() { return catalogueText(24); }

namespace {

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
    case 'H':
    case '?':
      run.host.console().write(helpText());
      endRun(run, 0);
    default:
      return false;
  }
}

}  // namespace

void applyCommandLine(Run& run, const std::vector<std::string>& args) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    const std::string& arg = *it;
    bool applied = false;
    if (arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/')) {
      applied =
          applySwitch(run, static_cast<char>(cp437Upper(static_cast<unsigned char>(arg[1]))), arg);
    }
    if (!applied) showStatus(run, 93, StatusPlacement::NewBullet, {arg});
  }
}

}  // namespace zelk
