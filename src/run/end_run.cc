// The start and the end of every run, normal or after a fatal error.
#include <vector>

#include "common/text.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

const char kVersionText[] = "Zelk 1.1a9";

namespace {

// The longest fatal error text carried into the log line and the report.
constexpr size_t kMaxFatalText = 81;

int32_t tenthsOf(const TimeOfDay& t) { return t.minute * 600 + t.second * 10 + t.hundredths / 10; }

// The arguments of each fatal error that are path texts (by position).
struct PathArguments {
  int code;
  std::vector<size_t> positions;
};
const PathArguments kPathArguments[] = {
    {1, {1}},  {2, {0}},     {5, {0}},  {7, {0}},  {8, {0}},  {9, {0}},  {10, {0}}, {11, {0}},
    {12, {0}}, {14, {0, 1}}, {17, {0}}, {18, {0}}, {19, {0}}, {20, {0}}, {23, {0}},
};

// The arguments of fatal error `code` with each path text shown as the
// host path it stands for, which exists as shown (the program's texts are
// upper-cased and written with backslashes).
FormatArgs withShownPaths(Host& host, int code, FormatArgs args) {
  for (const PathArguments& entry : kPathArguments) {
    if (entry.code != code) continue;
    for (size_t i : entry.positions)
      if (i < args.size() && args[i].kind == FormatArg::Kind::Text)
        args[i].text = host.shownPath(args[i].text);
  }
  return args;
}

}  // namespace

void takeRunStart(Run& run) {
  RunState& st = run.state;
  st.today = run.host.today();
  st.startTime = run.host.timeOfDay();
  st.startTenths = tenthsOf(st.startTime);
  run.macros.set(TemplateMacro::VERSION, kVersionText);
}

[[noreturn]] void endRun(Run& run, int code, const FormatArgs& args) {
  // A fatal error raised while the run is already ending (inside the error
  // report) changes nothing: the first ending goes on.
  if (run.ending) throw RunEnded{run.exitCode};
  run.ending = true;
  run.exitCode = code > 0 ? 100 + code : -code;
  // Files the host still puts in place are there before the run lets go of
  // its directories (a run that wrote one tells of a failure at its
  // compile, or has failed before it).
  run.host.finishAsideFiles();
  // What a phase had left to be synced in one pass goes to the disk now,
  // and whatever this ending writes is synced as it is written.
  run.host.syncDeferred();
  run.host.stopDeferringSyncs();

  if (code > 0) {
    const FormatArgs shown = withShownPaths(run.host, code, args);
    run.host.console().write("\a");
    showErrorStatus(run, code, StatusPlacement::NewBullet, shown);
    std::string text = catalogueMessage(code, safeToShow(shown));
    if (text.size() > kMaxFatalText) text.resize(kMaxFatalText);
    writeLog(run, kErrorLog, 0, {Long(code), text});
    if (run.netmailKnown && run.errorReport) {
      try {
        run.errorReport(run, text);
      } catch (const RunEnded&) {
        // the report never stops the end of the run
      }
    }
  }

  int32_t runTime = tenthsOf(run.host.timeOfDay()) - run.state.startTenths;
  if (runTime < 0) runTime += 36000;
  showStatus(run, kRunEndedStatus, StatusPlacement::NewBullet,
             {Long(runTime / 10), Long(runTime % 10)});
  writeLog(run, kRunEndedLog, 2, {Long(runTime / 10), Long(runTime % 10)});
  closeLog(run);
  run.host.releaseLock();
  run.host.console().finish();
  throw RunEnded{run.exitCode};
}

int RunState::dayNumber() const { return zelk::dayNumber(today); }

}  // namespace zelk
