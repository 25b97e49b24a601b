// Text helpers shared by many phases.
#ifndef ZELK_COMMON_TEXT_H_
#define ZELK_COMMON_TEXT_H_

#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/format.h"
#include "host/host.h"

namespace zelk {

// Eight bytes at a time: the bytes from `p` as one word (the first byte in
// its lowest eight bits).
inline uint64_t wordAt(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of each byte of `word` that is `byte`: exact from the lowest
// byte up to the first match (a byte above it may be marked too), zero when
// no byte is `byte`.
inline uint64_t bytesEqualTo(uint64_t word, unsigned char byte) {
  constexpr uint64_t kEveryByte = 0x0101010101010101ull;
  const uint64_t x = word ^ (kEveryByte * byte);
  return (x - kEveryByte) & ~x & (kEveryByte << 7);
}

// Turns the text into upper case in place by the CP437 case table.
void toUpper(std::string& text);

// The last component of a path text (after its last "\\", "/" or ":").
std::string lastPathComponent(const std::string& path);

// A text from outside the program (a name found in a directory, a name or
// text read from a file) as the console, the log and messages show it:
// every control character (below 32, and 127) becomes "?", so that it can
// neither drive a terminal nor begin a line of its own. A "?" matches the
// byte it stands for in a shell pattern, so a file shown that way can still
// be found by its name.
std::string safeToShow(std::string text);
// The same for the texts among format arguments (numbers stay as they are).
FormatArgs safeToShow(const FormatArgs& args);
// True when safeToShow leaves the arguments as they are.
bool safeToShowAlready(const FormatArgs& args);
bool safeToShowAlready(const FormatArg* args, size_t count);

// Turns every blank of a nodelist line into "_" and ends the line at its
// first CR or LF.
void prepareLine(std::string& line);

// The number of bytes at the start of the n at p that lie from `low` to
// `high` (as unsigned bytes); n when all do. Sixteen bytes at a time where
// there are as many, and inline: the nodelist writer and the segment cut
// ask it for every line of a large list.
inline size_t bytesInRange(const char* p, size_t n, unsigned char low, unsigned char high) {
  const unsigned char width = static_cast<unsigned char>(high - low);
  size_t i = 0;
#if defined(__SSE2__)
  // A byte lies in the range when, less `low` (wrapping round), it is at
  // most the range's width.
  const __m128i from = _mm_set1_epi8(static_cast<char>(low));
  const __m128i most = _mm_set1_epi8(static_cast<char>(width));
  // The bytes of the sixteen at `at` outside the range, as bits.
  auto outside = [&](size_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i offset = _mm_sub_epi8(chunk, from);
    return ~static_cast<unsigned>(
               _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, most), offset))) &
           0xFFFFu;
  };
  for (; n - i >= 16; i += 16)
    if (const unsigned bits = outside(i)) return i + static_cast<size_t>(__builtin_ctz(bits));
  // The last bytes as the sixteen that end the text, when there are as many
  // (those before `i` are in the range already).
  if (i < n && n >= 16) {
    const unsigned bits = outside(n - 16);
    return bits ? n - 16 + static_cast<size_t>(__builtin_ctz(bits)) : n;
  }
#endif
  for (; i < n; ++i)
    if (static_cast<unsigned char>(static_cast<unsigned char>(p[i]) - low) > width) return i;
  return n;
}

// The day of the year of a date: 1 January is 1; February has 29 days only
// in years divisible by four.
int dayNumber(const Date& date);

// English weekday abbreviation ("Sun" .. "Sat") and full name ("Sunday" ..).
const char* weekdayAbbrev(int weekday);
const char* weekdayNameEnglish(int weekday);
// German weekday name ("Sonntag" .. "Samstag").
const char* weekdayNameGerman(int weekday);
// English month abbreviation ("Jan" .. "Dec") and full name ("January" ..),
// month 1..12.
const char* monthAbbrev(int month);
const char* monthName(int month);

// Reads text lines from an open file as DOS text mode reads them: a CR
// right before an LF is dropped, and a Ctrl-Z (0x1A) ends the text.
class LineReader {
 public:
  explicit LineReader(InFile& file) : file_(file) {}
  // Reads the next line as fgets does with a buffer of maxChars + 1 bytes:
  // up to maxChars characters, ending after the first LF (which is kept).
  // A longer line is cut there; its rest is returned by the next call.
  // Returns false at the end of the text when nothing was read.
  bool getLine(std::string& line, size_t maxChars);
  // Passes over the rest of a line that getLine cut, up to and including
  // its LF (or to the end of the text). Returns how many characters of the
  // line's text it passed over: those before the first CR or LF, 0 when the
  // cut came right at the line end.
  size_t skipRestOfLine();
  // True when the file reported a read error.
  bool failed() const { return file_.failed(); }

 private:
  int next();  // the next byte, or -1 at the end
  InFile& file_;
  char buffer_[16384];
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;
  int pending_ = -1;
};

// Reads a text the user wrote, in UTF-8 or in CP437 (the configuration,
// the flag definitions, the templates), and gives its lines in CP437 as
// LineReader gives them. A byte-order mark at the start of the file is
// passed over. Each line is judged on its own: one that is valid UTF-8 and
// holds a byte above 0x7F is UTF-8 and turned into CP437 (a character the
// code page lacks becomes "?"); any other line is CP437 as it stands. A
// CP437 text is hardly ever valid UTF-8 as well: each of its letters above
// 0x7F would have to follow a box-drawing character. A line longer than
// maxChars characters (counted after the conversion) is cut there and
// continues as the next line, as LineReader does.
class UserTextReader {
 public:
  explicit UserTextReader(InFile& file) : reader_(file) {}
  // As LineReader::getLine.
  bool getLine(std::string& line, size_t maxChars);
  bool failed() const { return reader_.failed(); }

 private:
  LineReader reader_;
  bool atStart_ = true;
  std::string rest_;  // the part of the current line not yet given, in CP437
};

}  // namespace zelk

#endif  // ZELK_COMMON_TEXT_H_
