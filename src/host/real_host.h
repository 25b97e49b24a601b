// The host of a real run: the system clock in local time, standard output
// as the console, programs started with fork and execvp, files relative to
// the process's current directory.
#ifndef ZELK_HOST_REAL_HOST_H_
#define ZELK_HOST_REAL_HOST_H_

#include <time.h>

#include <string>
#include <vector>

#include "host/console.h"
#include "host/posix_host.h"

namespace zelk {

class RealHost : public PosixHost {
 public:
  // Also makes a closed standard output harmless: SIGPIPE is ignored for the
  // run (and restored to its default in started programs).
  RealHost();
  ~RealHost() override;

  Date today() override;
  TimeOfDay timeOfDay() override;
  Console& console() override { return console_; }
  // Runs argv[0] (looked up along PATH) with the arguments, without a shell,
  // and waits for it. Not started (with the system error, ENOENT for a
  // program not found) when argv is empty, fork fails or exec fails.
  ProcessResult runProgram(const std::vector<std::string>& argv) override;
  // MemAvailable of /proc/meminfo; the free memory of sysinfo() without it.
  uint64_t freeMemory() override;
  std::string environmentValue(const std::string& name) override;

  FileTime fileTime() override { return FileTime{}; }

 protected:
  std::vector<std::string> currentDirectory() override;

 private:
  StreamConsole console_;
  bool currentDirectoryKnown_ = false;
  bool timeKnown_ = false;
  time_t knownSecond_ = 0;
  struct tm knownTime_ = {};
  std::vector<std::string> currentDirectory_;
};

}  // namespace zelk

#endif  // ZELK_HOST_REAL_HOST_H_
