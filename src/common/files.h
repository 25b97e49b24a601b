// Copying and moving files, the way every phase does it.
#ifndef ZELK_COMMON_FILES_H_
#define ZELK_COMMON_FILES_H_

#include <string>

#include "host/host.h"

namespace zelk {

// Copies source into destination (created or replaced whole); the
// destination carries the time of the copy. Returns success.
bool copyFile(Host& host, const std::string& source, const std::string& destination);

// Copies, then removes the source only when the copy succeeded; the
// destination carries the time of the move. Returns success; on failure the
// source is still in place.
bool moveFile(Host& host, const std::string& source, const std::string& destination);

}  // namespace zelk

#endif  // ZELK_COMMON_FILES_H_
