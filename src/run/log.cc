// The log file: one line per event with a level, filtered by LOGLEVEL, in
// the short or the dated format.
#include <array>
#include <system_error>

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
// large update) writes its lines in blocks of about this size, on a thread
// of their own.
constexpr size_t kLogBlock = 256 * 1024;

}  // namespace

LogBlocks::~LogBlocks() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool LogBlocks::writeLater(OutFile& file, std::string& lines, bool utf8) {
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { write(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    block_.swap(lines);
    file_ = &file;
    utf8_ = utf8;
    busy_ = true;
  }
  lines.clear();
  changed_.notify_all();
  return true;
}

void LogBlocks::finish() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void LogBlocks::write() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    if (!busy_) return;
    lock.unlock();
    file_->write(utf8_ ? cp437ToUtf8(block_) : block_);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

bool openLog(Run& run, const std::string& path, int lineType) {
  run.log.blocks.finish();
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

// Ends the line, handing what is gathered over to be written once it is a
// block.
void endLogLine(Run& run) {
  LogState& log = run.log;
  log.pending += '\n';
  if (log.pending.size() < kLogBlock || !log.file) return;
  if (!log.blocks.writeLater(*log.file, log.pending, log.utf8)) flushLog(run);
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
  run.log.blocks.finish();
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
