#include "common/format.h"

#include <cstdio>
#include <cstring>

namespace zelk {

namespace {

// Widths and precisions above this are taken for a broken format: no text of
// the program asks for more than a few characters.
constexpr int kMaxField = 1000;

// The flags of a conversion (bits).
constexpr unsigned kLeft = 1, kZero = 2, kPlus = 4, kBlank = 8, kAlternate = 16;

// One conversion of a format, as parsed.
struct Conversion {
  unsigned flags = 0;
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

// The flag bit of a format character, 0 for a character that is no flag.
unsigned flagOf(char c) {
  switch (c) {
    case '-':
      return kLeft;
    case '0':
      return kZero;
    case '+':
      return kPlus;
    case ' ':
      return kBlank;
    case '#':
      return kAlternate;
    default:
      return 0;
  }
}

// Parses the conversion that starts after the "%" at `pos`; leaves `pos` after
// its conversion character.
Conversion parseConversion(const std::string& format, size_t& pos) {
  const size_t start = pos - 1;
  Conversion c;
  while (pos < format.size()) {
    const unsigned flag = flagOf(format[pos]);
    if (flag == 0) break;
    c.flags |= flag;
    ++pos;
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
  if (std::strchr("scdiuxX", c.conv) == nullptr || c.conv == 0) {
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
void appendPadded(std::string& out, const Conversion& c, const char* body, size_t size) {
  const size_t width = c.width > 0 ? static_cast<size_t>(c.width) : 0;
  const size_t pad = size < width ? width - size : 0;
  const bool left = (c.flags & kLeft) != 0;
  if (!left) out.append(pad, ' ');
  out.append(body, size);
  if (left) out.append(pad, ' ');
}

// Formats a decimal conversion without precision and without the "+", " "
// and "#" flags as the C library does: the sign, then zeros up to the width
// when the "0" flag asks for them (and "-" does not), else blanks on the side
// the "-" flag names.
void appendDecimal(std::string& out, const Conversion& c, bool negative, uint32_t magnitude) {
  char digits[16];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const size_t digitCount = static_cast<size_t>(end - p);
  const size_t size = digitCount + (negative ? 1 : 0);
  const size_t width = c.width > 0 ? static_cast<size_t>(c.width) : 0;
  const size_t pad = size < width ? width - size : 0;
  if ((c.flags & kLeft) != 0) {
    if (negative) out += '-';
    out.append(p, digitCount);
    out.append(pad, ' ');
  } else if ((c.flags & kZero) != 0) {
    if (negative) out += '-';
    out.append(pad, '0');
    out.append(p, digitCount);
  } else {
    out.append(pad, ' ');
    if (negative) out += '-';
    out.append(p, digitCount);
  }
}

// Formats a number conversion; the value already has the declared width.
// Plain decimal conversions are formatted here, the rest through the C
// library with a format built from the parsed conversion.
void appendNumber(std::string& out, const Conversion& c, const FormatArg& arg) {
  const bool isSigned = c.conv == 'd' || c.conv == 'i';
  if (c.precision < 0 && (c.flags & (kPlus | kBlank | kAlternate)) == 0 &&
      (isSigned || c.conv == 'u')) {
    int64_t value;
    if (arg.kind == FormatArg::Kind::Long)
      value = isSigned ? static_cast<int64_t>(arg.number)
                       : static_cast<int64_t>(static_cast<uint32_t>(arg.number));
    else
      value = isSigned ? static_cast<int64_t>(static_cast<int16_t>(arg.number))
                       : static_cast<int64_t>(static_cast<uint16_t>(arg.number));
    const bool negative = value < 0;
    appendDecimal(out, c, negative, static_cast<uint32_t>(negative ? -value : value));
    return;
  }
  std::string printfFormat = "%";
  if (c.flags & kLeft) printfFormat += '-';
  if (c.flags & kZero) printfFormat += '0';
  if (c.flags & kPlus) printfFormat += '+';
  if (c.flags & kBlank) printfFormat += ' ';
  if (c.flags & kAlternate) printfFormat += '#';
  if (c.width >= 0) printfFormat += std::to_string(c.width);
  if (c.precision >= 0) printfFormat += "." + std::to_string(c.precision);
  char buffer[kMaxField + 64];
  int n;
  if (arg.kind == FormatArg::Kind::Long) {
    printfFormat += 'l';
    printfFormat += c.conv;
    if (isSigned) {
      n = std::snprintf(buffer, sizeof buffer, printfFormat.c_str(), static_cast<long>(arg.number));
    } else {
      n = std::snprintf(buffer, sizeof buffer, printfFormat.c_str(),
                        static_cast<unsigned long>(static_cast<uint32_t>(arg.number)));
    }
  } else {
    printfFormat += c.conv;
    if (isSigned) {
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

void appendWith(std::string& out, const std::string& format, const FormatArg* args, size_t count) {
  size_t next = 0;  // the next argument to use
  size_t pos = 0;
  while (pos < format.size()) {
    // The plain text up to the next conversion in one piece.
    const void* hit = std::memchr(format.data() + pos, '%', format.size() - pos);
    const size_t percent =
        hit ? static_cast<size_t>(static_cast<const char*>(hit) - format.data()) : format.size();
    out.append(format, pos, percent - pos);
    pos = percent;
    if (pos == format.size()) break;
    ++pos;
    if (pos < format.size() && format[pos] == '%') {
      out += '%';
      ++pos;
      continue;
    }
    const size_t start = pos - 1;
    // A plain "%s", the most common conversion, without the full parse.
    if (pos < format.size() && format[pos] == 's' && next < count &&
        args[next].kind == FormatArg::Kind::Text) {
      out += args[next++].text;
      ++pos;
      continue;
    }
    const Conversion c = parseConversion(format, pos);
    if (next >= count) {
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
      const size_t size = c.precision >= 0 && text.size() > static_cast<size_t>(c.precision)
                              ? static_cast<size_t>(c.precision)
                              : text.size();
      appendPadded(out, c, text.data(), size);
    } else if (c.conv == 'c') {
      const char ch = static_cast<char>(arg.number);
      appendPadded(out, c, &ch, 1);
    } else {
      appendNumber(out, c, arg);
    }
  }
  if (next != count) {
    throw FormatError("format \"" + format + "\": " + std::to_string(count - next) +
                      " argument(s) left over");
  }
}

}  // namespace

std::string formatText(const std::string& format, const FormatArgs& args) {
  std::string out;
  appendWith(out, format, args.data(), args.size());
  return out;
}

void appendFormatted(std::string& out, const std::string& format,
                     std::initializer_list<FormatArg> args) {
  appendWith(out, format, args.begin(), args.size());
}

void appendFormatted(std::string& out, const std::string& format, const FormatArgs& args) {
  appendWith(out, format, args.data(), args.size());
}

void appendFormatted(std::string& out, const std::string& format, const FormatArg* args,
                     size_t count) {
  appendWith(out, format, args, count);
}

}  // namespace zelk
