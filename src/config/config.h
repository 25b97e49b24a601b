// The main configuration: its keyword table, the values read from it and
// the settings derived from them, kept for the whole run.
#ifndef ZELK_CONFIG_CONFIG_H_
#define ZELK_CONFIG_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/address.h"
#include "config/keyword_file.h"

namespace zelk {

class Host;
struct Run;

// The coordinator's place in the hierarchy (the TYPE keyword).
enum class SegmentType { Master = 0, Zone = 1, Region = 2, Net = 3, Hub = 4, Node = 5 };

// The names of the segment types as TYPE takes them ("MASTER" .. "NODE").
const char* segmentTypeName(SegmentType type);

// One DOWNLINK line.
struct Downlink {
  std::string addressText;  // as written
  NodeAddress address;
  std::string password;    // empty when not given
  std::string fileName;    // fixed update file name without extension, upper case; may be empty
  std::string answerText;  // answer address as written; empty when not given
  std::optional<NodeAddress> answerAddress;
};

// A weekly time (AUTOSEND, PRESEND).
struct WeeklyTimer {
  bool on = false;
  int weekday = 0;  // 0 = Sunday .. 6 = Saturday
  uint8_t hour = 0;
  uint8_t minute = 0;
};

// The values of the configuration. Texts are CP437; directory values end in
// a separator once phase 1 has normalised them. Absent optional values are
// std::nullopt; a parameter given empty is the empty text.
struct Configuration {
  KeywordTable table;
  std::string configPathAsWritten;  // the configuration path before it was upper-cased
  uint16_t downlinkLines = 0;       // counter of the DOWNLINK rows

  std::string TYPE;    // upper case after phase 1
  std::string ADRESS;  // as written (MYNODE macro)
  std::vector<std::string> AKA;
  std::string NAME;
  std::string domainName;           // DOMAIN, first value
  uint16_t zoneNumber = 0;          // DOMAIN, second value
  std::string uplinkText;           // UPLINK, first value
  std::string uplinkPassword;       // UPLINK, second value (may be empty)
  std::string uplinkSendName;       // UPLINK, third value (may be empty)
  std::vector<Downlink> downlinks;  // DOWNLINK lines in configuration order
  uint16_t REJECT = 0;
  std::optional<std::string> LISTFILE;
  bool RELAX = false;
  std::optional<std::string> STATECHO;
  std::optional<std::string> STATFILE;
  std::optional<std::string> STATORIGIN;
  std::string INBOUND;
  std::string TEMPLATE;
  std::optional<std::string> SEMAPHORE;
  std::string NLPATH;
  std::string NODELIST;  // upper case, ending in a full stop after phase 1
  std::string FILES;
  std::string NETMAIL;
  std::optional<std::string> packerCommand;  // PACKER, first value
  std::optional<std::string> packerLetter;   // PACKER, second value
  std::string ARCHIVE;
  std::string BAD;
  std::string LOG;
  std::string HEADER;
  std::string FOOTER;
  std::string FLAGS;
  bool POINTS = true;
  bool UNPUBLISHED = true;
  bool ERRCRASH = true;
  bool AUTOCRASH = true;
  bool CC = false;
  std::optional<std::string> OUTBOUND;
  uint16_t KILL = 3;
  int LOGLEVEL = 2;  // brought into 1..4
  uint16_t LOGTYPE = 1;
  std::optional<std::string> SECURE;
  bool DUPECHECK = true;
  bool SEVENBIT = true;  // the 7BIT keyword
  uint16_t remind1[2] = {0, 0};
  uint16_t remind2[2] = {0, 0};
  std::optional<std::string> PREECHO;
  std::optional<std::string> PREFILE;
  std::optional<std::string> PREORIGIN;
  bool SEPARATOR = true;
  // Today's field rules for the phone and the flags of an update (FTS-5000
  // and FTS-5001: Internet flags with values, user flags) instead of the
  // dial-up ones.
  bool FTS5000 = false;
  // The weekly nodediff: a MASTER writes NODEDIFF.nnn beside each list of
  // a new day; below MASTER a received one (in DIFFPATH, else NLPATH) is
  // applied to the current list.
  bool NODEDIFF = false;
  std::optional<std::string> DIFFPATH;  // a directory: ends in a separator after phase 1
  // Nothing on the console unless something failed (as -Q).
  bool QUIET = false;
  // The log is written in UTF-8 (LOGCHARSET UTF8) instead of CP437.
  bool logInUtf8 = false;

  // Derived settings.
  NodeAddress mainAddress;
  std::vector<NodeAddress> akaAddresses;
  NodeAddress uplinkAddress;
  NodeAddress originAddress;  // OUTBOUND, else the main address
  SegmentType segmentType = SegmentType::Master;
  WeeklyTimer autosend;
  WeeklyTimer presend;
  std::string dataFileName;  // the configuration path with "DAT" for its last three characters
};

// The directory echomail packets are written to: SECURE when it is set and
// not empty (the configuration phase has closed it with a separator),
// otherwise INBOUND.
std::string packetDirectory(const Configuration& config);

// The directory received nodediffs are looked for in: DIFFPATH when it is
// set and not empty, otherwise NLPATH.
std::string nodediffDirectory(const Configuration& config);

// The keyword table of the main configuration, in its fixed order (the
// order decides abbreviated keywords).
KeywordTable mainConfigTable(uint16_t* downlinkCounter);

// A keyword's first value as the configuration file has it (before any
// upper-casing or separator); empty when the keyword is not given.
std::string writtenValue(const Configuration& config, const char* keyword);

// A file beside another named by its last three characters replaced by a
// three-letter extension (in lower case when those characters held a
// lower-case letter); a name shorter than three characters gets a full stop
// and the extension appended.
std::string siblingFileName(const std::string& path, const std::string& extension);

// The data file that belongs to a configuration file ("ZELK.INI" gives
// "ZELK.DAT").
std::string dataFileNameFor(const std::string& configPath);

// Tells the host the spelling the user wrote for a name the program
// upper-cases, so that a file created under it keeps that spelling (last
// components of both texts).
void rememberUserSpelling(Host& host, const std::string& programText, const std::string& userText);

// What a weekly timer's words gave.
enum class TimerWords { Ok, BadWeekday, BadTime };

// Reads a weekly timer from a weekday word (English or German name, or any
// beginning of one; the empty word begins every name) and a time word: the
// hour (0 to 23, one or two digits), then optionally one character other
// than a digit and the minute (0 to 59, up to two digits): "20:30",
// "20.30", "20h30", "8"; the empty word is 00:00. A weekday word that
// begins no name gives BadWeekday, a time word of another form BadTime; the
// timer is then off.
TimerWords parseWeeklyTimer(const std::string& weekdayWord, const std::string& timeWord,
                            WeeklyTimer& timer);

}  // namespace zelk

#endif  // ZELK_CONFIG_CONFIG_H_
