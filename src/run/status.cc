// Console status lines: short progress texts placed after the last one,
// on a new bulleted or indented line, or over the current line.
#include "common/text.h"
#include "run/catalogue.h"
#include "run/run.h"

namespace zelk {

void showStatus(Run& run, int entry, StatusPlacement placement, const FormatArgs& args) {
  Console& console = run.host.console();
  switch (placement) {
    case StatusPlacement::Continue:
      console.moveToColumn(run.console.rememberedColumn);
      break;
    case StatusPlacement::Rewrite:
      console.write("\r\xFE ");
      break;
    case StatusPlacement::NewBullet:
      console.write("\r\n\xFE ");
      break;
    case StatusPlacement::NewIndent:
      console.write("\r\n  ");
      break;
  }
  // Names and texts from outside never drive the terminal.
  console.write(catalogueMessage(entry, safeToShow(args)));
  if (placement != StatusPlacement::Continue) run.console.rememberedColumn = console.column();
  console.clearToEnd();
}

void showErrorStatus(Run& run, int entry, StatusPlacement placement, const FormatArgs& args) {
  showStatus(run, entry, placement, args);
  run.host.console().markError();
}

}  // namespace zelk
