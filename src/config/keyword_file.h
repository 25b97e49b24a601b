// The table-driven parser of keyword files (the main configuration and the
// flag definitions).
#ifndef ZELK_CONFIG_KEYWORD_FILE_H_
#define ZELK_CONFIG_KEYWORD_FILE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelk {

struct Run;

enum class ValueKind : uint8_t { Flag = 0, Word = 1, Long = 2, Text = 3, Path = 4, Literal = 5 };
constexpr uint8_t kListMark = 0x80;

// One stored value; the field of the row's kind is set.
struct KeywordValue {
  bool flag = false;   // Flag
  uint16_t word = 0;   // Word
  int32_t number = 0;  // Long
  std::string text;    // Text, Path, Literal
};

// One row per keyword parameter; a keyword with several parameters takes
// consecutive rows with the same name.
struct ConfigKeyword {
  std::string name;                  // the keyword, at most 20 characters
  uint8_t kind = 0;                  // ValueKind in the low 7 bits, kListMark for a list
  uint16_t required = 0;             // smallest count this row must reach
  uint16_t* counter = nullptr;       // receives the count whenever a value is added
  uint16_t count = 0;                // values received so far
  std::vector<KeywordValue> values;  // the value (non-list) or all values (list)
  // For a Text row: the values it allows, in any letter case; empty when
  // any text will do.
  std::vector<std::string> choices;

  bool present() const { return count > 0; }
  const KeywordValue& value() const { return values.front(); }
};

using KeywordTable = std::vector<ConfigKeyword>;

enum class ParseResult {
  Done = 0,
  Blank = 1,
  MissingParameter = 2,
  IllegalParameter = 3,
  UnknownKeyword = 4,
  InternalError = 6,
  DuplicateKeyword = 7,
  OutOfMemory = 8,
};

// Longest line read (longer lines are cut and continue as the next line)
// and longest word of a line.
constexpr size_t kMaxKeywordLine = 254;
constexpr size_t kMaxKeywordWord = 79;

// What was wrong with a line that did not parse, for the message that names
// it.
struct ParseProblem {
  enum class Cause {
    None,
    KeywordTooLong,  // the first word is longer than kMaxKeywordWord
    ValueTooLong,    // a value is longer than kMaxKeywordWord
    NotYesNo,        // a Flag value that is none of TRUE, YES, ON, FALSE, NO, OFF
    TooManyValues,   // a row holds as many values as it can count
    NotAChoice,      // a Text value that is none of the row's choices
  };
  std::string keyword;  // the keyword as the table names it; empty when none was found
  std::string word;     // the word at fault: the first word of an unknown keyword, the value
  Cause cause = Cause::None;
  std::vector<std::string> choices;  // NotAChoice: the values the row allows
};

// Parses one line (without or with its line end) into the table. A word
// longer than kMaxKeywordWord characters gives IllegalParameter, and so
// does a line that would give a row a 65536th value (its count is 16 bits).
// When the line does not parse and `problem` is given, it is told which
// keyword and which word were at fault, and why.
ParseResult parseKeywordLine(const std::string& line, KeywordTable& table,
                             ParseProblem* problem = nullptr);

// The first row, in table order, whose count is below its required count;
// nullptr when there is none.
const ConfigKeyword* missingKeyword(const KeywordTable& table);

// Frees every value the table holds and resets the counts.
void releaseValues(KeywordTable& table);

// Reads a whole keyword file into the table, ending the run with the fatal
// errors of a faulty file: 5 with `code` when it cannot be opened, the
// parser's errors naming the file, the line, the keyword or the word found
// and the cause, 7 for a missing keyword. Shows `openingEntry` with the
// path, then "ok". The file may be written in UTF-8 or in CP437 (see
// UserTextReader). The file is read whole before it is parsed; `lookAhead`,
// when given, sees its lines then, before the opening entry is shown.
using KeywordLookAhead = std::function<void(const std::vector<std::string>& lines)>;
void readKeywordFile(Run& run, const std::string& path, KeywordTable& table, long code,
                     int openingEntry, const KeywordLookAhead& lookAhead = {});

}  // namespace zelk

#endif  // ZELK_CONFIG_KEYWORD_FILE_H_
