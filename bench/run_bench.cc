// The whole program as a coordinator runs it: the built zelk started as a
// process in a working tree laid out as a Linux user writes it (lower-case
// directories), the example templates and flag definitions, the answers
// written.
//
// - 100 updates: a region coordinator (2:24/0) whose list holds 1,000 nets
//   of 1,000 entry lines (1,000,002 lines, as compile_bench generates it)
//   finds the updates of 100 of its nets in the inbound, each a Host line
//   and 999 nodes; the run checks and answers them, merges them and builds
//   the own segment. Its time is shown next to `dd conv=fsync` of the list
//   (ddsync_ms, timed in the same round), with the ratio.
// - One big update: a net coordinator's hub sends 100,000 lines; the run
//   takes it from the inbound, checks, answers and merges it into the net's
//   small list. Shown in lines per second of the whole run.
//
// Each round lays the tree out afresh (untimed); the timings of this
// machine drift, so each ratio is shown as the best run against the best
// copy (ratio) and as the median of the rounds' ratios (ratio_median).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "nodelist/crc16.h"
#include "nodelist/nodelist_writer.h"
#include "program.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using bench::median;
using bench::secondsSince;
using bench::timeCommand;
using bench::writeNet;

constexpr int kNets = 1000;
constexpr int kFirstNet = 2400;
constexpr int kUpdates = 100;
constexpr int kBigUpdateLines = 100000;
constexpr int kRounds = 5;

const char* const kDirectories[] = {"inbound", "netmail", "files",   "bad",
                                    "archive", "secure",  "nodelist"};

// A nodelist file of these entry lines with its checksum.
void writeList(const std::string& path, const std::string& entries) {
  std::ofstream out(path, std::ios::binary);
  out << ";A fidonet Nodelist for Thursday, December 17, 2026 -- Day number 351 : "
      << checksumText(crc16(entries)) << "\r\n"
      << entries << "\x1A";
}

// Replaces the line of the configuration that begins with `keyword` (all
// of them) by `lines`.
void setConfig(std::string& config, const std::string& keyword, const std::string& lines) {
  std::string out;
  bool placed = false;
  size_t start = 0;
  while (start < config.size()) {
    const size_t end = config.find('\n', start);
    const std::string line = config.substr(start, end - start);
    start = end == std::string::npos ? config.size() : end + 1;
    if (line.rfind(keyword + " ", 0) == 0) {
      if (!placed) out += lines + "\n";
      placed = true;
      continue;
    }
    out += line + "\n";
  }
  if (!placed) out += lines + "\n";
  config = out;
}

// A working tree made from examples/ with the directories of the example
// configuration in lower case and no nodelist.
struct Tree {
  testing::TempTree tree;
  std::string config;

  Tree() {
    tree.copyTree(testing::sourceDir() + "/examples", ".");
    std::filesystem::remove_all(tree.path("week"));
    std::filesystem::remove_all(tree.path("region"));
    std::filesystem::remove_all(tree.path("nodelist"));
    for (const char* dir : kDirectories) tree.mkdir(dir);
    config = tree.read("ZELK.INI");
    for (const char* timer : {"AUTOSEND", "PRESEND", "REMIND1", "REMIND2"})
      setConfig(config, timer, "");
  }

  // Empties the directories and the data file of the last round.
  void clear() {
    for (const char* dir : kDirectories) {
      std::filesystem::remove_all(tree.path(dir));
      tree.mkdir(dir);
    }
    for (const char* file : {"ZELK.DAT", "ZELK.TAK", "zelk.log"})
      std::filesystem::remove(tree.path(file));
  }

  // Puts what the last layout wrote on the disk, so that the timed run
  // does not pay for it.
  static void settle() { std::system("sync"); }

  int run() {
    return testing::exitCodeOf(testing::startZelk(tree.root(), {}, tree.path("out.txt")));
  }
};

// The region of 1,000 nets, 100 of them sending.
struct RegionRun : Tree {
  std::string list;
  std::vector<std::pair<std::string, std::string>> updates;  // name, text

  RegionRun() {
    setConfig(config, "TYPE", "TYPE REGION");
    setConfig(config, "ADRESS", "ADRESS 2:24/0");
    setConfig(config, "AKA", "");
    setConfig(config, "UPLINK", "UPLINK 2:2/0 ZONEPW REGION24.UPD");
    setConfig(config, "NODELIST", "NODELIST REGION24");
    setConfig(config, "LISTFILE", "LISTFILE nodelist/region24.seg");
    setConfig(config, "OUTBOUND", "OUTBOUND 2:24/0");
    std::string downlinks;
    for (int i = 0; i < kUpdates; ++i) {
      const std::string n = std::to_string(kFirstNet + i * (kNets / kUpdates));
      downlinks += "DOWNLINK 2:" + n + "/0 PW" + n + " NET" + n + "\n";
      std::string text = "@PASSWORD:PW" + n + "\r\n";
      writeNet(text, std::stoi(n), 1);
      updates.emplace_back("NET" + n + ".upd", text);
    }
    downlinks.pop_back();
    setConfig(config, "DOWNLINK", downlinks);
    tree.write("ZELK.INI", config);
    list =
        "Zone,2,Europe,Musterstadt,Zora_Zone,49-555-100000,33600,CM,XA,V34\r\n"
        "Region,24,Germany,Musterstadt,Rita_Region,49-555-100024,33600,CM,XA,V34\r\n";
    for (int i = 0; i < kNets; ++i) writeNet(list, kFirstNet + i, 0);
  }

  void layOut() {
    clear();
    writeList(tree.path("nodelist/REGION24.351"), list);
    for (const auto& [name, text] : updates) tree.write("inbound/" + name, text);
    settle();
  }
};

// A net with one hub that sends 100,000 lines.
struct BigUpdateRun : Tree {
  std::string update;

  BigUpdateRun() {
    // The example net 2:2490 with its hub 2:2490/100.
    update = "@PASSWORD:HUB100PW\r\n" + bench::hubUpdateLines(kBigUpdateLines);
    tree.write("ZELK.INI", config);
  }

  void layOut() {
    clear();
    tree.copyTree(testing::sourceDir() + "/examples/nodelist", "nodelist");
    tree.write("inbound/0224900100.upd", update);
    settle();
  }
};

void BM_RegionTakesIn100NetUpdates(benchmark::State& state) {
  RegionRun r;
  const std::string listPath = r.tree.path("nodelist/REGION24.351");
  const std::string copy = r.tree.path("copy");
  std::vector<double> runs, copies, ratios;
  for (auto _ : state) {
    state.PauseTiming();
    r.layOut();
    std::system(
        ("dd if='" + listPath + "' of=/dev/null bs=1M status=none; rm -f '" + copy + "'; sync")
            .c_str());
    const double dd =
        timeCommand("dd if='" + listPath + "' of='" + copy + "' bs=1M conv=fsync status=none");
    std::filesystem::remove(copy);
    Tree::settle();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int code = r.run();
    const double seconds = secondsSince(start);
    if (code != 10) state.SkipWithError(("exit code " + std::to_string(code)).c_str());
    runs.push_back(seconds);
    copies.push_back(dd);
    ratios.push_back(seconds / dd);
  }
  const double bestRun = *std::min_element(runs.begin(), runs.end());
  const double bestCopy = *std::min_element(copies.begin(), copies.end());
  state.counters["run_ms"] = bestRun * 1e3;
  state.counters["ddsync_ms"] = bestCopy * 1e3;
  state.counters["ratio"] = bestRun / bestCopy;
  state.counters["ratio_median"] = median(ratios);
}

void BM_HubUpdateOf100000Lines(benchmark::State& state) {
  BigUpdateRun r;
  std::vector<double> runs;
  for (auto _ : state) {
    state.PauseTiming();
    r.layOut();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int code = r.run();
    runs.push_back(secondsSince(start));
    if (code != 10) state.SkipWithError(("exit code " + std::to_string(code)).c_str());
  }
  const double best = *std::min_element(runs.begin(), runs.end());
  state.counters["run_ms"] = best * 1e3;
  state.counters["lines/s"] = kBigUpdateLines / best;
  state.counters["lines/s_median"] = kBigUpdateLines / median(runs);
}

BENCHMARK(BM_RegionTakesIn100NetUpdates)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds)
    ->UseRealTime();
BENCHMARK(BM_HubUpdateOf100000Lines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds)
    ->UseRealTime();

}  // namespace
}  // namespace zelk

BENCHMARK_MAIN();
