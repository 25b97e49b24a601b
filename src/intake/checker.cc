// The segment checker.
#include "intake/checker.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "common/workers.h"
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

// Adds n to a check counter, which stops at its highest value.
void addCounted(uint16_t& counter, uint16_t n) {
  counter = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{counter} + n, UINT16_MAX));
}

// A piece of one of a batch's texts.
struct TextPiece {
  uint32_t start = 0;
  uint32_t length = 0;
  // What `text` gained from `from` on.
  static TextPiece of(const std::string& text, size_t from) {
    return {static_cast<uint32_t>(from), static_cast<uint32_t>(text.size() - from)};
  }
  std::string_view in(const std::string& text) const {
    return std::string_view(text).substr(start, length);
  }
};

// The kind of a line that cannot be read (no keyword, no valid number).
constexpr int kUnreadLine = -1;

// What one line of an update shows on its own, before its place after
// the lines before it is looked at.
struct LineFindings {
  int32_t lineNumber = 0;
  bool cut = false;           // went on past kUpdateLineChars characters
  int kind = kUnreadLine;     // the index of its keyword in kLineKeywords
  uint16_t number = 0;        // field 2
  int logEntry = kNoLogLine;  // the log line of the problem that left it unread
  uint16_t errors = 0;        // problems found in it so far
  uint16_t warnings = 0;
  TextPiece reportBefore;  // in `notes`: report lines up to its number
  TextPiece reportAfter;   // in `notes`: report lines of its fields
  TextPiece shown;         // in `notes`: its number as the log line shows it
  TextPiece copy;          // in `copies`: its copy line without error mark, with its line end
};

// A run of whole lines of an update, checked on one thread.
struct LineBatch {
  const char* bytes = nullptr;
  size_t size = 0;
  int32_t firstLine = 1;            // the number of its first line
  int32_t lineAfter = 1;            // the number of the line after its last one
  std::vector<LineFindings> lines;  // its lines that are neither empty nor comments
  std::string notes;
  std::string copies;
};

// Bytes in memory read as a file.
class TextInFile : public InFile {
 public:
  TextInFile(const char* bytes, size_t size) : bytes_(bytes), size_(size) {}
  size_t read(char* buf, size_t n) override {
    const size_t take = std::min(n, size_ - pos_);
    std::memcpy(buf, bytes_ + pos_, take);
    pos_ += take;
    return take;
  }
  bool seek(uint64_t offset) override {
    if (offset > size_) return false;
    pos_ = static_cast<size_t>(offset);
    return true;
  }
  uint64_t size() override { return size_; }
  DosStamp stamp() override { return DosStamp{}; }
  bool failed() const override { return false; }

 private:
  const char* bytes_;
  size_t size_;
  size_t pos_ = 0;
};

// The keyword of the line as written: the index in kLineKeywords, or -1.
int exactKeyword(const std::string& line) {
  if (line[0] == ',') return static_cast<int>(LineKind::Node);
  for (int k = 0; k < kLineKindCount; ++k) {
    const size_t n = kKeywordLengths[k];
    if (line.size() >= n && std::memcmp(line.data(), kLineKeywords[k], n) == 0) return k;
  }
  return -1;
}

// Finds what a prepared line that is neither empty nor a comment shows on
// its own; `cut` when the line went on past kUpdateLineChars characters
// (its rest is gone): it is reported and goes out as an error comment.
void findInLine(const FieldRules& rules, std::string& line, bool cut, LineBatch& batch,
                LineFindings& found) {
  std::string& notes = batch.notes;
  const int32_t lineNumber = found.lineNumber;
  found.cut = cut;
  const size_t before = notes.size();
  auto problem = [&](int reportEntry, std::initializer_list<FormatArg> args) {
    appendFormatted(notes, catalogueText(reportEntry), args);
    countOne(found.errors);
  };
  if (cut) problem(kTooLongReport, {Long(lineNumber)});

  // Keyword: as written, then without regard to case.
  int kind = exactKeyword(line);
  for (int k = 0; k < kLineKindCount && kind < 0; ++k) {
    const size_t n = kKeywordLengths[k];
    if (equalNoCase(line, kLineKeywords[k], n)) {
      kind = k;
      appendFormatted(notes, catalogueText(kCaseWarningReport),
                      {Long(lineNumber), kLineKeywords[k]});
      countOne(found.warnings);
      line.replace(0, n, kLineKeywords[k]);
    }
  }
  if (kind < 0) {
    problem(kUnknownKeywordReport, {Long(lineNumber)});
    found.logEntry = kUnknownKeywordLog;
    found.reportBefore = TextPiece::of(notes, before);
    return;
  }
  const size_t numberStart = kKeywordLengths[kind];

  const std::string_view written = numberField(line, numberStart);
  const int32_t number = fieldNumber(written);
  if (number < 1 || number > 32767) {
    // The number as sent; an empty field is shown as the 0 it stands for.
    const std::string shown = written.empty() ? std::string("0") : safeToShow(std::string(written));
    problem(kNodeNumberReport, {Long(lineNumber), shown});
    found.logEntry = kNodeNumberLog;
    found.reportBefore = TextPiece::of(notes, before);
    const size_t shownAt = notes.size();
    notes += shown;
    found.shown = TextPiece::of(notes, shownAt);
    return;
  }
  found.reportBefore = TextPiece::of(notes, before);
  found.kind = kind;
  found.number = static_cast<uint16_t>(number);

  // Fields 1 to 5 as they now stand (missing ones empty), then the
  // rewritten fields from the phone on.
  std::string& out = batch.copies;
  const size_t copyAt = out.size();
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
  const size_t after = notes.size();
  rewriteFields(static_cast<LineKind>(kind), lineNumber, fields, rules, out, notes, found.warnings);
  out += "\r\n";
  found.reportAfter = TextPiece::of(notes, after);
  found.copy = TextPiece::of(out, copyAt);
}

// Finds what each line of a batch shows on its own, reading the lines as
// the whole update is read.
void findInBatch(const FieldRules& rules, LineBatch& batch) {
  TextInFile file(batch.bytes, batch.size);
  LineReader reader(file);
  std::string line;
  int32_t lineNumber = batch.firstLine - 1;
  while (reader.getLine(line, kUpdateLineChars)) {
    ++lineNumber;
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
    batch.lines.emplace_back();
    LineFindings& found = batch.lines.back();
    found.lineNumber = lineNumber;
    findInLine(rules, line, cut, batch, found);
  }
  batch.lineAfter = lineNumber + 1;
}

// The number of the lines in n bytes of an update: its line feeds, and a
// last line without one.
int32_t linesIn(const char* bytes, size_t n) {
  int32_t lines = 0;
  for (const char* p = bytes; const void* lineFeed = std::memchr(p, '\n', n - (p - bytes));) {
    ++lines;
    p = static_cast<const char*>(lineFeed) + 1;
  }
  if (n > 0 && bytes[n - 1] != '\n') ++lines;
  return lines;
}

// Divides n bytes of an update (its lines from number `firstLine` on) into
// `parts` batches that end at line ends.
void divideIntoBatches(const char* bytes, size_t n, int32_t firstLine, size_t parts,
                       std::vector<LineBatch>& batches) {
  batches.resize(parts);
  size_t at = 0;
  int32_t line = firstLine;
  for (size_t k = 0; k < parts; ++k) {
    size_t end = n;
    if (k + 1 < parts) {
      const size_t want = at + (n - at) / (parts - k);
      const void* lineFeed = std::memchr(bytes + want, '\n', n - want);
      end = lineFeed ? static_cast<size_t>(static_cast<const char*>(lineFeed) - bytes) + 1 : n;
    }
    LineBatch& batch = batches[k];
    batch.lines.clear();
    batch.notes.clear();
    batch.copies.clear();
    batch.bytes = bytes + at;
    batch.size = end - at;
    batch.firstLine = line;
    if (k + 1 < parts) line += linesIn(batch.bytes, batch.size);
    at = end;
  }
}

// What the check of one update reads into and finds in, kept for the next
// one (the run's thread checks one update at a time): memory given back
// after every update would be taken anew, page by page, for the next.
struct CheckBuffers {
  std::string window;
  // The batches of the window being judged and of the next one, whose
  // lines are found meanwhile.
  std::vector<LineBatch> batches[2];

  // What is found ahead in the next update of a scan while the run's
  // thread finishes the one before (lookAhead).
  struct Ahead {
    bool finding = false;  // the workers are at it
    bool found = false;    // done, for the bytes below
    std::string bytes;     // the update as it lay when it was read
    FieldRules rules;
    std::vector<LineBatch> batches;
  } ahead;
};

CheckBuffers& checkBuffers() {
  static CheckBuffers buffers;
  return buffers;
}

// Waits until the workers are done finding ahead. Where that failed, the
// check finds the lines itself (and meets the same failure, if any).
void finishFindingAhead(CheckBuffers::Ahead& ahead) {
  if (!ahead.finding) return;
  ahead.finding = false;
  try {
    Workers::shared().wait();
    ahead.found = true;
  } catch (...) {
  }
}

// The update at `path` is the next one the scan checks: if it is checked
// in one batch, what its lines show on their own is found by the workers
// while the run's thread goes on. What it finds is taken only by a check
// that reads the very same bytes.
void lookAhead(Run& run, const std::string& path) {
  CheckBuffers::Ahead& ahead = checkBuffers().ahead;
  finishFindingAhead(ahead);
  ahead.found = false;
  ahead.bytes.clear();
  if (path.empty() || Workers::shared().threads() < 2) return;
  std::unique_ptr<InFile> in = run.host.openRead(path);
  if (!in) return;
  const uint64_t size = in->size();
  const CheckDivision& division = checkDivision();
  if (size == 0 || size >= 2 * division.smallestBatch || size >= division.window) return;
  ahead.bytes.resize(static_cast<size_t>(size));
  size_t got = 0;
  while (got < ahead.bytes.size()) {
    const size_t n = in->read(&ahead.bytes[got], ahead.bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  if (in->failed() || got != ahead.bytes.size()) {
    ahead.bytes.clear();
    return;
  }
  const size_t textEnd = ahead.bytes.find('\x1A');
  if (textEnd != std::string::npos) ahead.bytes.resize(textEnd);
  ahead.rules = prepareFieldRules(run.flags, run.config.UNPUBLISHED, run.config.FTS5000);
  // Shared by the workers, so that it is found before the run's thread
  // needs it.
  Workers& workers = Workers::shared();
  const size_t parts = std::max<size_t>(
      1, std::min(workers.threads() - 1,
                  ahead.bytes.size() / std::max<size_t>(1, division.smallestAheadBatch)));
  divideIntoBatches(ahead.bytes.data(), ahead.bytes.size(), 1, parts, ahead.batches);
  ahead.finding = true;
  workers.start(parts, [&ahead](size_t k) { findInBatch(ahead.rules, ahead.batches[k]); });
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
  bool cutLines = false;    // a system line was longer than kUpdateLineChars
  std::string reportText;   // the report lines of the current line
  std::string out;          // the output line
  int64_t shownLines = 0;   // problem lines written into the report
  int64_t leftOut = 0;      // problem lines past kReportProblemLines
  int32_t lastChecked = 0;  // the number of the last line checked
  int32_t lastShown = 0;    // the line count the console shows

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

  // The copy lines of the batch being judged that go out as they are and
  // are not written yet: they lie one after the other in its `copies`.
  size_t unwrittenFrom = 0;
  size_t unwrittenTo = 0;

  void writeUnwritten(const LineBatch& batch) {
    if (unwrittenTo > unwrittenFrom)
      copy.write(batch.copies.data() + unwrittenFrom, unwrittenTo - unwrittenFrom);
    unwrittenFrom = unwrittenTo;
  }

  // Judges a line by what was found in it and by its place after the lines
  // before: the report lines in their order, the log lines of the problems
  // the report shows, the counters and the line of the corrected copy.
  void judge(const LineBatch& batch, const LineFindings& found) {
    lineNumber = found.lineNumber;
    reportText.assign(found.reportBefore.in(batch.notes));
    lineAddress = previousAddress;
    errorMark = found.cut;
    if (found.cut) cutLines = true;
    addCounted(result.errorCount, found.errors);
    addCounted(result.warningCount, found.warnings);
    if (found.logEntry != kNoLogLine && lastLineShown()) {
      if (found.logEntry == kNodeNumberLog)
        writeLog(run, found.logEntry, 3,
                 {intake.foundName, Long(lineNumber), std::string(found.shown.in(batch.notes))});
      else
        writeLog(run, found.logEntry, 3, {intake.foundName, Long(lineNumber)});
    }
    if (found.kind == kUnreadLine) {
      writeUnwritten(batch);
      out.assign(kErrorMark);
      finishLine(out);
      return;
    }
    hierarchy(static_cast<LineKind>(found.kind), found.number);
    reportText.append(found.reportAfter.in(batch.notes));
    if (!reportText.empty()) writeReportText();
    // The copy line, with its line end, follows the ones before it in
    // `copies`.
    if (errorMark) {
      writeUnwritten(batch);
      copy.write(kErrorMark, sizeof kErrorMark - 1);
      unwrittenFrom = found.copy.start;
    }
    unwrittenTo = found.copy.start + found.copy.length;
    firstSystem = false;
    previousAddress = lineAddress;
  }

  // Divides the n bytes of whole lines at `bytes`, the first of them line
  // `firstLine`, into batches and starts finding what their lines show on
  // their own: on the workers when there are several batches (finished by
  // Workers::wait()), else here and now.
  void startFinding(const char* bytes, size_t n, int32_t firstLine,
                    std::vector<LineBatch>& batches) {
    Workers& workers = Workers::shared();
    const size_t parts = std::max<size_t>(
        1, std::min(2 * workers.threads(), n / std::max<size_t>(1, checkDivision().smallestBatch)));
    divideIntoBatches(bytes, n, firstLine, parts, batches);
    if (parts == 1)
      findInBatch(rules, batches[0]);
    else
      workers.start(parts, [this, &batches](size_t k) { findInBatch(rules, batches[k]); });
  }

  // Judges the lines of the batches in their order until one rejects the
  // update.
  void judgeAll(const std::vector<LineBatch>& batches) {
    for (const LineBatch& batch : batches) {
      unwrittenFrom = unwrittenTo = 0;
      struct WriteAtEnd {
        Checker& checker;
        const LineBatch& batch;
        ~WriteAtEnd() { checker.writeUnwritten(batch); }
      } writeAtEnd{*this, batch};
      for (const LineFindings& found : batch.lines) {
        if (result.rejectUpdate) return;
        // The line counter on the console: redrawn every few lines, and for
        // the last line checked, so the screen ends as a line-by-line count
        // would.
        lastChecked = found.lineNumber;
        if (lastChecked % kStatusEvery == 0) {
          showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(lastChecked)});
          lastShown = lastChecked;
        }
        judge(batch, found);
      }
    }
  }
};

}  // namespace

void forgetCheckAhead() {
  CheckBuffers::Ahead& ahead = checkBuffers().ahead;
  finishFindingAhead(ahead);
  ahead.found = false;
  ahead.bytes.clear();
}

CheckDivision& checkDivision() {
  static CheckDivision division;
  return division;
}

std::string correctedCopyPath(const Configuration& config, const NodeAddress& sender) {
  return formatText("%s%04d%04d.%03d",
                    {config.NLPATH, Short(sender.net), Short(sender.node), Short(sender.zone)});
}

void checkUpdate(Run& run, UpdateIntake& intake) {
  std::unique_ptr<InFile> in = run.host.openRead(intake.archivePath);
  if (!in) endRun(run, kOpenFailed, {intake.archivePath, Long(kCheckFileCode)});
  OutFile& report = *intake.report;
  expandTemplateOrEnd(run, kCheckTemplate, report);

  intake.counters = CheckResult{};
  const std::string copyPath = correctedCopyPath(run.config, intake.senderAddress);
  // The copy of the update before, put in place meanwhile.
  const std::string unwritten = run.host.finishAsideFiles();
  if (!unwritten.empty()) endRun(run, kOpenFailed, {unwritten, Long(kCheckFileCode)});
  std::unique_ptr<OutFile> copy = run.host.create(copyPath, WriteMode::Aside);
  if (!copy) endRun(run, kOpenFailed, {copyPath, Long(kCheckFileCode)});

  const NodeAddress& sender = intake.senderAddress;
  showStatus(run, kCheckingUpdateStatus, StatusPlacement::NewIndent,
             {Long(sender.zone), Long(sender.net), Long(sender.node)});
  writeLog(run, kUpdateFileLog, 2, {intake.archivePath});

  Checker checker(run, intake, report, *copy);

  // The update is read a window at a time, and the last line goes with
  // the window where the text ends early (a Ctrl-Z) or at the end of the
  // file. While the lines of one window are judged, the workers find what
  // the lines of the next one show.
  // No larger than the update: most are read in one window.
  const size_t windowSize = static_cast<size_t>(
      std::max<uint64_t>(1, std::min<uint64_t>(checkDivision().window, in->size() + 1)));
  CheckBuffers& buffers = checkBuffers();
  finishFindingAhead(buffers.ahead);
  std::string& window = buffers.window;
  window.clear();
  Workers& workers = Workers::shared();
  // The workers are done with the window and its batches before they are
  // left, however the check ends.
  struct FinishFinding {
    Workers& workers;
    bool started = false;
    ~FinishFinding() {
      if (!started) return;
      try {
        workers.wait();
      } catch (...) {
      }
    }
  } finding{workers};
  int32_t firstLine = 1;
  bool atEnd = false;
  int judged = -1;  // the set of batches to judge next, when there is one
  for (;;) {
    int found = -1;
    size_t take = 0;
    while (!atEnd && !intake.counters.rejectUpdate) {
      const size_t kept = window.size();
      window.resize(kept + windowSize);
      size_t got = 0;
      while (got < windowSize) {
        const size_t n = in->read(&window[kept + got], windowSize - got);
        if (n == 0) break;
        got += n;
      }
      // An update read only in part would go into the list without its
      // other lines.
      if (in->failed()) endRun(run, kOpenFailed, {intake.archivePath, Long(kCheckFileCode)});
      window.resize(kept + got);
      atEnd = got < windowSize;
      const void* textEnd = std::memchr(window.data() + kept, 0x1A, got);
      if (textEnd) {
        window.resize(static_cast<size_t>(static_cast<const char*>(textEnd) - window.data()));
        atEnd = true;
      }
      take = window.size();
      if (!atEnd) {
        const size_t lastLineFeed = window.rfind('\n');
        if (lastLineFeed == std::string::npos) continue;  // one line runs on: read more of it
        take = lastLineFeed + 1;
      }
      found = judged == 0 ? 1 : 0;
      CheckBuffers::Ahead& ahead = buffers.ahead;
      if (ahead.found && firstLine == 1 && take == window.size() && window == ahead.bytes) {
        // Found ahead, while the update before was finished.
        std::swap(buffers.batches[found], ahead.batches);
        ahead.found = false;
      } else {
        finding.started = true;
        checker.startFinding(window.data(), take, firstLine, buffers.batches[found]);
      }
      break;
    }
    if (judged >= 0) checker.judgeAll(buffers.batches[judged]);
    if (found < 0) break;
    finding.started = false;
    workers.wait();
    window.erase(0, take);
    firstLine = buffers.batches[found].back().lineAfter;
    judged = found;
  }
  if (checker.lastChecked != checker.lastShown)
    showStatus(run, kLineCountStatus, StatusPlacement::Continue, {Long(checker.lastChecked)});
  in.reset();
  lookAhead(run, intake.nextPath);

  if (!copy->commit()) endRun(run, kOpenFailed, {copyPath, Long(kCheckFileCode)});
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
