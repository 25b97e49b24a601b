#include "common/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zelk {
namespace {

TEST(ToUpper, FollowsTheCaseTable) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"C:\\Netz\\\x9A"
       "bung",
       "C:\\NETZ\\\x9A"
       "BUNG"},
      {"C:\\Netz\\\x81"
       "bung",
       "C:\\NETZ\\\x9A"
       "BUNG"},
      {"\x82", "\x90"},  // e acute
      {"\x8A", "\x90"},  // e grave
      {"\x88", "E"},     // e circumflex
      {"\x84\x94\x81\x86\x87\x91\xA4", "\x8E\x99\x9A\x8F\x80\x92\xA5"},
      {"\x83\x85\xA0\x89\x8C\x8B\x8D\xA1\x93\x95\xA2\x96\x97\xA3\x98", "AAAEIIIIOOOUUUY"},
      // Digits, punctuation, box drawing, sharp s and control bytes stay.
      {"0123456789.,;:-_!\"%&/\\", "0123456789.,;:-_!\"%&/\\"},
      {"\xB3\xC4\xDA\xBF\xC0\xD9\xE1", "\xB3\xC4\xDA\xBF\xC0\xD9\xE1"},
      {std::string("a\0b\r\n", 5), std::string("A\0B\r\n", 5)},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    toUpper(s);
    EXPECT_EQ(s, c.out) << "input " << testing::PrintToString(c.in);
  }
}

TEST(PrepareLine, BlanksBecomeUnderscoresAndTheLineEndGoes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {",1030,Hans Muster,Berlin\r\n", ",1030,Hans_Muster,Berlin"},
      {"a  b\r\n", "a__b"},
      {"a b\n", "a_b"},
      {"a b\r", "a_b"},
      {"a b\rc d\n", "a_b"},
      {"a b\nc d", "a_b"},
      {"no end", "no_end"},
      {"\r\n", ""},
      {"", ""},
      {"tab\tstays", "tab\tstays"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    prepareLine(s);
    EXPECT_EQ(s, c.out) << "input " << testing::PrintToString(std::string(c.in));
  }
}

TEST(DayNumber, CountsFromFirstJanuary) {
  struct Case {
    int day, month, year, number;
  } cases[] = {
      {1, 1, 1997, 1},     {31, 1, 1997, 31},   {1, 2, 1997, 32},  {28, 2, 1997, 59},
      {1, 3, 1997, 60},    {1, 3, 1996, 61},    {29, 2, 1996, 60}, {31, 12, 1997, 365},
      {31, 12, 1996, 366}, {21, 12, 1996, 356}, {1, 3, 2000, 61},  {1, 3, 2100, 61},
      {1, 3, 2023, 60},    {30, 6, 2024, 182},  {1, 7, 2023, 182},
  };
  for (const Case& c : cases) {
    Date d;
    d.day = c.day;
    d.month = c.month;
    d.year = c.year;
    EXPECT_EQ(dayNumber(d), c.number) << c.day << "." << c.month << "." << c.year;
  }
}

TEST(Names, WeekdaysAndMonths) {
  const char* abbrev[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const char* english[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                           "Thursday", "Friday", "Saturday"};
  const char* german[] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                          "Donnerstag", "Freitag", "Samstag"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(weekdayAbbrev(i), abbrev[i]);
    EXPECT_STREQ(weekdayNameEnglish(i), english[i]);
    EXPECT_STREQ(weekdayNameGerman(i), german[i]);
  }
  const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_STREQ(monthName(m), months[m - 1]);
    EXPECT_EQ(std::string(monthAbbrev(m)), std::string(months[m - 1]).substr(0, 3));
  }
  // Out of range gives an empty name rather than a wild pointer.
  EXPECT_STREQ(weekdayAbbrev(7), "");
  EXPECT_STREQ(weekdayNameGerman(-1), "");
  EXPECT_STREQ(monthName(0), "");
  EXPECT_STREQ(monthAbbrev(13), "");
}

// A file in memory that hands out at most `chunk` bytes per read and can
// fail after `failAfter` bytes.
class MemoryFile : public InFile {
 public:
  explicit MemoryFile(std::string bytes, size_t chunk = 1 << 20, size_t failAfter = SIZE_MAX)
      : bytes_(std::move(bytes)), chunk_(chunk), failAfter_(failAfter) {}
  size_t read(char* buf, size_t n) override {
    ++reads;
    if (failed_) return 0;
    if (pos_ >= failAfter_) {
      failed_ = true;
      return 0;
    }
    size_t take = std::min({n, chunk_, bytes_.size() - pos_, failAfter_ - pos_});
    std::copy(bytes_.begin() + pos_, bytes_.begin() + pos_ + take, buf);
    pos_ += take;
    return take;
  }
  bool seek(uint64_t offset) override {
    pos_ = offset;
    return true;
  }
  uint64_t size() override { return bytes_.size(); }
  DosStamp stamp() override { return {}; }
  bool failed() const override { return failed_; }
  int reads = 0;

 private:
  std::string bytes_;
  size_t chunk_;
  size_t failAfter_;
  size_t pos_ = 0;
  bool failed_ = false;
};

std::vector<std::string> allLines(InFile& file, size_t maxChars) {
  LineReader reader(file);
  std::vector<std::string> lines;
  std::string line;
  while (reader.getLine(line, maxChars)) lines.push_back(line);
  // At the end it keeps reporting the end.
  EXPECT_FALSE(reader.getLine(line, maxChars));
  EXPECT_EQ(line, "");
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, ReadsAsDosTextMode) {
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"TYPE NET\r\nNAME Hans\r\n", {"TYPE NET\n", "NAME Hans\n"}},
      {"unix\nlines\n", {"unix\n", "lines\n"}},
      {"no end", {"no end"}},
      {"a\r\nlast", {"a\n", "last"}},
      {"lone\rcr\r\n", {"lone\rcr\n"}},
      {"cr at end\r", {"cr at end\r"}},
      {"two\r\r\n", {"two\r\n"}},
      {"\r\n\r\n", {"\n", "\n"}},
      {"", {}},
      {"a\r\n\x1A"
       "hidden\r\n",
       {"a\n"}},
      {"cut\x1Ahere", {"cut"}},
      {"cr\r\x1A\n", {"cr\r"}},
      {"\x1A", {}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte\n", 9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    MemoryFile whole(c.bytes);
    EXPECT_EQ(allLines(whole, 254), c.lines);
    // The same bytes handed out one at a time: a CR LF split between two
    // reads is still one line end.
    MemoryFile bytewise(c.bytes, 1);
    EXPECT_EQ(allLines(bytewise, 254), c.lines);
  }
}

TEST(LineReader, CutsLongLinesLikeFgets) {
  MemoryFile file("abcdefghij\r\nxyz\r\n");
  EXPECT_EQ(allLines(file, 4), (Lines{"abcd", "efgh", "ij\n", "xyz\n"}));
  // A line of exactly maxChars characters before the line end: the line end
  // comes as a line of its own.
  MemoryFile exact("abcd\r\nef\n");
  EXPECT_EQ(allLines(exact, 4), (Lines{"abcd", "\n", "ef\n"}));
  // The CR LF counts as one character.
  MemoryFile fits("abc\r\nde\n");
  EXPECT_EQ(allLines(fits, 4), (Lines{"abc\n", "de\n"}));
}

// A text the user wrote: each line in UTF-8 or in CP437, given in CP437,
// cut after maxChars characters of the converted line.
TEST(UserTextReader, TakesEachLineInUtf8OrCp437) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"UTF-8", "NAME \"J\xC3\xB6rg M\xC3\xBCller\"\r\n", {"NAME \"J\x94rg M\x81ller\"\n"}},
      {"CP437", "NAME \"J\x94rg M\x81ller\"\r\n", {"NAME \"J\x94rg M\x81ller\"\n"}},
      {"byte-order mark",
       "\xEF\xBB\xBFTYPE NET\nNAME Gr\xC3\xBC\xC3\x9F"
       "e\n",
       {"TYPE NET\n",
        "NAME Gr\x81\xE1"
        "e\n"}},
      {"the mark alone", "\xEF\xBB\xBF", {}},
      {"the mark later is text", "a\n\xEF\xBB\xBF\n", {"a\n", "?\n"}},
      {"lines judged one by one", "\xC3\xA4\n\x84\n\xE2\x96\xA0\n", {"\x84\n", "\x84\n", "\xFE\n"}},
      {"a character CP437 lacks", "\xE2\x82\xAC 5\n", {"? 5\n"}},
      {"cut UTF-8 is CP437", "M\xC3\n", {"M\xC3\n"}},
      {"plain ASCII", "TYPE NET", {"TYPE NET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t chunk : {size_t{1} << 20, size_t{1}}) {
      MemoryFile file(c.bytes, chunk);
      UserTextReader reader(file);
      Lines lines;
      std::string line;
      while (reader.getLine(line, 254)) lines.push_back(line);
      EXPECT_EQ(lines, c.lines);
    }
  }
  // A long line is cut by characters, not by bytes: eight umlauts in UTF-8
  // are sixteen bytes but eight characters.
  MemoryFile umlauts(std::string("ABC") +
                     "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4" + "\nz\n");
  UserTextReader reader(umlauts);
  Lines lines;
  std::string line;
  while (reader.getLine(line, 4)) lines.push_back(line);
  EXPECT_EQ(lines, (Lines{"ABC\x84", "\x84\x84\x84\x84", "\x84\x84\x84\n", "z\n"}));
}

TEST(LineReader, SkipsTheRestOfACutLine) {
  struct Case {
    std::string bytes;
    size_t skipped;  // characters of the text passed over
    Lines after;     // the lines read after the skip
  } cases[] = {
      {"abcdefghij\r\nxyz\r\n", 6, {"xyz\n"}},
      {"abcd\r\nef\n", 0, {"ef\n"}},
      {"abcd", 0, {}},
      {"abcdefgh", 4, {}},
      {"abcdef\rgh\r\nxyz", 2, {"xyz"}},
      {"abcdef\x1Agh\nxyz", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    for (size_t chunk : {size_t(1) << 20, size_t(1)}) {
      MemoryFile file(c.bytes, chunk);
      LineReader reader(file);
      std::string line;
      ASSERT_TRUE(reader.getLine(line, 4));
      EXPECT_EQ(line, "abcd");
      EXPECT_EQ(reader.skipRestOfLine(), c.skipped);
      Lines after;
      while (reader.getLine(line, 4)) after.push_back(line);
      EXPECT_EQ(after, c.after);
    }
  }
}

TEST(LineReader, LinesAcrossBufferRefills) {
  // Lines of 100 characters plus CR LF across several buffer fills, with a
  // CR LF pair falling on a refill boundary.
  std::string bytes;
  Lines expected;
  for (int i = 0; i < 500; ++i) {
    std::string body(100, static_cast<char>('A' + i % 26));
    bytes += body + "\r\n";
    expected.push_back(body + "\n");
  }
  for (size_t chunk : {size_t(1) << 20, size_t(16384), size_t(102), size_t(101), size_t(7)}) {
    SCOPED_TRACE(chunk);
    MemoryFile file(bytes, chunk);
    EXPECT_EQ(allLines(file, 254), expected);
  }
  // Reads are made a buffer at a time, not a byte at a time.
  MemoryFile file(bytes);
  allLines(file, 254);
  EXPECT_LE(file.reads, 6);
}

TEST(LineReader, ReadErrorEndsTheTextAndIsReported) {
  MemoryFile file("first\r\nsecond line\r\n", 4, 10);
  LineReader reader(file);
  std::string line;
  ASSERT_TRUE(reader.getLine(line, 254));
  EXPECT_EQ(line, "first\n");
  EXPECT_FALSE(reader.failed());
  ASSERT_TRUE(reader.getLine(line, 254));
  EXPECT_EQ(line, "sec");
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.getLine(line, 254));
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// The run of bytes in a range, over every length around the sixteen-byte
// steps and a byte outside the range at every place (and none).
TEST(BytesInRange, StopsAtTheFirstByteOutsideTheRange) {
  struct Range {
    unsigned char low, high;
    std::vector<unsigned char> outside;
  };
  const Range ranges[] = {{' ', 0x7F, {0x1F, 0x00, 0x80, 0xFF}}, {'!', 0xFF, {' ', 0x1A, 0x00}}};
  for (const Range& r : ranges) {
    for (size_t n = 0; n <= 50; ++n) {
      for (size_t at = 0; at <= n; ++at) {
        for (const unsigned char stop : r.outside) {
          std::string text(n, 'x');
          if (n > 0) text[0] = static_cast<char>(r.high);  // the range's ends are inside
          if (n > 1) text[n - 1] = static_cast<char>(r.low);
          if (at < n) text[at] = static_cast<char>(stop);
          EXPECT_EQ(at, bytesInRange(text.data(), n, r.low, r.high))
              << "range " << int{r.low} << "-" << int{r.high} << ", " << n << " bytes, stop "
              << int{stop} << " at " << at;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelk
