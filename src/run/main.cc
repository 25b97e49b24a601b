// zelk: the nodelist coordinator's batch program.
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "host/real_host.h"
#include "run/sequence.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A run takes and gives back blocks of the same few sizes many times
  // (the blocks of each large file written, the windows of each update
  // checked). The memory given back stays with the process, to be taken
  // again, instead of going back to the system and coming anew: each page
  // the system hands out costs a fault (some 2.5 microseconds on a
  // virtual machine), and the run is as large as its largest moment
  // either way.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
  zelk::RealHost host;
  return zelk::run(zelk::argumentsFromCommandLine(argc, argv), host);
}
