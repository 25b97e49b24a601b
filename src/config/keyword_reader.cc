// Reading a whole keyword file, with the fatal errors of a faulty one.
#include "common/text.h"
#include "config/keyword_file.h"
#include "run/run.h"

namespace zelk {

void readKeywordFile(Run& run, const std::string& path, KeywordTable& table, long code,
                     int openingEntry) {
  std::unique_ptr<InFile> file = run.host.openRead(path);
  if (!file) endRun(run, 5, {path, Long(code)});
  showStatus(run, openingEntry, StatusPlacement::NewBullet, {path});

  LineReader reader(*file);
  std::string line;
  long lineNumber = 0;
  while (reader.getLine(line, kMaxKeywordLine)) {
    ++lineNumber;
    switch (parseKeywordLine(line, table)) {
      case ParseResult::Done:
      case ParseResult::Blank:
        break;
      case ParseResult::MissingParameter:
        endRun(run, 8, {path, Long(lineNumber)});
      case ParseResult::IllegalParameter:
        endRun(run, 9, {path, Long(lineNumber)});
      case ParseResult::UnknownKeyword:
        endRun(run, 2, {path, Long(lineNumber)});
      case ParseResult::InternalError:
        endRun(run, 10, {path, Long(lineNumber)});
      case ParseResult::DuplicateKeyword:
        endRun(run, 11, {path, Long(lineNumber)});
      case ParseResult::OutOfMemory:
        endRun(run, 3);
    }
  }
  file.reset();
  showStatus(run, 95, StatusPlacement::Continue);
  if (const ConfigKeyword* missing = missingKeyword(table)) endRun(run, 7, {path, missing->name});
}

}  // namespace zelk
