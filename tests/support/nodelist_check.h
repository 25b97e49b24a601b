// Independent checks of a nodelist file's checksum for tests: a bitwise
// CRC-16 computed here, and ifcico's nlpatch where it is installed.
#ifndef ZELK_TESTS_SUPPORT_NODELIST_CHECK_H_
#define ZELK_TESTS_SUPPORT_NODELIST_CHECK_H_

#include <string>
#include <vector>

namespace zelk::testing {

// Where ifcico's nlpatch is (Debian puts it outside the search path);
// empty when it is not installed.
std::string nlpatchProgram();

// What nlpatch (`program`) makes of `oldList` (as `oldName`) and a
// nodediff (as `diffName`), each written into a directory of their own:
// the list it writes (the old name with the nodediff's day number), empty
// when it writes none; its exit code in `code` (-1 when it could not be
// run).
std::string nlpatchApplied(const std::string& program, const std::string& oldList,
                           const std::string& oldName, const std::string& diff,
                           const std::string& diffName, int& code);

// What nlpatch says of a nodelist's checksum. A nodediff that deletes the
// one line of a dummy list and adds every line of the nodelist makes
// nlpatch rebuild exactly those bytes and compare the checksum of its lines
// after the first with the one in its first line. Returns its exit code (0:
// they agree, 4: they differ; -1 when it could not be run); `rebuilt` gets
// the list it wrote.
int nlpatchVerdict(const std::string& program, const std::string& nodelist, std::string& rebuilt);

// Checks a whole nodelist file: its first line ends in " : " and five
// digits, which equal the CRC-16 (polynomial 0x1021, start 0, computed bit
// by bit here) of every byte after the first line up to an EOF mark (0x1A)
// or the end; and nlpatch, when
// installed, agrees and rebuilds the same bytes. Returns what is wrong, or
// an empty text.
std::string nodelistChecksumProblem(const std::string& nodelist);

// The same check without nlpatch, for lines longer than nlpatch reads.
std::string nodelistCrcProblem(const std::string& nodelist);

// A nodelist text for a fixture with the checksum its bytes give: the
// five digits that end its first line (before CR LF) replaced by the
// CRC-16 of every byte after that line up to an EOF mark, computed here.
std::string withChecksum(const std::string& nodelist);

// The checksum the bytes of a file give as a nodelist's (any bytes, a
// damaged list among them), five digits: the CRC-16 of every byte after
// the first LF up to an EOF mark (0x1A); 00000 when the text ends before
// a first LF.
std::string checksumOfLines(const std::string& bytes);

// The lines of a text whose lines end in CR LF (a last line without one is
// left out).
std::vector<std::string> dosLines(const std::string& text);

// The entry lines of a nodelist or segment text: no comments, no
// separators.
std::vector<std::string> entryLines(const std::string& text);

}  // namespace zelk::testing

#endif  // ZELK_TESTS_SUPPORT_NODELIST_CHECK_H_
