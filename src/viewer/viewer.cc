// The data file viewer. It reads the file record by record and prints each
// record only when the file holds it whole, so that a damaged or cut file
// never makes it read or print beyond what is there.
#include "viewer/viewer.h"

#include <initializer_list>
#include <memory>

#include "common/format.h"
#include "common/text.h"
#include "datafile/records.h"

namespace zelk {

// The header declares it extern, which gives this constant external linkage; a plain
// namespace-level const would be private to one source file.
const char kDefaultDataFile[] = "ZELK.DAT";

namespace {

void printHeader(const DataFileHeader& h, std::string& out) {
  const NodeAddress& a = h.mainAddress;
  // The address parts go through UShort and %u, so a node such as 60095 prints as it stands and
  // not as a negative number.
  out += formatText(
      "Adress...... %u:%u/%u.%u  [segment type ID %d]\n",
      {UShort(a.zone), UShort(a.net), UShort(a.node), UShort(a.point), Short(h.segmentType)});
  out += formatText(
      "Nodelist.... %03d         Last Update...... %s, %s\n",
      {Short(h.nodelistDay), formatDateRecord(h.lastRunDate), formatTimeRecord(h.lastRunTime)});
  out += formatText("Data Version %01d           Segment File..... %s, %s\n",
                    {Short(h.dataVersion), formatStampDate(h.segmentFileStamp),
                     formatStampTime(h.segmentFileStamp)});
  // These counts print as signed values: 65535 shows as -1. The loops in printContents use the
  // count itself, not this printed form.
  out += formatText(
      "History #... %01d           Orphans.......... %03d         Downlinks....... %03d\n",
      {Short(h.historyCount), Short(h.unknownCount), Short(h.downlinkCount)});
}

// One count line: the counts in the order hosts, hubs, nodes, points, pvt,
// down.
std::string countLine(const char* label, const ListCounts& c) {
  // The arguments are picked by field name because the print order differs from the order of the
  // fields in ListCounts, where down comes before pvt and points.
  return formatText("%s %3u Hosts, %3u Hubs, %3u Nodes, %3u Points, %3u Pvt, %3u Down\n",
                    {label, UShort(c.hosts), UShort(c.hubs), UShort(c.nodes), UShort(c.points),
                     UShort(c.pvt), UShort(c.down)});
}

void printHistoryRecord(int number, const HistoryRecord& r, std::string& out) {
  out += formatText("\n*** History record #%d\n", {Short(number)});
  out +=
      formatText("Nodelist.... %03d         last update...... %s, %s\n",
                 {Short(r.nodelistDay), formatDateRecord(r.runDate), formatTimeRecord(r.runTime)});
  // The rejected number is not stored but derived: 12 in total with 9 accepted prints 9/3.
  out += formatText(
      "Total UPDs.. %3d         accepted/rejected %d/%d\n",
      {Short(r.updatesTotal), Short(r.updatesAccepted), Short(r.updatesTotal - r.updatesAccepted)});
  // The inserted "o" turns "w/" into "w/o". "Yep " carries a blank to be as wide as "Nope", which
  // keeps the rest of the line in place.
  out += formatText("UPD sent?... %s (w/%s preposting)  %s\n",
                    {r.listSent ? "Yep " : "Nope", r.prepostDone ? "" : "o",
                     r.statsDone ? "stat's were already processed" : "no stats processed yet"});
  out += formatText("Netmails.... %3d\n", {Short(r.netmailsWritten)});
  out += countLine("NL (total)..", r.listCounts);
  out += countLine("NL (segment)", r.segmentCounts);
}

void printUnknownSender(const UnknownSenderRecord& r, std::string& out) {
  // The name comes from the file and may hold control characters; safeToShow puts a question mark
  // in place of each, so they do not reach the terminal.
  out += formatText("%s  first: %s", {safeToShow(r.fileName), formatDateRecord(r.firstSeen)});
  // A sender without a notice has a zero date, printed as 00.00.0000.
  out += formatText("  remind: %s\n", {formatDateRecord(r.noticeDate)});
}

void printDownlink(const DownlinkRecord& r, std::string& out) {
  const NodeAddress& a = r.address;
  out +=
      formatText("%u:%u/%u.%u ", {UShort(a.zone), UShort(a.net), UShort(a.node), UShort(a.point)});
  // A stamp of zero prints as 00.00.1980, since DOS dates count their years from 1980.
  out += formatText("ok: %s ", {formatStampDate(r.lastOkStamp)});
  out += formatText("bad: %s ", {formatStampDate(r.lastBadStamp)});
  out += formatText("msg: %s ", {formatStampDate(r.lastReminderStamp)});
  out += formatText("total: %d\n", {Short(r.updatesReceived)});
}

// Prints everything behind the banner; stops at the first record the file
// does not hold whole.
void printContents(InFile& file, const std::string& name, std::string& out) {
  DataFileHeader h;
  // Reads from the current position, so the caller must have put the file at its start. A header
  // that is cut short ends the output here, with only the banner printed.
  if (!decodeHeader(readBytes(file, kHeaderSize), h)) return;
  out += formatText("\nContents of internal data file: %s\n\n", {name});
  printHeader(h, out);

  // Each read moves the file on by one record, so the three loops must keep the order of the
  // sections in the file. The counts are only upper limits: a header claiming 65535 records stops
  // at the first one not held whole.
  for (int i = 1; i <= h.historyCount; ++i) {
    HistoryRecord r;
    if (!decodeHistoryRecord(readBytes(file, kHistoryRecordSize), r)) return;
    printHistoryRecord(i, r, out);
  }
  // The title depends on the count alone, so a file cut right here shows it with no record below.
  if (h.unknownCount != 0) out += "\n*** UPDs from unknown senders ***\n";
  for (int i = 0; i < h.unknownCount; ++i) {
    UnknownSenderRecord r;
    if (!decodeUnknownSenderRecord(readBytes(file, kUnknownSenderRecordSize), r)) return;
    printUnknownSender(r, out);
  }
  if (h.downlinkCount != 0) out += "\n*** Downlinks' information ***\n";
  for (int i = 0; i < h.downlinkCount; ++i) {
    DownlinkRecord r;
    if (!decodeDownlinkRecord(readBytes(file, kDownlinkRecordSize), r)) return;
    printDownlink(r, out);
  }
}

}  // namespace

namespace {

const char kBanner[] = "ZELKVIEW 0.28   for Zelk versions above 1.0a5 (DATVER 2)";

// The bytes of the header that say what the file is: its title, the
// end-of-text byte and the data version.
constexpr size_t kIdentityBytes = 43;

const char kHelp[] =
    "Usage: zelkview [FILE]\n"
    "Prints the data file of zelk (FILE, or ZELK.DAT in the current directory):\n"
    "the history of the nodelist periods, the update files of unknown senders\n"
    "and the state of each downlink. It only reads the file.\n"
    "\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Exit status: 0 when the file was printed, 1 when it cannot be opened or\n"
    "is not a data file of zelk.\n";

bool isOneOf(const std::string& arg, std::initializer_list<const char*> words) {
  // Compares the characters, as one side is a std::string.
  for (const char* word : words)
    if (arg == word) return true;
  return false;
}

}  // namespace

int viewDataFile(Host& host, const std::vector<std::string>& args, std::string& out) {
  const std::string name = args.empty() ? std::string(kDefaultDataFile) : args[0];
  std::unique_ptr<InFile> file = host.openRead(name);
  if (!file) {
    out += formatText("\nCan't open file: %s\n", {name});
    return 1;
  }
  // A file is printed only when its header says it is a data file of this
  // version: anything else would come out as numbers that mean nothing.
  DataFileHeader header;
  const std::string head = readBytes(*file, kHeaderSize);
  // The result is left unused on purpose of the checks below: a header cut after its data version
  // still counts as a data file, and the fields read so far are enough to tell.
  decodeHeader(head, header);
  const std::string suffix = kDataFileTitleSuffix;
  // The length test comes first, so that missing bytes are not judged as fields. Only the end of
  // the title is compared, which lets its beginning differ. The size comparison must precede the
  // subtraction, which would wrap around for a title shorter than the suffix.
  if (head.size() < kIdentityBytes || header.endOfText != kEndOfText ||
      header.text.size() < suffix.size() ||
      header.text.compare(header.text.size() - suffix.size(), suffix.size(), suffix) != 0) {
    out += formatText("\nNot a Zelk data file: %s\n", {name});
    return 1;
  }
  // Checked after the title, so that a data file of another version gets a message with its own
  // version number.
  if (header.dataVersion != kDataVersion) {
    out += formatText("\nNot a Zelk data file of version %u: %s (data version %u)\n",
                      {UShort(kDataVersion), name, UShort(header.dataVersion)});
    return 1;
  }
  // The check above has used up the header bytes, and printContents reads the header again.
  if (!file->seek(0)) {
    out += formatText("\nCan't open file: %s\n", {name});
    return 1;
  }
  out += "\n";
  // No line end follows the banner, because the text of printContents begins with one.
  out += kBanner;
  printContents(*file, name, out);
  // Also the result for a file that ends early; what was printed up to there stands.
  return 0;
}

int runViewer(Host& host, const std::vector<std::string>& args, std::string& out) {
  // Only the first argument is tested for a switch, and before any file is opened, so a file
  // called --help cannot be named this way.
  if (!args.empty() && isOneOf(args[0], {"--help", "-h", "-?"})) {
    out += kHelp;
    return 0;
  }
  if (!args.empty() && isOneOf(args[0], {"--version", "-V"})) {
    out += std::string(kBanner) + "\n";
    return 0;
  }
  return viewDataFile(host, args, out);
}

}  // namespace zelk
