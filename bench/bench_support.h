// What the benchmarks share: generated nodelist pieces and a hub's update,
// and the timing of commands next to which the program is measured.
#ifndef ZELK_BENCH_BENCH_SUPPORT_H_
#define ZELK_BENCH_BENCH_SUPPORT_H_

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "intake/checker.h"
#include "nodelist/crc16.h"
#include "nodelist/nodelist_writer.h"
#include "run/run.h"

namespace zelk::bench {

constexpr int kNodesPerNet = 999;

// The entry lines of one net: its Host line, then nodes 1 to 999, every
// 100th a Hub. `edition` changes the phone numbers, as a net's update does.
inline void writeNet(std::string& out, int net, int edition) {
  const std::string n = std::to_string(net);
  out += "Host," + n + ",Netz_" + n + ",Musterstadt,Hans_Host,49-" + n + "-" +
         std::to_string(100000 + edition) + ",33600,CM,XA,V34,V42B,IBN\r\n";
  for (int node = 1; node <= kNodesPerNet; ++node) {
    const std::string k = std::to_string(node);
    out += node % 100 == 0 ? "Hub," : ",";
    out += k + ",Mailbox_" + k + ",Musterstadt,Sysop_" + k + ",49-" + n + "-" +
           std::to_string(200000 + edition * 1000 + node) + ",33600,CM,XA,V34,V42B\r\n";
  }
}

// The generated nodelist of day 1: a Zone and a Region line, then `nets`
// nets from `firstNet` on, each written by `writeOneNet(out, net)`, written
// piece by piece with its checksum put into its first line at the end, and
// an end-of-file mark when `eofMark`.
template <typename NetWriter>
void writeGeneratedList(const std::string& path, int nets, int firstNet, NetWriter writeOneNet,
                        bool eofMark) {
  std::ofstream out(path, std::ios::binary);
  const std::string first =
      ";A fidonet Nodelist for Tuesday, January 1, 1980 -- Day number 001 : 00000\r\n";
  out << first;
  std::string piece =
      ";\r\n"
      "Zone,2,Europe,Musterstadt,Zora_Zone,49-555-100000,33600,CM,XA,V34\r\n"
      "Region,24,Germany,Musterstadt,Rita_Region,49-555-100024,33600,CM,XA,V34\r\n";
  uint16_t crc = 0;
  for (int i = 0; i < nets; ++i) {
    writeOneNet(piece, firstNet + i);
    crc = crc16Update(crc, piece.data(), piece.size());
    out << piece;
    piece.clear();
  }
  if (eofMark) out << "\x1A";
  out.seekp(static_cast<std::streamoff>(first.size() - 7));
  out << checksumText(crc);
}

// The lines of a hub's update (hub 2:2490/100): its Hub line, then nodes
// and points with the usual flags, every seventh node with some needing a
// correction, `lines` lines in all.
inline std::string hubUpdateLines(int lines) {
  std::string text =
      "Hub,100,Nordhub,Musterstadt,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,IBN\r\n";
  for (int i = 1; i < lines; ++i) {
    const int node = 101 + i % 30000;
    if (i % 10 == 0) {
      text += "Point," + std::to_string(i % 100 + 1) +
              ",Punkt,Musterstadt,Paul_Punkt,-Unpublished-,9600,XA\r\n";
    } else {
      text += "," + std::to_string(node) + ",Box_" + std::to_string(i) +
              ",Musterstadt,Sysop_Name,49-555-" + std::to_string(100000 + i) +
              (i % 7 == 0 ? ",4800,cm,xa,v32b,v32\r\n" : ",33600,CM,XA,V34,V42B,IBN\r\n");
    }
  }
  return text;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time a shell command takes, in seconds.
inline double timeCommand(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return secondsSince(start);
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The peak memory of the process so far, in kilobytes.
inline long peakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Starts a new peak measurement: the memory freed before handed back to
// the system, and the kernel's peak RSS set to the RSS now.
inline void resetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Lays out the corrected copies of `updates` nets spread over the `nets`
// from `firstNet` on, each written by `writeOneNet(out, net)`, and fills
// the accepted list as the verdicts of that many accepted net updates
// leave them.
template <typename NetWriter>
void layOutAcceptedNets(Run& run, AcceptedUpdateList& accepted, int nets, int firstNet, int updates,
                        NetWriter writeOneNet) {
  std::string copy;
  for (int i = 0; i < updates; ++i) {
    const NodeAddress sender{2, static_cast<uint16_t>(firstNet + i * (nets / updates)), 0, 0};
    copy.clear();
    writeOneNet(copy, sender.net);
    std::unique_ptr<OutFile> out =
        run.host.create(correctedCopyPath(run.config, sender), WriteMode::Replace);
    out->write(copy);
    out->commit();
    accepted.entries.push_back(sender);
    ListCounts counts;
    counts.hosts = 1;
    counts.hubs = kNodesPerNet / 100;
    counts.nodes = kNodesPerNet - counts.hubs;
    accepted.counts.push_back({sender, counts});
  }
}

}  // namespace zelk::bench

#endif  // ZELK_BENCH_BENCH_SUPPORT_H_
