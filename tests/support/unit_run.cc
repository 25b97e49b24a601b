/*
 * Prepares a run on a fake host with fixed clock and configuration values, and returns its console
 * output as UTF-8. The members are built in the order tree, host, run, because each later one
 * takes its argument from the one before.
 */
#include "support/unit_run.h"

#include "host/cp437.h"

namespace zelk::testing {

UnitRun::UnitRun() {
  host.setClock(Date{22, 12, 2026, 2}, TimeOfDay{12, 0, 0, 0});
  // Both values come from the host, so the clock must be set first.
  run.state.today = host.today();
  run.state.startTime = host.timeOfDay();

  Configuration& c = run.config;
  c.TYPE = "NET";
  c.segmentType = SegmentType::Net;
  c.mainAddress = NodeAddress{2, 2490, 0, 0};
  c.originAddress = c.mainAddress;
  c.uplinkAddress = NodeAddress{2, 24, 0, 0};
  c.NAME = "Hans Muster";
  c.domainName = "fidonet";
  c.zoneNumber = 2;
  c.INBOUND = "IN\\";
  c.NLPATH = "NL\\";
  c.NODELIST = "NODELIST.";
  c.ARCHIVE = "ARC\\";
  c.BAD = "BAD\\";
  c.NETMAIL = "NETMAIL\\";
  c.FILES = "FILES\\";
  c.TEMPLATE = "TPL\\";
  c.dataFileName = "ZELK.DAT";
}

std::vector<std::string> UnitRun::consoleLines() {
  host.console().finish();
  std::vector<std::string> out;
  for (const std::string& line : host.console().lines()) out.push_back(cp437ToUtf8(line));
  return out;
}

}  // namespace zelk::testing
