// Checking speed: lines per second for an update of 100,000 system lines
// from a net coordinator's downlink (a hub), corrected copy and report
// included.
#include <benchmark/benchmark.h>

#include <string>

#include "host/fake_host.h"
#include "intake/checker.h"
#include "run/run.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

constexpr int kLines = 100000;

// A hub's update: its Hub line, then nodes and points with the usual
// flags, a few of them needing a correction.
std::string hubUpdate() {
  std::string text =
      "Hub,100,Nordhub,Musterstadt,Erika_Beispiel,49-555-200100,33600,CM,XA,V34,IBN\r\n";
  for (int i = 1; i < kLines; ++i) {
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

void BM_CheckUpdate(benchmark::State& state) {
  testing::TempTree tree;
  tree.mkdir("ARC");
  tree.mkdir("NL");
  tree.write("TPL/UPD$STD.TPL", "%BEGIN%\nGeprueft:\n%END%\n");
  tree.write("ARC/HUB100.UPD", hubUpdate());
  FakeHost host(tree.root());
  zelk::Run run(host);
  Configuration& c = run.config;
  c.ARCHIVE = "ARC\\";
  c.NLPATH = "NL\\";
  c.TEMPLATE = "TPL\\";
  c.domainName = "fidonet";
  c.segmentType = SegmentType::Hub;
  c.mainAddress = {2, 2490, 100, 0};
  run.flags.CALL = {{"CM", ""}, {"MO", ""}};
  run.flags.MAILER = {{"XA", ""}, {"XX", ""}};
  run.flags.ENTRY = {{"V32", ""}, {"V32B", ""}, {"V34", ""}, {"V42B", ""}};
  run.flags.SPECIAL = {{"IBN", ""}};
  run.flags.LOGIC = {{"V32B", {"V32"}}, {"V34", {"V32B", "V32"}}};
  run.flags.BAUD = {300, 1200, 2400, 9600, 14400, 28800, 33600};
  for (auto _ : state) {
    UpdateIntake intake;
    intake.foundName = "HUB100.UPD";
    intake.archivePath = "ARC\\HUB100.UPD";
    intake.senderAddress = {2, 2490, 100, 0};
    intake.report = host.create("ZELK.$$$", WriteMode::Truncate);
    checkUpdate(run, intake);
    intake.report->commit();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kLines),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CheckUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk

BENCHMARK_MAIN();
