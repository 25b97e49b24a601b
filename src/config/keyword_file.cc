// The table-driven parser of keyword lines.
#include "config/keyword_file.h"

#include <new>
#include <stdexcept>

#include "common/address.h"
#include "host/cp437.h"

namespace zelk {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// True when `text` begins with `prefix`, compared by the case table.
bool beginsNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (cp437Upper(static_cast<unsigned char>(text[i])) !=
        cp437Upper(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// The words of a line. Blanks and tabs between a pair of double quotes do
// not separate words (the quotes stay part of the word); a CR or LF ends
// the line; a word beginning with ";" ends the words (a comment).
class Words {
 public:
  explicit Words(const std::string& line) : line_(line) {
    end_ = line_.find_first_of("\r\n");
    if (end_ == std::string::npos) end_ = line_.size();
    // A quote opens a protected part only when another one closes it.
    size_t open = std::string::npos;
    for (size_t i = 0; i < end_; ++i) {
      if (line_[i] != '"') continue;
      if (open == std::string::npos) {
        open = i;
      } else {
        pairs_.push_back({open, i});
        open = std::string::npos;
      }
    }
  }

  // The next word; false when the line (or its part before a comment) has
  // no further word.
  bool next(std::string& word) {
    while (pos_ < end_ && isBlank(line_[pos_])) ++pos_;
    if (pos_ >= end_ || line_[pos_] == ';') {
      pos_ = end_;
      return false;
    }
    const size_t begin = pos_;
    while (pos_ < end_ && !(isBlank(line_[pos_]) && !isProtected(pos_))) ++pos_;
    word.assign(line_, begin, pos_ - begin);
    return true;
  }

 private:
  bool isProtected(size_t i) const {
    for (const auto& p : pairs_)
      if (p.first < i && i < p.second) return true;
    return false;
  }

  const std::string& line_;
  size_t end_ = 0;
  size_t pos_ = 0;
  std::vector<std::pair<size_t, size_t>> pairs_;
};

// A Text or Literal value: a leading quote is dropped and the text ends at
// the next quote; for Text every "%%" becomes "%".
std::string quotedText(const std::string& word, bool percentRule) {
  std::string text = word;
  if (!text.empty() && text[0] == '"') {
    const size_t close = text.find('"', 1);
    text = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  if (!percentRule) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

// A Flag value: 1 for a word beginning with TRUE, YES or ON, 0 for FALSE,
// NO or OFF, tested in that order; false for any other word.
bool flagValue(const std::string& word, bool& value) {
  static const char* const kWords[6] = {"TRUE", "YES", "ON", "FALSE", "NO", "OFF"};
  if (word.empty()) return false;
  for (int i = 0; i < 6; ++i) {
    if (beginsNoCase(word, kWords[i])) {
      value = i < 3;
      return true;
    }
  }
  return false;
}

// The value of one parameter word for a row of the given kind.
ParseResult valueOf(uint8_t kind, const std::string& word, KeywordValue& value) {
  switch (static_cast<ValueKind>(kind)) {
    case ValueKind::Flag:
      if (!flagValue(word, value.flag)) return ParseResult::IllegalParameter;
      break;
    case ValueKind::Word:
      value.word = static_cast<uint16_t>(static_cast<uint32_t>(leadingNumber(word)) & 0xFFFFu);
      break;
    case ValueKind::Long:
      value.number = leadingNumber(word);
      break;
    case ValueKind::Text:
      value.text = quotedText(word, true);
      break;
    case ValueKind::Path:
      value.text = word;
      break;
    case ValueKind::Literal:
      value.text = quotedText(word, false);
      break;
    default:
      return ParseResult::InternalError;
  }
  return ParseResult::Done;
}

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && beginsNoCase(a, b);
}

// The fault of a line, for the message.
ParseResult fault(ParseResult result, ParseProblem& problem, const std::string& keyword,
                  const std::string& word, ParseProblem::Cause cause = ParseProblem::Cause::None) {
  problem.keyword = keyword;
  problem.word = word;
  problem.cause = cause;
  return result;
}

ParseResult parse(const std::string& line, KeywordTable& table, ParseProblem& problem) {
  using Cause = ParseProblem::Cause;
  Words words(line);
  std::string word;
  if (!words.next(word)) return ParseResult::Blank;
  if (word.size() > kMaxKeywordWord)
    return fault(ParseResult::IllegalParameter, problem, "", word, Cause::KeywordTooLong);

  // The first row whose name begins with the word; an empty name ends the
  // table.
  size_t r = 0;
  for (; r < table.size() && !table[r].name.empty(); ++r)
    if (beginsNoCase(table[r].name, word)) break;
  if (r >= table.size() || table[r].name.empty())
    return fault(ParseResult::UnknownKeyword, problem, "", word);

  for (;;) {
    ConfigKeyword& row = table[r];
    const bool isList = (row.kind & kListMark) != 0;
    const uint8_t kind = row.kind & 0x7F;

    const bool found = words.next(word);
    if (!found) {
      if (row.required > 0) return fault(ParseResult::MissingParameter, problem, row.name, "");
      word.clear();
    } else {
      if (word.size() > kMaxKeywordWord)
        return fault(ParseResult::IllegalParameter, problem, row.name, word, Cause::ValueTooLong);
      if (row.count > 0 && !isList)
        return fault(ParseResult::DuplicateKeyword, problem, row.name, word);
    }

    // The count (and the counter it feeds) is 16 bits: a row that holds
    // the most it can count takes no more, rather than counting from 0.
    if (row.count == UINT16_MAX)
      return fault(ParseResult::IllegalParameter, problem, row.name, word, Cause::TooManyValues);

    KeywordValue value;
    const ParseResult result = valueOf(kind, word, value);
    if (result == ParseResult::IllegalParameter)
      return fault(result, problem, row.name, word, Cause::NotYesNo);
    if (result != ParseResult::Done) return fault(result, problem, row.name, word);
    if (!row.choices.empty() && found) {
      bool allowed = false;
      for (const std::string& choice : row.choices)
        allowed = allowed || sameName(choice, value.text);
      if (!allowed) {
        problem.choices = row.choices;
        return fault(ParseResult::IllegalParameter, problem, row.name, word, Cause::NotAChoice);
      }
    }
    if (isList || row.values.empty())
      row.values.push_back(std::move(value));
    else
      row.values.front() = std::move(value);
    ++row.count;
    if (row.counter) *row.counter = row.count;

    if (r + 1 >= table.size() || !sameName(table[r + 1].name, row.name)) break;
    ++r;
  }
  return ParseResult::Done;
}

}  // namespace

ParseResult parseKeywordLine(const std::string& line, KeywordTable& table, ParseProblem* problem) {
  ParseProblem ignored;
  try {
    return parse(line, table, problem ? *problem : ignored);
  } catch (const std::bad_alloc&) {
    return ParseResult::OutOfMemory;
  } catch (const std::length_error&) {
    return ParseResult::OutOfMemory;
  }
}

const ConfigKeyword* missingKeyword(const KeywordTable& table) {
  for (const ConfigKeyword& row : table)
    if (row.count < row.required) return &row;
  return nullptr;
}

void releaseValues(KeywordTable& table) {
  for (ConfigKeyword& row : table) {
    std::vector<KeywordValue>().swap(row.values);
    row.count = 0;
  }
}

}  // namespace zelk
