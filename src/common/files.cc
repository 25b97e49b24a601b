// Copying and moving files.
#include "common/files.h"

namespace zelk {

bool copyFile(Host& host, const std::string& source, const std::string& destination) {
  return host.copy(source, destination);
}

// The host's result is passed on unchanged; nothing is retried or reported here, so callers must
// check it.
bool moveFile(Host& host, const std::string& source, const std::string& destination) {
  return host.move(source, destination);
}

}  // namespace zelk
