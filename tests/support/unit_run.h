// A run of the main program for the unit tests of a phase or a helper: a
// temporary tree, the fake host on it, and a Run set up as the example net
// sets itself up, so that a test sets only what it is about.
//
// The clock stands at noon on Tuesday, 22 December 2026, and the run's
// start is taken from it. The configuration is that of the net 2:2490 (a
// NET segment, uplink 2:24/0, DOMAIN fidonet, NAME Hans Muster), with its
// directories side by side in the tree (IN, NL, ARC, BAD, NETMAIL, FILES,
// TPL; a test makes the ones it uses) and the data file ZELK.DAT. No log is
// open and nothing is read from the tree.
#ifndef ZELK_TESTS_SUPPORT_UNIT_RUN_H_
#define ZELK_TESTS_SUPPORT_UNIT_RUN_H_

#include <string>
#include <vector>

#include "host/fake_host.h"
#include "run/run.h"
#include "support/temp_tree.h"

namespace zelk::testing {

class UnitRun {
 public:
  UnitRun();

  // The console lines shown so far, in UTF-8.
  std::vector<std::string> consoleLines();

  TempTree tree;
  FakeHost host{tree.root()};
  zelk::Run run{host};
};

}  // namespace zelk::testing

#endif  // ZELK_TESTS_SUPPORT_UNIT_RUN_H_
