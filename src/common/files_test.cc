/*
 * Runs copyFile and moveFile through a FakeHost placed over a temporary directory tree. The tests
 * name files by DOS path when calling the functions, then read the same files through the tree to
 * compare bytes and presence. The fixture sets the host's clock to a fixed time, so the stamp of a
 * new file can be compared exactly. Failure cases check both sides: what the destination holds
 * afterwards and whether the source is still there.
 */
#include "common/files.h"

#include <gtest/gtest.h>

#include <string>

#include "host/fake_host.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

// Bytes of every value, line ends and Ctrl-Z included, so that nothing is
// translated on the way.
std::string binaryBytes(size_t n) {
  std::string s(n, '\0');
  // Multiplying by 7, an odd number, runs through all 256 byte values in each block of 256. The i
  // / 256 term shifts the pattern by one per block, so a lost or swapped block shows up in the
  // comparison.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  // Short inputs keep the plain pattern, as there is no room for the three special bytes.
  if (n > 3) {
    s[0] = '\r';
    s[1] = '\n';
    s[2] = 0x1A;
  }
  return s;
}

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : host(tree.root()) {
    tree.mkdir("IN");
    tree.mkdir("ARCHIVE");
    Date d;
    d.day = 21;
    d.month = 12;
    d.year = 1996;
    TimeOfDay t;
    t.hour = 20;
    t.minute = 30;
    t.second = 14;
    host.setClock(d, t);
    // Built from the same date and time as the clock, so it equals the stamp a file written during
    // the test should carry.
    now = dosStampOf(d, t);
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
  // the caller still gets a stamp to compare.
  DosStamp stampOf(const std::string& path) {
    DosStamp s;
    EXPECT_TRUE(host.stamp(path, s)) << path;
    return s;
  }

  testing::TempTree tree;
  FakeHost host;
  DosStamp now;
};

TEST_F(FilesTest, CopiesBytesExactly) {
  // Covers the empty file, both sides of 32767, the largest signed 16-bit number, and a size
  // beyond 65535, where a 16-bit count would wrap.
  for (size_t size : {size_t(0), size_t(1), size_t(32766), size_t(32767), size_t(32768),
                      size_t(65534), size_t(70000)}) {
    SCOPED_TRACE(size);
    const std::string bytes = binaryBytes(size);
    tree.write("IN/SEG.001", bytes);
    ASSERT_TRUE(copyFile(host, "C:\\IN\\SEG.001", "C:\\ARCHIVE\\SEG.001"));
    EXPECT_EQ(tree.read("ARCHIVE/SEG.001"), bytes);
    EXPECT_EQ(tree.read("IN/SEG.001"), bytes);
    EXPECT_EQ(stampOf("C:\\ARCHIVE\\SEG.001"), now);
  }
}

TEST_F(FilesTest, CopyReplacesTheWholeDestination) {
  tree.write("IN/SEG.001", "short\r\n");
  // Far longer than the new content, so a copy that overwrote without cutting the file would leave
  // a tail of x.
  tree.write("ARCHIVE/SEG.001", std::string(50000, 'x'));
  ASSERT_TRUE(copyFile(host, "C:\\IN\\SEG.001", "C:\\ARCHIVE\\SEG.001"));
  EXPECT_EQ(tree.read("ARCHIVE/SEG.001"), "short\r\n");
}

TEST_F(FilesTest, FailedCopyLeavesTheDestinationAsItWas) {
  tree.write("ARCHIVE/SEG.001", "old\r\n");
  EXPECT_FALSE(copyFile(host, "C:\\IN\\MISSING.001", "C:\\ARCHIVE\\SEG.001"));
  EXPECT_EQ(tree.read("ARCHIVE/SEG.001"), "old\r\n");

  tree.write("IN/SEG.001", "new\r\n");
  EXPECT_FALSE(copyFile(host, "C:\\IN\\SEG.001", "C:\\NOWHERE\\SEG.001"));
  // The failed copy must not create the missing directory either.
  EXPECT_FALSE(tree.exists("NOWHERE"));

  // A full disk during the copy.
  host.failWritesAfter(0);
  EXPECT_FALSE(copyFile(host, "C:\\IN\\SEG.001", "C:\\ARCHIVE\\SEG.001"));
  // The old text survives a failed write, so the destination must not be emptied before the new
  // content is complete.
  EXPECT_EQ(tree.read("ARCHIVE/SEG.001"), "old\r\n");
  EXPECT_EQ(tree.read("IN/SEG.001"), "new\r\n");
}

TEST_F(FilesTest, MoveTakesTheFileAway) {
  const std::string bytes = binaryBytes(70000);
  tree.write("IN/SEG.001", bytes);
  ASSERT_TRUE(moveFile(host, "C:\\IN\\SEG.001", "C:\\ARCHIVE\\SEG.001"));
  EXPECT_EQ(tree.read("ARCHIVE/SEG.001"), bytes);
  EXPECT_FALSE(tree.exists("IN/SEG.001"));
  // The moved file carries the time of the move.
  EXPECT_EQ(stampOf("C:\\ARCHIVE\\SEG.001"), now);

  // Moving zero bytes must count as success, or the source would be left behind.
  tree.write("IN/EMPTY.001", "");
  ASSERT_TRUE(moveFile(host, "C:\\IN\\EMPTY.001", "C:\\ARCHIVE\\EMPTY.001"));
  EXPECT_EQ(tree.read("ARCHIVE/EMPTY.001"), "");
  EXPECT_FALSE(tree.exists("IN/EMPTY.001"));
}

TEST_F(FilesTest, MoveReplacesAnExistingFile) {
  tree.write("IN/SEG.001", "new\r\n");
  tree.write("ARCHIVE/SEG.001", std::string(40000, 'o'));
  ASSERT_TRUE(moveFile(host, "C:\\IN\\SEG.001", "C:\\ARCHIVE\\SEG.001"));
  EXPECT_EQ(tree.read("ARCHIVE/SEG.001"), "new\r\n");
  EXPECT_FALSE(tree.exists("IN/SEG.001"));
  // Listing the directory also shows that no temporary file stays beside the replaced one.
  EXPECT_EQ(tree.list("ARCHIVE"), std::vector<std::string>{"SEG.001"});
}

TEST_F(FilesTest, FailedMoveLeavesTheSourceInPlace) {
  EXPECT_FALSE(moveFile(host, "C:\\IN\\MISSING.001", "C:\\ARCHIVE\\SEG.001"));
  EXPECT_FALSE(tree.exists("ARCHIVE/SEG.001"));

  tree.write("IN/SEG.001", "keep\r\n");
  // The source exists here and only the copy fails, so this catches a move that removes the source
  // without looking at the copy's result.
  EXPECT_FALSE(moveFile(host, "C:\\IN\\SEG.001", "C:\\NOWHERE\\SEG.001"));
  EXPECT_EQ(tree.read("IN/SEG.001"), "keep\r\n");
}

}  // namespace
}  // namespace zelk
