// The template engine: a template text expanded with the macros of the
// example run, some of whose values refer to macros themselves (to one
// another and to themselves).
//
// The first byte chooses: bit 0 expand the text line by line with
// expandTemplateLine, else as a template file with expandTemplate; bits 1-4
// a macro that takes the text after the first NUL byte as its value (the
// template being the text before it).
#include <cstdint>
#include <string>

#include "common/text.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_run.h"
#include "mail/macros.h"
#include "mail/templates.h"

using namespace zelk;
using namespace zelk::fuzz;

namespace {

MacroTable fuzzMacros(const Run& example) {
  MacroTable m = example.macros;
  m.set(TemplateMacro::FILE, "0224900100.UPD");
  m.set(TemplateMacro::NODE, "2:2490/100");
  m.set(TemplateMacro::DEST, "%NODE% (%FILE%)");
  m.set(TemplateMacro::ERROR, "[%ERROR%]");
  m.set(TemplateMacro::ORPHAN, "%LAST%+");
  m.set(TemplateMacro::LAST, "%ORPHAN%-");
  return m;
}

// Every expanded line is at most 255 characters plus its line end.
void examineLine(const std::string& line) {
  size_t body = line.size();
  if (body > 0 && line[body - 1] == '\n') --body;
  if (body > 0 && line[body - 1] == '\r') --body;
  require(body <= kTemplateLineChars, "an expanded line is at most 255 characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const MacroTable base = fuzzMacros(exampleRun());
  MacroTable macros = base;
  std::string text = textOf(data + 1, size - 1);
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    macros.values[(data[0] >> 1) % kMacroCount] = text.substr(nul + 1);
    text.resize(nul);
  }

  FuzzHost& host = sharedHost();
  host.reset();
  if (data[0] & 1) {
    MemoryInFile file(text, DosStamp{});
    LineReader reader(file);
    std::string line;
    while (reader.getLine(line, kTemplateReadChars)) examineLine(expandTemplateLine(line, macros));
    return 0;
  }
  host.putFile("TEMPLATES\\FUZZ.TPL", text);
  std::unique_ptr<OutFile> out = host.create(kWorkFileName, WriteMode::Truncate);
  require(out != nullptr, "the work file can be created");
  expandTemplate(host, "TEMPLATES\\FUZZ.TPL", *out, macros);
  require(out->commit(), "the work file can be written");
  return 0;
}
