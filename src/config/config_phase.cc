// Phase 1 (reading and checking the main configuration, step by step),
// phase 2 (the flag definitions) and phase 3 (the settings derived from
// the configuration).

#include "config/config_phase.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/address.h"
#include "common/nodelist_days.h"
#include "common/text.h"
#include "config/config.h"
#include "config/flags.h"
#include "host/cp437.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

namespace {

// The rows of one keyword, by name; nullptr entries for rows not present.
const ConfigKeyword* findRow(const KeywordTable& table, const char* name, int parameter = 0) {
  int seen = 0;
  for (const ConfigKeyword& k : table) {
    if (k.name == name) {
      if (seen == parameter) return &k;
      ++seen;
    }
  }
  return nullptr;
}

std::string textOf(const KeywordTable& table, const char* name, int parameter = 0) {
  const ConfigKeyword* k = findRow(table, name, parameter);
  return k && k->present() ? k->value().text : std::string();
}

std::optional<std::string> optionalText(const KeywordTable& table, const char* name,
                                        int parameter = 0) {
  const ConfigKeyword* k = findRow(table, name, parameter);
  if (!k || !k->present()) return std::nullopt;
  return k->value().text;
}

void readFlag(const KeywordTable& table, const char* name, bool& target) {
  const ConfigKeyword* k = findRow(table, name);
  if (k && k->present()) target = k->value().flag;
}

void readWord(const KeywordTable& table, const char* name, uint16_t& target, int parameter = 0) {
  const ConfigKeyword* k = findRow(table, name, parameter);
  if (k && k->present()) target = k->value().word;
}

// The list values of a row of a List keyword.
std::vector<std::string> listTexts(const KeywordTable& table, const char* name, int parameter) {
  std::vector<std::string> out;
  const ConfigKeyword* k = findRow(table, name, parameter);
  if (k)
    for (const KeywordValue& v : k->values) out.push_back(v.text);
  return out;
}

const ConfigKeyword& rowOf(const KeywordTable& table, const char* name, int parameter) {
  int seen = 0;
  for (const ConfigKeyword& k : table) {
    if (k.name == name && seen++ == parameter) return k;
  }
  throw std::logic_error(std::string("no keyword row ") + name);
}

// The entries of a keyword with two text parameters, line by line.
std::vector<FlagEntry> pairsOf(const KeywordTable& table, const char* name) {
  const ConfigKeyword& first = rowOf(table, name, 0);
  const ConfigKeyword& second = rowOf(table, name, 1);
  std::vector<FlagEntry> entries;
  for (size_t i = 0; i < first.values.size(); ++i) {
    entries.push_back(
        {first.values[i].text, i < second.values.size() ? second.values[i].text : std::string()});
  }
  return entries;
}

constexpr long kLogOpenCode = 35;  // the LOG file cannot be opened for appending

// Ends the run for a value that cannot be used, naming the keyword, the
// value as written and why (a catalogue entry).
[[noreturn]] void valueUnusable(Run& run, const char* keyword, const std::string& value,
                                int cause) {
  endRun(run, kValueUnusable, {run.state.configPath, keyword, value, catalogueText(cause)});
}

// A weekly timer's keyword, read into `timer` when it is given.
void readTimer(Run& run, const char* keyword, WeeklyTimer& timer) {
  const KeywordTable& t = run.config.table;
  if (!findRow(t, keyword)->present()) return;
  const std::string weekday = textOf(t, keyword, 0), time = textOf(t, keyword, 1);
  switch (parseWeeklyTimer(weekday, time, timer)) {
    case TimerWords::Ok:
      return;
    case TimerWords::BadWeekday:
      valueUnusable(run, keyword, weekday, kNoWeekday);
    case TimerWords::BadTime:
      valueUnusable(run, keyword, time, kNoTime);
  }
}

// Ends the run when the directory a keyword names cannot be used, naming
// the keyword, the path as written and the system's reason.
void checkDirectory(Run& run, const char* keyword, const std::string& path) {
  const std::string problem = run.host.directoryProblem(path);
  if (problem.empty()) return;
  endRun(run, kDirectoryUnusable,
         {run.state.configPath, keyword, writtenValue(run.config, keyword), problem});
}

// The same for the directory of a file a keyword names (none to check for
// a name in the current directory).
void checkFileDirectory(Run& run, const char* keyword, const std::string& path) {
  const std::string directory = path.substr(0, path.size() - lastPathComponent(path).size());
  if (!directory.empty()) checkDirectory(run, keyword, directory);
}

NodeAddress parseOrFail(Run& run, const std::string& text) {
  NodeAddress address;
  if (!parseAddress(text, address)) endRun(run, kBadAddress, {text, run.state.configPath});
  return address;
}

// A directory value ends in a separator: a backslash, or a slash for a path
// written with slashes only (a Linux path stays a Linux path).
void normaliseDirectory(std::string& path) {
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) {
    const bool slashes =
        path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
    path += slashes ? '/' : '\\';
  }
  toUpper(path);
}

// True when two directory values name one directory: equal texts, or texts
// that resolve to the same directory of this host.
bool sameDirectory(Host& host, const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::string pa = host.hostPath(a), pb = host.hostPath(b);
  while (pa.size() > 1 && pa.back() == '/') pa.pop_back();
  while (pb.size() > 1 && pb.back() == '/') pb.pop_back();
  return pa == pb;
}

// The run speaks the language the configuration file names (German when it
// names none) from the first line about that file on: its LANGUAGE line is
// looked for before the file is parsed, so that the file's own errors are
// told in it too. A LANGUAGE value that is not allowed leaves the locale's
// language, in which the error about it is told.
void speakConfiguredLanguage(const std::vector<std::string>& lines) {
  KeywordTable table = mainConfigTable(nullptr);
  ParseProblem problem;
  for (const std::string& line : lines) {
    const ParseResult result = parseKeywordLine(line, table, &problem);
    if (result != ParseResult::Done && result != ParseResult::Blank &&
        problem.keyword == "LANGUAGE")
      return;
  }
  const bool english = cp437EqualNoCase(textOf(table, "LANGUAGE"), "ENGLISH");
  setCatalogueLanguage(english ? Language::English : Language::German);
}

}  // namespace

std::string writtenValue(const Configuration& config, const char* keyword) {
  return textOf(config.table, keyword);
}

namespace {

// 1. The file itself, read into the keyword table.
void readConfigurationFile(Run& run) {
  Configuration& cfg = run.config;
  RunState& st = run.state;
  cfg.configPathAsWritten = st.configPath;
  toUpper(st.configPath);
  rememberUserSpelling(run.host, st.configPath, cfg.configPathAsWritten);
  cfg.table = mainConfigTable(&cfg.downlinkLines);
  readKeywordFile(run, st.configPath, cfg.table, 1, kReadingConfigStatus, speakConfiguredLanguage);
}

// 1. The values of the keywords, as written.
void takeKeywordValues(Configuration& cfg) {
  const KeywordTable& t = cfg.table;

  cfg.TYPE = textOf(t, "TYPE");
  cfg.ADRESS = textOf(t, "ADRESS");
  cfg.AKA = listTexts(t, "AKA", 0);
  cfg.NAME = textOf(t, "NAME");
  cfg.domainName = textOf(t, "DOMAIN");
  readWord(t, "DOMAIN", cfg.zoneNumber, 1);
  cfg.uplinkText = textOf(t, "UPLINK");
  cfg.uplinkPassword = textOf(t, "UPLINK", 1);
  cfg.uplinkSendName = textOf(t, "UPLINK", 2);
  readWord(t, "REJECT", cfg.REJECT);
  cfg.LISTFILE = optionalText(t, "LISTFILE");
  readFlag(t, "RELAX", cfg.RELAX);
  cfg.STATECHO = optionalText(t, "STATECHO");
  cfg.STATFILE = optionalText(t, "STATFILE");
  cfg.STATORIGIN = optionalText(t, "STATORIGIN");
  cfg.INBOUND = textOf(t, "INBOUND");
  cfg.TEMPLATE = textOf(t, "TEMPLATE");
  cfg.SEMAPHORE = optionalText(t, "SEMAPHORE");
  cfg.NLPATH = textOf(t, "NLPATH");
  cfg.NODELIST = textOf(t, "NODELIST");
  cfg.FILES = textOf(t, "FILES");
  cfg.NETMAIL = textOf(t, "NETMAIL");
  cfg.packerCommand = optionalText(t, "PACKER", 0);
  cfg.packerLetter = optionalText(t, "PACKER", 1);
  cfg.ARCHIVE = textOf(t, "ARCHIVE");
  cfg.BAD = textOf(t, "BAD");
  cfg.LOG = textOf(t, "LOG");
  cfg.HEADER = textOf(t, "HEADER");
  cfg.FOOTER = textOf(t, "FOOTER");
  cfg.FLAGS = textOf(t, "FLAGS");
  readFlag(t, "POINTS", cfg.POINTS);
  readFlag(t, "UNPUBLISHED", cfg.UNPUBLISHED);
  readFlag(t, "ERRCRASH", cfg.ERRCRASH);
  readFlag(t, "AUTOCRASH", cfg.AUTOCRASH);
  readFlag(t, "CC", cfg.CC);
  cfg.OUTBOUND = optionalText(t, "OUTBOUND");
  readWord(t, "KILL", cfg.KILL);
  readWord(t, "LOGTYPE", cfg.LOGTYPE);
  cfg.SECURE = optionalText(t, "SECURE");
  readFlag(t, "DUPECHECK", cfg.DUPECHECK);
  readFlag(t, "7BIT", cfg.SEVENBIT);
  readWord(t, "REMIND1", cfg.remind1[0], 0);
  readWord(t, "REMIND1", cfg.remind1[1], 1);
  readWord(t, "REMIND2", cfg.remind2[0], 0);
  readWord(t, "REMIND2", cfg.remind2[1], 1);
  cfg.PREECHO = optionalText(t, "PREECHO");
  cfg.PREFILE = optionalText(t, "PREFILE");
  cfg.PREORIGIN = optionalText(t, "PREORIGIN");
  readFlag(t, "SEPARATOR", cfg.SEPARATOR);
  readFlag(t, "FTS5000", cfg.FTS5000);
  readFlag(t, "NODEDIFF", cfg.NODEDIFF);
  cfg.DIFFPATH = optionalText(t, "DIFFPATH");
  readFlag(t, "QUIET", cfg.QUIET);
}

// 2. The macros that come from the configuration.
void setConfigurationMacros(Run& run) {
  Configuration& cfg = run.config;
  RunState& st = run.state;
  MacroTable& m = run.macros;
  m.set(TemplateMacro::MYNODE, cfg.ADRESS);
  m.set(TemplateMacro::MYNAME, cfg.NAME);
  m.set(TemplateMacro::DOMAIN, cfg.domainName);
  m.set(TemplateMacro::ZONE, formatText("%d", {Short(cfg.zoneNumber)}));
  m.set(TemplateMacro::DATE,
        formatText("%02d.%02d.%02d",
                   {Short(st.today.day), Short(st.today.month), Short(st.today.year)}));
  m.set(TemplateMacro::TIME,
        formatText("%02d:%02dh", {Short(st.startTime.hour), Short(st.startTime.minute)}));
  m.set(TemplateMacro::UPLINK, cfg.uplinkText);
  std::string upperType = cfg.TYPE;
  toUpper(upperType);
  m.set(TemplateMacro::TYPE, upperType);
}

// 3. The log level, read as the signed number it was written as.
void takeLogLevel(Run& run) {
  Configuration& cfg = run.config;
  uint16_t logLevel = 2;
  readWord(cfg.table, "LOGLEVEL", logLevel);
  const int level = static_cast<int16_t>(logLevel);
  cfg.LOGLEVEL = level < 1 ? 1 : level > 4 ? 4 : level;
  run.log.level = cfg.LOGLEVEL;
}

// 4. The log, in the character set asked for. A check of the setup writes
// none.
void openConfiguredLog(Run& run) {
  Configuration& cfg = run.config;
  RunState& st = run.state;
  const KeywordTable& t = cfg.table;
  const std::string charset = textOf(t, "LOGCHARSET");
  if (cp437EqualNoCase(charset, "UTF8") || cp437EqualNoCase(charset, "UTF-8"))
    cfg.logInUtf8 = true;
  else if (!charset.empty() && !cp437EqualNoCase(charset, "CP437"))
    valueUnusable(run, "LOGCHARSET", charset, kNoCharset);
  run.log.utf8 = cfg.logInUtf8;
  const std::string userLog = cfg.LOG;
  toUpper(cfg.LOG);
  rememberUserSpelling(run.host, cfg.LOG, userLog);
  checkFileDirectory(run, "LOG", cfg.LOG);
  if (!st.switches.checkOnly && !openLog(run, cfg.LOG, cfg.LOGTYPE))
    endRun(run, kOpenFailed, {cfg.LOG, Long(kLogOpenCode)});
  writeLog(run, kAlphaLog, 3);
  const uint64_t memory = run.host.freeMemory();
  writeLog(run, kStartLog, 2,
           {Long(memory > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int64_t>(memory))});
  writeLog(run, kConfigFileLog, 3, {st.configPath});
}

// 5 and 6. The downlinks.
void readDownlinks(Run& run) {
  Configuration& cfg = run.config;
  const KeywordTable& t = cfg.table;
  const std::vector<std::string> dlAddress = listTexts(t, "DOWNLINK", 0);
  const std::vector<std::string> dlPassword = listTexts(t, "DOWNLINK", 1);
  const std::vector<std::string> dlFile = listTexts(t, "DOWNLINK", 2);
  const std::vector<std::string> dlAnswer = listTexts(t, "DOWNLINK", 3);
  cfg.downlinks.clear();
  for (size_t i = 0; i < dlAddress.size(); ++i) {
    Downlink d;
    d.addressText = dlAddress[i];
    d.address = parseOrFail(run, d.addressText);
    d.password = i < dlPassword.size() ? dlPassword[i] : std::string();
    d.fileName = i < dlFile.size() ? dlFile[i] : std::string();
    toUpper(d.fileName);
    d.answerText = i < dlAnswer.size() ? dlAnswer[i] : std::string();
    if (!d.answerText.empty()) d.answerAddress = parseOrFail(run, d.answerText);
    cfg.downlinks.push_back(d);
  }
}

// 7 to 10. The coordinator's own addresses.
void readOwnAddresses(Run& run) {
  Configuration& cfg = run.config;
  cfg.mainAddress = parseOrFail(run, cfg.ADRESS);
  cfg.akaAddresses.clear();
  for (const std::string& aka : cfg.AKA) cfg.akaAddresses.push_back(parseOrFail(run, aka));
  cfg.uplinkAddress = parseOrFail(run, cfg.uplinkText);
  cfg.originAddress = cfg.OUTBOUND ? parseOrFail(run, *cfg.OUTBOUND) : cfg.mainAddress;
}

// 11 and 12. The timers: a word that gives no weekday or time is an error,
// never a timer silently off.
void readTimers(Run& run) {
  Configuration& cfg = run.config;
  readTimer(run, "AUTOSEND", cfg.autosend);
  readTimer(run, "PRESEND", cfg.presend);
}

// 13. The segment type.
void readSegmentType(Run& run) {
  Configuration& cfg = run.config;
  const RunState& st = run.state;
  toUpper(cfg.TYPE);
  bool known = false;
  for (int i = 0; i <= static_cast<int>(SegmentType::Node); ++i) {
    if (cfg.TYPE == segmentTypeName(static_cast<SegmentType>(i))) {
      cfg.segmentType = static_cast<SegmentType>(i);
      known = true;
    }
  }
  if (!known) endRun(run, kBadSegmentType, {st.configPath, cfg.TYPE});
}

// 14. The directories, normalised and checked.
void prepareDirectories(Run& run) {
  Configuration& cfg = run.config;
  const RunState& st = run.state;
  for (std::string* dir :
       {&cfg.INBOUND, &cfg.NETMAIL, &cfg.FILES, &cfg.BAD, &cfg.ARCHIVE, &cfg.NLPATH, &cfg.TEMPLATE})
    normaliseDirectory(*dir);
  if (cfg.DIFFPATH && !cfg.DIFFPATH->empty()) normaliseDirectory(*cfg.DIFFPATH);
  // Packets are named by appending to SECURE, so it gets its separator too
  // (without one a packet would land beside the directory); its letters
  // stay as written.
  if (cfg.SECURE && !cfg.SECURE->empty() && cfg.SECURE->back() != '\\' &&
      cfg.SECURE->back() != '/') {
    std::string upper = *cfg.SECURE;
    normaliseDirectory(upper);
    cfg.SECURE->push_back(upper.back());
  }

  // Every directory named is there and usable, before anything is touched.
  // Once the netmail and template directories are, a fatal error also
  // reaches the coordinator by netmail.
  checkDirectory(run, "NETMAIL", cfg.NETMAIL);
  checkDirectory(run, "TEMPLATE", cfg.TEMPLATE);
  run.netmailKnown = !st.switches.checkOnly;
  const std::pair<const char*, const std::string*> directories[] = {{"INBOUND", &cfg.INBOUND},
                                                                    {"FILES", &cfg.FILES},
                                                                    {"BAD", &cfg.BAD},
                                                                    {"ARCHIVE", &cfg.ARCHIVE},
                                                                    {"NLPATH", &cfg.NLPATH}};
  for (const auto& [keyword, path] : directories) checkDirectory(run, keyword, *path);
  if (cfg.SECURE && !cfg.SECURE->empty()) checkDirectory(run, "SECURE", *cfg.SECURE);
  if (cfg.DIFFPATH && !cfg.DIFFPATH->empty()) checkDirectory(run, "DIFFPATH", *cfg.DIFFPATH);
  const std::pair<const char*, const std::optional<std::string>*> files[] = {
      {"SEMAPHORE", &cfg.SEMAPHORE},
      {"LISTFILE", &cfg.LISTFILE},
      {"STATFILE", &cfg.STATFILE},
      {"PREFILE", &cfg.PREFILE}};
  for (const auto& [keyword, path] : files)
    if (*path && !(*path)->empty()) checkFileDirectory(run, keyword, **path);
}

// 15. Updates must never be archived where rejected ones or the nodelist lie.
void keepArchiveApart(Run& run) {
  Configuration& cfg = run.config;
  if (sameDirectory(run.host, cfg.ARCHIVE, cfg.BAD)) endRun(run, kBadIsArchive);
  if (sameDirectory(run.host, cfg.ARCHIVE, cfg.NLPATH)) endRun(run, kNodelistDirIsArchive);
}

// 16. The semaphore of the last run goes (not in a check of the setup).
void removeLastSemaphore(Run& run) {
  Configuration& cfg = run.config;
  const RunState& st = run.state;
  if (cfg.SEMAPHORE) {
    const std::string userSemaphore = *cfg.SEMAPHORE;
    toUpper(*cfg.SEMAPHORE);
    rememberUserSpelling(run.host, *cfg.SEMAPHORE, userSemaphore);
    if (!st.switches.checkOnly) run.host.remove(*cfg.SEMAPHORE);
  }
}

// 17. There must be a nodelist to start from.
void requireNodelist(Run& run) {
  Configuration& cfg = run.config;
  std::string userNodelist = cfg.NODELIST;
  toUpper(cfg.NODELIST);
  if (cfg.NODELIST.empty() || cfg.NODELIST.back() != '.') {
    cfg.NODELIST += '.';
    userNodelist += '.';
  }
  rememberUserSpelling(run.host, cfg.NODELIST, userNodelist);
  const std::string pattern = cfg.NLPATH + cfg.NODELIST + "*";
  const std::vector<std::string> names = run.host.find(pattern);
  if (names.empty()) endRun(run, kOpenFailed, {pattern, Long(2)});
  // Archives and work files alone are no list: the compile would end the
  // run after the updates were answered.
  if (chooseCurrentNodelist(names, lastPathComponent(cfg.NODELIST).size(), run.state.today) < 0)
    endRun(run, kOpenFailed, {pattern, Long(kNoNodelistNumberCode)});
}

}  // namespace

void readMainConfiguration(Run& run) {
  readConfigurationFile(run);     // 1
  takeKeywordValues(run.config);  // 1
  setConfigurationMacros(run);    // 2
  takeLogLevel(run);              // 3
  openConfiguredLog(run);         // 4
  readDownlinks(run);             // 5, 6
  readOwnAddresses(run);          // 7 to 10
  readTimers(run);                // 11, 12
  readSegmentType(run);           // 13
  prepareDirectories(run);        // 14
  keepArchiveApart(run);          // 15
  removeLastSemaphore(run);       // 16
  requireNodelist(run);           // 17
}

void readFlagDefinitions(Run& run) {
  toUpper(run.config.FLAGS);
  KeywordTable table = flagDefinitionsTable();
  readKeywordFile(run, run.config.FLAGS, table, 3, kReadingFlagsStatus);

  FlagDefinitions& defs = run.flags;
  defs.CALL = pairsOf(table, "CALL");
  defs.MAILER = pairsOf(table, "MAILER");
  defs.ENTRY = pairsOf(table, "ENTRY");
  defs.SPECIAL = pairsOf(table, "SPECIAL");
  defs.REPLACE = pairsOf(table, "REPLACE");
  defs.BAUD.clear();
  for (const KeywordValue& v : rowOf(table, "BAUD", 0).values) defs.BAUD.push_back(v.word);

  std::vector<std::pair<std::string, std::string>> logicLines;
  for (const FlagEntry& e : pairsOf(table, "LOGIC")) logicLines.emplace_back(e.flag, e.description);
  std::string failed;
  if (!buildLogicRules(logicLines, defs.LOGIC, failed)) endRun(run, kTooManyInclusions, {failed});
}

void deriveSettings(Run& run) {
  Configuration& cfg = run.config;
  if (!run.state.relaxSwitchGiven) run.state.switches.relaxedCheck = cfg.RELAX;
  if (!cfg.STATORIGIN) cfg.STATORIGIN = catalogueText(kStatisticsSubject);
  if (!cfg.PREORIGIN) cfg.PREORIGIN = catalogueText(kPreviewSubject);

  // The data file beside the configuration file keeps the user's spelling.
  cfg.dataFileName = dataFileNameFor(run.state.configPath);
  rememberUserSpelling(run.host, cfg.dataFileName, dataFileNameFor(cfg.configPathAsWritten));
}

}  // namespace zelk
