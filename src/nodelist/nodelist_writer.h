// Writing a file in the nodelist text format: the first line with its
// checksum, the lines after it (CR LF, 7BIT, checksum, line count), the
// header and footer lines, the flag lists and the closing line. Used for
// the compiled nodelist and for the own segment file.
//
// The file is written under a hidden name and put in place only when it is
// complete: the first line is written with "00000" in the checksum's place,
// and finishNodelistFile() overwrites those five digits with the checksum
// before the file replaces one of its name. Whatever fails before, the
// file of that name stays as it was.
#ifndef ZELK_NODELIST_NODELIST_WRITER_H_
#define ZELK_NODELIST_NODELIST_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/flags.h"
#include "host/host.h"

namespace zelk {

// Written lines are handed to the file in blocks of about this size.
constexpr size_t kNodelistPendingLimit = 262144;

// Sees each line of a nodelist file as it is written, after the first
// line: its bytes as they stand in the file (7BIT applied), without the
// line end; valid until written() returns.
class WrittenLines {
 public:
  virtual ~WrittenLines() = default;
  // Called when the lines of the file begin; false: it sees none of them.
  virtual bool begin() = 0;
  // A line written: its text is followed by CR LF in the writer's pending
  // bytes, which stay as they are until flushing() is called.
  virtual void written(const char* text, size_t n) = 0;
  // The same for a line that a reader of the file gets back as it is
  // written (see writePrintableNodelistLine): nothing in it to prepare.
  virtual void writtenAsRead(const char* text, size_t n) { written(text, n); }
  // The pending bytes are about to be handed to the file and reused.
  virtual void flushing() = 0;
  // Every line of the file is written (and handed to the file): what the
  // tap made of them may start going to the disk.
  virtual void complete() {}
};

// A nodelist file being written.
struct NodelistWriter {
  std::unique_ptr<OutFile> file;  // none: not open
  std::string path;               // the path text it was created under
  bool sevenBit = false;          // 7BIT: bytes below 32 or from 128 up become "?"
  uint16_t crc = 0;               // checksum of the lines after the first up to `unsummed`
  int32_t lineCount = 0;          // lines written, the first one included
  std::string firstLineStem;      // the first line up to its checksum, as written
  std::vector<char> pending;      // room for written lines not yet handed to the file
  size_t pendingSize = 0;         // the bytes of `pending` in use
  size_t unsummed = 0;            // where the bytes of `pending` not in `crc` begin
  WrittenLines* tap = nullptr;    // sees every line written, when set
  // The checksum as the file sums the lines handed to it (on its writing
  // thread for a large file); none where the file does not, and `crc` is
  // summed here.
  std::shared_ptr<uint16_t> fileCrc;
};

// The checksum of every line after the first written so far (the lines
// are summed in large runs as they are handed to the file, by the file
// where it offers it). A write error shows at finishNodelistFile().
uint16_t writtenChecksum(NodelistWriter& writer);

// The first line of a compiled nodelist up to its checksum:
// ";A <domain> nodelist for <Weekday>, <Month> <d>, <yyyy> -- Day number <ddd> : ".
std::string nodelistFirstLineStem(const std::string& domain, const Date& date, int dayNumber);

// The checksum as the first line carries it: five digits ("%05u").
std::string checksumText(uint16_t crc);

// Creates the file at `path` (WriteMode::Replace) and writes its first
// line: the stem, "00000", CR LF. The checksum starts at 0 and the line
// count at 1. With sevenBit the stem's bytes below 32 or from 128 up are
// written as "?" as well (the first line lies outside the checksum).
// Returns false when the file cannot be created; the writer is then closed.
bool createNodelistFile(Host& host, const std::string& path, const std::string& firstLineStem,
                        bool sevenBit, NodelistWriter& writer);

// Writes a line: its text up to (not including) the first NUL, CR or LF,
// with 7BIT applied, then CR LF; every byte as written goes into the
// checksum, and the line is counted. A write error shows at finishNodelistFile().
void writeNodelistLine(NodelistWriter& writer, const char* text, size_t n);
// Hands the pending lines to the file, so that `n` more bytes fit.
void makePendingRoom(NodelistWriter& writer, size_t n);
// The same for a line as an EntryLineReader of kLongestMergedLine
// characters prepares it and finds printable: only printable 7-bit
// characters, no blank (nothing to end it early, nothing for 7BIT to
// replace, nothing a reader of the written file would change). Inline: the
// merge writes most lines of a list this way.
inline void writePrintableNodelistLine(NodelistWriter& writer, const char* text, size_t n) {
  if (!writer.file) return;
  if (writer.pendingSize + n + 2 > kNodelistPendingLimit) makePendingRoom(writer, n + 2);
  char* out = writer.pending.data() + writer.pendingSize;
  std::memcpy(out, text, n);
  out[n] = '\r';
  out[n + 1] = '\n';
  writer.pendingSize += n + 2;
  ++writer.lineCount;
  if (writer.tap) writer.tap->writtenAsRead(out, n);
}
void writeNodelistLine(NodelistWriter& writer, const std::string& line);
// Appends `lines` whole lines as another nodelist file has them written
// (each ended by CR LF, 7BIT applied), summed and counted as written here.
void writeNodelistBytes(NodelistWriter& writer, const char* bytes, size_t n, int32_t lines);

// True for a header or footer line that is carried into the nodelist: its
// first character is ";" and its second is above blank and below 128
// (";A ...", ";S"; not ";" alone, nor "; text").
bool isQualifyingLine(const std::string& line);

// Writes each qualifying line of an open HEADER or FOOTER file through the
// line writer, without its line end, in file order up to the end of the
// text (a last line without line end included; a Ctrl-Z ends the text).
// Other lines are left out. A read error ends the copy.
void copyQualifyingLines(NodelistWriter& writer, InFile& source);

// Writes the flag lists: ";S" twice, then one block each for the CALL,
// MAILER, ENTRY and SPECIAL definitions (title, underline, ";S", column
// titles, ";S", one ";S %6s  %s" line per definition in file order, ";S"
// twice). A group without definitions still gets its block.
void writeFlagLists(NodelistWriter& writer, const FlagDefinitions& flags);

// The closing line: ";S Nodelist generated by <version> on <Weekday>,
// <Month> <d>, <yyyy> - <hh>:<mm>h".
std::string closingLine(const Date& date, const TimeOfDay& time);

// Writes ";S" and the closing line.
void writeClosingLines(NodelistWriter& writer, const Date& date, const TimeOfDay& time);

// Writes the checksum into the first line in place of "00000" and puts the
// file in place, replacing a file of its name. Returns false when any write
// failed or the file could not be put in place; the file of that name is
// then as it was before and no part of the new one is left behind. The
// writer is closed either way.
bool finishNodelistFile(NodelistWriter& writer);

// finishNodelistFile in two steps, for a file that another is made from
// before it takes its place: completeNodelistFile hands every line to the
// file and writes the checksum into the first line (false when a write
// failed; the file is then dropped and the writer closed), after which
// the file can be read back (OutFile::readBack); commitNodelistFile puts
// it in place and closes the writer (false as finishNodelistFile).
bool completeNodelistFile(NodelistWriter& writer);
bool commitNodelistFile(NodelistWriter& writer);

}  // namespace zelk

#endif  // ZELK_NODELIST_NODELIST_WRITER_H_
