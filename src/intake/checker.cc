// The segment checker.
#include "intake/checker.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/text.h"
#include "host/cp437.h"
#include "intake/field_rules.h"
#include "mail/templates.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

const char* const kLineKeywords[kLineKindCount] = {"Zone,", "Region,", "Host,",  "Hub,", ",",
                                                   "Pvt,",  "Down,",   "Point,", "Hold,"};

const char kCheckTemplate[] = "UPD$STD.TPL";

namespace {

// How many lines the console's line counter advances between redraws.
constexpr int32_t kStatusEvery = 32;

// The lengths of kLineKeywords.
const size_t kKeywordLengths[kLineKindCount] = {5, 7, 5, 4, 1, 4, 5, 6, 5};

// The bare error comment that stands for a line the checker cannot read.
const char kErrorMark[] = ";E ";

// The log entry of a problem the log does not name line by line.
constexpr int kNoLogLine = -1;

// The counter of the kinds of node lines.
uint16_t& nodeCounter(CheckResult& result, LineKind kind) {
  switch (kind) {
    case LineKind::Hub:
      return result.hubCount;
    case LineKind::Pvt:
      return result.pvtCount;
    case LineKind::Down:
    case LineKind::Hold:
      return result.downCount;
    default:
      return result.nodeCount;
  }
}

bool equalNoCase(const std::string& text, const char* word, size_t n) {
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (cp437Upper(static_cast<unsigned char>(text[i])) !=
        cp437Upper(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// Field 2 as written: from `start` up to its comma or the end of the line.
std::string_view numberField(const std::string& line, size_t start) {
  const size_t end = line.find(',', start);
  return std::string_view(line).substr(start, end == std::string::npos ? end : end - start);
}

// The value of field 2: its digits as a decimal number (a number beyond 32
// bits stops at the largest one); -1 when the field is empty or holds
// anything but digits (a sign, a letter, a blank).
int32_t fieldNumber(std::string_view field) {
  if (field.empty()) return -1;
  int64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return -1;
    if (value < INT32_MAX) value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}

// The check of one update.
struct Checker {
  Checker(Run& r, UpdateIntake& i, OutFile& rep, OutFile& c)
      : rules(prepareFieldRules(r.flags, r.config.UNPUBLISHED, r.config.FTS5000)),
        run(r),
        intake(i),
        report(rep),
        copy(c),
        type(r.config.segmentType),
        result(i.counters),
        previousAddress(i.senderAddress) {}

  const FieldRules rules;
  Run& run;
  UpdateIntake& intake;
  OutFile& report;
  OutFile& copy;
  SegmentType type;
  CheckResult& result;
  int32_t lineNumber = 0;
  NodeAddress previousAddress;
  NodeAddress lineAddress;
  bool firstSystem = true;
  bool errorMark = false;
  bool cutLines = false;   // a system line was longer than kUpdateLineChars
  std::string reportText;  // the report lines of the current line
  std::string out;         // the output line
  int64_t shownLines = 0;  // problem lines written into the report
  int64_t leftOut = 0;     // problem lines past kReportProblemLines

  // Whether the report line just added to reportText is one the report
  // shows (and so one the log names).
  bool lastLineShown() const {
    return shownLines + std::count(reportText.begin(), reportText.end(), '\n') <=
           kReportProblemLines;
  }

  void problem(int reportEntry, std::initializer_list<FormatArg> reportArgs, int logEntry) {
    appendFormatted(reportText, catalogueText(reportEntry), reportArgs);
    countOne(result.errorCount);
    if (logEntry != kNoLogLine && lastLineShown())
      writeLog(run, logEntry, 3, {intake.foundName, Long(lineNumber)});
  }

  // Writes the report lines of the line (each ends in a line feed) while
  // the report has room for them, and counts the rest.
  void writeReportText() {
    size_t end = 0;
    while (end < reportText.size() && shownLines < kReportProblemLines) {
      const size_t lineEnd = reportText.find('\n', end);
      end = lineEnd == std::string::npos ? reportText.size() : lineEnd + 1;
      ++shownLines;
    }
    if (end > 0) report.write(reportText.data(), end);
    leftOut +=
        std::count(reportText.begin() + static_cast<std::ptrdiff_t>(end), reportText.end(), '\n');
  }

  void structural(int reportEntry, std::initializer_list<FormatArg> reportArgs, int logEntry) {
    problem(reportEntry, reportArgs, logEntry);
    result.rejectUpdate = true;
  }

  // Error 148: the line does not belong to the sender's own system.
  void notSendersSystem() {
    const NodeAddress& s = intake.senderAddress;
    structural(kFirstSystemReport,
               {Long(lineNumber), UShort(s.zone), UShort(s.net), UShort(s.node)}, kFirstSystemLog);
  }

  // Counts a line of its kind unless it goes out as an error comment.
  void countAccepted(uint16_t& counter) {
    if (!errorMark) countOne(counter);
  }

  void hierarchy(LineKind kind, uint16_t number) {
    const NodeAddress& sender = intake.senderAddress;
    switch (kind) {
      case LineKind::Zone:
        lineAddress = NodeAddress{number, number, 0, 0};
        if (sender.node != 0 || type >= SegmentType::Region)
          structural(kZoneLineReport, {Long(lineNumber)}, kZoneLineLog);
        break;
      case LineKind::Region:
        lineAddress.net = number;
        lineAddress.node = 0;
        lineAddress.point = 0;
        if (sender.node != 0 || type >= SegmentType::Hub)
          structural(kRegionLineReport, {Long(lineNumber)}, kRegionLineLog);
        else if (number != sender.net && type >= SegmentType::Region)
          notSendersSystem();
        else
          countAccepted(result.hostCount);
        break;
      case LineKind::Host:
        lineAddress.net = number;
        lineAddress.node = 0;
        lineAddress.point = 0;
        if (sender.node != 0 || type == SegmentType::Node)
          structural(kHostLineReport, {Long(lineNumber)}, kHostLineLog);
        else if (number != sender.net && type >= SegmentType::Net)
          notSendersSystem();
        else
          countAccepted(result.hostCount);
        break;
      case LineKind::Point:
        lineAddress.point = number;
        if (!run.config.POINTS) {
          problem(kPointsNotAllowedReport, {Long(lineNumber), run.config.domainName},
                  kPointsNotAllowedLog);
          lineAddress.point = 0;
          errorMark = true;
        } else if (lineAddress.node == 0) {
          problem(kPointUnderHostReport, {Long(lineNumber)}, kPointUnderHostLog);
          errorMark = true;
        } else if (number == previousAddress.point) {
          const NodeAddress& a = lineAddress;
          problem(
              kPointTwiceReport,
              {Long(lineNumber), UShort(a.zone), UShort(a.net), UShort(a.node), UShort(a.point)},
              kNoLogLine);
          errorMark = true;
        } else {
          countAccepted(result.pointCount);
        }
        break;
      default:  // the node kinds
        lineAddress.node = number;
        lineAddress.point = 0;
        if (firstSystem && number != previousAddress.node) {
          notSendersSystem();
        } else if (!firstSystem && number == previousAddress.node) {
          const NodeAddress& a = lineAddress;
          problem(kListedTwiceReport,
                  {Long(lineNumber), UShort(a.zone), UShort(a.net), UShort(a.node)},
                  kListedTwiceLog);
          errorMark = true;
        } else {
          countAccepted(nodeCounter(result, kind));
        }
        break;
    }
  }

  // Writes the report lines of the line and its line of the corrected copy
  // (`copyLine`, which gets its line end here).
  void finishLine(std::string& copyLine) {
    if (!reportText.empty()) writeReportText();
    copyLine += "\r\n";
    copy.write(copyLine);
  }

  // Writes the report lines of a line the checker cannot read and its bare
  // error comment.
  void finishUnreadLine() {
    out.assign(kErrorMark);
    finishLine(out);
  }

  // The keyword of the line as written: the index in kLineKeywords, or -1.
  static int exactKeyword(const std::string& line) {
    if (line[0] == ',') return static_cast<int>(LineKind::Node);
    for (int k = 0; k < kLineKindCount; ++k) {
      const size_t n = kKeywordLengths[k];
      if (line.size() >= n && std::memcmp(line.data(), kLineKeywords[k], n) == 0) return k;
    }
    return -1;
  }

  // Checks one prepared line that is neither empty nor a comment; `cut`
  // when the line went on past kUpdateLineChars characters (its rest is
  // gone): it is reported and goes out as an error comment.
  void checkLine(std::string& line, bool cut) {
    reportText.clear();
    lineAddress = previousAddress;
    errorMark = false;
    if (cut) {
      problem(kTooLongReport, {Long(lineNumber)}, kNoLogLine);
      errorMark = true;
      cutLines = true;
    }

    // Keyword: as written, then without regard to case.
    int found = exactKeyword(line);
    for (int k = 0; k < kLineKindCount && found < 0; ++k) {
      const size_t n = kKeywordLengths[k];
      if (equalNoCase(line, kLineKeywords[k], n)) {
        found = k;
        appendFormatted(reportText, catalogueText(kCaseWarningReport),
                        {Long(lineNumber), kLineKeywords[k]});
        countOne(result.warningCount);
        line.replace(0, n, kLineKeywords[k]);
      }
    }
    if (found < 0) {
      problem(kUnknownKeywordReport, {Long(lineNumber)}, kUnknownKeywordLog);
      finishUnreadLine();
      return;
    }
    const LineKind kind = static_cast<LineKind>(found);
    const size_t numberStart = kKeywordLengths[found];

    const std::string_view written = numberField(line, numberStart);
    const int32_t number = fieldNumber(written);
    if (number < 1 || number > 32767) {
      // The number as sent; an empty field is shown as the 0 it stands for.
      const std::string shown =
          written.empty() ? std::string("0") : safeToShow(std::string(written));
      appendFormatted(reportText, catalogueText(kNodeNumberReport), {Long(lineNumber), shown});
      countOne(result.errorCount);
      if (lastLineShown())
        writeLog(run, kNodeNumberLog, 3, {intake.foundName, Long(lineNumber), shown});
      finishUnreadLine();
      return;
    }

    hierarchy(kind, static_cast<uint16_t>(number));

    // Fields 1 to 5 as they now stand (missing ones empty), then the
    // rewritten fields from the phone on.
    out.clear();
    if (errorMark) out += kErrorMark;
    size_t pos = numberStart;
    int field = 2;
    const char* text = line.data();
    const size_t size = line.size();
    while (field <= 5) {
      const void* comma = std::memchr(text + pos, ',', size - pos);
      if (!comma) break;
      pos = static_cast<size_t>(static_cast<const char*>(comma) - text) + 1;
      ++field;
    }
    if (field > 5) {
      out.append(line, 0, pos);
    } else {
      out += line;
      for (; field <= 5; ++field) out += ',';
    }
    const std::string_view fields =
        field > 5 ? std::string_view(line).substr(pos) : std::string_view();
    rewriteFields(kind, lineNumber, fields, rules, out, reportText, result.warningCount);

    finishLine(out);
    firstSystem = false;
    previousAddress = lineAddress;
  }
};

}  // namespace

std::string correctedCopyPath(const Configuration& config, const NodeAddress& sender) {
  return formatText("%s%04d%04d.%03d",
                    {config.NLPATH, Short(sender.net), Short(sender.node), Short(sender.zone)});
}

void checkUpdate(Run& run, UpdateIntake& intake) {
  std::unique_ptr<InFile> in = run.host.openRead(intake.archivePath);
  if (!in) endRun(run, kOpenFailed, {intake.archivePath, Long(9)});
  OutFile& report = *intake.report;
  expandTemplateOrEnd(run, kCheckTemplate, report);

  intake.counters = CheckResult{};
  const std::string copyPath = correctedCopyPath(run.config, intake.senderAddress);
  std::unique_ptr<OutFile> copy = run.host.create(copyPath, WriteMode::Scratch);
  if (!copy) endRun(run, kOpenFailed, {copyPath, Long(9)});

  const NodeAddress& sender = intake.senderAddress;
  showStatus(run, kCheckingUpdateStatus, StatusPlacement::NewIndent,
             {Long(sender.zone), Long(sender.net), Long(sender.node)});
  writeLog(run, kUpdateFileLog, 2, {intake.archivePath});

  Checker checker(run, intake, report, *copy);

  LineReader reader(*in);
  std::string line;
  int32_t lastChecked = 0, lastShown = 0;
  while (!intake.counters.rejectUpdate && reader.getLine(line, kUpdateLineChars)) {
    ++checker.lineNumber;
    // A line that fills the whole length: the rest of it up to its line end
    // is passed over, never read as a line of its own. When text was lost
    // there (and not after a CR that ended the line's text already), the
    // line is too long.
    bool cut = false;
    if (line.size() == kUpdateLineChars && line.back() != '\n') {
      const bool textEnded = line.find('\r') != std::string::npos;
      cut = reader.skipRestOfLine() > 0 && !textEnded;
    }
    prepareLine(line);
    if (line.empty() || line[0] == ';' || line[0] == '@') continue;
    // The line counter on the console: redrawn every few lines, and for the
    // last line checked, so the screen ends as a line-by-line count would.
    lastChecked = checker.lineNumber;
    if (lastChecked % kStatusEvery == 0) {
      showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(lastChecked)});
      lastShown = lastChecked;
    }
    checker.checkLine(line, cut);
  }
  if (lastChecked != lastShown)
    showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(lastChecked)});
  in.reset();

  if (!copy->commit()) endRun(run, kOpenFailed, {copyPath, Long(9)});
  // The text a too long line lost never reaches the list, neither cut nor
  // by dropping the entry it stood for: the update goes back to its sender.
  if (checker.cutLines) intake.counters.rejectUpdate = true;
  if (checker.leftOut > 0) {
    report.write(catalogueMessage(kMoreProblemsReport, {Long(checker.leftOut)}));
    writeLog(run, kMoreProblemsLog, 3, {intake.foundName, Long(checker.leftOut)});
  }
  const CheckResult& result = intake.counters;
  if (result.warningCount == 0 && result.errorCount == 0)
    report.write(catalogueMessage(kNoProblemsReport));
}

}  // namespace zelk
