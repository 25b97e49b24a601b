// The nodelist checksum: its check values, the table-driven computation
// against the bit-by-bit definition, and a real nodelist's own checksum.
#include "nodelist/crc16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace zelk {
namespace {

// The definition, one bit at a time.
uint16_t bitwiseCrc(const std::string& bytes) {
  uint16_t crc = 0;
  for (unsigned char b : bytes) {
    uint16_t shifted = static_cast<uint16_t>(b << 8);
    for (int bit = 0; bit < 8; ++bit) {
      const bool top = ((crc ^ shifted) & 0x8000) != 0;
      crc = static_cast<uint16_t>(top ? (crc << 1) ^ 0x1021 : crc << 1);
      shifted = static_cast<uint16_t>(shifted << 1);
    }
  }
  return crc;
}

TEST(Crc16Test, CheckValues) {
  EXPECT_EQ(57922, crc16(";\r\n"));
  EXPECT_EQ(12739, crc16("123456789"));
  EXPECT_EQ(0, crc16(""));
}

TEST(Crc16Test, AgreesWithTheDefinitionForEveryLengthAndSplit) {
  std::mt19937 random(1996);
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
  for (size_t length = 0; length <= bytes.size(); length += 7) {
    const std::string text = bytes.substr(0, length);
    const uint16_t expected = bitwiseCrc(text);
    ASSERT_EQ(expected, crc16(text)) << "length " << length;
    for (size_t split = 0; split <= length; split += 5) {
      const uint16_t first = crc16Update(0, text.data(), split);
      ASSERT_EQ(expected, crc16Update(first, text.data() + split, length - split))
          << "length " << length << " split " << split;
    }
  }
}

// Long texts are taken many bytes at a time: every length around the
// step sizes, from registers other than 0, agrees with the definition.
TEST(Crc16Test, LongTextsAgreeWithTheDefinition) {
  std::mt19937 random(2026);
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
  std::vector<size_t> lengths;
  for (size_t length = 240; length <= 400; ++length) lengths.push_back(length);
  // Where processors take 512 bytes at a time: 1,024 bytes and more.
  for (size_t length = 1000; length <= 1600; ++length) lengths.push_back(length);
  for (size_t length : {2047, 2048, 2049, 4095, 4999, 5000}) lengths.push_back(length);
  for (size_t length : lengths) {
    const std::string text = bytes.substr(5000 - length);
    const uint16_t expected = bitwiseCrc(text);
    ASSERT_EQ(expected, crc16(text)) << "length " << length;
    for (size_t split : {size_t{1}, size_t{2}, size_t{3}, size_t{17}, length / 2}) {
      const uint16_t first = crc16Update(0, text.data(), split);
      ASSERT_EQ(expected, crc16Update(first, text.data() + split, length - split))
          << "length " << length << " split " << split;
    }
  }
}

// The Zone 2 daily nodelist of 8 March 2025 carries 62185 in its first line.
// Its checksum covers every byte after the first line up to the final CR LF;
// the EOF mark (0x1A) after it is not part of it.
TEST(Crc16Test, RealNodelistChecksumCoversTheLinesButNotTheEofMark) {
  std::ifstream in(testing::sourceDir() + "/../shared/testdata/z2daily.067", std::ios::binary);
  if (!in) GTEST_SKIP() << "the real nodelist ../shared/testdata/z2daily.067 is not there";
  std::stringstream content;
  content << in.rdbuf();
  const std::string file = content.str();
  const size_t firstEnd = file.find("\r\n") + 2;
  ASSERT_EQ(";A FidoNet Nodelist for Saturday, March 8, 2025 -- Day number 067 : 62185\r\n",
            file.substr(0, firstEnd));
  ASSERT_EQ('\x1A', file.back());
  const std::string lines = file.substr(firstEnd, file.size() - firstEnd - 1);
  EXPECT_EQ("\r\n", lines.substr(lines.size() - 2));
  EXPECT_EQ(62185, crc16(lines));
  EXPECT_NE(62185, crc16(lines + '\x1A'));

  // Taken as a merge reads it, in blocks of any size, the list fits its
  // first line; one byte changed does not.
  for (size_t block : {size_t{1}, size_t{7}, size_t{4096}, file.size()}) {
    NodelistChecksum checksum;
    for (size_t at = 0; at < file.size(); at += block)
      checksum.add(file.data() + at, std::min(block, file.size() - at));
    EXPECT_EQ("62185", checksum.stated()) << "blocks of " << block;
    EXPECT_TRUE(checksum.fits()) << "blocks of " << block;
  }
  std::string changed = file;
  changed[firstEnd + 100] ^= 1;
  NodelistChecksum checksum;
  checksum.add(changed.data(), changed.size());
  EXPECT_FALSE(checksum.fits());
}

// What a first line states, and what the bytes after it give: every byte
// after its LF up to a Ctrl-Z.
TEST(NodelistChecksumTest, StatedByTheFirstLineComputedFromTheLinesAfterIt) {
  struct Case {
    const char* bytes;
    const char* stated;  // empty: none
    const char* lines;   // the bytes the checksum is computed of
  };
  const Case cases[] = {
      {";A List -- Day number 351 : 57922\r\n;\r\n", "57922", ";\r\n"},
      {";A List : 57922\n;\r\n", "57922", ";\r\n"},
      {";A List :  00042  \r\n", "00042", ""},
      {";A List : 99999\r\n", "99999", ""},
      // No line end: the whole file is its first line.
      {";A List : 12345", "12345", ""},
      {"", "", ""},
      {";A Von Hand gemacht\r\n,1,Box\r\n", "", ",1,Box\r\n"},
      {";A List : 1234\r\n", "", ""},
      {";A List : 123456\r\n", "", ""},
      {";A List 12345\r\n", "", ""},
      {";A List :12345\r\n", "", ""},
      {";A List : 12a45\r\n", "", ""},
      // A Ctrl-Z ends the text, in the first line too.
      {";A List : 12345\r\n,1,Box\r\n\x1A,2,After\r\n", "12345", ",1,Box\r\n"},
      {";A List : 12\x1A"
       "345\r\n,1,Box\r\n",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    NodelistChecksum checksum;
    checksum.add(c.bytes, std::strlen(c.bytes));
    EXPECT_EQ(c.stated, checksum.stated());
    EXPECT_EQ(crc16(c.lines), checksum.computed());
  }
}

}  // namespace
}  // namespace zelk
