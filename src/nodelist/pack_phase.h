// Packing the compiled nodelist for distribution (a MASTER's automatic run):
// the configured packer puts the period's nodelist into an archive beside
// it, named by the nodelist custom (NODELIST.075 packed with the letter Z
// becomes NODELIST.Z75).
#ifndef ZELK_NODELIST_PACK_PHASE_H_
#define ZELK_NODELIST_PACK_PHASE_H_

#include <string>

namespace zelk {

struct Run;

// The archive path of a nodelist path: its third character from the end
// (the first digit of the day-number extension) replaced by `letter`. A
// path shorter than three characters is returned unchanged.
std::string archivePathOf(const std::string& nodelistPath, char letter);

// Phase 12. When autoSend is on, the segment type is MASTER and both PACKER
// values are configured (the second one not empty), packs `nodelistPath`
// (the period's nodelist, a path text): logs the packing (log line 62 with
// the nodelist and archive path texts), removes an archive of that name
// left by an earlier run, and runs the packer command followed by the host
// paths of the archive and of the nodelist. A packer that cannot be started,
// ends with an errorlevel other than 0, or leaves no archive at the archive
// path has failed: log line 63 at level 0 after the packer's own line, and
// the run goes on with the unpacked nodelist. Otherwise does nothing.
void packNodelist(Run& run, const std::string& nodelistPath);

}  // namespace zelk

#endif  // ZELK_NODELIST_PACK_PHASE_H_
