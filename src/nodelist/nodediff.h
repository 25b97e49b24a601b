// The nodelist difference ("nodediff"): the weekly file that a list's
// readers fetch in place of the whole list. Its first line is the first
// line of the list it was made from; the commands after it, each a letter
// and a count on a line of its own, turn that list into the new one:
// "A n" adds the n lines that follow the command, "C n" copies the next n
// lines of the old list, "D n" passes over the next n lines of it. A line
// is taken as the bytes it has, with its line end (CR LF in a nodelist;
// the last line of a file may have none), so that the list made is the
// new list byte for byte.
//
// The difference of two lists is found from one hash per line, the texts
// being streamed from the files: a walk along both copies equal lines and,
// where they part, finds the nearest place where they meet again; the
// lines between are matched by the shortest edit. Where they do not meet
// again within 4000 lines (a list rewritten), the lines that occur
// once in each are paired, the longest chain of pairs in the same order in
// both is kept and the lines between walked again. What is held in memory
// is a word per line of the two lists and, while lines are paired, about
// three more per line of the old one.
#ifndef ZELK_NODELIST_NODEDIFF_H_
#define ZELK_NODELIST_NODEDIFF_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

class InFile;
class OutFile;
class NodelistChecksum;

// The longest line the readers here take; a longer one counts as a read
// failure (no list has such lines).
constexpr size_t kLongestDiffLine = size_t{16} << 20;

// Reads a file line by line as its bytes: each line up to and including
// its LF, and the bytes after the last LF as a last line of their own.
class RawLineReader {
 public:
  explicit RawLineReader(InFile& file);

  // The next line; `text` stays valid until the next call. False at the
  // end of the file or after a failure (see failed()).
  bool next(const char*& text, size_t& length);
  // Makes the next call give the line the last call gave once more.
  void unread() { unread_ = true; }
  // True after a read error or a line longer than kLongestDiffLine.
  bool failed() const { return failed_; }

 private:
  // Moves the unread rest of the block to its front and reads more after
  // it, growing the block when a line fills it; false when nothing more
  // came.
  bool fill();

  InFile& file_;
  std::vector<char> block_;
  size_t pos_ = 0;   // where the next line begins
  size_t len_ = 0;   // the bytes read into the block
  size_t last_ = 0;  // where the line given last begins
  bool ended_ = false;
  bool failed_ = false;
  bool unread_ = false;
};

// The hash of a line's bytes.
uint64_t lineHash(const char* text, size_t length);

// Appends the hash of every line of the file; false on a read failure.
bool hashLines(InFile& file, std::vector<uint64_t>& hashes);

// hashLines for two files side by side: the first on a thread of its own
// (when the system gives none, after the second); `firstRead` and
// `secondRead` say whether each could be read. An allocation that fails
// on either side is thrown here.
void hashLinesOfBoth(InFile& first, std::vector<uint64_t>& firstHashes, bool& firstRead,
                     InFile& second, std::vector<uint64_t>& secondHashes, bool& secondRead);

// An edit script over an old and a new sequence of lines, as runs: copy
// (a line of each), delete (a line of the old one), add (a line of the
// new one). Adjacent runs of one kind are joined.
enum class EditKind : uint8_t { Copy, Delete, Add };

struct EditRun {
  EditKind kind;
  uint32_t count;
};

class EditScript {
 public:
  void push(EditKind kind, uint64_t count);
  const std::vector<EditRun>& runs() const { return runs_; }
  // The lines of each kind.
  uint64_t copied() const { return totals_[0]; }
  uint64_t deleted() const { return totals_[1]; }
  uint64_t added() const { return totals_[2]; }

 private:
  std::vector<EditRun> runs_;
  uint64_t totals_[3] = {0, 0, 0};
};

// The edit script that turns the lines of the hashes `oldLines` into
// those of `newLines`: correct for any two sequences, and for lists that
// differ in a few lines here and there and in blocks moved (a net from one
// region to another) within a few lines of the shortest.
EditScript diffLines(const std::vector<uint64_t>& oldLines, const std::vector<uint64_t>& newLines);

// Reads both files along the script and compares the bytes of each line
// it copies: a copied line that differs (two lines of one hash) is
// deleted and added instead. False on a read failure, or when the script
// does not fit the files' lines.
bool confirmCopies(InFile& oldFile, InFile& newFile, EditScript& script);

// The lines a nodediff copies, deletes and adds.
struct NodediffCounts {
  uint64_t copied = 0, deleted = 0, added = 0;
};

// Writes a nodediff: `firstLine` (the old list's first line with its line
// end; CR LF is added when it has none), then the commands of `script`,
// each "A", "C" or "D" with its count and CR LF, the lines of each add
// read from `newFile`. With `oldFile` each line the script copies is
// compared with the old list's (both files read along the script, which
// must fit their lines), and one that differs (two lines of one hash) is
// deleted and added instead. Deletes come before the adds that meet them.
// False on a read or write failure, or a script that does not fit the
// files; `counts` gets the lines as written.
bool writeNodediff(OutFile& out, const std::string& firstLine, const EditScript& script,
                   InFile& newFile, InFile* oldFile = nullptr, NodediffCounts* counts = nullptr);

// The first line of a file with its line end, empty for an empty file;
// false on a read failure.
bool readFirstLine(InFile& file, std::string& line);

// True when two first lines are the same up to their line ends (a CR LF
// and an LF alone are taken alike).
bool sameFirstLine(const std::string& a, const std::string& b);

// What reading a nodediff came to.
enum class NodediffReading {
  Read,        // as far as its end
  Broken,      // a line that is no command, or fewer lines than an add counts
  ReadFailed,  // a read error
};

// A nodediff read as an edit script: its first line, the script (old: the
// list it was made from, new: the list it makes) and the hash of each
// line it adds, in order. `brokenLine` is the line at fault (1 = the first
// line) when it is Broken.
struct NodediffScript {
  std::string firstLine;
  EditScript script;
  std::vector<uint64_t> added;
  long brokenLine = 0;
};

NodediffReading readNodediffScript(InFile& diff, NodediffScript& result);

// True when the nodediff makes a list of the lines `list` (hashes): as
// many lines, and each line it adds the one of the list at that place.
bool nodediffMakes(const NodediffScript& diff, const std::vector<uint64_t>& list);

// The script that turns the old lines of `first` into the new lines of
// `second`, where `second` starts from the new lines of `first`: what
// `first` adds and `second` keeps is added, what `first` copies and
// `second` deletes is deleted. Deletes come before the adds that meet
// them. False when `first` makes another number of lines than `second`
// starts from.
bool composeScripts(const EditScript& first, const EditScript& second, EditScript& composed);

// What applying a nodediff came to.
struct NodediffApplying {
  enum Result {
    Applied,           // the whole list is written
    FirstLineDiffers,  // the old list is not the one it was made from
    Broken,            // a line that is no command, or a count past the end of a file
    ReadFailed,        // a read error of either file
    WriteFailed,       // a write error of the new list
  };
  Result result = Applied;
  long line = 0;  // for Broken: the nodediff's line at fault (1 = its first)
};

// Writes the list that `diff` makes of `oldList` to `out`, every byte also
// into `checksum`. The nodediff's first line must be the old list's first
// line (sameFirstLine). A Ctrl-Z at the start of a command line ends the
// nodediff.
NodediffApplying applyNodediff(InFile& oldList, InFile& diff, OutFile& out,
                               NodelistChecksum& checksum);

}  // namespace zelk

#endif  // ZELK_NODELIST_NODEDIFF_H_
