// Code page 437: the case table of the program and conversion to UTF-8.
#ifndef ZELK_HOST_CP437_H_
#define ZELK_HOST_CP437_H_

#include <array>
#include <string>

namespace zelk {

// The upper-case form of one CP437 byte by the program's case table:
// a..z to A..Z; ä ö ü é å ç æ ñ to Ä Ö Ü É Å Ç Æ Ñ; â à á to A; ê ë to E;
// è to É; î ï ì í to I; ô ò ó to O; û ù ú to U; ÿ to Y; every other byte to
// itself.
extern const std::array<unsigned char, 256> kCp437UpperTable;
inline unsigned char cp437Upper(unsigned char c) { return kCp437UpperTable[c]; }

// The text turned into upper case by the case table.
std::string cp437ToUpper(const std::string& text);

// True when the texts are equal without regard to case (by the case table).
bool cp437EqualNoCase(const std::string& a, const std::string& b);

// CP437 bytes to UTF-8 (control bytes below 0x20 and 0x7F pass through as
// themselves, so line ends and the bell survive).
std::string cp437ToUtf8(const std::string& cp437);

// UTF-8 to CP437; a character the code page lacks becomes "?".
std::string utf8ToCp437(const std::string& utf8);

// Names on this host's file system are UTF-8 as a rule, the program's texts
// CP437. A name that is valid UTF-8 and holds a non-ASCII character is
// taken as UTF-8: programName gives its CP437 form, every other name is
// kept as it is.
bool isUtf8WithNonAscii(const std::string& name);
std::string programName(const std::string& hostName);
// The host spelling of a CP437 name: UTF-8 when it holds non-ASCII bytes
// that are not already valid UTF-8, otherwise the name as it is.
std::string hostName(const std::string& programName);

}  // namespace zelk

#endif  // ZELK_HOST_CP437_H_
