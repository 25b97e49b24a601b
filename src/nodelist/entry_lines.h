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

#include <cstddef>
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
};

}  // namespace zelk

#endif  // ZELK_NODELIST_ENTRY_LINES_H_
