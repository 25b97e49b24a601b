// The template engine: copies the marked block of a template file into an
// open text file, replacing macro references by their current values.
//
// A template file holds comment lines, a begin line starting with "%BEGIN%",
// the body lines and an end line starting with "%END%" (both compared
// without regard to case; a file without an end line is copied to its end).
// Lines are read up to 254 characters at a time; a template may be written
// in UTF-8 or in CP437 (see UserTextReader). In each body line a "%"
// followed by a macro name (any case, table order, first match) and one
// more character is replaced by the macro's value when it is set; the line
// is then scanned again from its beginning, so references inside a value
// are replaced in turn. A reference to a macro whose value is being
// inserted at that place (directly or through other values) is left as it
// stands, so a value that refers to itself ends the replacing instead of
// repeating it without end. A line grown beyond 255 characters is cut to
// 255, keeping its line end.
#ifndef ZELK_MAIL_TEMPLATES_H_
#define ZELK_MAIL_TEMPLATES_H_

#include <string>

#include "host/host.h"
#include "mail/macros.h"

namespace zelk {

struct Configuration;
struct Run;

// The work file in the current directory where every message body is
// assembled.
extern const char kWorkFileName[];

// The file names of the templates a run may need, twenty of them.
constexpr size_t kTemplateCount = 20;
extern const char* const kTemplateNames[kTemplateCount];

// The longest line of a template read at a time, and the longest line after
// replacement (without and with the line end).
constexpr size_t kTemplateReadChars = 254;
constexpr size_t kTemplateLineChars = 255;

// Replaces the macro references of one template line (with its line end, if
// any) as described above and returns the result.
std::string expandTemplateLine(const std::string& line, const MacroTable& macros);

// Appends the expanded body of the template file `templatePath` (a path
// text) to `out`, which stays open. Returns false when the template cannot
// be opened or read or has no begin line (nothing is written then), or
// when a write to `out` fails.
bool expandTemplate(Host& host, const std::string& templatePath, OutFile& out,
                    const MacroTable& macros);

// The full name of a template of the run: the TEMPLATE directory followed
// by the template's file name ("HEADER.TPL").
std::string templatePath(const Configuration& config, const std::string& templateName);

// Expands the run's template `templateName` into `out` with the run's
// macros; a failure ends the run with fatal error 20 naming the template's
// full name. A template is read from its file the first time the run
// expands it.
void expandTemplateOrEnd(Run& run, const std::string& templateName, OutFile& out);

}  // namespace zelk

#endif  // ZELK_MAIL_TEMPLATES_H_
