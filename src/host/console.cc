#include "host/console.h"

#include <unistd.h>

#include <cerrno>

#include "host/cp437.h"

namespace zelk {

void ScreenConsole::write(const std::string& cp437) {
  bool changed = false;
  for (char c : cp437) {
    switch (c) {
      case '\r':
        cursor_ = 0;
        changed = true;
        break;
      case '\n':
        if (changed) lineChanged();
        finishLine();
        changed = false;
        break;
      case '\a':
        if (changed) lineChanged();
        changed = false;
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
  if (changed) lineChanged();
}

void ScreenConsole::moveToColumn(int column) {
  if (column < 0) column = 0;
  if (static_cast<size_t>(column) > line_.size()) line_.resize(static_cast<size_t>(column), ' ');
  cursor_ = column;
  lineChanged();
}

void ScreenConsole::clearToEnd() {
  if (static_cast<size_t>(cursor_) < line_.size()) line_.resize(static_cast<size_t>(cursor_));
  lineChanged();
}

void ScreenConsole::finish() {
  if (!line_.empty()) finishLine();
}

void ScreenConsole::finishLine() {
  std::string line;
  line.swap(line_);
  cursor_ = 0;
  lineFinished(line);
}

void StreamConsole::put(const std::string& bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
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
  if (static_cast<size_t>(column()) < line.size()) {
    out += "\r";
    if (column() > 0) out += "\x1b[" + std::to_string(column()) + "C";
  }
  put(out);
}

void StreamConsole::lineChanged() {
  if (terminal_) redraw();
}

void StreamConsole::lineFinished(const std::string& line) {
  if (terminal_) {
    // The line is already drawn; a cursor left of its end must not cut it.
    put("\r" + cp437ToUtf8(line) + "\x1b[K\n");
  } else {
    put(cp437ToUtf8(line) + "\n");
  }
}

void StreamConsole::bell() {
  if (terminal_) put("\a");
}

}  // namespace zelk
