/*
 * Changes case and converts text between CP437 and UTF-8 by way of tables. Upper case comes from a
 * 256-entry table that maps byte to byte, so a text keeps its length. Towards UTF-8, the code
 * point of a high byte is looked up in kHighHalf and encoded; the way back decodes a sequence and
 * searches the same table. File names go through isUtf8WithNonAscii(), which decides whether a
 * conversion is due at all.
 */
#include "host/cp437.h"

#include <array>
#include <cstdint>

namespace zelk {

namespace {

// Unicode code points of the bytes 0x80..0xFF.
const uint16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The bytes of the case table that do not map to themselves (a..z aside).
struct CaseEntry {
  unsigned char from;
  unsigned char to;
};
// No target value appears as a source, so converting a text twice gives the same as converting it
// once.
constexpr CaseEntry kCaseTable[] = {
    {0x84, 0x8E},  // ä Ä
    {0x94, 0x99},  // ö Ö
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x86, 0x8F},  // å Å
    {0x87, 0x80},  // ç Ç
    {0x91, 0x92},  // æ Æ
    {0xA4, 0xA5},  // ñ Ñ
    {0x83, 'A'},   // â
    {0x85, 'A'},   // à
    {0xA0, 'A'},   // á
    {0x88, 'E'},   // ê
    {0x89, 'E'},   // ë
    {0x8A, 0x90},  // è É
    {0x8C, 'I'},   // î
    {0x8B, 'I'},   // ï
    {0x8D, 'I'},   // ì
    {0xA1, 'I'},   // í
    {0x93, 'O'},   // ô
    {0x95, 'O'},   // ò
    {0xA2, 'O'},   // ó
    {0x96, 'U'},   // û
    {0x97, 'U'},   // ù
    {0xA3, 'U'},   // ú
    {0x98, 'Y'},   // ÿ
};

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // Three bytes are enough, since the code points come from the 16-bit entries of kHighHalf.
    // 0x25A0 gives E2 96 A0.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The CP437 byte of a code point, or '?' when the code page lacks it.
char cp437Of(uint32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  // The index is the byte less 0x80: 0x25A0 stands at index 126 and becomes 0xFE.
  for (int i = 0; i < 128; ++i) {
    if (kHighHalf[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

namespace {

constexpr std::array<unsigned char, 256> makeUpperTable() {
  std::array<unsigned char, 256> map{};
  for (int i = 0; i < 256; ++i) {
    unsigned char c = static_cast<unsigned char>(i);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    for (const CaseEntry& e : kCaseTable)
      if (e.from == i) c = e.to;
    map[i] = c;
  }
  return map;
}

}  // namespace

// The extern declaration in the header gives this constexpr object external linkage; without it
// the table would be local to this file, and cp437Upper() used elsewhere would not link.
constexpr std::array<unsigned char, 256> kCp437UpperTable = makeUpperTable();

std::string cp437ToUpper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(cp437Upper(static_cast<unsigned char>(c)));
  return out;
}

bool cp437EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (cp437Upper(static_cast<unsigned char>(a[i])) !=
        cp437Upper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string cp437ToUtf8(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    // Where char is signed, a byte such as 0x84 is negative; without the cast it would pass the
    // ASCII test and never reach the table.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      appendUtf8(out, kHighHalf[c - 0x80]);
    }
  }
  return out;
}

std::string utf8ToCp437(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    // The lead byte tells how many continuation bytes follow, and its remaining bits start the
    // code point. For E2 96 A0, cp goes from 0x2 to 0x96 to 0x25A0, which cp437Of() turns into
    // 0xFE.
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      out.push_back('?');  // a stray continuation byte or an invalid lead byte
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool valid = true;
    for (int k = 0; k < extra; ++k, ++j) {
      // The end of the text breaks a sequence just as a wrong byte does. For E2 96 'z' the loop
      // stops with j at 'z', so one '?' is written and 'z' is kept.
      if (j >= n || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    }
    if (!valid) {
      out.push_back('?');
      i = j;  // resume at the byte that broke the sequence
      continue;
    }
    out.push_back(cp437Of(cp));
    i = j;
  }
  return out;
}

bool isUtf8WithNonAscii(const std::string& name) {
  bool nonAscii = false;
  size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    int extra = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and code points end at 0x10FFFF, hence the
    // limits C2 and F4 below.
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
    } else {
      return false;
    }
    // The last continuation byte must lie within the name: "Gr\xC3" has i = 2, extra = 1 and size
    // 3, and is refused.
    if (i + extra >= name.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
    nonAscii = true;
    i += extra + 1;
  }
  return nonAscii;
}

// Bytes that are not valid UTF-8, such as 0x81 before "bung", are taken to be CP437 already and
// pass through unchanged.
std::string programName(const std::string& hostName) {
  return isUtf8WithNonAscii(hostName) ? utf8ToCp437(hostName) : hostName;
}

std::string hostName(const std::string& programName) {
  // The first high byte settles the whole name. 0x9A before "BUNG" is not valid UTF-8, so the name
  // is converted to ÜBUNG; a name already in UTF-8 is not converted a second time.
  for (char c : programName) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return isUtf8WithNonAscii(programName) ? programName : cp437ToUtf8(programName);
  }
  return programName;
}

}  // namespace zelk
