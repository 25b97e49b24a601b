/*
 * Checks address parsing, printing, ordering, prefix matching and number reading, mostly through
 * tables of texts with their expected results. The parse table also sends each accepted address
 * back through formatAddress, so one row covers both directions. The tables concentrate on the
 * edges: missing separators, the length limit, values that wrap at 16 or 32 bits, and a point of
 * 0. The tests share no state, so their order does not matter.
 */
#include "common/address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zelk {
namespace {

// One row of the parse table. In rows with ok false, expected and printed are placeholders that
// the loop does not read.
struct ParseCase {
  const char* text;
  bool ok;
  NodeAddress expected;
  const char* printed;  // formatAddress of the result (ok cases)
};

TEST(ParseAddress, TableOfTexts) {
  // Expected fields are the values after the cut to 16 bits: 70000 - 65536 = 4464, and -1 becomes
  // 65535. Texts without digits, such as ":/", still parse, because only the separators are
  // required.
  const ParseCase cases[] = {
      {"2:240/1030.5", true, {2, 240, 1030, 5}, "2:240/1030.5"},
      {"2:240/1030", true, {2, 240, 1030, 0}, "2:240/1030"},
      {"2:240/1030.", true, {2, 240, 1030, 0}, "2:240/1030"},
      {"2:240/", true, {2, 240, 0, 0}, "2:240/0"},
      {"2:240/1030@fidonet", true, {2, 240, 1030, 0}, "2:240/1030"},
      {"2:240/1030.7@fidonet", true, {2, 240, 1030, 7}, "2:240/1030.7"},
      {"2: 240/ 7", true, {2, 240, 7, 0}, "2:240/7"},
      {"2:240/7   ", true, {2, 240, 7, 0}, "2:240/7"},
      {"\t2:\t240/7", true, {2, 240, 7, 0}, "2:240/7"},
      {"2:70000/1", true, {2, 4464, 1, 0}, "2:4464/1"},
      {"2:40000/1", true, {2, 40000, 1, 0}, "2:40000/1"},
      {"2:-1/1", true, {2, 65535, 1, 0}, "2:65535/1"},
      {"2:+5/1", true, {2, 5, 1, 0}, "2:5/1"},
      {"0:0/0", true, {0, 0, 0, 0}, "0:0/0"},
      {":/", true, {0, 0, 0, 0}, "0:0/0"},
      {"x:y/z.w", true, {0, 0, 0, 0}, "0:0/0"},
      {"2:240/1.2.3", true, {2, 240, 1, 2}, "2:240/1.2"},
      {"2:24:0/1", true, {2, 24, 1, 0}, "2:24/1"},
      // Exactly 25 characters is still taken.
      {"00000000000000000002:24/1", true, {2, 24, 1, 0}, "2:24/1"},
      {"240/1030", false, {}, nullptr},
      {"2:240", false, {}, nullptr},
      {"2/240:1", false, {}, nullptr},
      {"", false, {}, nullptr},
      // 26 characters.
      {"000000000000000000002:24/1", false, {}, nullptr},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts from nines rather than the default zeros, so a failed parse that cleared the record
    // would be noticed.
    NodeAddress out{9, 9, 9, 9};
    // ASSERT leaves the test at the first row with the wrong outcome, since the field checks below
    // depend on it; later rows are then not run.
    ASSERT_EQ(parseAddress(c.text, out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out.zone, c.expected.zone);
      EXPECT_EQ(out.net, c.expected.net);
      EXPECT_EQ(out.node, c.expected.node);
      EXPECT_EQ(out.point, c.expected.point);
      EXPECT_EQ(formatAddress(out), c.printed);
    } else {
      // A failed parse leaves the caller's record alone.
      EXPECT_EQ(out, (NodeAddress{9, 9, 9, 9}));
    }
  }
}

TEST(ParseAddress, LeavesTheTextUnchanged) {
  const std::string text = "2:240/1030.5@fidonet";
  std::string copy = text;
  NodeAddress out;
  ASSERT_TRUE(parseAddress(copy, out));
  EXPECT_EQ(copy, text);
}

// Values above 32767 would come out negative if a field were treated as signed; 40000, for
// example, would print as -25536.
TEST(FormatAddress, PrintsEachFieldAsUnsigned16Bit) {
  EXPECT_EQ(formatAddress({65535, 32768, 32767, 40000}), "65535:32768/32767.40000");
  EXPECT_EQ(formatAddress({2, 2490, 60095, 0}), "2:2490/60095");
  EXPECT_EQ(formatAddress({2, 240, 0, 0}), "2:240/0");
  // The longest printed form has 23 characters.
  EXPECT_EQ(formatAddress({65535, 65535, 65535, 65535}).size(), 23u);
}

// Net 40000 must sort after 241, which a signed 16-bit comparison would reverse. Zone 1 comes
// first in spite of its net 65535, because a later field counts only when the earlier ones are
// equal.
TEST(AddressOrder, ComparesFieldsAsUnsignedNumbers) {
  std::vector<NodeAddress> list = {
      {2, 40000, 1, 0}, {2, 240, 1030, 5}, {1, 65535, 0, 0},      {2, 240, 1030, 0},
      {2, 240, 7, 0},   {2, 241, 0, 0},    {2, 240, 1030, 40000},
  };
  std::sort(list.begin(), list.end());
  const std::vector<NodeAddress> expected = {
      {1, 65535, 0, 0},      {2, 240, 7, 0}, {2, 240, 1030, 0}, {2, 240, 1030, 5},
      {2, 240, 1030, 40000}, {2, 241, 0, 0}, {2, 40000, 1, 0},
  };
  EXPECT_EQ(list, expected);
  // Equal addresses are not less than each other; the point counts.
  const NodeAddress a{2, 240, 1030, 0};
  EXPECT_FALSE(a < a);
  EXPECT_NE(a, (NodeAddress{2, 240, 1030, 1}));
}

// The rows for aka and point separate a written-out zero point from a real one: "2:2490/1.0"
// matches the address without a point, while "2:2490/1.05" has point 5 and does not. With point 5
// wanted, "2:2490/1.50" fails because another digit follows the match.
TEST(BeginsWithAddress, TheAddressAsWrittenThenNothingThatGoesOnWithIt) {
  const NodeAddress net{2, 2490, 0, 0};
  const NodeAddress aka{2, 2490, 1, 0};
  const NodeAddress point{2, 2490, 1, 5};
  struct Case {
    const char* text;
    NodeAddress address;
    bool begins;
  } cases[] = {
      {"2:2490/0", net, true},
      {"2:2490/0@fidonet", net, true},
      {"2:2490/0 und mehr", net, true},
      {"2:2490/0.0", net, true},
      {"2:2490/0.000", net, true},
      {"2:2490/0.0@fidonet", net, true},
      {"2:2490/1.0", aka, true},
      {"2:2490/100", aka, false},
      {"2:2490/10", aka, false},
      {"2:2490/1.5", aka, false},
      {"2:2490/1.05", aka, false},
      {"2:2490/1.0.0", aka, false},
      {"2:2490/1.", aka, false},
      {"2:2490/1:", aka, false},
      {"12:2490/1", aka, false},
      {"2:2490", aka, false},
      {"", aka, false},
      {"2:2490/1.5", point, true},
      {"2:2490/1.50", point, false},
      {"2:2490/1", point, false},
  };
  for (const Case& c : cases) {
    // Names the address as well as the text, since some texts, such as "2:2490/1.5", appear with
    // two addresses and opposite results.
    SCOPED_TRACE(std::string(c.text) + " for " + formatAddress(c.address));
    EXPECT_EQ(c.begins, beginsWithAddress(c.text, c.address));
  }
}

// The sign must stand directly before the digits, so "- 5" gives 0. The rows around 4294967296 pin
// the wrap: 4294967295 has all 32 bits set and reads as -1, and the next two values give 0 and 1.
TEST(LeadingNumber, ReadsLikeAtoi) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"  42abc", 42},
      {"\t-17", -17},
      {"+8", 8},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"- 5", 0},
      {"12 34", 12},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"4294967296", 0},
      {"4294967297", 1},
      {"4294967295", -1},
      {"20:30", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(leadingNumber(c.text), c.value);
  }
}

}  // namespace
}  // namespace zelk
