/*
 * Gives tests a host whose clock, started programs and I/O failures they control, while PosixHost
 * does the real file work below root_. Clock arithmetic turns the civil date into a day count and
 * back, and each change of the date recomputes the weekday. runProgram() calls a function the test
 * registered instead of starting a process. create(), writeAllowed() and readableBytes() apply the
 * failures a test has set.
 */
#include "host/fake_host.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace zelk {

namespace {

// Days since 1970-01-01 of a Gregorian date, and back.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so a leap day comes last and needs no case of its own: 1 January
  // 1980 becomes month index 10 of 1979 and gives day 3652.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing: the last day of an era, 146096, gives 145999 / 365 =
  // 399, where plain division would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Rounds down where C++ division rounds towards zero: -100 hundredths over a day gives -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int weekdayOf(int year, int month, int day) {
  int64_t days = daysFromCivil(year, month, day);
  return static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

FakeHost::FakeHost(const std::string& root)
    : PosixHost(withoutTrailingSlash(root)), root_(withoutTrailingSlash(root)) {
  date_.weekday = weekdayOf(date_.year, date_.month, date_.day);
}

void FakeHost::setClock(const Date& date, const TimeOfDay& time) {
  date_ = date;
  date_.weekday = weekdayOf(date.year, date.month, date.day);
  time_ = time;
}

void FakeHost::advanceSeconds(int64_t seconds) { advanceHundredths(seconds * 100); }

void FakeHost::advanceHundredths(int64_t hundredths) {
  const int64_t perDay = 24LL * 3600 * 100;
  int64_t inDay = ((time_.hour * 60LL + time_.minute) * 60 + time_.second) * 100 +
                  time_.hundredths + hundredths;
  // The day carry is taken before inDay is reduced: midnight minus 100 hundredths gives one day
  // back and 8639900, which is 23:59:59.00.
  int64_t days = daysFromCivil(date_.year, date_.month, date_.day) + floorDiv(inDay, perDay);
  inDay -= floorDiv(inDay, perDay) * perDay;
  civilFromDays(days, date_.year, date_.month, date_.day);
  date_.weekday = weekdayOf(date_.year, date_.month, date_.day);
  time_.hundredths = static_cast<int>(inDay % 100);
  inDay /= 100;
  time_.second = static_cast<int>(inDay % 60);
  inDay /= 60;
  time_.minute = static_cast<int>(inDay % 60);
  time_.hour = static_cast<int>(inDay / 60);
}

void FakeHost::setCurrentDirectory(const std::string& pathText) {
  PathContext context = pathContext();
  base_ = componentsBelow(root_, resolvePath(pathText, context));
}

void FakeHost::scriptProgram(const std::string& name, Program program) {
  programs_[name] = std::move(program);
}

ProcessResult FakeHost::runProgram(const std::vector<std::string>& argv) {
  // Recorded before the lookup, so calls() also lists runs that fail to start.
  calls_.push_back(argv);
  ProcessResult result;
  if (argv.empty()) {
    result.startError = ENOENT;
    return result;
  }
  auto it = programs_.find(argv[0]);
  if (it == programs_.end()) {
    // The whole argv[0] was tried first, so a script registered under a full path wins over one
    // for the bare name.
    size_t slash = argv[0].find_last_of("/\\");
    if (slash != std::string::npos) it = programs_.find(argv[0].substr(slash + 1));
  }
  if (it == programs_.end()) {
    result.startError = ENOENT;
    return result;
  }
  result.started = true;
  result.exitCode = it->second(argv);
  return result;
}

FileTime FakeHost::fileTime() {
  struct tm tm = {};
  tm.tm_year = date_.year - 1900;
  tm.tm_mon = date_.month - 1;
  tm.tm_mday = date_.day;
  tm.tm_hour = time_.hour;
  tm.tm_min = time_.minute;
  tm.tm_sec = time_.second;
  // A negative value lets mktime work out whether summer time applies.
  tm.tm_isdst = -1;
  FileTime t;
  t.kernelNow = false;
  t.seconds = static_cast<int64_t>(::mktime(&tm));
  t.nanoseconds = static_cast<int64_t>(time_.hundredths) * 10000000;
  return t;
}

std::unique_ptr<OutFile> FakeHost::create(const std::string& path, WriteMode mode) {
  std::string target = hostPath(path);
  const size_t slash = target.find_last_of('/');
  target.resize(slash == std::string::npos ? 0 : slash);
  for (std::string refused : refusedDirectories_) {
    while (refused.size() > 1 && refused.back() == '/') refused.pop_back();
    if (refused == target) return nullptr;
  }
  return PosixHost::create(path, mode);
}

bool FakeHost::writeAllowed() {
  ++writes_;
  if (writeObserver_) writeObserver_(writes_);
  // Counts down on each write: from 3, two writes pass and the third dies here, after the observer
  // has run and before the write limit is looked at.
  if (crashAt_ > 0 && --crashAt_ == 0) {
    ::kill(::getpid(), SIGKILL);
    ::_exit(128 + SIGKILL);  // not reached
  }
  // Negative means no limit; a limit of 2 lets two writes through, then refuses and counts each
  // later one.
  if (writesLeft_ < 0) return true;
  if (writesLeft_ == 0) {
    ++refused_;
    return false;
  }
  --writesLeft_;
  return true;
}

uint64_t FakeHost::readableBytes(const std::string& hostPath) {
  const auto limit = readLimits_.find(hostPath);
  return limit == readLimits_.end() ? UINT64_MAX : limit->second;
}

}  // namespace zelk
