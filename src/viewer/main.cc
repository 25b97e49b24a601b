// zelkview: prints the data file of the main program in readable form.
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/real_host.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(zelk::utf8ToCp437(argv[i]));
  zelk::RealHost host;
  std::string text;
  const int code = zelk::runViewer(host, args, text);
  host.console().write(text);
  host.console().finish();
  return code;
}
