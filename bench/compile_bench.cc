// Compiling speed: a MASTER compiles a generated nodelist of 1,000,002
// entry lines (a Zone line, a Region line, 1,000 nets of a Host line and
// 999 nodes, every 100th node a Hub), once forced (-F) with nothing
// accepted and once with 100 accepted net updates put in place; the forced
// compile also of a list three times that size (3,000 nets), which shows
// that its time grows with the list and its memory does not. Each time
// is shown next to the time `dd bs=1M` takes to copy the same file (plain
// reads and writes, the file in the page cache), with the ratio and the
// peak memory of the process during the compile.
//
// The compile replaces the old list, and the file system frees the old
// list's blocks as the new one takes its place; dd is therefore timed
// writing over its previous copy (ddreplace_ms), and into a new file
// (ddnew_ms, ratio_new) for comparison.
//
// The program makes its new list durable before it takes the old one's
// place: it has the disk write the list as it grows and syncs it at the
// end, which plain dd does not. So each compile is measured twice: as the
// program runs it, next to dd with conv=fsync (ddsync_ms: the disk's own
// time for the file), and with the syncing left out ("Unsynced"), next to
// plain dd (the program's own work). The processor time of each is shown
// too (cpu_ratio: against dd into a new file).
//
// The timings of this machine drift from minute to minute, so the dd copies
// are timed next to each compile, and each ratio is shown both as the best
// compile against the best copy (ratio) and as the median of the ratios of
// the single rounds (ratio_median).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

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
using bench::timeCommand;
using bench::writeNet;

constexpr int kFirstNet = 2400;
constexpr int kUpdates = 100;
constexpr int kRounds = 7;

// The nodelist of day 1 (see bench::writeGeneratedList) of `nets` nets.
void writeNodelist(const std::string& path, int nets) {
  bench::writeGeneratedList(
      path, nets, kFirstNet, [](std::string& out, int net) { writeNet(out, net, 0); }, true);
}

// The processor time of the process so far, in seconds: in the program
// itself and in the kernel on its behalf.
struct CpuTime {
  double user = 0;
  double system = 0;
  double total() const { return user + system; }
};

CpuTime cpuTime() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return CpuTime{seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

struct Setup {
  testing::TempTree tree;
  std::string listPath;
  std::string copyNew;      // dd into a new file
  std::string copyReplace;  // dd over its previous copy, as the compile replaces the old list
  std::string copySynced;   // that, made durable (conv=fsync), as the compile's list is
  std::string removeCopy;

  explicit Setup(int nets) {
    tree.mkdir("NL");
    tree.write("HEADER.TXT", ";A Generated list for the benchmark\r\n");
    tree.write("FOOTER.TXT", ";S End of the generated list\r\n");
    listPath = tree.path("NL/NODELIST.001");
    writeNodelist(listPath, nets);
    copyNew = "dd if='" + listPath + "' of='" + tree.path("copy") + "' bs=1M status=none";
    copyReplace = copyNew;
    copySynced = copyNew + " conv=fsync";
    removeCopy = "rm -f '" + tree.path("copy") + "'";
    // The source in the page cache, as the compile finds the old list.
    std::system((copyNew + "; " + removeCopy + "; sync").c_str());
  }

  // The three copies, each after the disk has finished writing what came
  // before, as for the compile.
  void timeCopies(double& intoNew, double& replacing, double& synced) {
    std::system((removeCopy + "; sync").c_str());
    intoNew = timeCommand(copyNew);
    std::system("sync");
    replacing = timeCommand(copyReplace);
    std::system("sync");
    synced = timeCommand(copySynced);
  }
};

// The tree of the list of `nets` nets; one list on the disk at a time.
Setup& setup(int nets) {
  static std::unique_ptr<Setup> s;
  static int made = 0;
  if (made != nets) {
    s.reset();
    s = std::make_unique<Setup>(nets);
    made = nets;
  }
  return *s;
}

void configure(zelk::Run& run) {
  Configuration& c = run.config;
  c.NLPATH = "NL\\";
  c.NODELIST = "NODELIST.";
  c.HEADER = "HEADER.TXT";
  c.FOOTER = "FOOTER.TXT";
  c.domainName = "fidonet";
  c.segmentType = SegmentType::Master;
  run.state.today = Date{1, 1, 1980, 2};  // day number 1: the list keeps its name
  run.state.switches.forceCompile = true;
}

// Lays out the corrected copies of 100 nets spread over the `nets` and
// fills the accepted list, as the verdicts of 100 accepted updates leave
// them.
void acceptUpdates(zelk::Run& run, AcceptedUpdateList& accepted, int nets) {
  bench::layOutAcceptedNets(run, accepted, nets, kFirstNet, kUpdates,
                            [](std::string& out, int net) { writeNet(out, net, 1); });
}

// A host that leaves the syncing to the disk out.
class UnsyncedHost : public FakeHost {
 public:
  using FakeHost::FakeHost;
  bool syncToDisk() override { return false; }
};

// The times of the rounds of one benchmark, in seconds.
struct Rounds {
  std::vector<double> compile, reference, intoNew;
  CpuTime bestCpu{1e9, 0};
  long peak = 0;
};

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void report(benchmark::State& state, bool synced, const Rounds& r) {
  std::vector<double> ratios;
  for (size_t i = 0; i < r.compile.size(); ++i) ratios.push_back(r.compile[i] / r.reference[i]);
  const double compileSeconds = best(r.compile);
  const double dd = best(r.reference);
  const double ddNew = best(r.intoNew);
  const double cpu = r.bestCpu.total();
  state.counters["user_ms"] = r.bestCpu.user * 1e3;
  state.counters["sys_ms"] = r.bestCpu.system * 1e3;
  state.counters[synced ? "ddsync_ms" : "ddreplace_ms"] = dd * 1e3;
  state.counters["compile_ms"] = compileSeconds * 1e3;
  state.counters["ratio"] = compileSeconds / dd;
  state.counters["ratio_median"] = median(ratios);
  state.counters["ddnew_ms"] = ddNew * 1e3;
  state.counters["ratio_new"] = compileSeconds / ddNew;
  state.counters["cpu_ms"] = cpu * 1e3;
  state.counters["cpu_ratio"] = cpu / ddNew;
  state.counters["peak_MB"] = static_cast<double>(r.peak) / 1024.0;
}

// The list's size in nets is the benchmark's argument.
void compile(benchmark::State& state, bool withUpdates, bool synced) {
  const int nets = static_cast<int>(state.range(0));
  Setup& s = setup(nets);
  std::unique_ptr<FakeHost> hostHolder = synced ? std::make_unique<FakeHost>(s.tree.root())
                                                : std::make_unique<UnsyncedHost>(s.tree.root());
  FakeHost& host = *hostHolder;
  Rounds rounds;
  for (auto _ : state) {
    state.PauseTiming();
    double intoNew = 0, replacing = 0, syncedCopy = 0;
    s.timeCopies(intoNew, replacing, syncedCopy);
    rounds.intoNew.push_back(intoNew);
    rounds.reference.push_back(synced ? syncedCopy : replacing);
    zelk::Run run(host);
    configure(run);
    AcceptedUpdateList accepted;
    if (withUpdates) acceptUpdates(run, accepted, nets);
    // The disk is let finish writing the previous list first, as for dd.
    std::system("sync");
    resetPeak();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const CpuTime cpuStart = cpuTime();
    compileNodelist(run, accepted);
    rounds.compile.push_back(secondsSince(start));
    const CpuTime cpuEnd = cpuTime();
    const CpuTime used{cpuEnd.user - cpuStart.user, cpuEnd.system - cpuStart.system};
    if (used.total() < rounds.bestCpu.total()) rounds.bestCpu = used;
    rounds.peak = std::max(rounds.peak, peakKilobytes());
    if (withUpdates && !accepted.entries.empty()) state.SkipWithError("unplaced update");
  }
  report(state, synced, rounds);
}

void BM_CompileForced(benchmark::State& state) { compile(state, false, true); }
void BM_CompileWith100Updates(benchmark::State& state) { compile(state, true, true); }
void BM_CompileForcedUnsynced(benchmark::State& state) { compile(state, false, false); }
void BM_CompileWith100UpdatesUnsynced(benchmark::State& state) { compile(state, true, false); }

BENCHMARK(BM_CompileForced)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->Arg(1000);
BENCHMARK(BM_CompileWith100Updates)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->Arg(1000);
BENCHMARK(BM_CompileForcedUnsynced)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->Arg(1000);
BENCHMARK(BM_CompileWith100UpdatesUnsynced)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds)
    ->Arg(1000);
// The list of three million entries last: its tree replaces the other.
BENCHMARK(BM_CompileForced)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->Arg(3000);

}  // namespace
}  // namespace zelk

BENCHMARK_MAIN();
