// zelk: the nodelist coordinator's batch program.
#include <string>
#include <vector>

#include "host/real_host.h"
#include "run/sequence.h"

int main(int argc, char** argv) {
  zelk::RealHost host;
  return zelk::run(zelk::argumentsFromCommandLine(argc, argv), host);
}
