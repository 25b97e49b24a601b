// Reading a whole keyword file, with the fatal errors of a faulty one.
#include "common/text.h"
#include "config/keyword_file.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

namespace {

// The longest part of a word a message quotes.
constexpr size_t kQuotedWord = 30;

// A word as a message quotes it: a long one by its beginning.
std::string quoted(const std::string& word) {
  // Exactly 30 characters are still shown whole; from 31 on, the first 30 and three dots appear.
  return word.size() <= kQuotedWord ? word : word.substr(0, kQuotedWord) + "...";
}

// Puts the parser's cause into words. KeywordTooLong quotes only the word, because no row was
// matched and problem.keyword is empty.
std::string illegalParameterDetail(const ParseProblem& problem) {
  using Cause = ParseProblem::Cause;
  const FormatArg limit = Long(static_cast<int64_t>(kMaxKeywordWord));
  switch (problem.cause) {
    case Cause::KeywordTooLong:
      return catalogueMessage(kKeywordTooLong, {quoted(problem.word), limit});
    case Cause::ValueTooLong:
      return catalogueMessage(kValueTooLong, {problem.keyword, quoted(problem.word), limit});
    case Cause::TooManyValues:
      return catalogueMessage(kTooManyValues, {problem.keyword});
    case Cause::NotAChoice: {
      std::string allowed;
      // Joins the choices with commas: A and B become \"A, B\".
      for (const std::string& choice : problem.choices)
        allowed += (allowed.empty() ? "" : ", ") + choice;
      return catalogueMessage(kNotAChoice, {problem.keyword, quoted(problem.word), allowed});
    }
    // A problem without a cause shares the yes/no message, which also gives the function a return
    // on this path.
    case Cause::NotYesNo:
    case Cause::None:
      break;
  }
  return catalogueMessage(kNotYesNo, {problem.keyword, quoted(problem.word)});
}

}  // namespace

void readKeywordFile(Run& run, const std::string& path, KeywordTable& table, long code,
                     int openingEntry, const KeywordLookAhead& lookAhead) {
  std::unique_ptr<InFile> file = run.host.openRead(path);
  if (!file) endRun(run, kOpenFailed, {path, Long(code)});
  // The file is read once (it may be a pipe), then parsed.
  std::vector<std::string> lines;
  {
    // The reader uses *file, so its scope must end before the file is closed below.
    UserTextReader reader(*file);
    std::string line;
    while (reader.getLine(line, kMaxKeywordLine)) lines.push_back(line);
  }
  file.reset();
  if (lookAhead) lookAhead(lines);
  showStatus(run, openingEntry, StatusPlacement::NewBullet, {run.host.shownPath(path)});

  long lineNumber = 0;
  // One object serves the whole loop; it is read only after a line that failed, and such a line
  // ends the run.
  ParseProblem problem;
  for (const std::string& line : lines) {
    // Counts the lines as read: a line of 300 characters is cut at 254 and counts as two, so later
    // numbers move up by one.
    ++lineNumber;
    const FormatArg at = Long(lineNumber);
    switch (parseKeywordLine(line, table, &problem)) {
      case ParseResult::Done:
      case ParseResult::Blank:
        break;
      case ParseResult::MissingParameter:
        // The error cases have no break and rely on endRun not returning; otherwise control would
        // run into the next case.
        endRun(run, kParameterMissing, {path, at, problem.keyword});
      case ParseResult::IllegalParameter:
        endRun(run, kIllegalParameter, {path, at, illegalParameterDetail(problem)});
      case ParseResult::UnknownKeyword:
        endRun(run, kUnknownKeyword, {path, at, quoted(problem.word)});
      case ParseResult::InternalError:
        endRun(run, kInternalConfigError, {path, at});
      case ParseResult::DuplicateKeyword:
        endRun(run, kKeywordTwice, {path, at, problem.keyword});
      case ParseResult::OutOfMemory:
        endRun(run, kOutOfMemory);
    }
  }
  showStatus(run, kOkStatus, StatusPlacement::Continue);
  // Checked only after the last line, since keywords may come in any order; \"ok\" has been shown
  // by then.
  if (const ConfigKeyword* missing = missingKeyword(table))
    endRun(run, kKeywordMissing, {path, missing->name});
}

}  // namespace zelk
