// The type-checked printf formatter for catalogue texts.
//
// Catalogue texts are printf formats chosen at run time. They are never
// handed to a variadic printf: formatText checks each conversion against the
// argument given and throws FormatError on a mismatch, a missing or a
// surplus argument (a programming error that the tests catch).
//
// Conversions: %[flags][width][.precision][l|h]conv with flags "-0+ #",
// conv one of s (Text), c (Char), d i (Short, a signed 16-bit value),
// u x X (UShort, an unsigned 16-bit value), ld li (Long, signed 32-bit),
// lu lx lX (Long, taken as unsigned 32-bit), and %% for a percent sign.
#ifndef ZELK_COMMON_FORMAT_H_
#define ZELK_COMMON_FORMAT_H_

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk {

class FormatError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// One argument of a catalogue text. Texts convert implicitly; numbers are
// named by their width with Short(), UShort(), Long() and Char().
struct FormatArg {
  enum class Kind { Text, Char, Short, UShort, Long };
  Kind kind;
  std::string text;
  int32_t number = 0;

  FormatArg(const std::string& s) : kind(Kind::Text), text(s) {}  // NOLINT
  FormatArg(const char* s) : kind(Kind::Text), text(s) {}         // NOLINT
  FormatArg(Kind k, int32_t n) : kind(k), number(n) {}
};

inline FormatArg Short(int32_t v) { return {FormatArg::Kind::Short, static_cast<int16_t>(v)}; }
inline FormatArg UShort(int32_t v) { return {FormatArg::Kind::UShort, static_cast<uint16_t>(v)}; }
inline FormatArg Long(int64_t v) { return {FormatArg::Kind::Long, static_cast<int32_t>(v)}; }
inline FormatArg Char(int v) { return {FormatArg::Kind::Char, static_cast<unsigned char>(v)}; }

using FormatArgs = std::vector<FormatArg>;

// Formats `format` with `args`; throws FormatError when they do not fit.
std::string formatText(const std::string& format, const FormatArgs& args);

// Appends to `out` what formatText(format, args) gives, for report lines
// built line after line into one text. Throws FormatError as formatText
// does; `out` may then end in a part of the text.
void appendFormatted(std::string& out, const std::string& format,
                     std::initializer_list<FormatArg> args);
void appendFormatted(std::string& out, const std::string& format, const FormatArgs& args);
void appendFormatted(std::string& out, const std::string& format, const FormatArg* args,
                     size_t count);

}  // namespace zelk

#endif  // ZELK_COMMON_FORMAT_H_
