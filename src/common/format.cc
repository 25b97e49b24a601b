#include "common/format.h"

#include <cstdio>

namespace zelk {

namespace {

// Widths and precisions above this are taken for a broken format: no text of
// the program asks for more than a few characters.
constexpr int kMaxField = 1000;

// One conversion of a format, as parsed.
struct Conversion {
  std::string flags;
  int width = -1;      // -1: none given
  int precision = -1;  // -1: none given
  char length = 0;     // 0, 'l' or 'h'
  char conv = 0;
};

[[noreturn]] void fail(const std::string& format, size_t at, const std::string& what) {
  throw FormatError("format \"" + format + "\", position " + std::to_string(at) + ": " + what);
}

const char* kindName(FormatArg::Kind kind) {
  switch (kind) {
    case FormatArg::Kind::Text:
      return "Text";
    case FormatArg::Kind::Char:
      return "Char";
    case FormatArg::Kind::Short:
      return "Short";
    case FormatArg::Kind::UShort:
      return "UShort";
    case FormatArg::Kind::Long:
      return "Long";
  }
  return "?";
}

// Reads a run of decimal digits at `pos`; returns -1 when there is none.
int readNumber(const std::string& format, size_t& pos) {
  if (pos >= format.size() || format[pos] < '0' || format[pos] > '9') return -1;
  int value = 0;
  size_t start = pos;
  while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
    value = value * 10 + (format[pos] - '0');
    if (value > kMaxField) fail(format, start, "field width or precision too large");
    ++pos;
  }
  return value;
}

// Parses the conversion that starts after the "%" at `pos`; leaves `pos` after
// its conversion character.
Conversion parseConversion(const std::string& format, size_t& pos) {
  const size_t start = pos - 1;
  Conversion c;
  while (pos < format.size() && std::string("-0+ #").find(format[pos]) != std::string::npos) {
    c.flags += format[pos++];
  }
  c.width = readNumber(format, pos);
  if (pos < format.size() && format[pos] == '.') {
    ++pos;
    c.precision = readNumber(format, pos);
    if (c.precision < 0) c.precision = 0;  // "%.d" means precision 0, as in C
  }
  if (pos < format.size() && (format[pos] == 'l' || format[pos] == 'h')) c.length = format[pos++];
  if (pos >= format.size()) fail(format, start, "unfinished conversion");
  c.conv = format[pos++];
  if (std::string("scdiuxX").find(c.conv) == std::string::npos) {
    fail(format, start, std::string("unknown conversion '") + c.conv + "'");
  }
  if (c.length != 0 && (c.conv == 's' || c.conv == 'c')) {
    fail(format, start, std::string("length modifier with %") + c.conv);
  }
  return c;
}

// The argument kind a conversion takes.
FormatArg::Kind kindFor(const Conversion& c) {
  switch (c.conv) {
    case 's':
      return FormatArg::Kind::Text;
    case 'c':
      return FormatArg::Kind::Char;
    case 'd':
    case 'i':
      return c.length == 'l' ? FormatArg::Kind::Long : FormatArg::Kind::Short;
    default:  // u x X
      return c.length == 'l' ? FormatArg::Kind::Long : FormatArg::Kind::UShort;
  }
}

// Pads `body` with blanks to the conversion's width, on the left unless the
// "-" flag asks for the right (the "0" flag does not apply to texts).
void appendPadded(std::string& out, const Conversion& c, const std::string& body) {
  const size_t width = c.width > 0 ? static_cast<size_t>(c.width) : 0;
  const size_t pad = body.size() < width ? width - body.size() : 0;
  const bool left = c.flags.find('-') != std::string::npos;
  if (!left) out.append(pad, ' ');
  out += body;
  if (left) out.append(pad, ' ');
}

// Formats a number conversion through the C library with a format built from
// the parsed conversion; the value already has the declared width.
void appendNumber(std::string& out, const Conversion& c, const FormatArg& arg) {
  std::string printfFormat = "%" + c.flags;
  if (c.width >= 0) printfFormat += std::to_string(c.width);
  if (c.precision >= 0) printfFormat += "." + std::to_string(c.precision);
  char buffer[kMaxField + 64];
  int n;
  if (arg.kind == FormatArg::Kind::Long) {
    printfFormat += 'l';
    printfFormat += c.conv;
    if (c.conv == 'd' || c.conv == 'i') {
      n = std::snprintf(buffer, sizeof buffer, printfFormat.c_str(), static_cast<long>(arg.number));
    } else {
      n = std::snprintf(buffer, sizeof buffer, printfFormat.c_str(),
                        static_cast<unsigned long>(static_cast<uint32_t>(arg.number)));
    }
  } else {
    printfFormat += c.conv;
    if (c.conv == 'd' || c.conv == 'i') {
      n = std::snprintf(buffer, sizeof buffer, printfFormat.c_str(),
                        static_cast<int>(static_cast<int16_t>(arg.number)));
    } else {
      n = std::snprintf(buffer, sizeof buffer, printfFormat.c_str(),
                        static_cast<unsigned>(static_cast<uint16_t>(arg.number)));
    }
  }
  if (n < 0) throw FormatError("format conversion " + printfFormat + " failed");
  out.append(buffer,
             static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

}  // namespace

std::string formatText(const std::string& format, const FormatArgs& args) {
  std::string out;
  size_t next = 0;  // the next argument to use
  size_t pos = 0;
  while (pos < format.size()) {
    const char ch = format[pos++];
    if (ch != '%') {
      out += ch;
      continue;
    }
    if (pos < format.size() && format[pos] == '%') {
      out += '%';
      ++pos;
      continue;
    }
    const size_t start = pos - 1;
    const Conversion c = parseConversion(format, pos);
    if (next >= args.size()) {
      fail(format, start, "no argument for conversion " + format.substr(start, pos - start));
    }
    const FormatArg& arg = args[next++];
    const FormatArg::Kind want = kindFor(c);
    if (arg.kind != want) {
      fail(format, start,
           "conversion " + format.substr(start, pos - start) + " takes " + kindName(want) +
               ", got " + kindName(arg.kind));
    }
    if (c.conv == 's') {
      const std::string& text = arg.text;
      appendPadded(out, c,
                   c.precision >= 0 && text.size() > static_cast<size_t>(c.precision)
                       ? text.substr(0, static_cast<size_t>(c.precision))
                       : text);
    } else if (c.conv == 'c') {
      appendPadded(out, c, std::string(1, static_cast<char>(arg.number)));
    } else {
      appendNumber(out, c, arg);
    }
  }
  if (next != args.size()) {
    throw FormatError("format \"" + format + "\": " + std::to_string(args.size() - next) +
                      " argument(s) left over");
  }
  return out;
}

}  // namespace zelk
