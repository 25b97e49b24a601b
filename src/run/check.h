// The check of a setup (--check): everything a run reads before it starts
// its work, read and checked, and shown in plain terms, without a change
// anywhere.
#ifndef ZELK_RUN_CHECK_H_
#define ZELK_RUN_CHECK_H_

namespace zelk {

struct Run;

// Reads and checks the configuration, the flag definitions, every
// directory and file named, the templates and the nodelist a run would
// merge into (with its checksum), and shows what it found. Writes no log,
// takes no lock, touches no data file, message or semaphore. Ends the run
// with 0, or with the fatal error a run would have stopped with.
[[noreturn]] void checkSetup(Run& run);

}  // namespace zelk

#endif  // ZELK_RUN_CHECK_H_
