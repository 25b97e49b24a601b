#include "nodelist/entry_lines.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "common/workers.h"
#include "host/host.h"
#include "nodelist/crc16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelk {

namespace {

// The bytes of the file read at a time.
constexpr size_t kBlockSize = 262144;
// Room after the block, so that the scans may look at sixteen bytes at a
// time without reading past it.
constexpr size_t kPadding = 16;

constexpr char kEndOfText = 0x1A;

// The first characters of lines that may be entries: above blank, below
// 128, not ";".
struct LeadingCharacters {
  bool may[256] = {};
  constexpr LeadingCharacters() {
    for (int c = '!'; c < 128; ++c) may[c] = c != ';';
  }
  constexpr bool operator[](unsigned char c) const { return may[c]; }
};
constexpr LeadingCharacters kMayLeadAnEntry;

// The offset of the first LF, CR or Ctrl-Z among the n bytes at p; n for
// none. The blanks before it become "_" on the way: a line that is not
// carried over is not looked at again, and the part of a longer line
// after its first `longest` characters is dropped. `printable` is cleared
// when a byte before it is a control character or one from 128 up. May
// look at up to 15 bytes after the n, changing none of them.
size_t scanLine(char* p, size_t n, bool& printable) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: only bytes up to the blank need a look. The
  // chunks passed without one are gathered for the look at their bytes
  // from 128 up, taken once.
  const __m128i blank = _mm_set1_epi8(' ');
  __m128i passed = _mm_setzero_si128();
  const size_t whole = n & ~size_t{15};  // the bytes in whole chunks
  size_t i = 0;
  for (;;) {
    __m128i chunk = _mm_setzero_si128();
    unsigned mask = 0;
    for (; i < whole; i += 16) {
      chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, blank), chunk)));
      if (mask != 0) break;
      passed = _mm_or_si128(passed, chunk);
    }
    if (i >= n) break;
    unsigned within = 0xFFFF;
    if (i >= whole) {
      // The last bytes, fewer than sixteen.
      within = (1u << (n - i)) - 1;
      chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      mask = static_cast<unsigned>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, blank), chunk))) &
             within;
    }
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(chunk)) & within;
    for (; mask != 0; mask &= mask - 1) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      const size_t at = i + bit;
      const char c = p[at];
      if (c == ' ') {
        p[at] = '_';
      } else if (c == '\n' || c == '\r' || c == kEndOfText) {
        if ((high & ((1u << bit) - 1)) != 0 || _mm_movemask_epi8(passed) != 0) printable = false;
        return at;
      } else {
        printable = false;
      }
    }
    if (high != 0) printable = false;
    i += 16;
  }
  if (_mm_movemask_epi8(passed) != 0) printable = false;
  return n;
#else
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == ' ') p[i] = '_';
    if (c == '\n' || c == '\r' || c == kEndOfText) return i;
    if (c < ' ' || c >= 128) printable = false;
  }
  return n;
#endif
}

// The offset of the first LF or Ctrl-Z among the n bytes at p; n for none.
size_t findLineEnd(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] == '\n' || p[i] == kEndOfText) return i;
  return n;
}

}  // namespace

// A block as large as a small file (it is then read at once), else
// kBlockSize with room for a line of `longest` characters and more.
size_t blockSizeFor(InFile& file, size_t longest) {
  const uint64_t size = file.size();
  if (size < kBlockSize) return static_cast<size_t>(size) + 1;
  return std::max(kBlockSize, 2 * longest + 2);
}

EntryLineReader::EntryLineReader(InFile& file, size_t longest, Lines lines, size_t block)
    : file_(file),
      longest_(longest),
      everyLine_(lines == Lines::Every),
      block_((block != 0 ? block : blockSizeFor(file, longest)) + kPadding) {}

bool EntryLineReader::failed() const { return file_.failed(); }

bool EntryLineReader::fill() {
  if (fileEnded_) return false;
  const size_t rest = len_ - pos_;
  if (exchange_ && pos_ > 0) {
    // The lines given out stay where they are, in the block handed over.
    std::vector<char> fresh;
    if (!exchange_->take(fresh)) {
      fileEnded_ = true;
      return false;
    }
    if (fresh.size() < block_.size()) fresh.resize(block_.size());
    std::memcpy(fresh.data(), block_.data() + pos_, rest);
    block_.swap(fresh);
    exchange_->give(fresh);
  } else {
    std::memmove(block_.data(), block_.data() + pos_, rest);
  }
  pos_ = 0;
  len_ = rest;
  // A file larger than it said when it was opened: the block grows.
  if (len_ + kPadding >= block_.size()) block_.resize(2 * block_.size());
  const size_t got = file_.read(block_.data() + len_, block_.size() - kPadding - len_);
  // Taken before the scans change blanks into "_".
  if (checksum_) checksum_->add(block_.data() + len_, got);
  len_ += got;
  if (got == 0) fileEnded_ = true;
  return got > 0;
}

void EntryLineReader::dropRest() {
  pos_ = len_;
  while (fill()) {
    const size_t at = findLineEnd(block_.data(), len_);
    if (at == len_) {
      pos_ = len_;
      continue;
    }
    if (block_[at] == kEndOfText) textEnded_ = true;
    pos_ = at + 1;
    return;
  }
}

bool EntryLineReader::next(char*& text, size_t& length) {
  while (!textEnded_) {
    if (pos_ == len_ && !fill()) break;
    // Taken before the scan turns a leading blank into "_".
    const unsigned char first = static_cast<unsigned char>(block_[pos_]);
    // The line's first `longest_` characters and what ends them must be in
    // the block.
    size_t avail = len_ - pos_;
    bool printable = true;
    size_t stop = scanLine(block_.data() + pos_, avail, printable);
    while (stop == avail && avail <= longest_ && !fileEnded_) {
      const size_t scanned = avail;
      if (!fill()) break;
      avail = len_ - pos_;
      stop = scanned + scanLine(block_.data() + pos_ + scanned, avail - scanned, printable);
    }
    char* line = block_.data() + pos_;
    const bool entry = everyLine_ || kMayLeadAnEntry[first];
    const size_t cut = std::min(stop, longest_);

    // Where the next line begins: after the LF that ends this one.
    size_t end = 0;
    bool endInBlock = true;
    if (stop < avail && line[stop] == '\n') {
      end = stop + 1;
    } else if (stop < avail && line[stop] == kEndOfText) {
      textEnded_ = true;
      if (stop == 0) break;
      end = stop;
    } else {
      // After a CR, or in a line longer than `longest_`: the rest of the
      // line up to its LF is passed over.
      const size_t from = std::min(avail, stop + 1);
      const size_t at = from + findLineEnd(line + from, avail - from);
      if (at == avail) {
        endInBlock = false;
      } else {
        if (line[at] == kEndOfText) textEnded_ = true;
        end = at + 1;
      }
    }

    if (!endInBlock) {
      if (entry) {
        spill_.assign(line, line + cut);
      }
      dropRest();
      if (!entry) continue;
      line = spill_.data();
    } else {
      pos_ += end;
      if (!entry) continue;
    }
    text = line;
    length = cut;
    printable_ = printable;
    return true;
  }
  textEnded_ = true;
  return false;
}

namespace {

// A file smaller than this is read on the caller's thread: a thread would
// cost more than it saves.
constexpr uint64_t kAheadFrom = 4 * 1024 * 1024;
// The blocks read on the thread: their size (or room for two lines of the
// longest kind), the batches handed over at once, and the lines a batch
// has room for at first (a block of list lines holds some 1,750).
constexpr size_t kAheadBlock = 131072;
constexpr size_t kAheadSlots = 8;
constexpr size_t kAheadLines = 2048;
// How long the thread sleeps when every batch is filled before it looks
// again. It is not woken for a batch given back: waking a sleeping thread
// costs the waker more than the taking of a batch here (on a virtual
// machine, some 20 microseconds), and the filled batches last the caller
// longer than the nap.
constexpr auto kNap = std::chrono::microseconds(50);

bool readsAhead(InFile& file, size_t longest) {
  return file.size() >= kAheadFrom && longest <= UINT16_MAX && usableProcessors() >= 2;
}

}  // namespace

EntryLinesAhead::EntryLinesAhead(InFile& file, size_t longest)
    : reader_(file, longest, EntryLineReader::Lines::Entries,
              readsAhead(file, longest) ? std::max(kAheadBlock, 2 * longest + 2) : 0) {
  if (!readsAhead(file, longest)) return;
  slots_.resize(kAheadSlots);
  for (Batch& batch : slots_) batch.lines.reserve(kAheadLines);
  reader_.exchangeBlocksWith(this);
  ahead_ = true;
}

EntryLinesAhead::~EntryLinesAhead() {
  if (!thread_.joinable()) return;
  stop_.store(true);
  thread_.join();
}

bool EntryLinesAhead::slotFree(size_t index) {
  while (index - givenBack_.load() >= slots_.size()) {
    if (stop_.load()) return false;
    std::this_thread::sleep_for(kNap);
  }
  return true;
}

void EntryLinesAhead::record(char* text, size_t length) {
  Batch& batch = slots_[filling_ % slots_.size()];
  Line line;
  line.length = static_cast<uint16_t>(length);
  line.printable = reader_.printable();
  line.apart = !reader_.inBlock(text);
  if (line.apart) {
    line.offset = static_cast<uint32_t>(batch.apart.size());
    batch.apart.append(text, length);
  } else {
    line.offset = static_cast<uint32_t>(text - reader_.block());
  }
  batch.lines.push_back(line);
}

bool EntryLinesAhead::take(std::vector<char>& fresh) {
  // The next batch's slot, and the block its batch before had.
  if (!slotFree(filling_ + 1)) return false;
  Batch& next = slots_[(filling_ + 1) % slots_.size()];
  fresh.swap(next.block);
  next.lines.clear();
  next.apart.clear();
  return true;
}

void EntryLinesAhead::give(std::vector<char>& used) {
  Batch& batch = slots_[filling_ % slots_.size()];
  batch.block.swap(used);
  handOver(batch.block.data(), false);
}

void EntryLinesAhead::handOver(char* base, bool last) {
  Batch& batch = slots_[filling_ % slots_.size()];
  batch.base = base;
  batch.last = last;
  filled_.store(++filling_);
  // The caller, once it waits, is woken (by this thread, which can spare
  // the time).
  if (takerAsleep_.load()) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    woken_.notify_one();
  }
}

void EntryLinesAhead::readAhead() {
  try {
    char* text = nullptr;
    size_t length = 0;
    while (reader_.next(text, length)) record(text, length);
  } catch (...) {
    error_ = std::current_exception();
  }
  // Given up: no batch is taken any more.
  if (stop_.load()) return;
  // The last lines lie in the reader's block.
  handOver(reader_.block(), true);
}

bool EntryLinesAhead::nextBatch(char*& text, size_t& length) {
  if (ended_) return false;
  if (!ahead_) {
    if (reader_.next(text, length)) {
      printable_ = reader_.printable();
      return true;
    }
    ended_ = true;
    return false;
  }
  if (!started_) {
    started_ = true;
    try {
      thread_ = std::thread([this] { readAhead(); });
    } catch (const std::system_error&) {
      // No thread to be had: read here, the lines in place.
      reader_.exchangeBlocksWith(nullptr);
      ahead_ = false;
      return nextBatch(text, length);
    }
  } else {
    // The batch read so far goes back to the thread.
    givenBack_.store(givenBack_.load() + 1);
  }
  for (;;) {
    const size_t index = givenBack_.load();
    if (filled_.load() <= index) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Said before the look under the lock: the thread, having filled the
      // batch, then sees it and wakes this one.
      takerAsleep_.store(true);
      woken_.wait(lock, [&] { return filled_.load() > index; });
      takerAsleep_.store(false);
    }
    Batch& batch = slots_[index % slots_.size()];
    lines_ = batch.lines.data();
    bytes_ = batch.base;
    apart_ = &batch.apart[0];
    count_ = batch.lines.size();
    at_ = 0;
    if (batch.last) {
      ended_ = true;
      thread_.join();
      if (error_) std::rethrow_exception(error_);
    }
    if (at_ < count_) return next(text, length);
    if (ended_) return false;
    // A batch of a block that held no entry line.
    givenBack_.store(index + 1);
  }
}

}  // namespace zelk
