/*
 * Checks the catalogue text formatter from both sides: tables of formats with fitting arguments
 * and their exact output, and tables of calls that have to throw FormatError. Each table row goes
 * through formatText in a loop, and a failing row prints its format, so one bad row does not hide
 * the rest. Further tests cover the wording of the error, appending to an existing text, and the
 * number helpers that cut values to 16 or 32 bits before formatting.
 */
#include "common/format.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// The expected text is a std::string so that a NUL inside it takes part in the comparison; a const
// char* would end at "a".
struct FormatCase {
  const char* format;
  FormatArgs args;
  std::string expected;
};

TEST(FormatText, ConversionsGiveWhatCPrintfGives) {
  // Values wrap in the helpers before they are formatted: UShort(70000) holds 70000 - 65536 =
  // 4464. The width counts the sign, so -12 under %04ld is "-012", while a value wider than its
  // field is never cut. A precision of 0 prints a zero as nothing, and the 0 flag pads a text with
  // blanks.
  const FormatCase cases[] = {
      {"plain text", {}, "plain text"},
      {"", {}, ""},
      {"100%% sicher", {}, "100% sicher"},
      {"%%%s%%", {"x"}, "%x%"},
      // 16-bit values in their declared width.
      {"%d", {Short(-25536)}, "-25536"},
      {"%d", {Short(40000)}, "-25536"},
      {"%d", {Short(65536 + 7)}, "7"},
      {"%i", {Short(-1)}, "-1"},
      {"%u", {UShort(-1)}, "65535"},
      {"%u", {UShort(40000)}, "40000"},
      {"%u", {UShort(70000)}, "4464"},
      {"%x/%X", {UShort(0xBEEF), UShort(0xBEEF)}, "beef/BEEF"},
      {"%hd", {Short(-5)}, "-5"},
      {"%hu", {UShort(5)}, "5"},
      {"%03d", {Short(7)}, "007"},
      {"%03d", {Short(366)}, "366"},
      {"%2d", {Short(5)}, " 5"},
      {"%2d", {Short(21)}, "21"},
      {"%-4d|", {Short(5)}, "5   |"},
      {"%+d", {Short(5)}, "+5"},
      {"% d", {Short(5)}, " 5"},
      {"%d:%d/%d.%d", {Short(2), Short(2426), Short(1), Short(0)}, "2:2426/1.0"},
      // 32-bit values.
      {"%ld", {Long(2147483647)}, "2147483647"},
      {"%ld", {Long(-2147483647 - 1)}, "-2147483648"},
      {"%ld", {Long(4294967296LL + 3)}, "3"},
      {"%li", {Long(-42)}, "-42"},
      {"%lu", {Long(-1)}, "4294967295"},
      {"%lx", {Long(-1)}, "ffffffff"},
      {"%lX", {Long(0x1a2b)}, "1A2B"},
      {"%02ld", {Long(5)}, "05"},
      {"%02ld", {Long(123)}, "123"},
      {"%02ld:%02ldh", {Long(9), Long(0)}, "09:00h"},
      {"%03ld", {Long(60)}, "060"},
      {"%04ld", {Long(12)}, "0012"},
      {"%04ld", {Long(12345)}, "12345"},
      {"%04ld", {Long(-12)}, "-012"},
      {"%.3ld", {Long(7)}, "007"},
      {"%.0ld", {Long(0)}, ""},
      // Characters.
      {"%c", {Char('.')}, "."},
      {"%2d%c%s", {Short(21), Char('.'), "December"}, "21.December"},
      {"%3c|", {Char('x')}, "  x|"},
      {"%-3c|", {Char('x')}, "x  |"},
      {"%c", {Char(0xFE)}, "\xFE"},
      // Texts.
      {"%s", {"abc"}, "abc"},
      {"%s", {std::string("a\0b", 3)}, std::string("a\0b", 3)},
      {"[%6s]", {"abc"}, "[   abc]"},
      {"[%-6s]", {"abc"}, "[abc   ]"},
      {"[%2s]", {"abcdef"}, "[abcdef]"},
      {"[%.2s]", {"abcdef"}, "[ab]"},
      {"[%5.2s]", {"abcdef"}, "[   ab]"},
      {"[%-5.2s]", {"abcdef"}, "[ab   ]"},
      {"[%.10s]", {"abc"}, "[abc]"},
      {"[%05s]", {"ab"}, "[   ab]"},
      {"[%-10s]", {"-I=<Pfad>"}, "[-I=<Pfad> ]"},
      {"[%s]", {""}, "[]"},
      {"%s: %ld", {"Zeile", Long(3)}, "Zeile: 3"},
      {"\xFE %s\r\n", {"x"}, "\xFE x\r\n"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(formatText(c.format, c.args), c.expected) << "format: " << c.format;
  }
}

TEST(FormatText, MismatchMissingAndSurplusArgumentsThrow) {
  // Each row should fail for one reason. "%s %ld" has the right number of arguments in the wrong
  // order; in "%%d %d" the first d is plain text, so only the last conversion lacks its argument;
  // "%*d" gets two Shorts, which would fit if a width could come from an argument.
  const std::pair<const char*, FormatArgs> cases[] = {
      // Wrong kind for the conversion.
      {"%d", {Long(1)}},
      {"%d", {UShort(1)}},
      {"%d", {"1"}},
      {"%u", {Short(1)}},
      {"%x", {Long(1)}},
      {"%ld", {Short(1)}},
      {"%lu", {UShort(1)}},
      {"%02ld", {Short(1)}},
      {"%s", {Long(1)}},
      {"%s", {Char('a')}},
      {"%c", {"a"}},
      {"%c", {Short('a')}},
      {"%hd", {Long(1)}},
      {"%s %ld", {Long(1), "a"}},
      // Missing arguments.
      {"%s", {}},
      {"%ld.%ld", {Long(1)}},
      {"%%d %d", {}},
      // Surplus arguments.
      {"", {"a"}},
      {"text", {Long(1)}},
      {"%%", {Short(1)}},
      {"%s", {"a", "b"}},
      // Broken or unsupported conversions.
      {"%", {}},
      {"abc %", {}},
      {"%l", {Long(1)}},
      {"%5", {Short(1)}},
      {"%f", {Long(1)}},
      {"%p", {Long(1)}},
      {"%n", {Long(1)}},
      {"%*d", {Short(1), Short(1)}},
      {"%lld", {Long(1)}},
      {"%ls", {"a"}},
      {"%lc", {Char('a')}},
      {"%99999d", {Short(1)}},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(formatText(c.first, c.second), FormatError) << "format: " << c.first;
  }
}

TEST(FormatText, ErrorNamesTheFormatAndTheKinds) {
  try {
    formatText("Zeile %ld", {Short(3)});
    // Without this line a call that throws nothing would skip the catch block and the test would
    // pass.
    FAIL() << "no FormatError";
  } catch (const FormatError& e) {
    const std::string what = e.what();
    // Only fragments are looked for, so the message may be reworded as long as it keeps the
    // format, the kind wanted (Long) and the kind given (Short).
    EXPECT_NE(what.find("Zeile %ld"), std::string::npos) << what;
    EXPECT_NE(what.find("Long"), std::string::npos) << what;
    EXPECT_NE(what.find("Short"), std::string::npos) << what;
  }
}

TEST(FormatText, AppendFormattedAddsWhatFormatTextGives) {
  // Starts with a line already in place, to show that appending keeps it.
  std::string report = "0001  Warnung\n";
  appendFormatted(report, "%04ld  Baudrate %lu -> %-5ld|%s\n",
                  {Long(12), Long(40000), Long(-3), "x"});
  EXPECT_EQ("0001  Warnung\n0012  Baudrate 40000 -> -3   |x\n", report);
  // These come after the comparison because a throwing call may leave part of its text in the
  // report; in the second one the first conversion has a fitting argument.
  EXPECT_THROW(appendFormatted(report, "%04ld", {Short(1)}), FormatError);
  EXPECT_THROW(appendFormatted(report, "%04ld %ld", {Long(1)}), FormatError);
}

TEST(FormatText, NumberHelpersWrapToTheirWidth) {
  // The helpers store the value as the 16- or 32-bit variable would hold it.
  EXPECT_EQ(Short(-25536).number, -25536);
  // 40000 - 65536 = -25536: the upper half of the 16-bit range turns negative.
  EXPECT_EQ(Short(40000).number, -25536);
  EXPECT_EQ(Short(32768).number, -32768);
  EXPECT_EQ(UShort(-1).number, 65535);
  EXPECT_EQ(UShort(65536).number, 0);
  EXPECT_EQ(Long(4294967295LL).number, -1);
  // Char goes through unsigned char, so -2 becomes 256 - 2 = 254 and stays positive.
  EXPECT_EQ(Char(-2).number, 0xFE);
  EXPECT_EQ(formatText("%d %u", {Short(32768), UShort(-32768)}), "-32768 32768");
}

}  // namespace
}  // namespace zelk
