/*
 * Runs the zelk program in a child process so that tests can check its output files and exit code.
 * Both start functions go through one fork-and-exec routine: the child sets up its directory,
 * output, size limit and locale, then replaces itself with the program, while the parent gets the
 * pid back at once. The caller hands that pid to exitCodeOf, which blocks until the child has
 * ended.
 */
#include "program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_tree.h"

namespace zelk::testing {

std::string programPath(const char* name, const char* built) {
  const char* dir = std::getenv("ZELK_BIN_DIR");
  return dir ? std::string(dir) + "/" + name : std::string(built);
}

const std::string& zelkBinary() {
  static const std::string path = programPath("zelk", ZELK_BINARY);
  return path;
}

std::string installPrefix() {
  const char* dir = std::getenv("ZELK_BIN_DIR");
  return dir ? std::string(dir) + "/.." : std::string();
}

std::string exampleDir() {
  const std::string prefix = installPrefix();
  return prefix.empty() ? sourceDir() + "/examples" : prefix + "/share/zelk/examples";
}

namespace {

pid_t start(const std::string& dir, const std::vector<std::string>& args, const std::string& out,
            const std::string& err, const std::vector<std::string>& prefix, uint64_t sizeLimit) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Relative `out` and `err` paths resolve against `dir`, since the change of directory comes
    // first. _exit skips the exit handlers and stdio buffers copied from the test process.
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    if (err.empty()) {
      // Sharing one open file gives both streams one write position, so neither overwrites the
      // other.
      dup2(fd, 2);
    } else {
      const int efd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(efd, 2);
    }
    if (sizeLimit > 0) {
      // An ignored signal stays ignored across exec, so the setting reaches the program.
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {static_cast<rlim_t>(sizeLimit), static_cast<rlim_t>(sizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // A German locale, as the coordinator of the example has; a test that
    // wants another sets it through `prefix` (env).
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "de_DE.UTF-8", 1);
    std::vector<char*> argv;
    // With the prefix {"env", "LANG=C"} the command is env, LANG=C, zelk's path, then `args`;
    // execvp looks env up in PATH.
    for (const std::string& p : prefix) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(const_cast<char*>(zelkBinary().c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

pid_t startZelk(const std::string& dir, const std::vector<std::string>& args,
                const std::string& out, const std::vector<std::string>& prefix,
                uint64_t sizeLimit) {
  return start(dir, args, out, "", prefix, sizeLimit);
}

pid_t startZelkApart(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& out, const std::string& err,
                     const std::vector<std::string>& prefix) {
  return start(dir, args, out, err, prefix, 0);
}

int exitCodeOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zelk::testing
