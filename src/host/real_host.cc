#include "host/real_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelk {

namespace {

struct tm localNow(long* nanoseconds) {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  ::localtime_r(&ts.tv_sec, &tm);
  if (nanoseconds) *nanoseconds = ts.tv_nsec;
  return tm;
}

// Standard error, to which lines that tell of a failure also go when
// standard output is no terminal; -1 when it is closed or leads to the
// same file or pipe as standard output (cron's mail would show them twice).
int errorCopyDescriptor() {
  struct stat out, err;
  if (::fstat(2, &err) != 0) return -1;
  if (::fstat(1, &out) == 0 && out.st_dev == err.st_dev && out.st_ino == err.st_ino) return -1;
  return 2;
}

}  // namespace

RealHost::RealHost() : PosixHost(""), console_(1, ::isatty(1) == 1, errorCopyDescriptor()) {
  ::signal(SIGPIPE, SIG_IGN);
}

RealHost::~RealHost() { console_.finish(); }

Date RealHost::today() {
  struct tm tm = localNow(nullptr);
  return Date{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_wday};
}

TimeOfDay RealHost::timeOfDay() {
  // The coarse clock, which the system stamps files by, is fine enough
  // for hundredths and cheaper to read: a run may log thousands of lines
  // a second.
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  // The local time is worked out once a second: a run logs many lines in
  // one.
  if (!timeKnown_ || ts.tv_sec != knownSecond_) {
    ::localtime_r(&ts.tv_sec, &knownTime_);
    knownSecond_ = ts.tv_sec;
    timeKnown_ = true;
  }
  return TimeOfDay{knownTime_.tm_hour, knownTime_.tm_min, knownTime_.tm_sec,
                   static_cast<int>(ts.tv_nsec / 10000000)};
}

std::vector<std::string> RealHost::currentDirectory() {
  // The program never changes its directory: it is asked once.
  if (currentDirectoryKnown_) return currentDirectory_;
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) {
      currentDirectory_ = componentsBelow("", buf.data());
      currentDirectoryKnown_ = true;
      return currentDirectory_;
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

ProcessResult RealHost::runProgram(const std::vector<std::string>& argv) {
  ProcessResult result;
  if (argv.empty() || argv[0].empty()) {
    result.startError = ENOENT;
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it unseen.
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) {
    result.startError = errno;
    return result;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    result.startError = errno;
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return result;
  }
  if (pid == 0) {
    ::close(pipefd[0]);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(args[0], args.data());
    int err = errno;
    ssize_t ignored = ::write(pipefd[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::close(pipefd[1]);
  int childErr = 0;
  ssize_t got;
  do {
    got = ::read(pipefd[0], &childErr, sizeof childErr);
  } while (got < 0 && errno == EINTR);
  ::close(pipefd[0]);

  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);

  if (got == static_cast<ssize_t>(sizeof childErr)) {
    result.startError = childErr;
    return result;
  }
  if (w < 0) {
    result.startError = errno;
    return result;
  }
  result.started = true;
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

std::string RealHost::environmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

uint64_t RealHost::freeMemory() {
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        std::fclose(f);
        return static_cast<uint64_t>(kb) * 1024;
      }
    }
    std::fclose(f);
  }
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return 0;
  return static_cast<uint64_t>(info.freeram) * info.mem_unit;
}

}  // namespace zelk
