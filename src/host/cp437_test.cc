/*
 * Checks the case table, the conversions in both directions and the packing of DOS stamps against
 * values written out here. The case table and the round trip are tried with all 256 bytes, while
 * chosen texts cover what single bytes cannot show, such as unequal lengths, cut sequences and
 * characters that CP437 lacks.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <map>

#include "host/host.h"

namespace zelk {
namespace {

TEST(Cp437Upper, EveryByteFollowsTheCaseTable) {
  // Written out a second time rather than taken from the program's table, so that an accidental
  // change of an entry there is noticed.
  std::map<int, int> expected = {
      {0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},  // ä ö ü é
      {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92}, {0xA4, 0xA5},  // å ç æ ñ
      {0x83, 'A'},  {0x85, 'A'},  {0xA0, 'A'},                 // â à á
      {0x88, 'E'},  {0x89, 'E'},  {0x8A, 0x90},                // ê ë è
      {0x8C, 'I'},  {0x8B, 'I'},  {0x8D, 'I'},  {0xA1, 'I'},   // î ï ì í
      {0x93, 'O'},  {0x95, 'O'},  {0xA2, 'O'},                 // ô ò ó
      {0x96, 'U'},  {0x97, 'U'},  {0xA3, 'U'},                 // û ù ú
      {0x98, 'Y'},                                             // ÿ
  };
  for (int c = 'a'; c <= 'z'; ++c) expected[c] = c - 'a' + 'A';
  for (int c = 0; c < 256; ++c) {
    // A byte without an entry must map to itself, which also covers letters already in upper case.
    int want = expected.count(c) ? expected[c] : c;
    EXPECT_EQ(cp437Upper(static_cast<unsigned char>(c)), want) << "byte " << c;
  }
}

TEST(Cp437Upper, Texts) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"C:\\Netz\\\x81"
       "bung",
       "C:\\NETZ\\\x9A"
       "BUNG"},                                                        // C:\Netz\Übung
      {"\x82", "\x90"},                                                // é -> É
      {"\x8A", "\x90"},                                                // è -> É
      {"\x88", "E"},                                                   // ê -> E
      {"0123 .,;:-_\xC4\xB3\xDB\xFE", "0123 .,;:-_\xC4\xB3\xDB\xFE"},  // untouched
  };
  for (const Case& c : cases) EXPECT_EQ(cp437ToUpper(c.in), c.out) << c.in;
}

TEST(Cp437EqualNoCase, ComparesByTheCaseTable) {
  EXPECT_TRUE(
      cp437EqualNoCase("\x81"
                       "bung",
                       "\x9A"
                       "BUNG"));                  // übung ÜBUNG
  EXPECT_TRUE(cp437EqualNoCase("\x8A", "\x82"));  // è é: both É
  EXPECT_TRUE(cp437EqualNoCase("geheim", "GeHeIm"));
  EXPECT_FALSE(cp437EqualNoCase("geheim", "geheim "));
  EXPECT_FALSE(cp437EqualNoCase("\x9A", "U"));  // Ü is not U
  EXPECT_TRUE(cp437EqualNoCase("", ""));
}

TEST(Cp437ToUtf8, ConvertsTheHighHalfAndKeepsControls) {
  EXPECT_EQ(cp437ToUtf8("\xFE Gr\x81\xE1"
                        "e"),
            "\xE2\x96\xA0 Gr\xC3\xBC\xC3\x9F"
            "e");  // ■ Grüße
  EXPECT_EQ(cp437ToUtf8("\x8E\x99\x9A\x84\x94\x81"), "ÄÖÜäöü");
  EXPECT_EQ(cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(cp437ToUtf8("\xFF"), "\xC2\xA0");
  // The length is passed because the text holds a NUL, at which the constructor would otherwise
  // stop.
  EXPECT_EQ(cp437ToUtf8(std::string("a\r\n\a\x7F\t\0b", 8)), std::string("a\r\n\a\x7F\t\0b", 8));
}

TEST(Utf8ToCp437, RoundTripsEveryByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  // Passes only if the 128 high code points all differ, since the search back returns the first
  // match.
  EXPECT_EQ(utf8ToCp437(cp437ToUtf8(all)), all);
}

TEST(Utf8ToCp437, UnknownAndBrokenCharactersBecomeQuestionMarks) {
  EXPECT_EQ(utf8ToCp437("Gr\xC3\xBC\xC3\x9F"
                        "e \xE2\x82\xAC"),
            "Gr\x81\xE1"
            "e ?");                                   // € unknown
  // All four bytes are consumed as one character and give one "?", not four.
  EXPECT_EQ(utf8ToCp437("\xF0\x9F\x98\x80!"), "?!");  // emoji
  EXPECT_EQ(utf8ToCp437("a\xC3"), "a?");              // cut sequence
  EXPECT_EQ(utf8ToCp437("a\x80z"), "a?z");            // stray continuation byte
  // The "z" broke the sequence but is not part of it, so it must survive.
  EXPECT_EQ(utf8ToCp437("\xE2\x96z"), "?z");          // broken inside
}

TEST(DosStampOf, PacksDateAndTime) {
  Date d{21, 12, 1996, 6};
  TimeOfDay t{14, 3, 7, 55};
  DosStamp s = dosStampOf(d, t);
  // 7 seconds are stored as 7 / 2 = 3; the 55 hundredths have no place in the stamp.
  EXPECT_EQ(s.time, (14 << 11) | (3 << 5) | 3);  // seconds in 2-second steps
  // The year counts from 1980, so 1996 is stored as 16.
  EXPECT_EQ(s.date, (16 << 9) | (12 << 5) | 21);
  EXPECT_EQ(dosStampOf(Date{1, 1, 1980, 2}, TimeOfDay{}).date, (0 << 9) | (1 << 5) | 1);
  // A date before 1980 cannot be expressed and becomes 0, while the time is still packed: 59
  // seconds give 29.
  EXPECT_EQ(dosStampOf(Date{31, 12, 1979, 1}, TimeOfDay{23, 59, 59, 0}).date, 0);
  EXPECT_EQ(dosStampOf(Date{31, 12, 1979, 1}, TimeOfDay{23, 59, 59, 0}).time,
            (23 << 11) | (59 << 5) | 29);
}

}  // namespace
}  // namespace zelk
