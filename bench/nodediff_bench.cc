// The nodediff of a week: a MASTER compiles a generated nodelist of
// 1,000,002 entry lines (a Zone line, a Region line, 1,000 nets of a Host
// line and 999 nodes, every 100th node a Hub) on the day a week after it,
// with 100 accepted net updates that change every tenth node of their net
// (9,900 lines, 1 % of the list). The list of the week before is the
// generated one as the MASTER compiled it. Measured side by side in each
// round:
//
//   compile_ms        the compile without the nodediff (NODEDIFF NO)
//   with_diff_ms      the same compile with it (NODEDIFF YES)
//   added_ms_median   what the nodediff adds to the compile (the median
//                     of the rounds' with_diff_ms - compile_ms), and
//                     added_ratio_median the same against compile_ms
//   diff_ms           the nodediff alone, made of the old list and the new
//                     list as files as the compile makes it: the lines of
//                     both hashed side by side, the difference found,
//                     NODEDIFF written with each copy confirmed
//   diff_ratio        diff_ms / compile_ms (best of each), and
//                     diff_ratio_median the median of the rounds' ratios
//   compile_peak_MB, peak_MB, diff_peak_MB
//                     the process's peak memory during the compile
//                     without and with the nodediff, and during the
//                     nodediff alone
//   added_lines       the lines the nodediff adds (9,900 changed lines, the
//                     first line and the closing line)
//
// Every file is made durable as the program makes it (synced). The
// timings of this machine drift from minute to minute, so the three are
// timed in each round one after the other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "host/fake_host.h"
#include "intake/checker.h"
#include "nodelist/crc16.h"
#include "nodelist/merge.h"
#include "nodelist/nodediff.h"
#include "nodelist/nodelist_writer.h"
#include "run/run.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using bench::kNodesPerNet;
using bench::median;
using bench::peakKilobytes;
using bench::resetPeak;
using bench::secondsSince;

constexpr int kNets = 1000;
constexpr int kFirstNet = 2400;
constexpr int kUpdates = 100;
constexpr int kRounds = 5;

// The entry lines of one net: its Host line, then nodes 1 to 999, every
// 100th a Hub. In an update (`changed`) every tenth node has a new phone.
void writeNet(std::string& out, int net, bool changed) {
  const std::string n = std::to_string(net);
  out += "Host," + n + ",Netz_" + n + ",Musterstadt,Hans_Host,49-" + n + "-100000,33600,CM,XA," +
         "V34,V42B,IBN\r\n";
  for (int node = 1; node <= kNodesPerNet; ++node) {
    const std::string k = std::to_string(node);
    const int phone = 200000 + node + (changed && node % 10 == 0 ? 500000 : 0);
    out += node % 100 == 0 ? "Hub," : ",";
    out += k + ",Mailbox_" + k + ",Musterstadt,Sysop_" + k + ",49-" + n + "-" +
           std::to_string(phone) + ",33600,CM,XA,V34,V42B\r\n";
  }
}

// The nodelist of day 1 (see bench::writeGeneratedList).
void writeNodelist(const std::string& path) {
  bench::writeGeneratedList(
      path, kNets, kFirstNet, [](std::string& out, int net) { writeNet(out, net, false); }, false);
}

void configure(zelk::Run& run, bool nodediff) {
  Configuration& c = run.config;
  c.NLPATH = "NL\\";
  c.NODELIST = "NODELIST.";
  c.HEADER = "HEADER.TXT";
  c.FOOTER = "FOOTER.TXT";
  c.domainName = "fidonet";
  c.segmentType = SegmentType::Master;
  c.NODEDIFF = nodediff;
  run.state.switches.forceCompile = true;
}

struct Setup {
  testing::TempTree tree;
  std::string pristine;  // the list of day 1, kept apart

  // The generated list as the MASTER compiled it on its day (separators
  // and all), kept apart.
  Setup() {
    tree.mkdir("NL");
    tree.write("HEADER.TXT", ";A Generated list for the benchmark\r\n");
    tree.write("FOOTER.TXT", ";S End of the generated list\r\n");
    writeNodelist(tree.path("NL/NODELIST.001"));
    FakeHost host(tree.root());
    zelk::Run run(host);
    configure(run, false);
    run.state.today = Date{1, 1, 1980, 2};
    AcceptedUpdateList none;
    compileNodelist(run, none);
    pristine = tree.path("pristine.001");
    std::system(("cp '" + tree.path("NL/NODELIST.001") + "' '" + pristine + "'").c_str());
  }

  // The old list in its place again, the files of the round before gone.
  void restore() {
    std::system(("cp '" + pristine + "' '" + tree.path("NL/NODELIST.001") + "'; rm -f '" +
                 tree.path("NL/NODELIST.008") + "' '" + tree.path("NL/NODEDIFF.008") + "'; sync")
                    .c_str());
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// A MASTER on day 8, a week after the list of day 1, with the corrected
// copies of every tenth net laid out and accepted.
void prepare(zelk::Run& run, bool nodediff, AcceptedUpdateList& accepted) {
  configure(run, nodediff);
  run.state.today = Date{8, 1, 1980, 2};
  bench::layOutAcceptedNets(run, accepted, kNets, kFirstNet, kUpdates,
                            [](std::string& out, int net) { writeNet(out, net, true); });
}

// One compile; its time in seconds.
double timeCompile(FakeHost& host, bool nodediff, long& peak) {
  setup().restore();
  zelk::Run run(host);
  AcceptedUpdateList accepted;
  prepare(run, nodediff, accepted);
  std::system("sync");
  resetPeak();
  const auto start = std::chrono::steady_clock::now();
  compileNodelist(run, accepted);
  const double seconds = secondsSince(start);
  peak = std::max(peak, peakKilobytes());
  return seconds;
}

// The nodediff alone, of the old list and the list the compile wrote, as
// the compile makes it; its time in seconds and the lines it adds.
double timeNodediff(FakeHost& host, long& peak, uint64_t& added) {
  const std::string oldPath = "pristine.001", newPath = "NL\\NODELIST.008";
  std::system("sync");
  resetPeak();
  const auto start = std::chrono::steady_clock::now();
  EditScript script;
  {
    std::vector<uint64_t> oldLines, newLines;
    bool oldRead = false, newRead = false;
    std::unique_ptr<InFile> oldFile = host.openRead(oldPath), newFile = host.openRead(newPath);
    hashLinesOfBoth(*oldFile, oldLines, oldRead, *newFile, newLines, newRead);
    script = diffLines(oldLines, newLines);
  }
  std::string firstLine;
  readFirstLine(*host.openRead(oldPath), firstLine);
  std::unique_ptr<OutFile> out = host.create("NL\\NODEDIFF.008", WriteMode::Replace);
  std::unique_ptr<InFile> oldFile = host.openRead(oldPath), newFile = host.openRead(newPath);
  NodediffCounts counts;
  const bool written =
      writeNodediff(*out, firstLine, script, *newFile, oldFile.get(), &counts) && out->commit();
  const double seconds = secondsSince(start);
  peak = std::max(peak, peakKilobytes());
  added = written ? counts.added : 0;
  return seconds;
}

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void BM_WeeksNodediff(benchmark::State& state) {
  Setup& s = setup();
  FakeHost host(s.tree.root());
  std::vector<double> compile, withDiff, diff, ratios, addedTimes, addedRatios;
  long peak = 0, diffPeak = 0, compilePeak = 0;
  uint64_t added = 0;
  for (auto _ : state) {
    compile.push_back(timeCompile(host, false, compilePeak));
    withDiff.push_back(timeCompile(host, true, peak));
    if (!host.fileExists("NL\\NODEDIFF.008")) state.SkipWithError("no nodediff written");
    diff.push_back(timeNodediff(host, diffPeak, added));
    ratios.push_back(diff.back() / compile.back());
    addedTimes.push_back(withDiff.back() - compile.back());
    addedRatios.push_back(addedTimes.back() / compile.back());
  }
  state.counters["compile_ms"] = best(compile) * 1e3;
  state.counters["with_diff_ms"] = best(withDiff) * 1e3;
  state.counters["added_ms_median"] = median(addedTimes) * 1e3;
  state.counters["added_ratio_median"] = median(addedRatios);
  state.counters["diff_ms"] = best(diff) * 1e3;
  state.counters["diff_ratio"] = best(diff) / best(compile);
  state.counters["diff_ratio_median"] = median(ratios);
  state.counters["compile_peak_MB"] = static_cast<double>(compilePeak) / 1024.0;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  state.counters["diff_peak_MB"] = static_cast<double>(diffPeak) / 1024.0;
  state.counters["added_lines"] = static_cast<double>(added);
}

BENCHMARK(BM_WeeksNodediff)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

}  // namespace
}  // namespace zelk

BENCHMARK_MAIN();
