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
// downlinks. The version is not checked. Returns 1 when the file cannot be
// opened (out then holds the message naming it), 0 otherwise; a file that
// ends inside a record prints the records it holds whole and stops there.
int viewDataFile(Host& host, const std::vector<std::string>& args, std::string& out);

}  // namespace zelk

#endif  // ZELK_VIEWER_VIEWER_H_
