// The data file viewer: the contents of a data file in readable form.
#ifndef ZELK_VIEWER_VIEWER_H_
#define ZELK_VIEWER_VIEWER_H_

#include <string>
#include <vector>

#include "host/host.h"

namespace zelk {

// The file the viewer reads when it is given none.
extern const char kDefaultDataFile[];

// Prints the data file named by the first argument (further ones are
// ignored; without one kDefaultDataFile) as CP437 text appended to `out`:
// the banner, the header, every history record, the unknown senders and the
// downlinks. Returns 1 when the file cannot be opened, or when its header
// is not that of a data file of this version (its title, end-of-text byte
// and data version), `out` then holding the message naming it; 0
// otherwise. A file that ends inside a record prints the records it holds
// whole and stops there.
int viewDataFile(Host& host, const std::vector<std::string>& args, std::string& out);

// The program: --help (-h, -?) and --version (-V) as the first argument
// append their texts and give 0; anything else is viewDataFile.
int runViewer(Host& host, const std::vector<std::string>& args, std::string& out);

}  // namespace zelk

#endif  // ZELK_VIEWER_VIEWER_H_
