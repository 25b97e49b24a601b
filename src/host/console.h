// The console's virtual screen line and the ways it reaches the user.
//
// ScreenConsole keeps the current screen line (CP437) and its cursor and
// interprets what is written to it; the concrete consoles decide what
// becomes of a line: StreamConsole draws it on a file descriptor (live on a
// terminal, once per finished line elsewhere), FakeConsole records it.
#ifndef ZELK_HOST_CONSOLE_H_
#define ZELK_HOST_CONSOLE_H_

#include <string>
#include <vector>

#include "host/host.h"

namespace zelk {

class ScreenConsole : public Console {
 public:
  void write(const std::string& cp437) override;
  int column() const override { return cursor_; }
  void moveToColumn(int column) override;
  void clearToEnd() override;
  void holdBack() override { holding_ = true; }
  void release() override;
  void markError() override { lineIsError_ = true; }
  // Finishes a non-empty unfinished line as "\n" would; an empty one is
  // dropped. Then what is held back is written or dropped (see Console).
  void finish() override;

  // The current (unfinished) screen line as it stands.
  const std::string& currentLine() const { return line_; }

 protected:
  // The line or the cursor changed (after a whole write or cursor move).
  virtual void lineChanged() {}
  // The current line is finished as it stands; a new empty one follows.
  virtual void lineFinished(const std::string& line) = 0;
  // A finished line marked as an error, after lineFinished() got it.
  virtual void errorLineFinished(const std::string& line) { (void)line; }
  // Byte 7 was written.
  virtual void bell() {}

 private:
  struct HeldLine {
    std::string text;
    bool error = false;
  };

  void finishLine();
  void noteChange();
  void putOut(const std::string& line, bool error);

  std::string line_;
  int cursor_ = 0;
  bool lineIsError_ = false;
  bool holding_ = false;
  bool heldError_ = false;
  bool heldBell_ = false;
  std::vector<HeldLine> held_;
};

// A console on a file descriptor (standard output). On a terminal the line
// is redrawn after every change ("\r", the line, clear to end of line, the
// cursor put back) and the bell is written; elsewhere each finished line is
// written once as it finally stands, followed by "\n", without escape codes
// or bells. Text goes out as UTF-8; write errors are ignored.
//
// Off a terminal a line marked as an error is also written to `errorFd`
// (standard error), when that is given (not -1).
class StreamConsole : public ScreenConsole {
 public:
  StreamConsole(int fd, bool terminal, int errorFd = -1)
      : fd_(fd), terminal_(terminal), errorFd_(errorFd) {}

 protected:
  void lineChanged() override;
  void lineFinished(const std::string& line) override;
  void errorLineFinished(const std::string& line) override;
  void bell() override;

 private:
  void redraw();
  void put(int fd, const std::string& bytes);

  int fd_;
  bool terminal_;
  int errorFd_;
};

// A console for tests: it records every finished line that was written
// (CP437, without the line end), those marked as errors once more, and
// counts the bells.
class FakeConsole : public ScreenConsole {
 public:
  // The finished lines in order.
  const std::vector<std::string>& lines() const { return lines_; }
  // The finished lines marked as errors, in order.
  const std::vector<std::string>& errorLines() const { return errorLines_; }
  // How often the bell was rung.
  int bells() const { return bells_; }

 protected:
  void lineFinished(const std::string& line) override { lines_.push_back(line); }
  void errorLineFinished(const std::string& line) override { errorLines_.push_back(line); }
  void bell() override { ++bells_; }

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> errorLines_;
  int bells_ = 0;
};

}  // namespace zelk

#endif  // ZELK_HOST_CONSOLE_H_
