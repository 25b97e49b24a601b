// The check of a setup: the phases that only read, then the templates, the
// files and the nodelist, each shown as the system finds it.
#include "run/check.h"

#include <memory>
#include <string>
#include <vector>

#include "common/address.h"
#include "common/nodelist_days.h"
#include "common/text.h"
#include "config/config.h"
#include "config/config_phase.h"
#include "config/flags.h"
#include "intake/scan_phase.h"
#include "mail/templates.h"
#include "nodelist/crc16.h"
#include "nodelist/merge.h"
#include "nodelist/nodelist_output.h"
#include "nodelist/nodelist_writer.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"
#include "segment/build_phase.h"
#include "segment/send_phase.h"

namespace zelk {

namespace {

const char kNoStatedChecksum[] = "keine";

// Takes what a template expands to and keeps nothing: a check writes no
// work file.
class DiscardingFile : public OutFile {
 public:
  // Success is reported although nothing is kept, so an expansion that checkTemplates sees fail
  // did not fail for want of output.
  bool write(const char*, size_t) override { return true; }
  bool writeAt(uint64_t, const char*, size_t) override { return true; }
  bool commit() override { return true; }
};

void showLine(Run& run, int entry, const FormatArgs& args) {
  showStatus(run, entry, StatusPlacement::NewIndent, args);
}

void showPath(Run& run, const char* keyword, const std::string& path) {
  showLine(run, kNamedPath, {keyword, run.host.shownPath(path)});
}

void showWhoAndWhom(Run& run) {
  const Configuration& cfg = run.config;
  showLine(run, kWhoWeAre,
           {formatAddress(cfg.mainAddress), cfg.TYPE, formatAddress(cfg.uplinkAddress),
            segmentSendName(cfg)});
  for (const Downlink& downlink : cfg.downlinks) {
    std::string names;
    // The separator goes in front of each name but the first: A and B give "A, B", and a downlink
    // without names leaves the text empty.
    for (const std::string& name : downlinkUpdateNames(downlink))
      names += (names.empty() ? "" : ", ") + name;
    // Only whether a password is set picks the entry; the password itself is not handed to the
    // console.
    showLine(run, downlink.password.empty() ? kDownlinkWithoutPassword : kDownlinkWithPassword,
             {formatAddress(downlink.address), names});
  }
}

// The directories and files a run works with; HEADER and FOOTER must be
// there to be read.
void checkFiles(Run& run) {
  const Configuration& cfg = run.config;
  const std::pair<const char*, const std::string*> directories[] = {
      {"INBOUND", &cfg.INBOUND}, {"NETMAIL", &cfg.NETMAIL}, {"FILES", &cfg.FILES},
      {"BAD", &cfg.BAD},         {"ARCHIVE", &cfg.ARCHIVE}, {"NLPATH", &cfg.NLPATH}};
  for (const auto& [keyword, path] : directories) showPath(run, keyword, *path);
  showPath(run, "SECURE", packetDirectory(cfg));
  const std::pair<const char*, long> texts[] = {{"HEADER", kHeaderOpenCode},
                                                {"FOOTER", kFooterOpenCode}};
  for (const auto& [keyword, code] : texts) {
    // The keyword is a plain character pointer, so it is made a std::string to compare the
    // characters and not the addresses.
    const std::string& path = keyword == std::string("HEADER") ? cfg.HEADER : cfg.FOOTER;
    // The opened file is dropped at once, as only the opening is tested. Each text has its own
    // code, which tells a failed HEADER from a failed FOOTER.
    if (!run.host.openRead(path)) endRun(run, kOpenFailed, {path, Long(code)});
    showPath(run, keyword, path);
  }
  showPath(run, "FLAGS", cfg.FLAGS);
  const std::pair<const char*, const std::optional<std::string>*> files[] = {
      {"LISTFILE", &cfg.LISTFILE},
      {"STATFILE", &cfg.STATFILE},
      {"PREFILE", &cfg.PREFILE},
      {"SEMAPHORE", &cfg.SEMAPHORE}};
  // An option left out and one set to an empty text are both passed over; *path must be tested
  // first, since the second dereference needs a value.
  for (const auto& [keyword, path] : files)
    if (*path && !(*path)->empty()) showPath(run, keyword, **path);
  if ((!cfg.LISTFILE || cfg.LISTFILE->empty()) && cfg.segmentType != SegmentType::Master)
    showPath(run, "LISTFILE", ownSegmentFileName(cfg));
  showLine(run, kLogShown,
           {run.host.shownPath(cfg.LOG), Long(cfg.LOGLEVEL), cfg.logInUtf8 ? "UTF8" : "CP437"});
}

// Every template, expanded with the run's macros into nothing.
void checkTemplates(Run& run) {
  for (const char* name : kTemplateNames) {
    const std::string path = templatePath(run.config, name);
    DiscardingFile nowhere;
    // The first template that fails ends the check, since endRun throws; the line after the loop
    // therefore speaks for them all.
    if (!expandTemplate(run.host, path, nowhere, run.macros))
      endRun(run, kTemplateUnusable, {path});
  }
  showLine(run, kTemplatesFine,
           {Long(static_cast<int64_t>(kTemplateCount)), run.host.shownPath(run.config.TEMPLATE)});
}

// The nodelist a run would merge into, read whole for its checksum.
void checkNodelist(Run& run) {
  const Configuration& cfg = run.config;
  const std::vector<std::string> names = run.host.find(cfg.NLPATH + cfg.NODELIST + "*");
  // The result becomes an index into names without a further test, so it must not be negative: the
  // cast to size_t would turn -1 into a huge index.
  const int chosen =
      chooseCurrentNodelist(names, lastPathComponent(cfg.NODELIST).size(), run.state.today);
  // The configuration phase made sure there is one.
  const std::string path = cfg.NLPATH + names[static_cast<size_t>(chosen)];
  std::unique_ptr<InFile> file = run.host.openRead(path);
  if (!file) endRun(run, kOpenFailed, {path, Long(kOldNodelistOpenCode)});
  NodelistChecksum checksum;
  std::vector<char> buffer(64 * 1024);
  while (const size_t n = file->read(buffer.data(), buffer.size())) checksum.add(buffer.data(), n);
  // A failed read can end the loop just as the end of the file does, so this is asked before the
  // checksum of a partly read list is judged.
  if (file->failed()) endRun(run, kOpenFailed, {path, Long(kOldNodelistOpenCode)});
  const std::string shown = run.host.shownPath(path);
  if (checksum.fits()) {
    showLine(run, kNodelistFine, {shown});
    return;
  }
  std::string stated = checksum.stated();
  if (stated.empty()) stated = kNoStatedChecksum;
  const FormatArgs args = {path, stated, checksumText(checksum.computed())};
  // With acceptListAsIs set (the C switch) a mismatch is only shown and the check goes on;
  // otherwise it ends here with the fatal error.
  if (!run.state.switches.acceptListAsIs) endRun(run, kChecksumFailed, args);
  showLine(run, kTakenAsIs, {shown, stated, checksumText(checksum.computed())});
}

void showTimers(Run& run) {
  const Configuration& cfg = run.config;
  for (const auto& [entry, timer] :
       {std::pair<int, const WeeklyTimer*>{kAutoSendTimeStatus, &cfg.autosend},
        {kPrepostTimeStatus, &cfg.presend}})
    if (timer->on)
      showLine(run, entry, {weekdayName(timer->weekday), Long(timer->hour), Long(timer->minute)});
  if (run.state.switches.quiet || cfg.QUIET) showLine(run, kQuietShown, {});
}

}  // namespace

// Each step either returns or leaves through endRun, which throws RunEnded, so the closing
// kSetupFine line is reached only when none of them met a fatal error. The configuration is read
// first because the steps that show and check work from run.config.
[[noreturn]] void checkSetup(Run& run) {
  // What the check finds is what was asked for: it is shown whatever the
  // quiet mode says, and a fault sends no netmail.
  run.host.console().release();
  // endRun tests this pointer before it calls the report, so it must be null before the first
  // phase that can fail.
  run.errorReport = nullptr;
  showStatus(run, kCheckingStatus, StatusPlacement::NewBullet);
  readMainConfiguration(run);
  readFlagDefinitions(run);
  deriveSettings(run);
  checkAttachmentRoom(run);
  showWhoAndWhom(run);
  checkFiles(run);
  checkTemplates(run);
  checkNodelist(run);
  showTimers(run);
  showStatus(run, kSetupFine, StatusPlacement::NewBullet);
  endRun(run, 0);
}

}  // namespace zelk
