// Text helpers shared by many phases.
#include "common/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "host/cp437.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelk {

void toUpper(std::string& text) {
  // The cast keeps bytes above 0x7F from reaching the case table as negative numbers where char is
  // signed.
  for (char& c : text) c = static_cast<char>(cp437Upper(static_cast<unsigned char>(c)));
}

// A path that ends in a separator gives an empty text, and one without any separator comes back
// whole. The colon counts too, so "C:LIST" gives "LIST".
std::string lastPathComponent(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {

// Compared as unsigned, since CP437 letters above 0x7F would otherwise be negative where char is
// signed and pass for control characters.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The offset of the first of the n bytes at p that is a, b or c; n for
// none. Sixteen bytes at a time where there are as many, then eight.
size_t findFirstOf(const char* p, size_t n, char a, char b, char c) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  for (; i + 16 <= n; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)),
                     _mm_cmpeq_epi8(chunk, vc));
    // Bit k of the mask stands for byte k of the chunk, so the lowest set bit is the earliest
    // match.
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    const uint64_t word = wordAt(p + i);
    // The word test only tells that a match lies somewhere in these eight bytes, as bytes above
    // the first match may be marked too. The break leaves i at the start of the word, and the loop
    // below finds the exact place.
    if (bytesEqualTo(word, static_cast<unsigned char>(a)) |
        bytesEqualTo(word, static_cast<unsigned char>(b)) |
        bytesEqualTo(word, static_cast<unsigned char>(c)))
      break;
  }
  for (; i < n; ++i)
    if (p[i] == a || p[i] == b || p[i] == c) return i;
  return n;
}

}  // namespace

std::string safeToShow(std::string text) {
  for (char& c : text)
    if (isControl(c)) c = '?';
  return text;
}

bool safeToShowAlready(const FormatArgs& args) {
  return safeToShowAlready(args.data(), args.size());
}

// Stops at the first text argument holding a control character. With a count of 0 the loop does
// not run and the answer is true.
bool safeToShowAlready(const FormatArg* args, size_t count) {
  for (const FormatArg* arg = args; arg != args + count; ++arg)
    if (arg->kind == FormatArg::Kind::Text &&
        std::any_of(arg->text.begin(), arg->text.end(), isControl))
      return false;
  return true;
}

FormatArgs safeToShow(const FormatArgs& args) {
  FormatArgs shown = args;
  // Works on the copy, so the caller's arguments keep their original bytes. Moving the text out is
  // fine because the result is assigned back to it at once.
  for (FormatArg& arg : shown)
    if (arg.kind == FormatArg::Kind::Text) arg.text = safeToShow(std::move(arg.text));
  return shown;
}

void prepareLine(std::string& line) {
  char* text = &line[0];
  const size_t size = line.size();
  // Jumps from hit to hit; with no further hit the search returns the remaining length and i lands
  // on size. For "a b\r\n" the blank at 1 becomes "_", the next search starts at 2 and finds the
  // CR at 3, and the line is cut to "a_b".
  for (size_t i = findFirstOf(text, size, ' ', '\r', '\n'); i < size;
       i += 1 + findFirstOf(text + i + 1, size - i - 1, ' ', '\r', '\n')) {
    if (text[i] != ' ') {
      line.resize(i);
      return;
    }
    text[i] = '_';
  }
}

// A month outside 1 to 12 is pulled to the nearest end so that the table index stays valid; the
// day is taken as given. 1 March 1996 gives 59 + 1 + 1 = 61. The plain divisible-by-four rule has
// to stay in step with daysInYear and serialDay in nodelist_days.cc, which calculate with these
// numbers.
int dayNumber(const Date& date) {
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int month = date.month;
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  int day = kDaysBefore[month - 1] + date.day;
  if (month > 2 && date.year % 4 == 0) ++day;
  return day;
}

namespace {

// The result is never null and points to static storage, so callers may keep it and must not free
// it.
const char* pick(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : "";
}

}  // namespace

const char* weekdayAbbrev(int weekday) {
  static const char* const kNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return pick(kNames, 7, weekday);
}

const char* weekdayNameEnglish(int weekday) {
  static const char* const kNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
  return pick(kNames, 7, weekday);
}

const char* weekdayNameGerman(int weekday) {
  static const char* const kNames[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                        "Donnerstag", "Freitag", "Samstag"};
  return pick(kNames, 7, weekday);
}

const char* monthAbbrev(int month) {
  static const char* const kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Months count from 1 and the table from 0; month 0 becomes index -1, which pick answers with an
  // empty name.
  return pick(kNames, 12, month - 1);
}

const char* monthName(int month) {
  static const char* const kNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
  return pick(kNames, 12, month - 1);
}

// The bytes of the file as DOS text mode delivers them: a CR directly before
// an LF is dropped, a Ctrl-Z ends the text. `pending_` holds a byte read
// ahead to decide about a CR.
int LineReader::next() {
  auto raw = [this]() -> int {
    // The byte read ahead comes first, even once ended_ is set, or bytes would come out of order.
    if (pending_ >= 0) {
      const int c = pending_;
      pending_ = -1;
      return c;
    }
    if (ended_) return -1;
    if (pos_ == len_) {
      pos_ = 0;
      len_ = file_.read(buffer_, sizeof buffer_);
      if (len_ == 0) {
        ended_ = true;
        return -1;
      }
    }
    // Unsigned, so that a 0xFF byte is not taken for the -1 that marks the end.
    return static_cast<unsigned char>(buffer_[pos_++]);
  };
  const int c = raw();
  // Tested here and not in raw, so a Ctrl-Z read ahead after a CR is held back first: the CR is
  // still delivered and the text ends on the next call. Setting ended_ keeps the bytes left in the
  // buffer from being read.
  if (c == 0x1A) {
    ended_ = true;
    return -1;
  }
  if (c == '\r') {
    const int after = raw();
    if (after == '\n') return '\n';
    // At the end of the text this stores -1, which also means that nothing is pending.
    pending_ = after;
  }
  return c;
}

bool LineReader::getLine(std::string& line, size_t maxChars) {
  line.clear();
  while (line.size() < maxChars) {
    // While a byte is pending, the buffer is already one byte past it, so the fast path has to
    // wait until next() has delivered it.
    if (pending_ < 0 && !ended_) {
      if (pos_ == len_) {
        pos_ = 0;
        len_ = file_.read(buffer_, sizeof buffer_);
        if (len_ == 0) {
          ended_ = true;
          break;
        }
      }
      // Plain characters are taken as a run; line ends and the end-of-text
      // mark go the careful way below.
      const size_t end = std::min(len_, pos_ + (maxChars - line.size()));
      const size_t i = pos_ + findFirstOf(buffer_ + pos_, end - pos_, '\n', '\r', '\x1A');
      line.append(buffer_ + pos_, i - pos_);
      pos_ = i;
      // The run was stopped by the end of the buffer or by maxChars, not by a special byte; the
      // loop condition and the refill above settle which.
      if (i == end) continue;
    }
    const int c = next();
    if (c < 0) break;
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line.empty();
}

size_t LineReader::skipRestOfLine() {
  size_t text = 0;
  bool ended = false;
  for (int c = next(); c >= 0 && c != '\n'; c = next()) {
    // A CR seen here is a lone one, as next() has already folded CR LF. What follows it is passed
    // over but not counted: "ef\rgh\r\n" gives 2.
    if (c == '\r') ended = true;
    if (!ended) ++text;
  }
  return text;
}

namespace {

// A line read whole up to this many bytes; a longer one is converted in
// pieces of this size.
constexpr size_t kUserLineBytes = 64 * 1024;
const char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

bool UserTextReader::getLine(std::string& line, size_t maxChars) {
  if (rest_.empty()) {
    std::string whole, piece;
    // The line is gathered whole before it is judged, since a cut at maxChars could split a
    // multi-byte character and make valid UTF-8 look like CP437.
    while (whole.size() < kUserLineBytes && reader_.getLine(piece, kUserLineBytes)) {
      whole += piece;
      if (whole.back() == '\n') break;
    }
    if (whole.empty()) {
      line.clear();
      return false;
    }
    if (atStart_ && whole.compare(0, 3, kByteOrderMark) == 0) whole.erase(0, 3);
    // Cleared after the first read whether or not a mark was found, so the same three bytes on a
    // later line are treated as text.
    atStart_ = false;
    rest_ = isUtf8WithNonAscii(whole) ? utf8ToCp437(whole) : std::move(whole);
    // A line that was the mark alone is an empty text.
    if (rest_.empty()) return getLine(line, maxChars);
  }
  // Counted after the conversion, so eight two-byte umlauts take up eight characters, not sixteen.
  // What does not fit stays in rest_ and is given out before the file is read again.
  const size_t take = std::min(maxChars, rest_.size());
  line.assign(rest_, 0, take);
  rest_.erase(0, take);
  return true;
}

}  // namespace zelk
