// The log file: one line per event with a level, filtered by LOGLEVEL, in
// the short or the dated format.
#include <array>

#include "common/text.h"
#include "host/cp437.h"
#include "run/catalogue.h"
#include "run/run.h"

namespace zelk {

namespace {

// The character that opens a line of each level.
char levelCharacter(int level) {
  static const char kChars[] = {'!', '#', '+', '-', '$'};
  return level >= 0 && level <= 4 ? kChars[level] : '$';
}

// A phase that logs much (a duplicate line at level 3 for every entry of a
// large update) writes its lines in blocks of about this size.
constexpr size_t kLogBlock = 64 * 1024;

}  // namespace

bool openLog(Run& run, const std::string& path, int lineType) {
  run.log.file = run.host.create(path, WriteMode::Append);
  if (!run.log.file) return false;
  run.log.type = lineType;
  if (lineType == 2) {
    run.log.pending += "\n";
  } else {
    const Date& d = run.state.today;
    run.log.pending += formatText("\n----------  %s, %2d%c%s '%2d  %s\n",
                                  {weekdayAbbrev(d.weekday), Short(d.day), Char('.'),
                                   monthName(d.month), Short(d.year % 100), kVersionText});
  }
  flushLog(run);
  return true;
}

namespace {

// Puts the two digits of n at p.
void putTwoDigits(char* p, int n) {
  p[0] = static_cast<char>('0' + n / 10 % 10);
  p[1] = static_cast<char>('0' + n % 10);
}

// Appends the start of a line of the level (its level character, the time
// and, in the dated format, the date) to what is gathered.
void startLogLine(Run& run, int level) {
  const TimeOfDay t = run.host.timeOfDay();
  LogState& log = run.log;
  std::string& out = log.pending;
  // Built in place at the end of what is gathered: a run may log a line
  // for each of many thousand lines of an update, most of them in the same
  // second at the same level.
  const Date& today = run.state.today;
  const std::array<int, 6> made = {level,      log.type,
                                   today.year, today.month,
                                   today.day,  (t.hour * 60 + t.minute) * 60 + t.second};
  if (made != log.lineStartFor) {
    std::string& text = log.lineStart;
    text.clear();
    if (log.type == 2) {
      appendFormatted(text, "%c %02d %s ",
                      {Char(levelCharacter(level)), Short(run.state.today.day),
                       monthAbbrev(run.state.today.month)});
    } else {
      text += static_cast<char>(levelCharacter(level));
      text += ' ';
    }
    char time[] = "hh:mm:ss";
    putTwoDigits(time, t.hour);
    putTwoDigits(time + 3, t.minute);
    putTwoDigits(time + 6, t.second);
    text.append(time, sizeof time - 1);
    text += log.type == 2 ? " Zelk " : "  ";
    log.lineStartFor = made;
  }
  out += log.lineStart;
}

// Ends the line, writing out what is gathered once it is a block.
void endLogLine(Run& run) {
  run.log.pending += '\n';
  if (run.log.pending.size() >= kLogBlock) flushLog(run);
}

void writeLogLine(Run& run, int entry, int level, const FormatArg* args, size_t count) {
  std::string& out = run.log.pending;
  const size_t start = out.size();
  startLogLine(run, level);
  // Names and texts from outside never begin a line of their own.
  try {
    const std::string& text = catalogueText(entry);
    if (safeToShowAlready(args, count))
      appendFormatted(out, text, args, count);
    else
      appendFormatted(out, text, safeToShow(FormatArgs(args, args + count)));
  } catch (const FormatError&) {
    out.resize(start);
    throw;
  }
  endLogLine(run);
}

}  // namespace

bool logsLevel(const Run& run, int level) { return run.log.file && level <= run.log.level; }

QuickLogLine::QuickLogLine(int entry) : entry_(entry) {
  const std::string& text = catalogueText(entry);
  const size_t at = text.find('%');
  if (at == std::string::npos || text.compare(at, 2, "%s") != 0 ||
      text.find('%', at + 2) != std::string::npos)
    return;
  before_ = text.substr(0, at);
  after_ = text.substr(at + 2);
  quick_ = true;
}

void QuickLogLine::write(Run& run, int level, const std::string& text) const {
  if (!logsLevel(run, level)) return;
  const FormatArg arg(text);
  if (!quick_ || !safeToShowAlready(&arg, 1)) {
    writeLog(run, entry_, level, {arg});
    return;
  }
  startLogLine(run, level);
  std::string& out = run.log.pending;
  out += before_;
  out += text;
  out += after_;
  endLogLine(run);
}

void writeLog(Run& run, int entry, int level, const FormatArgs& args) {
  if (!logsLevel(run, level)) return;
  writeLogLine(run, entry, level, args.data(), args.size());
}

void writeLog(Run& run, int entry, int level, std::initializer_list<FormatArg> args) {
  if (!logsLevel(run, level)) return;
  writeLogLine(run, entry, level, args.begin(), args.size());
}

void flushLog(Run& run) {
  if (!run.log.file || run.log.pending.empty()) return;
  // Write errors on the log are ignored.
  run.log.file->write(run.log.utf8 ? cp437ToUtf8(run.log.pending) : run.log.pending);
  run.log.pending.clear();
}

void closeLog(Run& run) {
  flushLog(run);
  if (run.log.file) run.log.file->commit();
  run.log.file.reset();
}

}  // namespace zelk
