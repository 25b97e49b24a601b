// Keyword files: the line parser on the tables of the main configuration and
// the flag definitions, and whole runs of phases 1 to 3 reading a fuzzed
// ZELK.INI or flag definitions file.
//
// The first byte chooses: 0 parse the lines into the main configuration's
// table, 1 into the flag definitions' table, 2 read the rest as ZELK.INI,
// 3 as the flag definitions file (whose prepared field rules then rewrite a
// sample line), 4 parse into the main configuration's table the text after
// the next two bytes repeated 2n + 1 times (n the two bytes, little-endian),
// which reaches the limits of files with very many lines.
#include <cstdint>
#include <string>

#include "common/text.h"
#include "config/config.h"
#include "config/config_phase.h"
#include "config/flags.h"
#include "config/keyword_file.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_run.h"
#include "intake/field_rules.h"

using namespace zelk;
using namespace zelk::fuzz;

namespace {

// The longest text the repeating mode builds.
constexpr size_t kMaxRepeated = 1 << 20;

void parseLines(const std::string& text, KeywordTable table) {
  MemoryInFile file(text, DosStamp{});
  LineReader reader(file);
  std::string line;
  while (reader.getLine(line, kMaxKeywordLine)) {
    const ParseResult result = parseKeywordLine(line, table);
    require(result != ParseResult::InternalError, "a keyword line gives an internal error");
  }
  for (const ConfigKeyword& row : table) {
    if (row.kind & kListMark)
      require(row.count == row.values.size(), "a list keyword counts every value it holds");
    else
      require(row.values.size() <= 1 && (row.count == 0) == row.values.empty(),
              "a single keyword holds its one value while it counts");
  }
  missingKeyword(table);
  releaseValues(table);
  for (const ConfigKeyword& row : table)
    require(row.count == 0 && row.values.empty(), "released values are gone");
}

// Phases 1 to 3 with one of their files replaced by `text`.
void readFiles(const std::string& replacedFile, const std::string& text, bool rewrite) {
  FuzzHost& host = sharedHost();
  host.reset();
  host.putFile(replacedFile, text);
  Run run(host);
  takeRunStart(run);
  try {
    readMainConfiguration(run);
    readFlagDefinitions(run);
    deriveSettings(run);
  } catch (const RunEnded& ended) {
    require(ended.exitCode > 100, "a faulty keyword file ends the run with a fatal error");
    return;
  }
  if (!rewrite) return;
  // The fuzzed definitions under both field rules.
  for (const bool fts5000 : {false, true}) {
    const FieldRules rules = prepareFieldRules(run.flags, run.config.UNPUBLISHED, fts5000);
    std::string out, report;
    uint16_t warnings = 0;
    rewriteFields(LineKind::Node, 1, "49-30-1,9600,CM,XA,V34,IBN,MO,U,ZEC,#02,LO,INA:x", rules, out,
                  report, warnings);
    rewriteFields(LineKind::Point, 2, "-Unpublished-,33600,xa,cm,V32B,V42B,XX,IBN:Host:24554",
                  rules, out, report, warnings);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = textOf(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      uint16_t downlinks = 0;
      parseLines(text, mainConfigTable(&downlinks));
      break;
    }
    case 1:
      parseLines(text, flagDefinitionsTable());
      break;
    case 2:
      readFiles("ZELK.INI", text, false);
      break;
    case 3:
      readFiles("flags.ctl", text, true);
      break;
    default: {
      if (text.size() < 3) break;
      const std::string line = text.substr(2);
      size_t times = 2 * (static_cast<uint8_t>(text[0]) | static_cast<uint8_t>(text[1]) << 8) + 1;
      if (times * line.size() > kMaxRepeated) times = kMaxRepeated / line.size();
      std::string repeated;
      repeated.reserve(times * line.size());
      for (size_t i = 0; i < times; ++i) repeated += line;
      uint16_t downlinks = 0;
      parseLines(repeated, mainConfigTable(&downlinks));
      break;
    }
  }
  return 0;
}
