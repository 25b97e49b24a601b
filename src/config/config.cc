// The main configuration: its keyword table, the directories and file names
// derived from it, and the weekly timers' words. The phases that read and
// check it are in config/config_phase.cc.
#include "config/config.h"

#include <utility>
#include <vector>

#include "common/address.h"
#include "common/nodelist_days.h"
#include "common/text.h"
#include "host/cp437.h"
#include "host/host.h"

namespace zelk {

namespace {

// Supplies the configuration phases with the keyword table they parse into, and with small
// functions that turn parsed values into directories, file names and weekly times. The table
// states for each parameter its name, kind and whether it is required; a keyword with several
// parameters has one row for each, which the phases find again by name and position. The remaining
// functions work on the values afterwards and keep no state of their own.
constexpr uint8_t kFlag = static_cast<uint8_t>(ValueKind::Flag);
constexpr uint8_t kWord = static_cast<uint8_t>(ValueKind::Word);
constexpr uint8_t kText = static_cast<uint8_t>(ValueKind::Text);
constexpr uint8_t kPath = static_cast<uint8_t>(ValueKind::Path);

// The kind is a plain byte, not a ValueKind, so that kListMark can be or-ed into it. The row keeps
// the counter's address, so the counter must outlive the table.
ConfigKeyword row(const char* name, uint8_t kind, uint16_t required = 0,
                  uint16_t* counter = nullptr) {
  ConfigKeyword k;
  k.name = name;
  k.kind = kind;
  k.required = required;
  k.counter = counter;
  return k;
}

ConfigKeyword choices(ConfigKeyword k, std::vector<std::string> allowed) {
  k.choices = std::move(allowed);
  return k;
}

}  // namespace

// Absent and empty count alike here, the same test prepareDirectories makes before it adds the
// separator, so whichever path is returned ends in one after phase 1.
std::string packetDirectory(const Configuration& config) {
  return config.SECURE && !config.SECURE->empty() ? *config.SECURE : config.INBOUND;
}

std::string nodediffDirectory(const Configuration& config) {
  return config.DIFFPATH && !config.DIFFPATH->empty() ? *config.DIFFPATH : config.NLPATH;
}

const char* segmentTypeName(SegmentType type) {
  // Indexed by the enum's value, so the order must follow SegmentType. readSegmentType compares
  // TYPE with these words, which makes them the accepted spellings too.
  static const char* const kNames[] = {"MASTER", "ZONE", "REGION", "NET", "HUB", "NODE"};
  return kNames[static_cast<int>(type)];
}

// Rows of one name are told apart by their order alone: the second DOMAIN row is parameter 1, the
// zone number. Moving one among its namesakes changes which value the phases read. The counter may
// be null, as when only LANGUAGE is looked for.
KeywordTable mainConfigTable(uint16_t* downlinkCounter) {
  return {
      row("TYPE", kText, 1),
      row("ADRESS", kText, 1),
      row("AKA", kText | kListMark),
      row("NAME", kText, 1),
      row("DOMAIN", kText, 1),
      row("DOMAIN", kWord, 1),
      row("UPLINK", kText, 1),
      row("UPLINK", kText),
      row("UPLINK", kText),
      row("DOWNLINK", kText | kListMark, 1, downlinkCounter),
      row("DOWNLINK", kText | kListMark),
      row("DOWNLINK", kText | kListMark),
      row("DOWNLINK", kText | kListMark),
      row("REJECT", kWord),
      row("LISTFILE", kPath),
      row("RELAX", kFlag),
      row("STATECHO", kText),
      row("STATFILE", kPath),
      row("STATORIGIN", kText),
      row("INBOUND", kPath, 1),
      row("TEMPLATE", kPath, 1),
      row("SEMAPHORE", kPath),
      row("NLPATH", kPath, 1),
      row("NODELIST", kPath, 1),
      row("FILES", kPath, 1),
      row("NETMAIL", kPath, 1),
      row("PACKER", kText),
      row("PACKER", kText),
      row("ARCHIVE", kPath, 1),
      row("BAD", kPath, 1),
      row("LOG", kPath, 1),
      row("HEADER", kPath, 1),
      row("FOOTER", kPath, 1),
      row("FLAGS", kPath, 1),
      row("POINTS", kFlag),
      row("UNPUBLISHED", kFlag),
      row("ERRCRASH", kFlag),
      row("AUTOCRASH", kFlag),
      row("AUTOSEND", kText),
      row("AUTOSEND", kText),
      row("CC", kFlag),
      row("OUTBOUND", kText),
      row("KILL", kWord),
      row("LOGLEVEL", kWord),
      row("LOGTYPE", kWord),
      row("SECURE", kPath),
      row("DUPECHECK", kFlag),
      row("7BIT", kFlag),
      row("REMIND1", kWord),
      row("REMIND1", kWord),
      row("REMIND2", kWord),
      row("REMIND2", kWord),
      row("PRESEND", kText),
      row("PRESEND", kText),
      row("PREECHO", kText),
      row("PREFILE", kPath),
      row("PREORIGIN", kText),
      row("SEPARATOR", kFlag),
      row("FTS5000", kFlag),
      row("NODEDIFF", kFlag),
      row("DIFFPATH", kPath),
      row("QUIET", kFlag),
      row("LOGCHARSET", kText),
      choices(row("LANGUAGE", kText), {"GERMAN", "ENGLISH"}),
  };
}

void rememberUserSpelling(Host& host, const std::string& programText, const std::string& userText) {
  host.rememberSpelling(lastPathComponent(programText), lastPathComponent(userText));
}

std::string siblingFileName(const std::string& path, const std::string& extension) {
  std::string name = path;
  // Also keeps size() - 3 below from wrapping round.
  if (name.size() < 3) return name + "." + extension;
  bool lower = false;
  // One lower-case letter among the three is enough: "zelk.ini" with "DAT" gives "zelk.dat",
  // "ZELK.INI" gives "ZELK.DAT". No full stop is looked for, so "config" gives "condat".
  for (size_t i = name.size() - 3; i < name.size(); ++i)
    lower = lower || (name[i] >= 'a' && name[i] <= 'z');
  std::string ext = extension;
  if (lower)
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  name.replace(name.size() - 3, 3, ext);
  return name;
}

// deriveSettings calls this for the upper-cased path and for the path as written, so the extension
// follows the case of each.
std::string dataFileNameFor(const std::string& configPath) {
  return siblingFileName(configPath, "DAT");
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number of one or two digits at `pos`, moving past them; -1 when
// there are none or more than two.
int twoDigits(const std::string& text, size_t& pos) {
  int value = 0, digits = 0;
  // Runs over all the digits, even past two, so "123" fails as a whole instead of leaving "3"
  // behind to be read as something else.
  for (; pos < text.size() && isDigit(text[pos]); ++pos, ++digits)
    value = value * 10 + (text[pos] - '0');
  return digits >= 1 && digits <= 2 ? value : -1;
}

}  // namespace

TimerWords parseWeeklyTimer(const std::string& weekdayWord, const std::string& timeWord,
                            WeeklyTimer& timer) {
  static const char* const kNames[] = {"Sunday",   "Monday",     "Tuesday", "Wednesday", "Thursday",
                                       "Friday",   "Saturday",   "Sonntag", "Montag",    "Dienstag",
                                       "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  // Cleared first, so that both error returns leave the timer off.
  timer = WeeklyTimer();
  int weekday = -1;
  // The first name that fits wins, English before German: "S" is Sunday, "Sa" Saturday, and "Mi"
  // reaches Mittwoch at index 10, where 10 % 7 gives 3, Wednesday.
  for (int i = 0; i < 14 && weekday < 0; ++i) {
    const std::string name = kNames[i];
    if (weekdayWord.size() <= name.size() &&
        cp437EqualNoCase(name.substr(0, weekdayWord.size()), weekdayWord))
      weekday = i % 7;
  }
  if (weekday < 0) return TimerWords::BadWeekday;
  int hour = 0, minute = 0;
  if (!timeWord.empty()) {
    size_t pos = 0;
    hour = twoDigits(timeWord, pos);
    // The minute follows the one character that ends the hour.
    if (hour >= 0 && pos < timeWord.size()) {
      ++pos;
      // An hour with its separator but no minute, such as "8:", keeps minute 0.
      if (pos < timeWord.size()) minute = twoDigits(timeWord, pos);
    }
    // Text left after the minute fails too: "20:30x" stops at the "x" with pos short of the end.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || pos < timeWord.size())
      return TimerWords::BadTime;
  }
  timer.on = true;
  timer.weekday = weekday;
  timer.hour = static_cast<uint8_t>(hour);
  timer.minute = static_cast<uint8_t>(minute);
  return TimerWords::Ok;
}

}  // namespace zelk
