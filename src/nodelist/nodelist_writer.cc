/*
 * Builds a nodelist text file by gathering finished lines in a memory buffer, handing them to the
 * file in large blocks and patching the checksum into the first line at the end.
 * createNodelistFile() has to come first; the line functions then fill the shared buffer, and
 * completeNodelistFile() and commitNodelistFile() end the work in that order. The checksum is kept
 * either by the file through a callback or in `crc`, where `unsummed` marks how far the buffer has
 * been summed.
 */
#include "nodelist/nodelist_writer.h"

#include <cstring>

#include "common/format.h"
#include "common/text.h"
#include "nodelist/crc16.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"
#include "run/run.h"

namespace zelk {

namespace {

// Line pieces read from a HEADER or FOOTER file at a time.
constexpr size_t kHeaderPiece = 1024;

// As wide as the "%05u" of a 16-bit checksum (at most 65535), so the digits written over it later
// move nothing behind them.
const char kPlaceholder[] = "00000";

// DEL (127) passes as clean and so stays in a 7BIT file.
bool sevenBitClean(unsigned char c) { return c >= 32 && c < 128; }

void applySevenBit(char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!sevenBitClean(static_cast<unsigned char>(text[i]))) text[i] = '?';
  }
}

void applySevenBit(std::string& text) { applySevenBit(&text[0], text.size()); }

// Adds only the bytes from `unsummed` on, so it can run in the middle of a block and again at its
// flush without counting a byte twice: with 300 bytes pending and 100 summed, it takes the last
// 200. When the file keeps the sum, only the mark moves.
void sumPending(NodelistWriter& writer) {
  if (!writer.fileCrc)
    writer.crc = crc16Update(writer.crc, writer.pending.data() + writer.unsummed,
                             writer.pendingSize - writer.unsummed);
  writer.unsummed = writer.pendingSize;
}

bool flushPending(NodelistWriter& writer) {
  if (writer.pendingSize == 0) return true;
  // Told first, while the line pointers the tap was given still point at their text.
  if (writer.tap) writer.tap->flushing();
  sumPending(writer);
  const bool ok = writer.file->write(writer.pending.data(), writer.pendingSize);
  // Emptied after a failed write too, so that later lines still find room.
  writer.pendingSize = 0;
  writer.unsummed = 0;
  return ok;
}

// Appends bytes to the pending lines, handing what is there to the file
// first when they do not fit.
char* pendingRoom(NodelistWriter& writer, size_t n) {
  if (writer.pendingSize + n > writer.pending.size()) makePendingRoom(writer, n);
  // Taken only after room is made, since that empties the buffer and may reallocate it.
  char* room = writer.pending.data() + writer.pendingSize;
  writer.pendingSize += n;
  return room;
}

// The flag list blocks in their order: title line and definitions.
struct FlagBlock {
  int titleEntry;
  const std::vector<FlagEntry> FlagDefinitions::*entries;
};

const FlagBlock kFlagBlocks[] = {
    {kCallingFlagsTitle, &FlagDefinitions::CALL},
    {kMailerFlagsTitle, &FlagDefinitions::MAILER},
    {kNodelistFlagsTitle, &FlagDefinitions::ENTRY},
    {kSpecialFlagsTitle, &FlagDefinitions::SPECIAL},
};

}  // namespace

std::string nodelistFirstLineStem(const std::string& domain, const Date& date, int dayNumber) {
  return formatText(";A %s nodelist for %s, %s %d, %d -- Day number %03d : ",
                    {domain, weekdayNameEnglish(date.weekday), monthName(date.month),
                     Short(date.day), Short(date.year), Short(dayNumber)});
}

// Where the file keeps the sum, the pending lines must reach it first, and finishSums() comes
// before the read because the file may be summing on its own thread.
uint16_t writtenChecksum(NodelistWriter& writer) {
  if (!writer.fileCrc) {
    sumPending(writer);
    return writer.crc;
  }
  // A failed write makes the file fail its commit.
  if (writer.file && flushPending(writer)) writer.file->finishSums();
  return *writer.fileCrc;
}

std::string checksumText(uint16_t crc) { return formatText("%05u", {UShort(crc)}); }

bool createNodelistFile(Host& host, const std::string& path, const std::string& firstLineStem,
                        bool sevenBit, NodelistWriter& writer) {
  // Clears the tap as well, so a tap has to be set after this call.
  writer = NodelistWriter();
  writer.file = host.create(path, WriteMode::Replace);
  if (!writer.file) return false;
  writer.path = path;
  writer.sevenBit = sevenBit;
  writer.firstLineStem = firstLineStem;
  if (sevenBit) applySevenBit(writer.firstLineStem);
  writer.pending.resize(2 * kNodelistPendingLimit);
  const std::string first = writer.firstLineStem + kPlaceholder + "\r\n";
  std::memcpy(pendingRoom(writer, first.size()), first.data(), first.size());
  writer.unsummed = writer.pendingSize;
  writer.crc = 0;
  writer.lineCount = 1;
  // The first line lies outside the checksum.
  auto fileCrc = std::make_shared<uint16_t>(0);
  // Set up while the first line is still pending, before any byte is handed over. The callback
  // holds its own share of the sum, which therefore outlives a reset of the writer.
  if (writer.file->sumAsWritten(first.size(), [fileCrc](const char* bytes, size_t n) {
        *fileCrc = crc16Update(*fileCrc, bytes, n);
      }))
    writer.fileCrc = fileCrc;
  return true;
}

// `text` must not point into the writer's own pending bytes, since making room can flush or
// reallocate them. With 7BIT, "M\x84ller" has a clean run of 1 byte, the loop then marks it
// unclean and takes length to 6, and "M?ller" is written.
void writeNodelistLine(NodelistWriter& writer, const char* text, size_t n) {
  if (!writer.file) return;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  // The run of printable 7-bit text (no byte below 32, none from 128 up)
  // at its start in one go, the rest byte by byte.
  size_t length = bytesInRange(text, n, ' ', 0x7F);
  bool clean = true;
  for (; length < n; ++length) {
    const unsigned char c = bytes[length];
    if (!sevenBitClean(c)) {
      // These three are all below 32, so testing them only among the unclean bytes misses none.
      if (c == '\0' || c == '\r' || c == '\n') break;
      clean = false;
    }
  }
  char* out = pendingRoom(writer, length + 2);
  std::memcpy(out, text, length);
  // Replaced in the buffer, not in the caller's text, and before any summing, so the checksum
  // covers the "?".
  if (writer.sevenBit && !clean) applySevenBit(out, length);
  out[length] = '\r';
  out[length + 1] = '\n';
  ++writer.lineCount;
  if (writer.tap) writer.tap->written(out, length);
  if (writer.pendingSize >= kNodelistPendingLimit) flushPending(writer);
}

void makePendingRoom(NodelistWriter& writer, size_t n) {
  flushPending(writer);
  // Grows only for a request larger than the whole buffer.
  if (n > writer.pending.size()) writer.pending.resize(n);
}

void writeNodelistLine(NodelistWriter& writer, const std::string& line) {
  writeNodelistLine(writer, line.data(), line.size());
}

void writeNodelistBytes(NodelistWriter& writer, const char* bytes, size_t n, int32_t lines) {
  if (!writer.file) return;
  writer.lineCount += lines;
  if (writer.pendingSize + n <= kNodelistPendingLimit) {
    std::memcpy(writer.pending.data() + writer.pendingSize, bytes, n);
    writer.pendingSize += n;
    return;
  }
  // A large run goes to the file as it is, without a copy into the pending
  // bytes. A write error shows at finishNodelistFile().
  flushPending(writer);
  if (!writer.fileCrc) writer.crc = crc16Update(writer.crc, bytes, n);
  writer.file->write(bytes, n);
}

bool isQualifyingLine(const std::string& line) {
  return line.size() >= 2 && line[0] == ';' && static_cast<unsigned char>(line[1]) > ' ' &&
         static_cast<unsigned char>(line[1]) < 128;
}

void copyQualifyingLines(NodelistWriter& writer, InFile& source) {
  LineReader reader(source);
  std::string piece;
  std::string line;
  while (reader.getLine(piece, kHeaderPiece)) {
    // Pieces are joined before the test, as a later piece of a long line would otherwise be judged
    // by its own first two characters.
    line += piece;
    if (line.back() != '\n') continue;  // a long line goes on in the next piece
    if (isQualifyingLine(line)) writeNodelistLine(writer, line);
    line.clear();
  }
  if (!line.empty() && isQualifyingLine(line)) writeNodelistLine(writer, line);
}

void writeFlagLists(NodelistWriter& writer, const FlagDefinitions& flags) {
  writeNodelistLine(writer, ";S");
  writeNodelistLine(writer, ";S");
  for (const FlagBlock& block : kFlagBlocks) {
    const std::string& title = catalogueText(block.titleEntry);
    writeNodelistLine(writer, title);
    // Keeps the title's ";S " and turns the rest into dashes, so a title of 34 characters gets 31
    // of them. A title must have at least three characters, or the unsigned subtraction wraps.
    writeNodelistLine(writer, title.substr(0, 3) + std::string(title.size() - 3, '-'));
    writeNodelistLine(writer, ";S");
    writeNodelistLine(writer, catalogueText(kColumnTitles));
    writeNodelistLine(writer, ";S");
    for (const FlagEntry& entry : flags.*block.entries) {
      writeNodelistLine(writer, formatText(";S %6s  %s", {entry.flag, entry.description}));
    }
    writeNodelistLine(writer, ";S");
    writeNodelistLine(writer, ";S");
  }
}

std::string closingLine(const Date& date, const TimeOfDay& time) {
  return formatText(";S Nodelist generated by %s on %s, %s %d, %d - %02d:%02dh",
                    {kVersionText, weekdayNameEnglish(date.weekday), monthName(date.month),
                     Short(date.day), Short(date.year), Short(time.hour), Short(time.minute)});
}

void writeClosingLines(NodelistWriter& writer, const Date& date, const TimeOfDay& time) {
  writeNodelistLine(writer, ";S");
  writeNodelistLine(writer, closingLine(date, time));
}

bool finishNodelistFile(NodelistWriter& writer) {
  return completeNodelistFile(writer) && commitNodelistFile(writer);
}

bool completeNodelistFile(NodelistWriter& writer) {
  if (!writer.file) return false;
  bool ok = flushPending(writer);
  const std::string digits = checksumText(writtenChecksum(writer));
  // The placeholder begins right behind the stem, and 7BIT replaces byte for byte, so the stem's
  // length is the position of the digits.
  if (ok) ok = writer.file->writeAt(writer.firstLineStem.size(), digits.data(), digits.size());
  if (!ok) writer.file.reset();  // without a commit its hidden file is removed
  return ok;
}

bool commitNodelistFile(NodelistWriter& writer) {
  if (!writer.file) return false;
  const bool ok = writer.file->commit();
  writer.file.reset();
  return ok;
}

}  // namespace zelk
