#include "mail/templates.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

const char kWorkFileName[] = "ZELK.$$$";

const char* const kTemplateNames[kTemplateCount] = {
    "HEADER.TPL",   "UPD$STD.TPL",  "FOOTER.TPL",   "UPD$OK.TPL",   "UPD$ERR.TPL",
    "UPD$NODE.TPL", "UPD$SEG.TPL",  "UPD$DEST.TPL", "UPD$NOPW.TPL", "UPD$PW.TPL",
    "UPLINK.TPL",   "PREVIEW1.TPL", "PREVIEW2.TPL", "REMIND1.TPL",  "REMIND2.TPL",
    "ORPHAN1.TPL",  "ORPHAN2.TPL",  "STAT.TPL",     "STAT2.TPL",    "ERROR.TPL"};

namespace {

// A backstop against values that keep producing new references through
// one another: after this many replacements a line is left as it stands.
constexpr int kMaxReplacementsPerLine = 1000;

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `text` begins with `prefix` (upper-case ASCII), any case.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (upperAscii(text[i]) != prefix[i]) return false;
  return true;
}

// The macro whose name follows the "%" at `pos`, first in table order, or -1.
int macroAt(const std::string& line, size_t pos) {
  for (int m = 0; m < kMacroCount; ++m) {
    const char* name = kMacroNames[m];
    const size_t n = std::strlen(name);
    if (pos + 1 + n > line.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) same = upperAscii(line[pos + 1 + i]) == name[i];
    if (same) return m;
  }
  return -1;
}

}  // namespace

std::string expandTemplateLine(const std::string& input, const MacroTable& macros) {
  std::string line = input;
  // For each character, the macros whose values put it there.
  std::vector<uint16_t> origin(line.size(), 0);
  int budget = kMaxReplacementsPerLine;
  size_t pos = 0;
  while (pos < line.size()) {
    if (line[pos] != '%') {
      ++pos;
      continue;
    }
    const int m = macroAt(line, pos);
    if (m < 0) {
      ++pos;
      continue;
    }
    const std::optional<std::string>& value = macros.values[m];
    const uint16_t bit = static_cast<uint16_t>(1u << m);
    const size_t consumed = 1 + std::strlen(kMacroNames[m]) + 1;
    // Unset, no character after the name, or inside its own value: the
    // percent sign stays.
    if (!value || pos + consumed > line.size() || (origin[pos] & bit) || budget == 0) {
      ++pos;
      continue;
    }
    --budget;
    const uint16_t inserted = origin[pos] | bit;
    line.replace(pos, consumed, *value);
    origin.erase(origin.begin() + pos, origin.begin() + pos + consumed);
    origin.insert(origin.begin() + pos, value->size(), inserted);
    if (line.size() > kTemplateLineChars) {
      const bool ended = line.back() == '\n';
      line.resize(kTemplateLineChars);
      origin.resize(kTemplateLineChars);
      if (ended) line.back() = '\n';
    }
    pos = 0;
  }
  return line;
}

namespace {

// The lines of a template between its begin line and its end line (or the
// end of the file); false when it cannot be opened or read or has no begin
// line.
bool readTemplateBody(Host& host, const std::string& templatePath, std::vector<std::string>& body) {
  std::unique_ptr<InFile> in = host.openRead(templatePath);
  if (!in) return false;
  UserTextReader reader(*in);
  std::string line;
  bool begun = false;
  while (!begun && reader.getLine(line, kTemplateReadChars))
    begun = startsWithNoCase(line, "%BEGIN%");
  if (!begun) return false;
  while (reader.getLine(line, kTemplateReadChars)) {
    if (startsWithNoCase(line, "%END%")) break;
    body.push_back(line);
  }
  return !reader.failed();
}

bool writeExpanded(const std::vector<std::string>& body, OutFile& out, const MacroTable& macros) {
  for (const std::string& line : body)
    if (!out.write(expandTemplateLine(line, macros))) return false;
  return true;
}

}  // namespace

bool expandTemplate(Host& host, const std::string& templatePath, OutFile& out,
                    const MacroTable& macros) {
  std::vector<std::string> body;
  return readTemplateBody(host, templatePath, body) && writeExpanded(body, out, macros);
}

std::string templatePath(const Configuration& config, const std::string& templateName) {
  return config.TEMPLATE + templateName;
}

void expandTemplateOrEnd(Run& run, const std::string& templateName, OutFile& out) {
  const std::string path = templatePath(run.config, templateName);
  // A run answers many updates with the same templates: each is read once.
  auto known = run.templateBodies.find(path);
  if (known == run.templateBodies.end()) {
    std::vector<std::string> body;
    if (!readTemplateBody(run.host, path, body)) endRun(run, kTemplateUnusable, {path});
    known = run.templateBodies.emplace(path, std::move(body)).first;
  }
  if (!writeExpanded(known->second, out, run.macros)) endRun(run, kTemplateUnusable, {path});
}

}  // namespace zelk
