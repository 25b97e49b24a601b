#include "nodelist/nodediff.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "host/host.h"
#include "nodelist/crc16.h"

namespace zelk {

namespace {

// Bytes read from a file at a time.
constexpr size_t kReadBlock = 262144;
// Bytes of output gathered before they are handed to the file.
constexpr size_t kWriteBlock = 262144;

// Where the lists part, the walk looks for the place they meet again up to
// this many lines ahead (in both together), and takes a place where this
// many lines are equal (so that a separator line alone does not bring
// them together at the wrong place).
constexpr size_t kFarthestResync = 4000;
constexpr size_t kResyncRun = 3;
// The pairing by unique lines goes this deep into the lines between pairs.
constexpr int kDeepestPairing = 4;
// The shortest edit is sought up to this many edits, and only as far as
// (lines of the gap) x (edits) stays within the work budget; a gap that
// needs more is deleted and added whole.
constexpr long kMostEdits = 1000;
constexpr long kEditWork = 50000000;

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

// A file's output gathered in large blocks.
class BlockOutput {
 public:
  BlockOutput(OutFile& out, NodelistChecksum* checksum) : out_(out), checksum_(checksum) {
    buffer_.reserve(kWriteBlock);
  }
  void put(const char* text, size_t n) {
    buffer_.append(text, n);
    if (buffer_.size() >= kWriteBlock) flush();
  }
  void put(const std::string& text) { put(text.data(), text.size()); }
  bool flush() {
    if (buffer_.empty()) return ok_;
    if (checksum_) checksum_->add(buffer_.data(), buffer_.size());
    if (ok_ && !out_.write(buffer_)) ok_ = false;
    buffer_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  OutFile& out_;
  NodelistChecksum* checksum_;
  std::string buffer_;
  bool ok_ = true;
};

void putCommand(BlockOutput& out, char letter, uint32_t count) {
  char text[16];
  size_t n = 0;
  text[n++] = letter;
  char digits[10];
  size_t d = 0;
  do {
    digits[d++] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count > 0);
  while (d > 0) text[n++] = digits[--d];
  text[n++] = '\r';
  text[n++] = '\n';
  out.put(text, n);
}

// A nodediff's line read as a command.
enum class CommandLine { Command, End, Invalid };

CommandLine parseCommand(const char* text, size_t n, EditKind& kind, uint32_t& count) {
  if (n > 0 && text[0] == '\x1A') return CommandLine::End;
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
  if (n < 2) return CommandLine::Invalid;
  switch (text[0]) {
    case 'A':
      kind = EditKind::Add;
      break;
    case 'C':
      kind = EditKind::Copy;
      break;
    case 'D':
      kind = EditKind::Delete;
      break;
    default:
      return CommandLine::Invalid;
  }
  size_t i = 1;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t digits = i;
  uint64_t value = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > 0x7FFFFFFF) return CommandLine::Invalid;
  }
  if (i == digits) return CommandLine::Invalid;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i != n) return CommandLine::Invalid;
  count = static_cast<uint32_t>(value);
  return CommandLine::Command;
}

// The difference of two sequences of line hashes.
class Differ {
 public:
  Differ(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, EditScript& out)
      : a_(a), b_(b), out_(out) {}

  // Matches a[a0, a1) with b[b0, b1) in one walk along both: equal lines
  // are copied; where they part, the nearest place where they meet again
  // (the fewest lines passed over in both, with kResyncRun equal lines
  // there) ends a gap that is matched by the shortest edit. Where they do
  // not meet again within kFarthestResync lines, the rest is paired by
  // its unique lines.
  void walk(size_t a0, size_t a1, size_t b0, size_t b1, int depth) {
    size_t i = a0, j = b0;
    for (;;) {
      size_t run = 0;
      while (i + run < a1 && j + run < b1 && a_[i + run] == b_[j + run]) ++run;
      out_.push(EditKind::Copy, run);
      i += run;
      j += run;
      if (i == a1 || j == b1) {
        out_.push(EditKind::Delete, a1 - i);
        out_.push(EditKind::Add, b1 - j);
        return;
      }
      size_t di = 0, dj = 0;
      if (!meetAgain(i, a1, j, b1, di, dj)) {
        paired(i, a1, j, b1, depth);
        return;
      }
      gap(i, i + di, j, j + dj);
      i += di;
      j += dj;
    }
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  static constexpr uint32_t kMany = 0xFFFFFFFE;      // as a new line's index: more than one
  static constexpr uint32_t kRepeated = 0x80000000;  // on an old line's index: more than one
  static constexpr uint32_t kIndex = 0x7FFFFFFF;

  struct Pair {
    uint32_t a;
    uint32_t b;
  };

  // The nearest (di + dj the least) place after a[i] != b[j] where
  // a[i + di] and b[j + dj] begin kResyncRun equal lines (fewer where
  // either sequence ends), or where both end.
  bool meetAgain(size_t i, size_t a1, size_t j, size_t b1, size_t& di, size_t& dj) const {
    const size_t farthest = std::min(kFarthestResync, (a1 - i) + (b1 - j));
    for (size_t d = 1; d <= farthest; ++d) {
      const size_t from = d > b1 - j ? d - (b1 - j) : 0;
      const size_t to = std::min(d, a1 - i);
      for (size_t x = from; x <= to; ++x) {
        const size_t p = i + x, q = j + d - x;
        if (p == a1 || q == b1) {
          if (p == a1 && q == b1) {
            di = x;
            dj = d - x;
            return true;
          }
          continue;
        }
        if (a_[p] != b_[q]) continue;
        size_t k = 1;
        while (k < kResyncRun && p + k < a1 && q + k < b1 && a_[p + k] == b_[q + k]) ++k;
        if (k == kResyncRun || p + k == a1 || q + k == b1) {
          di = x;
          dj = d - x;
          return true;
        }
      }
    }
    return false;
  }

  // A gap between two runs of equal lines.
  void gap(size_t a0, size_t a1, size_t b0, size_t b1) {
    if (a0 == a1 || b0 == b1 || !shortestEdit(a0, a1, b0, b1)) {
      out_.push(EditKind::Delete, a1 - a0);
      out_.push(EditKind::Add, b1 - b0);
    }
  }

  // The lines of a[a0, a1) and b[b0, b1) paired by the lines unique in
  // both, the lines between two pairs walked again.
  void paired(size_t a0, size_t a1, size_t b0, size_t b1, int depth) {
    const size_t n = a1 - a0, m = b1 - b0;
    if (n > 0 && m > 0 && depth < kDeepestPairing && a1 <= kIndex && b1 < kMany) {
      std::vector<Pair> anchors = pairedLines(a0, a1, b0, b1);
      if (!anchors.empty()) {
        size_t pa = a0, pb = b0;
        for (const Pair& p : anchors) {
          walk(pa, p.a, pb, p.b, depth + 1);
          out_.push(EditKind::Copy, 1);
          pa = p.a + size_t{1};
          pb = p.b + size_t{1};
        }
        walk(pa, a1, pb, b1, depth + 1);
        return;
      }
    }
    gap(a0, a1, b0, b1);
  }

  // The lines that occur once in a[a0, a1) and once in b[b0, b1), paired,
  // and of those the longest chain in the same order in both.
  std::vector<Pair> pairedLines(size_t a0, size_t a1, size_t b0, size_t b1) {
    std::vector<Pair> pairs;
    {
      // Open addressing over the old lines: each slot the index of an old
      // line (its hash read from a_) and the index of the new line with
      // that hash.
      const size_t slots = (a1 - a0) + (a1 - a0) / 2 + 16;
      std::vector<Pair> table(slots, Pair{kEmpty, kEmpty});
      auto home = [slots](uint64_t h) {
        return static_cast<size_t>((static_cast<unsigned __int128>(mix(h)) * slots) >> 64);
      };
      auto find = [&](uint64_t h) -> Pair* {
        for (size_t s = home(h);; s = s + 1 == slots ? 0 : s + 1) {
          Pair& slot = table[s];
          if (slot.a == kEmpty || a_[slot.a & kIndex] == h) return &slot;
        }
      };
      for (size_t i = a0; i < a1; ++i) {
        Pair* slot = find(a_[i]);
        if (slot->a == kEmpty)
          slot->a = static_cast<uint32_t>(i);
        else
          slot->a |= kRepeated;
      }
      for (size_t j = b0; j < b1; ++j) {
        Pair* slot = find(b_[j]);
        if (slot->a == kEmpty) continue;
        slot->b = slot->b == kEmpty ? static_cast<uint32_t>(j) : kMany;
      }
      for (size_t i = a0; i < a1; ++i) {
        const Pair* slot = find(a_[i]);
        if ((slot->a & kRepeated) == 0 && slot->b != kEmpty && slot->b != kMany)
          pairs.push_back(Pair{static_cast<uint32_t>(i), slot->b});
      }
    }
    if (pairs.empty()) return pairs;

    // The longest increasing run of new indices (in old order): tails[l]
    // is the pair ending the best chain of l + 1 pairs found so far.
    std::vector<uint32_t> tails;
    std::vector<uint32_t> before(pairs.size());
    for (size_t p = 0; p < pairs.size(); ++p) {
      const uint32_t b = pairs[p].b;
      const auto at = std::lower_bound(tails.begin(), tails.end(), b,
                                       [&](uint32_t t, uint32_t v) { return pairs[t].b < v; });
      before[p] = at == tails.begin() ? kEmpty : *(at - 1);
      if (at == tails.end())
        tails.push_back(static_cast<uint32_t>(p));
      else
        *at = static_cast<uint32_t>(p);
    }
    for (uint32_t p = tails.back(); p != kEmpty; p = before[p]) pairs[p].a |= kRepeated;
    size_t kept = 0;
    for (const Pair& p : pairs)
      if (p.a & kRepeated) pairs[kept++] = Pair{p.a & kIndex, p.b};
    pairs.resize(kept);
    return pairs;
  }

  // The shortest edit of a[a0, a1) into b[b0, b1) (the greedy search of
  // the furthest reach on each diagonal, edit by edit), when it needs few
  // enough edits; false otherwise.
  bool shortestEdit(size_t a0, size_t a1, size_t b0, size_t b1) {
    const long n = static_cast<long>(a1 - a0), m = static_cast<long>(b1 - b0);
    const long most = std::min({n + m, kMostEdits, std::max(2L, kEditWork / (n + m))});
    const long offset = most + 1;
    std::vector<long> reach(static_cast<size_t>(2 * most + 3), 0);
    // The reaches after each number of edits d, for the diagonals -d, -d+2,
    // ..., d: those of d begin at d * (d + 1) / 2.
    std::vector<long> trace;
    auto at = [&](long k) -> long& { return reach[static_cast<size_t>(k + offset)]; };
    for (long d = 0; d <= most; ++d) {
      for (long k = -d; k <= d; k += 2) {
        long x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
        long y = x - k;
        while (x < n && y < m &&
               a_[a0 + static_cast<size_t>(x)] == b_[b0 + static_cast<size_t>(y)]) {
          ++x;
          ++y;
        }
        at(k) = x;
        if (x >= n && y >= m) {
          emitPath(trace, d, n, m);
          return true;
        }
      }
      for (long k = -d; k <= d; k += 2) trace.push_back(at(k));
    }
    return false;
  }

  // Follows the path found after d edits back from (n, m) and puts it out.
  void emitPath(const std::vector<long>& trace, long d, long x, long y) {
    std::vector<std::pair<EditKind, long>> steps;  // last first
    for (long e = d; e > 0; --e) {
      const long k = x - y;
      const long* before = trace.data() + (e - 1) * e / 2;
      auto reachBefore = [&](long kk) { return before[(kk + e - 1) / 2]; };
      const bool down = k == -e || (k != e && reachBefore(k - 1) < reachBefore(k + 1));
      const long fromK = down ? k + 1 : k - 1;
      const long fromX = reachBefore(fromK);
      const long startX = down ? fromX : fromX + 1;
      steps.emplace_back(EditKind::Copy, x - startX);
      steps.emplace_back(down ? EditKind::Add : EditKind::Delete, 1);
      x = fromX;
      y = fromX - fromK;
    }
    steps.emplace_back(EditKind::Copy, x);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
      out_.push(it->first, static_cast<uint64_t>(it->second));
  }

  const std::vector<uint64_t>& a_;
  const std::vector<uint64_t>& b_;
  EditScript& out_;
};

}  // namespace

RawLineReader::RawLineReader(InFile& file) : file_(file), block_(kReadBlock) {}

bool RawLineReader::next(const char*& text, size_t& length) {
  if (unread_) {
    unread_ = false;
    text = block_.data() + last_;
    length = pos_ - last_;
    return true;
  }
  for (;;) {
    if (failed_) return false;
    const char* start = block_.data() + pos_;
    const void* lf = std::memchr(start, '\n', len_ - pos_);
    if (lf || (ended_ && pos_ < len_)) {
      length = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) + 1 : len_ - pos_;
      last_ = pos_;
      pos_ += length;
      text = start;
      return true;
    }
    if (ended_) return false;
    fill();
  }
}

bool RawLineReader::fill() {
  if (pos_ > 0) {
    std::memmove(block_.data(), block_.data() + pos_, len_ - pos_);
    len_ -= pos_;
    last_ = 0;
    pos_ = 0;
  }
  if (len_ == block_.size()) {
    if (block_.size() >= kLongestDiffLine) {
      failed_ = true;
      return false;
    }
    block_.resize(std::min(block_.size() * 2, kLongestDiffLine));
  }
  const size_t got = file_.read(block_.data() + len_, block_.size() - len_);
  if (got == 0) {
    ended_ = true;
    if (file_.failed()) failed_ = true;
    return false;
  }
  len_ += got;
  return true;
}

uint64_t lineHash(const char* text, size_t length) {
  // Sixteen bytes at a time, each two words multiplied into one.
  auto multiplied = [](uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
  };
  constexpr uint64_t kOdd1 = 0xA0761D6478BD642FULL, kOdd2 = 0xE7037ED1A0B428DBULL;
  uint64_t h = multiplied(length ^ kOdd1, 0x8EBC6AF09C88C6E3ULL);
  size_t i = 0;
  uint64_t words[2];
  for (; i + 16 <= length; i += 16) {
    std::memcpy(words, text + i, 16);
    h = multiplied(words[0] ^ kOdd1, words[1] ^ h);
  }
  words[0] = words[1] = 0;
  std::memcpy(words, text + i, length - i);
  h = multiplied(words[0] ^ kOdd2, words[1] ^ h);
  return mix(h);
}

bool hashLines(InFile& file, std::vector<uint64_t>& hashes) {
  // Room for lines of 24 bytes on average (a nodelist's are longer), so
  // that the hashes are not moved as they grow; room not used is never
  // touched.
  hashes.reserve(hashes.size() + static_cast<size_t>(file.size() / 24) + 16);
  RawLineReader reader(file);
  const char* text;
  size_t length;
  while (reader.next(text, length)) hashes.push_back(lineHash(text, length));
  return !reader.failed();
}

void hashLinesOfBoth(InFile& first, std::vector<uint64_t>& firstHashes, bool& firstRead,
                     InFile& second, std::vector<uint64_t>& secondHashes, bool& secondRead) {
  firstRead = false;
  bool outOfMemory = false;
  std::thread helper;
  auto hashFirst = [&] {
    try {
      firstRead = hashLines(first, firstHashes);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  };
  try {
    helper = std::thread(hashFirst);
  } catch (const std::system_error&) {
  }
  try {
    secondRead = hashLines(second, secondHashes);
  } catch (const std::bad_alloc&) {
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable())
    helper.join();
  else
    hashFirst();
  if (outOfMemory) throw std::bad_alloc();
}

void EditScript::push(EditKind kind, uint64_t count) {
  if (count == 0) return;
  totals_[static_cast<int>(kind)] += count;
  // A delete that meets an add goes before it: the two touch different
  // lists, and a last line without a line end can only be added last.
  EditRun moved{EditKind::Add, 0};
  if (kind == EditKind::Delete && !runs_.empty() && runs_.back().kind == EditKind::Add) {
    moved = runs_.back();
    runs_.pop_back();
  }
  while (count > 0) {
    if (!runs_.empty() && runs_.back().kind == kind && runs_.back().count < 0xFFFFFFFF) {
      const uint64_t room = 0xFFFFFFFF - runs_.back().count;
      const uint64_t take = std::min(room, count);
      runs_.back().count += static_cast<uint32_t>(take);
      count -= take;
    } else {
      const uint64_t take = std::min<uint64_t>(0xFFFFFFFF, count);
      runs_.push_back(EditRun{kind, static_cast<uint32_t>(take)});
      count -= take;
    }
  }
  if (moved.count > 0) runs_.push_back(moved);
}

EditScript diffLines(const std::vector<uint64_t>& oldLines, const std::vector<uint64_t>& newLines) {
  EditScript script;
  Differ(oldLines, newLines, script).walk(0, oldLines.size(), 0, newLines.size(), 0);
  return script;
}

bool confirmCopies(InFile& oldFile, InFile& newFile, EditScript& script) {
  RawLineReader oldLines(oldFile), newLines(newFile);
  EditScript confirmed;
  const char *oldText, *newText;
  size_t oldLength, newLength;
  for (const EditRun& run : script.runs()) {
    for (uint32_t i = 0; i < run.count; ++i) {
      if (run.kind != EditKind::Add && !oldLines.next(oldText, oldLength)) return false;
      if (run.kind != EditKind::Delete && !newLines.next(newText, newLength)) return false;
      if (run.kind != EditKind::Copy) continue;
      if (oldLength == newLength && std::memcmp(oldText, newText, oldLength) == 0) {
        confirmed.push(EditKind::Copy, 1);
      } else {
        confirmed.push(EditKind::Delete, 1);
        confirmed.push(EditKind::Add, 1);
      }
    }
    if (run.kind != EditKind::Copy) confirmed.push(run.kind, run.count);
  }
  if (oldLines.next(oldText, oldLength) || newLines.next(newText, newLength)) return false;
  if (oldLines.failed() || newLines.failed()) return false;
  script = std::move(confirmed);
  return true;
}

bool writeNodediff(OutFile& out, const std::string& firstLine, const EditScript& script,
                   InFile& newFile, InFile* oldFile, NodediffCounts* counts) {
  BlockOutput output(out, nullptr);
  output.put(firstLine);
  if (firstLine.empty() || firstLine.back() != '\n') output.put("\r\n", 2);
  RawLineReader newLines(newFile);
  std::unique_ptr<RawLineReader> oldLines;
  if (oldFile) oldLines = std::make_unique<RawLineReader>(*oldFile);
  NodediffCounts written;
  // Copies are counted until a command of another kind comes; the line of
  // a copy that turned out to differ is held back after its delete, so
  // that deletes that follow go before it.
  uint64_t copies = 0;
  std::string held;
  bool holding = false;
  auto putCopies = [&] {
    for (; copies > 0; copies -= std::min<uint64_t>(copies, 0xFFFFFFFF))
      putCommand(output, 'C', static_cast<uint32_t>(std::min<uint64_t>(copies, 0xFFFFFFFF)));
  };
  auto putHeld = [&] {
    if (!holding) return;
    putCommand(output, 'A', 1);
    output.put(held);
    holding = false;
  };
  const char *text, *oldText;
  size_t length, oldLength;
  for (const EditRun& run : script.runs()) {
    if (run.kind == EditKind::Delete) {
      putCopies();
      putCommand(output, 'D', run.count);
      written.deleted += run.count;
      for (uint32_t i = 0; oldLines && i < run.count; ++i)
        if (!oldLines->next(oldText, oldLength)) return false;
      continue;
    }
    if (run.kind == EditKind::Add) {
      putCopies();
      putHeld();
      putCommand(output, 'A', run.count);
      written.added += run.count;
      for (uint32_t i = 0; i < run.count; ++i) {
        if (!newLines.next(text, length)) return false;
        output.put(text, length);
      }
      if (!output.ok()) return false;
      continue;
    }
    for (uint32_t i = 0; i < run.count; ++i) {
      if (!newLines.next(text, length)) return false;
      if (oldLines) {
        if (!oldLines->next(oldText, oldLength)) return false;
        if (oldLength != length || std::memcmp(oldText, text, length) != 0) {
          // Two lines of one hash.
          putCopies();
          putHeld();
          putCommand(output, 'D', 1);
          held.assign(text, length);
          holding = true;
          ++written.deleted;
          ++written.added;
          continue;
        }
      }
      putHeld();
      ++copies;
      ++written.copied;
    }
    if (!output.ok()) return false;
  }
  putCopies();
  putHeld();
  // Both lists must have ended with the script.
  if (newLines.next(text, length) || (oldLines && oldLines->next(oldText, oldLength))) return false;
  if (newLines.failed() || (oldLines && oldLines->failed())) return false;
  if (counts) *counts = written;
  return output.flush();
}

bool readFirstLine(InFile& file, std::string& line) {
  RawLineReader reader(file);
  const char* text;
  size_t length;
  if (reader.next(text, length))
    line.assign(text, length);
  else
    line.clear();
  return !reader.failed();
}

bool sameFirstLine(const std::string& a, const std::string& b) {
  auto textEnd = [](const std::string& s) {
    size_t n = s.size();
    if (n > 0 && s[n - 1] == '\n') --n;
    if (n > 0 && s[n - 1] == '\r') --n;
    return n;
  };
  const size_t n = textEnd(a);
  return n == textEnd(b) && a.compare(0, n, b, 0, n) == 0;
}

NodediffReading readNodediffScript(InFile& diff, NodediffScript& result) {
  RawLineReader reader(diff);
  const char* text;
  size_t length;
  result = NodediffScript();
  if (!reader.next(text, length)) {
    if (reader.failed()) return NodediffReading::ReadFailed;
    result.brokenLine = 1;
    return NodediffReading::Broken;
  }
  result.firstLine.assign(text, length);
  long line = 1;
  while (reader.next(text, length)) {
    ++line;
    EditKind kind;
    uint32_t count;
    const CommandLine command = parseCommand(text, length, kind, count);
    if (command == CommandLine::End) break;
    if (command == CommandLine::Invalid) {
      result.brokenLine = line;
      return NodediffReading::Broken;
    }
    result.script.push(kind, count);
    if (kind != EditKind::Add) continue;
    const long commandLine = line;
    for (uint32_t i = 0; i < count; ++i) {
      if (!reader.next(text, length)) {
        if (reader.failed()) return NodediffReading::ReadFailed;
        result.brokenLine = commandLine;
        return NodediffReading::Broken;
      }
      ++line;
      result.added.push_back(lineHash(text, length));
    }
  }
  return reader.failed() ? NodediffReading::ReadFailed : NodediffReading::Read;
}

bool nodediffMakes(const NodediffScript& diff, const std::vector<uint64_t>& list) {
  size_t at = 0, added = 0;
  for (const EditRun& run : diff.script.runs()) {
    if (run.kind == EditKind::Delete) continue;
    if (run.count > list.size() - at) return false;
    if (run.kind == EditKind::Add) {
      for (uint32_t i = 0; i < run.count; ++i)
        if (added >= diff.added.size() || diff.added[added++] != list[at + i]) return false;
    }
    at += run.count;
  }
  return at == list.size();
}

bool composeScripts(const EditScript& first, const EditScript& second, EditScript& composed) {
  const std::vector<EditRun>& f = first.runs();
  const std::vector<EditRun>& s = second.runs();
  size_t i = 0, j = 0;
  uint64_t fLeft = f.empty() ? 0 : f[0].count;
  uint64_t sLeft = s.empty() ? 0 : s[0].count;
  composed = EditScript();
  for (;;) {
    while (i < f.size() && fLeft == 0)
      if (++i < f.size()) fLeft = f[i].count;
    while (j < s.size() && sLeft == 0)
      if (++j < s.size()) sLeft = s[j].count;
    const bool fDone = i >= f.size(), sDone = j >= s.size();
    // Lines of the first's old list that it drops, and lines the second
    // adds, stand apart from the middle list.
    if (!fDone && f[i].kind == EditKind::Delete) {
      composed.push(EditKind::Delete, fLeft);
      fLeft = 0;
      continue;
    }
    if (!sDone && s[j].kind == EditKind::Add) {
      composed.push(EditKind::Add, sLeft);
      sLeft = 0;
      continue;
    }
    if (fDone && sDone) return true;
    if (fDone || sDone) return false;
    // A run of the middle list: made by the first (copied or added),
    // taken by the second (copied or deleted).
    const uint64_t n = std::min(fLeft, sLeft);
    const bool fromOld = f[i].kind == EditKind::Copy;
    const bool kept = s[j].kind == EditKind::Copy;
    if (fromOld) composed.push(kept ? EditKind::Copy : EditKind::Delete, n);
    if (!fromOld && kept) composed.push(EditKind::Add, n);
    fLeft -= n;
    sLeft -= n;
  }
}

NodediffApplying applyNodediff(InFile& oldList, InFile& diff, OutFile& out,
                               NodelistChecksum& checksum) {
  RawLineReader oldLines(oldList), diffLines(diff);
  BlockOutput output(out, &checksum);
  NodediffApplying outcome;
  auto fail = [&](NodediffApplying::Result result, long line) {
    outcome.result =
        oldLines.failed() || diffLines.failed() ? NodediffApplying::ReadFailed : result;
    outcome.line = line;
    return outcome;
  };
  const char* text;
  size_t length;
  if (!diffLines.next(text, length)) return fail(NodediffApplying::Broken, 1);
  const std::string firstLine(text, length);
  if (!oldLines.next(text, length) || !sameFirstLine(firstLine, std::string(text, length)))
    return fail(NodediffApplying::FirstLineDiffers, 1);
  oldLines.unread();

  long line = 1;
  while (diffLines.next(text, length)) {
    ++line;
    EditKind kind;
    uint32_t count;
    const CommandLine command = parseCommand(text, length, kind, count);
    if (command == CommandLine::End) break;
    if (command == CommandLine::Invalid) return fail(NodediffApplying::Broken, line);
    const long commandLine = line;
    RawLineReader& from = kind == EditKind::Add ? diffLines : oldLines;
    for (uint32_t i = 0; i < count; ++i) {
      if (!from.next(text, length)) return fail(NodediffApplying::Broken, commandLine);
      if (kind == EditKind::Add) ++line;
      if (kind != EditKind::Delete) output.put(text, length);
    }
    if (!output.ok()) return fail(NodediffApplying::WriteFailed, line);
  }
  if (diffLines.failed()) return fail(NodediffApplying::ReadFailed, line);
  if (!output.flush()) return fail(NodediffApplying::WriteFailed, line);
  return outcome;
}

}  // namespace zelk
