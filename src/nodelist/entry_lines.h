// The lines a merge takes from a nodelist or a corrected copy, read
// straight out of large blocks of the file and prepared where they lie.
//
// Lines are read as DOS text mode reads them (a Ctrl-Z ends the text). Only
// lines that may be carried into a nodelist are handed out: those whose
// first character is above blank, below 128 and not ";" (or every line, for
// a reader that follows a list's comments too). Each is prepared:
// ended at its first CR or LF, cut to `longest` characters (the rest of a
// longer line is dropped), its blanks turned into "_".
#ifndef ZELK_NODELIST_ENTRY_LINES_H_
#define ZELK_NODELIST_ENTRY_LINES_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelk {

class InFile;
class NodelistChecksum;

class EntryLineReader {
 public:
  // Which lines next() hands out: those that may be an entry, or every
  // line (comments and empty lines too), prepared alike.
  enum class Lines { Entries, Every };
  // `block`: the bytes read at first (0: as suits the file's size), for a
  // reader that wants only the first lines; the block grows for a longer
  // line.
  EntryLineReader(InFile& file, size_t longest, Lines lines = Lines::Entries, size_t block = 0);

  // The next line that may be an entry, prepared. `text` points at its
  // characters, which stay valid (and may be changed in place, keeping
  // their number) until the next call. Returns false at the end of the
  // text: the end of the file, a Ctrl-Z, or a read error (see failed()).
  bool next(char*& text, size_t& length);

  // True when the last line next() gave holds only printable 7-bit
  // characters (none below blank, none from 128 up).
  bool printable() const { return printable_; }

  // True when the file reported a read error.
  bool failed() const;

  // Hands every byte read from the file from now on, as it comes from the
  // file, to `checksum` (which must outlive the reads): a file read to its
  // end is checked in the same pass that reads its lines.
  void sumInto(NodelistChecksum* checksum) { checksum_ = checksum; }

  // Where a reader whose lines are kept past the next call goes on once it
  // has used up part of its block: instead of moving the unread rest to
  // the block's front (over the lines given out), it reads on in another
  // block, the rest copied to its front, and hands the used one over.
  class BlockExchange {
   public:
    virtual ~BlockExchange() = default;
    // A block to read on in (of any size: the reader makes it as large as
    // it needs); false when the reading is given up: the text then ends.
    virtual bool take(std::vector<char>& fresh) = 0;
    // The block used up, which holds the lines given out since the last
    // exchange.
    virtual void give(std::vector<char>& used) = 0;
  };
  void exchangeBlocksWith(BlockExchange* exchange) { exchange_ = exchange; }
  // Whether `text` lies in the block the reader reads in now (a line given
  // out may lie apart from it, when it was longer than the block).
  bool inBlock(const char* text) const {
    return text >= block_.data() && text < block_.data() + block_.size();
  }
  char* block() { return block_.data(); }

 private:
  // Moves the unread rest of the block to its front and reads more after
  // it; false when the file has nothing more.
  bool fill();
  // Passes over the rest of a line that goes on past the block, up to and
  // including its LF; a Ctrl-Z on the way ends the text.
  void dropRest();

  InFile& file_;
  size_t longest_;
  bool everyLine_;
  std::vector<char> block_;
  size_t pos_ = 0;  // where the next line begins
  size_t len_ = 0;  // the bytes read into the block
  bool fileEnded_ = false;
  bool textEnded_ = false;
  bool printable_ = false;
  std::vector<char> spill_;  // a line that had to be kept apart from the block
  NodelistChecksum* checksum_ = nullptr;
  BlockExchange* exchange_ = nullptr;
};

// The entry lines of a large file as an EntryLineReader gives them, read,
// summed and prepared on a thread of its own while the caller works on the
// lines before: the reader's blocks are handed over as they are used up,
// each a batch with the places of its lines in it (where the caller may
// change a line, keeping its length, until the next call). A small file,
// or a system with a single processor or that will not give a thread, is
// read on the caller's thread.
class EntryLinesAhead : private EntryLineReader::BlockExchange {
 public:
  EntryLinesAhead(InFile& file, size_t longest);
  ~EntryLinesAhead() override;
  EntryLinesAhead(const EntryLinesAhead&) = delete;
  EntryLinesAhead& operator=(const EntryLinesAhead&) = delete;

  // As EntryLineReader's; only before the first call of next().
  void sumInto(NodelistChecksum* checksum) { reader_.sumInto(checksum); }

  // As EntryLineReader::next. Throws std::bad_alloc when the thread ran
  // out of memory.
  bool next(char*& text, size_t& length) {
    if (at_ < count_) {
      const Line& line = lines_[at_++];
      text = (line.apart ? apart_ : bytes_) + line.offset;
      // The lines were read on the thread's processor: asked for well
      // before they are used, they are here when needed.
      __builtin_prefetch(text + kPrefetchAhead);
      length = line.length;
      printable_ = line.printable;
      return true;
    }
    return nextBatch(text, length);
  }
  bool printable() const { return printable_; }
  // True when the file reported a read error; once next() returned false.
  bool failed() const { return reader_.failed(); }

 private:
  struct Line {
    uint32_t offset;  // in the batch's block, or in its bytes apart
    uint16_t length;  // at most the longest line kept, 65535
    bool printable;
    bool apart;  // a line longer than a block, copied out of it
  };
  static constexpr size_t kPrefetchAhead = 1024;
  struct Batch {
    std::vector<char> block;  // the reader's block its lines lie in
    char* base = nullptr;     // where that block's bytes are
    std::vector<Line> lines;
    std::string apart;  // the lines that lie apart from the block
    bool last = false;  // the text ends after them
  };

  bool nextBatch(char*& text, size_t& length);
  void readAhead();
  // Waits until the batch `index` may be filled (the caller gave back the
  // one before it in its slot); false when the reading is given up.
  bool slotFree(size_t index);
  // Hands the batch being filled over, its lines in `base`.
  void handOver(char* base, bool last);
  // Where the thread puts a line the reader gave.
  void record(char* text, size_t length);
  bool take(std::vector<char>& fresh) override;
  void give(std::vector<char>& used) override;

  // The thread's and the caller's fields lie apart, each in cache lines
  // of their own: a line written by both would go back and forth between
  // their processors with every line read.
  alignas(64) EntryLineReader reader_;  // the thread's (the caller's when not ahead)
  std::vector<Batch> slots_;
  size_t filling_ = 0;        // the batch the thread fills
  std::exception_ptr error_;  // of the thread, seen with the last batch
  // Batches filled by the thread and given back by the caller, counted
  // from the start; batch i lies in slot i % slots_.size().
  alignas(64) std::atomic<size_t> filled_{0};
  alignas(64) std::atomic<size_t> givenBack_{0};
  std::atomic<bool> takerAsleep_{false};
  std::atomic<bool> stop_{false};
  // The caller's.
  alignas(64) const Line* lines_ = nullptr;  // of the batch it reads
  char* bytes_ = nullptr;
  char* apart_ = nullptr;
  size_t count_ = 0;
  size_t at_ = 0;
  bool printable_ = false;
  bool started_ = false;
  bool ahead_ = false;  // read on the thread
  bool ended_ = false;  // the batch that ends the text was taken
  alignas(64) std::mutex mutex_;
  std::condition_variable woken_;
  std::thread thread_;  // last: started when the rest is ready
};

}  // namespace zelk

#endif  // ZELK_NODELIST_ENTRY_LINES_H_
