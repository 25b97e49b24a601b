/*
 * Edits one line in memory and passes each change and each finished line to the hooks that a
 * concrete console overrides. Text runs from write() through finishLine() either into held_ or
 * straight on through putOut(). While holding_ is set the hooks stay silent, and release() or
 * finish() decides what becomes of the held lines. The cursor never lies beyond the end of line_,
 * which the choice between overwriting and appending in write() relies on.
 */
#include "host/console.h"

#include <unistd.h>

#include <cerrno>

#include "host/cp437.h"

namespace zelk {

void ScreenConsole::write(const std::string& cp437) {
  // Gathers the changes of one call, so that writing "abc" causes one redraw and not three.
  bool changed = false;
  for (char c : cp437) {
    switch (c) {
      case '\r':
        cursor_ = 0;
        changed = true;
        break;
      case '\n':
        if (changed) noteChange();
        finishLine();
        changed = false;
        break;
      case '\a':
        if (changed) noteChange();
        changed = false;
        if (holding_)
          heldBell_ = true;
        else
          bell();
        break;
      default:
        if (static_cast<size_t>(cursor_) < line_.size()) {
          line_[static_cast<size_t>(cursor_)] = c;
        } else {
          line_.push_back(c);
        }
        ++cursor_;
        changed = true;
        break;
    }
  }
  if (changed) noteChange();
}

void ScreenConsole::moveToColumn(int column) {
  if (column < 0) column = 0;
  if (static_cast<size_t>(column) > line_.size()) line_.resize(static_cast<size_t>(column), ' ');
  cursor_ = column;
  noteChange();
}

void ScreenConsole::clearToEnd() {
  if (static_cast<size_t>(cursor_) < line_.size()) line_.resize(static_cast<size_t>(cursor_));
  noteChange();
}

void ScreenConsole::release() {
  holding_ = false;
  std::vector<HeldLine> held;
  held.swap(held_);
  heldError_ = false;
  for (const HeldLine& line : held) putOut(line.text, line.error);
  // However many bells were held back, one rings, after the held lines are out.
  if (heldBell_) bell();
  heldBell_ = false;
  if (!line_.empty()) lineChanged();
}

void ScreenConsole::finish() {
  // Must come first: it moves the last line and its error mark into held_ and heldError_, which
  // then decide between writing and dropping.
  if (!line_.empty()) finishLine();
  if (!holding_) return;
  if (heldError_) {
    release();
  } else {
    held_.clear();
    heldBell_ = false;
    holding_ = false;
  }
}

void ScreenConsole::noteChange() {
  if (!holding_) lineChanged();
}

void ScreenConsole::putOut(const std::string& line, bool error) {
  lineFinished(line);
  if (error) errorLineFinished(line);
}

void ScreenConsole::finishLine() {
  std::string line;
  line.swap(line_);
  cursor_ = 0;
  // The mark belongs to the line that was unfinished when markError() was called, so it is taken
  // and cleared before the next line begins.
  const bool error = lineIsError_;
  lineIsError_ = false;
  if (holding_) {
    held_.push_back(HeldLine{std::move(line), error});
    heldError_ = heldError_ || error;
  } else {
    putOut(line, error);
  }
}

void StreamConsole::put(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // console write errors are ignored
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void StreamConsole::redraw() {
  const std::string& line = currentLine();
  std::string out = "\r" + cp437ToUtf8(line) + "\x1b[K";
  // Both sides count CP437 bytes, each of which becomes one character, so UTF-8 lengths play no
  // part here. Column 0 is reached by "\r" alone; terminals would read a count of 0 as 1.
  if (static_cast<size_t>(column()) < line.size()) {
    out += "\r";
    if (column() > 0) out += "\x1b[" + std::to_string(column()) + "C";
  }
  put(fd_, out);
}

void StreamConsole::lineChanged() {
  if (terminal_) redraw();
}

void StreamConsole::lineFinished(const std::string& line) {
  if (terminal_) {
    // The line is already drawn; a cursor left of its end must not cut it.
    put(fd_, "\r" + cp437ToUtf8(line) + "\x1b[K\n");
  } else {
    put(fd_, cp437ToUtf8(line) + "\n");
  }
}

void StreamConsole::errorLineFinished(const std::string& line) {
  if (!terminal_ && errorFd_ >= 0) put(errorFd_, cp437ToUtf8(line) + "\n");
}

void StreamConsole::bell() {
  if (terminal_) put(fd_, "\a");
}

}  // namespace zelk
