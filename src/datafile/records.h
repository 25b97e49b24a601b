// The data file: the history and the downlink state kept between runs, its
// records and their byte layout. The main program loads and writes it; the
// viewer prints it. Both read it only through the decoders below.
//
// The file is a sequence of packed records with no alignment; integers are
// unsigned and little-endian. Every record is written and read field by
// field at the offsets drawn here, never by copying a structure.
//
//   offset                      content
//   0                           DataFileHeader, 80 bytes
//   80                          historyCount x HistoryRecord, 79 bytes each,
//                               oldest first; the last is the current one
//   80 + 79 * historyCount      unknownCount x UnknownSenderRecord, 31 bytes
//   then                        downlinkCount x DownlinkRecord, 22 bytes
//   (bytes after the last downlink record are ignored)
//
// DataFileHeader (80):
//   0  40  text: version text + " (history/data file)", NUL, rest zero
//   40  1  end-of-text byte 0x1A
//   41  2  dataVersion (2)
//   43  2  historyCount
//   45  5  lastRunDate (date record)
//   50  4  lastRunTime (time record)
//   54  2  nodelistDay (copy of the current history record's)
//   56  2  segmentType (0 MASTER .. 5 NODE)
//   58  8  mainAddress (zone, net, node, point)
//   66  2  downlinkCount
//   68  2  unknownCount
//   70  4  segmentFileStamp (DOS stamp)
//   74  6  reserved, zero
//
// HistoryRecord (79), one per nodelist period:
//   0   5  runDate (date record)       5   4  runTime (time record)
//   9   2  nodelistDay                 11  2  updatesTotal
//   13  2  updatesAccepted             15  2  netmailsWritten
//   17 12  listCounts: hosts, hubs, nodes, down, pvt, points
//   29 12  segmentCounts, same order
//   41  1  statsDone    42  1  listSent    43  1  prepostDone
//   44 35  reserved, zero
//
// UnknownSenderRecord (31):
//   0  21  fileName, NUL-terminated, rest zero
//   21  5  firstSeen (date record)     26  5  noticeDate (date record)
//
// DownlinkRecord (22):
//   0   8  address      8  4  lastOkStamp      12  4  lastBadStamp
//   16  4  lastReminderStamp              20  2  updatesReceived
//
// Date record (5): day, month (8 bits each), year (16 bits, full year),
// weekday (8 bits, 0 = Sunday). Time record (4): hour, minute, second,
// hundredths (8 bits each). DOS stamp (4): time word, then date word.
#ifndef ZELK_DATAFILE_RECORDS_H_
#define ZELK_DATAFILE_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/address.h"
#include "host/host.h"

namespace zelk {

constexpr size_t kHeaderSize = 80;
constexpr size_t kHistoryRecordSize = 79;
constexpr size_t kUnknownSenderRecordSize = 31;
constexpr size_t kDownlinkRecordSize = 22;
constexpr uint16_t kDataVersion = 2;
constexpr uint8_t kEndOfText = 0x1A;
// What follows the version text in the header's title.
constexpr char kDataFileTitleSuffix[] = " (history/data file)";
// The longest file name an unknown-sender record holds (its NUL follows).
constexpr size_t kUnknownFileNameRoom = 20;

// A date as the operating system reports the current date; all zero for
// "none".
struct DateRecord {
  uint8_t day = 0;
  uint8_t month = 0;
  uint16_t year = 0;
  uint8_t weekday = 0;
  bool operator==(const DateRecord& o) const {
    return day == o.day && month == o.month && year == o.year && weekday == o.weekday;
  }
};

// A time of day as the operating system reports the current time.
struct TimeRecord {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
  bool operator==(const TimeRecord& o) const {
    return hour == o.hour && minute == o.minute && second == o.second && hundredths == o.hundredths;
  }
};

DateRecord dateRecordOf(const Date& date);
TimeRecord timeRecordOf(const TimeOfDay& time);

// The six counts of a nodelist or segment, in the order the file keeps them.
struct ListCounts {
  uint16_t hosts = 0;  // Zone, Region and Host lines
  uint16_t hubs = 0;
  uint16_t nodes = 0;
  uint16_t down = 0;  // Down and Hold lines
  uint16_t pvt = 0;
  uint16_t points = 0;
};

struct DataFileHeader {
  std::string text;  // the title, up to its NUL (at most 39 bytes are written)
  uint8_t endOfText = 0;
  uint16_t dataVersion = 0;
  uint16_t historyCount = 0;
  DateRecord lastRunDate;
  TimeRecord lastRunTime;
  uint16_t nodelistDay = 0;
  uint16_t segmentType = 0;
  NodeAddress mainAddress;
  uint16_t downlinkCount = 0;
  uint16_t unknownCount = 0;
  DosStamp segmentFileStamp;
};

// One nodelist period.
struct HistoryRecord {
  DateRecord runDate;
  TimeRecord runTime;
  uint16_t nodelistDay = 0;
  uint16_t updatesTotal = 0;
  uint16_t updatesAccepted = 0;
  uint16_t netmailsWritten = 0;
  ListCounts listCounts;
  ListCounts segmentCounts;
  uint8_t statsDone = 0;
  uint8_t listSent = 0;
  uint8_t prepostDone = 0;
};

// An update file of an unknown sender still in the inbound directory.
struct UnknownSenderRecord {
  std::string fileName;  // up to its NUL (at most 20 bytes are written)
  DateRecord firstSeen;
  DateRecord noticeDate;  // all zero while no notice was sent
};

// The time stamps and count of one configured downlink.
struct DownlinkRecord {
  NodeAddress address;
  DosStamp lastOkStamp;
  DosStamp lastBadStamp;
  DosStamp lastReminderStamp;
  uint16_t updatesReceived = 0;
};

// The data file in memory during a run of the main program.
struct DataFile {
  DataFileHeader header;
  // The history records that precede the current one in the file to be
  // written, exactly as read (79 bytes each): they are never rewritten.
  std::string earlierHistory;
  HistoryRecord current;
  std::vector<UnknownSenderRecord> oldUnknown;  // as read from the file
  std::vector<UnknownSenderRecord> unknown;     // the current list, written back
  // One record per configured downlink, in configuration order.
  std::vector<DownlinkRecord> downlinks;
  // A new nodelist period began at load: its record is appended at write-back.
  bool newPeriod = false;
};

// Encoders: append the record's bytes (exactly its size) to `out`. Texts
// longer than their room are cut; the reserved bytes are zero.
void encodeHeader(const DataFileHeader& header, std::string& out);
void encodeHistoryRecord(const HistoryRecord& record, std::string& out);
void encodeUnknownSenderRecord(const UnknownSenderRecord& record, std::string& out);
void encodeDownlinkRecord(const DownlinkRecord& record, std::string& out);

// Decoders: read one record from the first bytes of `bytes`. They return
// false when `bytes` is shorter than the record; the fields the bytes do not
// reach are then zero. Texts end at their first NUL or at their room.
bool decodeHeader(const std::string& bytes, DataFileHeader& header);
bool decodeHistoryRecord(const std::string& bytes, HistoryRecord& record);
bool decodeUnknownSenderRecord(const std::string& bytes, UnknownSenderRecord& record);
bool decodeDownlinkRecord(const std::string& bytes, DownlinkRecord& record);

// Reads up to n bytes from the file's current position; fewer at its end or
// after a read error.
std::string readBytes(InFile& file, size_t n);

// "%02d.%02d.%04d" (day, month, year) of a date record.
std::string formatDateRecord(const DateRecord& date);
// "%02d:%02d" (hour, minute) of a time record.
std::string formatTimeRecord(const TimeRecord& time);
// "%02d.%02d.%04d" of a DOS stamp's date word (the year is 1980 + its bits).
std::string formatStampDate(const DosStamp& stamp);
// "%02d:%02d" of a DOS stamp's time word.
std::string formatStampTime(const DosStamp& stamp);

}  // namespace zelk

#endif  // ZELK_DATAFILE_RECORDS_H_
