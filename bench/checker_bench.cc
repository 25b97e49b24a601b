// Checking speed: lines per second for an update of 100,000 system lines,
// corrected copy and report included: from a net coordinator's downlink (a
// hub) with dial-up lines, and the real Zone 2 list's entry lines over and
// over as a MASTER takes them in, by today's field rules (FTS5000 YES) and,
// side by side, by the dial-up ones. The check works on several threads:
// the time is the wall clock's.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "config/config_phase.h"
#include "config/flags.h"
#include "host/fake_host.h"
#include "intake/checker.h"
#include "run/run.h"
#include "support/nodelist_check.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

constexpr int kLines = 100000;

// The entry lines of the real list, repeated up to kLines lines.
std::string realListUpdate() {
  const std::vector<std::string> entries = testing::entryLines(
      testing::readHostFile(testing::sourceDir() + "/../shared/testdata/z2daily.067"));
  std::string text;
  for (int i = 0; !entries.empty() && i < kLines; ++i)
    text += entries[static_cast<size_t>(i) % entries.size()] + "\r\n";
  return text;
}

// Checks `update` from `sender` as often as the benchmark asks.
void checkRepeatedly(benchmark::State& state, testing::TempTree& tree, FakeHost& host,
                     zelk::Run& run, const std::string& update, const NodeAddress& sender) {
  tree.write("ARC/UPDATE.UPD", update);
  for (auto _ : state) {
    UpdateIntake intake;
    intake.foundName = "UPDATE.UPD";
    intake.archivePath = "ARC\\UPDATE.UPD";
    intake.senderAddress = sender;
    intake.report = host.create("ZELK.$$$", WriteMode::Truncate);
    checkUpdate(run, intake);
    intake.report->commit();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kLines),
                                                 benchmark::Counter::kIsRate);
}

void prepareTree(testing::TempTree& tree) {
  tree.mkdir("ARC");
  tree.mkdir("NL");
  tree.write("TPL/UPD$STD.TPL", "%BEGIN%\nGeprueft:\n%END%\n");
}

// The directories of the check and the coordinator's place.
void configure(Configuration& c, SegmentType type, const NodeAddress& own) {
  c.ARCHIVE = "ARC\\";
  c.NLPATH = "NL\\";
  c.TEMPLATE = "TPL\\";
  c.domainName = "fidonet";
  c.segmentType = type;
  c.mainAddress = own;
}

void BM_CheckUpdate(benchmark::State& state) {
  testing::TempTree tree;
  prepareTree(tree);
  FakeHost host(tree.root());
  zelk::Run run(host);
  configure(run.config, SegmentType::Hub, {2, 2490, 100, 0});
  run.flags.CALL = {{"CM", ""}, {"MO", ""}};
  run.flags.MAILER = {{"XA", ""}, {"XX", ""}};
  run.flags.ENTRY = {{"V32", ""}, {"V32B", ""}, {"V34", ""}, {"V42B", ""}};
  run.flags.SPECIAL = {{"IBN", ""}};
  run.flags.LOGIC = {{"V32B", {"V32"}}, {"V34", {"V32B", "V32"}}};
  run.flags.BAUD = {300, 1200, 2400, 9600, 14400, 28800, 33600};
  checkRepeatedly(state, tree, host, run, bench::hubUpdateLines(kLines), {2, 2490, 100, 0});
}
BENCHMARK(BM_CheckUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The real list's lines with the example's flag definitions (and the three
// names the list uses beyond them); argument 1: FTS5000 YES, 0: NO.
void BM_CheckRealList(benchmark::State& state) {
  testing::TempTree tree;
  prepareTree(tree);
  tree.write("FLAGS.CTL", testing::readHostFile(testing::sourceDir() + "/examples/flags.ctl") +
                              "SPECIAL BEER \"-\"\nSPECIAL EMA \"-\"\nENTRY V22B \"-\"\n");
  FakeHost host(tree.root());
  zelk::Run run(host);
  configure(run.config, SegmentType::Master, {2, 2, 0, 0});
  run.config.FLAGS = "FLAGS.CTL";
  run.config.FTS5000 = state.range(0) != 0;
  readFlagDefinitions(run);
  const std::string update = realListUpdate();
  if (update.empty()) {
    state.SkipWithError("the real nodelist ../shared/testdata/z2daily.067 is missing");
    return;
  }
  checkRepeatedly(state, tree, host, run, update, {2, 2, 0, 0});
}
BENCHMARK(BM_CheckRealList)
    ->ArgName("fts5000")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zelk

BENCHMARK_MAIN();
