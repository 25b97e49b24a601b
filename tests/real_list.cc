/*
 * Cuts the Zone 2 part of a real nodelist into regions and nets, and rewrites a scenario's
 * configuration and files to make it the coordinator of one region. realZoneTwo supplies the
 * blocks; becomeRealRegion writes an outdated list from them, and realNetUpdate turns a net's
 * current lines into the text of its update. The password, PW and the net number, must stay the
 * same in the last two.
 */
#include "real_list.h"

#include <cstdio>
#include <filesystem>

#include "nodelist/crc16.h"
#include "support/nodelist_check.h"
#include "support/temp_tree.h"

namespace zelk::testing {

namespace {

bool startsWith(const std::string& line, const char* keyword) {
  return line.rfind(keyword, 0) == 0;
}

// Callers match a keyword with its comma first, so there is a comma to find; stoi stops at the
// next one, and "Region,24,X" gives 24.
int numberOf(const std::string& line) { return std::stoi(line.substr(line.find(',') + 1)); }

}  // namespace

RealZone realZoneTwo() {
  RealZone zone;
  bool inZone = false;
  for (const std::string& line :
       entryLines(readHostFile(sourceDir() + "/../shared/testdata/z2daily.067"))) {
    if (startsWith(line, "Zone,")) {
      // A Zone line with another number clears the flag, so the entries below it are skipped.
      inZone = numberOf(line) == 2;
      if (inZone) zone.zoneLine = line;
      continue;
    }
    if (!inZone) continue;
    if (startsWith(line, "Region,")) {
      zone.regions.push_back(RealRegion{numberOf(line), {line}, {}});
    } else if (zone.regions.empty()) {
      continue;  // the zone coordinator's own nodes
    } else if (startsWith(line, "Host,")) {
      // The Host line goes in as lines[0], which becomeRealRegion relies on; later lines join this
      // net until another Host or Region line.
      zone.regions.back().nets.push_back(RealNet{numberOf(line), {line}});
    } else if (zone.regions.back().nets.empty()) {
      zone.regions.back().own.push_back(line);
    } else {
      zone.regions.back().nets.back().lines.push_back(line);
    }
  }
  return zone;
}

std::string realRegionListFile(const RealRegion& region) {
  return "nodelist/REGION" + std::to_string(region.number) + ".351";
}

void addTheRealListsOtherFlags(Scenario& s) {
  s.tree.write("flags.ctl", s.tree.read("flags.ctl") +
                                "SPECIAL BEER    \"Beer is served\"\n"
                                "SPECIAL EMA     \"Internet mail address\"\n"
                                "ENTRY   V22B    \"ITU-T V.22bis, 2400 bps\"\n");
}

void becomeRealRegion(Scenario& s, const RealZone& zone, const RealRegion& region) {
  const std::string r = std::to_string(region.number);
  s.setConfig("TYPE", "TYPE        REGION");
  s.setConfig("ADRESS", "ADRESS      2:" + r + "/0");
  s.setConfig("AKA", "");
  s.setConfig("NAME", "NAME        \"Region Coordinator\"");
  s.setConfig("UPLINK", "UPLINK      2:2/0 ZONEPW REGION" + r + ".UPD");
  std::string downlinks;
  for (const RealNet& net : region.nets) {
    const std::string n = std::to_string(net.number);
    if (!downlinks.empty()) downlinks += "\n";
    downlinks += "DOWNLINK    2:" + n + "/0 PW" + n + " NET" + n;
  }
  s.setConfig("DOWNLINK", downlinks);
  s.setConfig("NODELIST", "NODELIST    REGION" + r);
  s.setConfig("LISTFILE", "LISTFILE    nodelist/region" + r + ".seg");
  s.setConfig("OUTBOUND", "OUTBOUND    2:" + r + "/0");
  for (const char* timer : {"AUTOSEND", "PRESEND", "REMIND1", "REMIND2"}) s.setConfig(timer, "");
  addTheRealListsOtherFlags(s);

  std::string list = ";\r\n" + zone.zoneLine + "\r\n;\r\n";
  for (const std::string& line : region.own) list += line + "\r\n";
  for (const RealNet& net : region.nets) {
    std::string host = net.lines[0];
    list += ";\r\n";
    // Field 5 (the sysop) of the old Host line differs.
    size_t at = 0;
    // Each pass moves `at` just past the next comma. After four, in "Host,2490,Net,Town,Name,...",
    // it is at Name, and the replacement ends before the fifth comma.
    for (int comma = 0; comma < 4; ++comma) at = host.find(',', at) + 1;
    host.replace(at, host.find(',', at) - at, "Former_Coordinator");
    list += host + "\r\n";
    list += ",32000,Gone_Box,Nowhere,Gone_Sysop,-Unpublished-,300,CM,IBN\r\n";
  }
  // Computed before the first line is put in front, so the checksum covers only what follows that
  // line. %05u pads it to five digits: 417 becomes 00417, and the largest value, 65535, still
  // fits.
  const uint16_t crc = crc16(list);
  char first[100];
  std::snprintf(first, sizeof first,
                ";A fidonet nodelist for Thursday, December 17, 2026 -- Day number 351 : %05u\r\n",
                static_cast<unsigned>(crc));
  std::filesystem::remove(s.tree.path("nodelist/NET2490.351"));
  s.tree.write(realRegionListFile(region), first + list);
}

std::string realNetUpdate(const RealNet& net) {
  std::string text = "@PASSWORD:PW" + std::to_string(net.number) + "\r\n";
  for (const std::string& line : net.lines) text += line + "\r\n";
  return text;
}

}  // namespace zelk::testing
