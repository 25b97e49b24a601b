// The data file: its record decoders and encoders, the load and write-back
// of a run, and the zelkview printer, on a data file of fuzzed bytes.
//
// The first byte chooses: 0 print the file as zelkview does; 1 load it in a
// run with the example configuration, write it back and print what was
// written; 2 decode every record type from the bytes and check that
// encoding and decoding again is stable.
#include <cstdint>
#include <string>

#include "datafile/datafile_phase.h"
#include "datafile/records.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_run.h"
#include "viewer/viewer.h"

using namespace zelk;
using namespace zelk::fuzz;

namespace {

constexpr size_t kMaxViewedSize = 64 * 1024;

template <typename Record>
void stable(const std::string& bytes, bool (*decode)(const std::string&, Record&),
            void (*encode)(const Record&, std::string&), const char* what) {
  Record first;
  decode(bytes, first);
  std::string once, twice;
  encode(first, once);
  Record second;
  require(decode(once, second), what);
  encode(second, twice);
  require(once == twice, what);
}

// Prints the data file `name` as zelkview does. A file whose header does not
// say it is a data file of this version is refused with a message that says
// so; one that is (every file a run wrote) is printed.
void view(FuzzHost& host, const std::string& name, bool written) {
  std::string out;
  const int code = viewDataFile(host, {name}, out);
  if (written) {
    require(code == 0, "the viewer prints a data file a run wrote");
    return;
  }
  require(code == 0 || out.find("Not a Zelk data file") != std::string::npos,
          "the viewer prints the file or says it is no data file of this version");
}

void loadAndWrite(const std::string& bytes) {
  FuzzHost& host = sharedHost();
  Run run(host);
  prepareRun(run);
  const std::string name = run.config.dataFileName;
  host.putFile(name, bytes);
  try {
    loadDataFile(run);
    require(run.dataFile.downlinks.size() == run.config.downlinks.size(),
            "one downlink record per configured downlink");
    writeDataFile(run);
  } catch (const RunEnded&) {
    require(false, "a data file in the overlay is always loaded and written");
  }
  closeLog(run);
  const std::optional<std::string> written = host.writtenFile(name);
  require(written.has_value(), "the data file is written back");
  DataFileHeader h;
  require(decodeHeader(*written, h), "the written data file has a header");
  require(written->size() == kHeaderSize + kHistoryRecordSize * h.historyCount +
                                 kUnknownSenderRecordSize * h.unknownCount +
                                 kDownlinkRecordSize * h.downlinkCount,
          "the written data file holds what its header counts");
  require(h.downlinkCount == run.config.downlinks.size(), "the header counts the downlinks");
  // A header that counts thousands of history records the file does not
  // hold is written back with all of them; printing those is slow and
  // reaches nothing new.
  if (written->size() <= kMaxViewedSize) view(host, name, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes = textOf(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      FuzzHost& host = sharedHost();
      host.reset();
      host.putFile("ZELK.DAT", bytes);
      view(host, "ZELK.DAT", false);
      break;
    }
    case 1:
      loadAndWrite(bytes);
      break;
    default:
      stable<DataFileHeader>(bytes, decodeHeader, encodeHeader, "header encoding is stable");
      stable<HistoryRecord>(bytes, decodeHistoryRecord, encodeHistoryRecord,
                            "history record encoding is stable");
      stable<UnknownSenderRecord>(bytes, decodeUnknownSenderRecord, encodeUnknownSenderRecord,
                                  "unknown sender record encoding is stable");
      stable<DownlinkRecord>(bytes, decodeDownlinkRecord, encodeDownlinkRecord,
                             "downlink record encoding is stable");
      break;
  }
  return 0;
}
