// The writer and the reader of the data file records, side by side: each
// record's fields in the order and at the widths drawn in records.h.
#include "datafile/records.h"

#include "common/format.h"

namespace zelk {

namespace {

// --- Writing -----------------------------------------------------------

void putByte(std::string& out, uint8_t v) { out += static_cast<char>(v); }

// The low byte goes first whatever the machine's own byte order: 2490 (0x09BA) is written as BA
// 09.
void putWord(std::string& out, uint16_t v) {
  putByte(out, static_cast<uint8_t>(v & 0xFF));
  putByte(out, static_cast<uint8_t>(v >> 8));
}

void putZeros(std::string& out, size_t n) { out.append(n, '\0'); }

// A NUL-terminated text in a field of `width` bytes: cut to width - 1 bytes
// (and at an inner NUL), the rest zero.
void putText(std::string& out, const std::string& text, size_t width) {
  // Without an inner NUL, find returns npos and substr takes the whole text.
  std::string t = text.substr(0, text.find('\0'));
  // One byte stays free for the NUL, so a field of 40 holds at most 39 characters. The width must
  // be at least 1, as width - 1 would wrap round at 0.
  if (t.size() > width - 1) t.resize(width - 1);
  out += t;
  putZeros(out, width - t.size());
}

// Takes 5 bytes, with the year as a word between single bytes and no padding. getDate must read in
// the same order.
void putDate(std::string& out, const DateRecord& d) {
  putByte(out, d.day);
  putByte(out, d.month);
  putWord(out, d.year);
  putByte(out, d.weekday);
}

void putTime(std::string& out, const TimeRecord& t) {
  putByte(out, t.hour);
  putByte(out, t.minute);
  putByte(out, t.second);
  putByte(out, t.hundredths);
}

// The time word comes before the date word; getStamp relies on that order.
void putStamp(std::string& out, const DosStamp& s) {
  putWord(out, s.time);
  putWord(out, s.date);
}

void putAddress(std::string& out, const NodeAddress& a) {
  putWord(out, a.zone);
  putWord(out, a.net);
  putWord(out, a.node);
  putWord(out, a.point);
}

// All six fields are words, so a swap against getCounts would keep the record's size and only mix
// up the counts.
void putCounts(std::string& out, const ListCounts& c) {
  putWord(out, c.hosts);
  putWord(out, c.hubs);
  putWord(out, c.nodes);
  putWord(out, c.down);
  putWord(out, c.pvt);
  putWord(out, c.points);
}

// --- Reading -----------------------------------------------------------

// A position in the bytes of one record; bytes beyond their end read as 0.
struct Cursor {
  // Only a reference is held, so the string must outlive the cursor. The decoders bind it to their
  // own parameter, which lasts for the whole call even when the caller passes a temporary.
  const std::string& bytes;
  size_t pos = 0;
};

// The position advances even beyond the end, so the fields a short record does not reach come out
// as zero and need no check of their own.
uint8_t getByte(Cursor& c) {
  const uint8_t v = c.pos < c.bytes.size() ? static_cast<uint8_t>(c.bytes[c.pos]) : 0;
  ++c.pos;
  return v;
}

// The low byte is read in a statement of its own: within one expression the order of the two
// getByte calls would not be fixed, and the bytes could be swapped.
uint16_t getWord(Cursor& c) {
  const uint16_t low = getByte(c);
  return static_cast<uint16_t>(low | (getByte(c) << 8));
}

void skip(Cursor& c, size_t n) { c.pos += n; }

// Consumes the full width even after the NUL, so that the next field starts at its own offset. A
// field with no NUL gives all `width` characters, one more than putText would write back.
std::string getText(Cursor& c, size_t width) {
  std::string t;
  bool ended = false;
  for (size_t i = 0; i < width; ++i) {
    const char ch = static_cast<char>(getByte(c));
    if (ch == '\0') ended = true;
    if (!ended) t += ch;
  }
  return t;
}

DateRecord getDate(Cursor& c) {
  DateRecord d;
  d.day = getByte(c);
  d.month = getByte(c);
  d.year = getWord(c);
  d.weekday = getByte(c);
  return d;
}

TimeRecord getTime(Cursor& c) {
  TimeRecord t;
  t.hour = getByte(c);
  t.minute = getByte(c);
  t.second = getByte(c);
  t.hundredths = getByte(c);
  return t;
}

DosStamp getStamp(Cursor& c) {
  DosStamp s;
  s.time = getWord(c);
  s.date = getWord(c);
  return s;
}

NodeAddress getAddress(Cursor& c) {
  NodeAddress a;
  a.zone = getWord(c);
  a.net = getWord(c);
  a.node = getWord(c);
  a.point = getWord(c);
  return a;
}

ListCounts getCounts(Cursor& c) {
  ListCounts n;
  n.hosts = getWord(c);
  n.hubs = getWord(c);
  n.nodes = getWord(c);
  n.down = getWord(c);
  n.pvt = getWord(c);
  n.points = getWord(c);
  return n;
}

}  // namespace

// Narrows each part to its width in the file; the year keeps 16 bits and is stored in full, not as
// an offset.
DateRecord dateRecordOf(const Date& date) {
  DateRecord d;
  d.day = static_cast<uint8_t>(date.day);
  d.month = static_cast<uint8_t>(date.month);
  d.year = static_cast<uint16_t>(date.year);
  d.weekday = static_cast<uint8_t>(date.weekday);
  return d;
}

TimeRecord timeRecordOf(const TimeOfDay& time) {
  TimeRecord t;
  t.hour = static_cast<uint8_t>(time.hour);
  t.minute = static_cast<uint8_t>(time.minute);
  t.second = static_cast<uint8_t>(time.second);
  t.hundredths = static_cast<uint8_t>(time.hundredths);
  return t;
}

// --- DataFileHeader ------------------------------------------------------

void encodeHeader(const DataFileHeader& h, std::string& out) {
  putText(out, h.text, 40);           // 0
  putByte(out, h.endOfText);          // 40
  putWord(out, h.dataVersion);        // 41
  putWord(out, h.historyCount);       // 43
  putDate(out, h.lastRunDate);        // 45
  putTime(out, h.lastRunTime);        // 50
  putWord(out, h.nodelistDay);        // 54
  putWord(out, h.segmentType);        // 56
  putAddress(out, h.mainAddress);     // 58
  putWord(out, h.downlinkCount);      // 66
  putWord(out, h.unknownCount);       // 68
  putStamp(out, h.segmentFileStamp);  // 70
  // The reserved bytes fill the header from 74 to 80. The first history record is expected right
  // there, so a new field has to take its room from these bytes.
  putZeros(out, 6);                   // 74
}

// A false result only means too few bytes. readValidFile ignores it and tests the version instead:
// an empty file decodes to version 0, which is not 2, and is refused.
bool decodeHeader(const std::string& bytes, DataFileHeader& h) {
  Cursor c{bytes};
  h.text = getText(c, 40);
  h.endOfText = getByte(c);
  h.dataVersion = getWord(c);
  h.historyCount = getWord(c);
  h.lastRunDate = getDate(c);
  h.lastRunTime = getTime(c);
  h.nodelistDay = getWord(c);
  h.segmentType = getWord(c);
  h.mainAddress = getAddress(c);
  h.downlinkCount = getWord(c);
  h.unknownCount = getWord(c);
  h.segmentFileStamp = getStamp(c);
  skip(c, 6);
  return bytes.size() >= kHeaderSize;
}

// --- HistoryRecord -------------------------------------------------------

void encodeHistoryRecord(const HistoryRecord& r, std::string& out) {
  putDate(out, r.runDate);          // 0
  putTime(out, r.runTime);          // 5
  putWord(out, r.nodelistDay);      // 9
  putWord(out, r.updatesTotal);     // 11
  putWord(out, r.updatesAccepted);  // 13
  putWord(out, r.netmailsWritten);  // 15
  putCounts(out, r.listCounts);     // 17
  putCounts(out, r.segmentCounts);  // 29
  putByte(out, r.statsDone);        // 41
  putByte(out, r.listSent);         // 42
  putByte(out, r.prepostDone);      // 43
  // 44 + 35 = 79, the step by which readers move from one history record to the next.
  putZeros(out, 35);                // 44
}

// readRecords pads the bytes to the full size before it calls this, so a cut-off record arrives
// there with zeros at its end.
bool decodeHistoryRecord(const std::string& bytes, HistoryRecord& r) {
  Cursor c{bytes};
  r.runDate = getDate(c);
  r.runTime = getTime(c);
  r.nodelistDay = getWord(c);
  r.updatesTotal = getWord(c);
  r.updatesAccepted = getWord(c);
  r.netmailsWritten = getWord(c);
  r.listCounts = getCounts(c);
  r.segmentCounts = getCounts(c);
  r.statsDone = getByte(c);
  r.listSent = getByte(c);
  r.prepostDone = getByte(c);
  skip(c, 35);
  return bytes.size() >= kHistoryRecordSize;
}

// --- UnknownSenderRecord -------------------------------------------------

void encodeUnknownSenderRecord(const UnknownSenderRecord& r, std::string& out) {
  // The width is 21: up to 20 characters and the NUL. A longer name is cut without notice.
  putText(out, r.fileName, kUnknownFileNameRoom + 1);  // 0
  putDate(out, r.firstSeen);                           // 21
  putDate(out, r.noticeDate);                          // 26
}

// Empty input gives an empty name and zero dates; readRecords still adds such a record, so the
// list keeps the length the header counts.
bool decodeUnknownSenderRecord(const std::string& bytes, UnknownSenderRecord& r) {
  Cursor c{bytes};
  r.fileName = getText(c, kUnknownFileNameRoom + 1);
  r.firstSeen = getDate(c);
  r.noticeDate = getDate(c);
  return bytes.size() >= kUnknownSenderRecordSize;
}

// --- DownlinkRecord ------------------------------------------------------

void encodeDownlinkRecord(const DownlinkRecord& r, std::string& out) {
  putAddress(out, r.address);          // 0
  putStamp(out, r.lastOkStamp);        // 8
  putStamp(out, r.lastBadStamp);       // 12
  putStamp(out, r.lastReminderStamp);  // 16
  // The record ends here at 20 + 2 = 22 bytes and has no reserved room, so another field would
  // change its size and the layout of the file.
  putWord(out, r.updatesReceived);     // 20
}

// Input without bytes gives the address 0:0/0.0, which readRecords drops unless a configured
// downlink has that address.
bool decodeDownlinkRecord(const std::string& bytes, DownlinkRecord& r) {
  Cursor c{bytes};
  r.address = getAddress(c);
  r.lastOkStamp = getStamp(c);
  r.lastBadStamp = getStamp(c);
  r.lastReminderStamp = getStamp(c);
  r.updatesReceived = getWord(c);
  return bytes.size() >= kDownlinkRecordSize;
}

// --- Reading files and printing dates --------------------------------------

std::string readBytes(InFile& file, size_t n) {
  // With n = 0, as for the earlier history of a file with one history record, the loop is skipped
  // and the result is empty.
  std::string bytes(n, '\0');
  size_t got = 0;
  while (got < n) {
    // One read may deliver less than was asked for, so the loop goes on behind the bytes it has
    // until n are there or a read gives 0.
    const size_t r = file.read(&bytes[got], n - got);
    if (r == 0) break;
    got += r;
  }
  // Cut to what really arrived, so that the decoders' size checks and the padding in readRecords
  // see the true length.
  bytes.resize(got);
  return bytes;
}

std::string formatDateRecord(const DateRecord& d) {
  return formatText("%02d.%02d.%04d", {Short(d.day), Short(d.month), Short(d.year)});
}

std::string formatTimeRecord(const TimeRecord& t) {
  return formatText("%02d:%02d", {Short(t.hour), Short(t.minute)});
}

// The day is in bits 0 to 4, the month in 5 to 8 and the year from bit 9 up. 0x5504 gives day 4,
// month 8 and 1980 + 42, so 04.08.2022; a zero stamp prints as 00.00.1980.
std::string formatStampDate(const DosStamp& s) {
  return formatText("%02d.%02d.%04d", {Short(s.date & 0x1F), Short((s.date >> 5) & 0x0F),
                                       Short(1980 + (s.date >> 9))});
}

// The hour is in the top five bits and the minute in the six below; the seconds in the low five
// are not printed. 0x6000 gives 12:00.
std::string formatStampTime(const DosStamp& s) {
  return formatText("%02d:%02d", {Short(s.time >> 11), Short((s.time >> 5) & 0x3F)});
}

}  // namespace zelk
