// Node addresses: the parser, the printed form and the leading number of a
// text. An address that parses prints as a text that parses back to it
// whenever that text is short enough to be read at all.
#include <cstdint>
#include <string>

#include "common/address.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_run.h"

using namespace zelk;
using namespace zelk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = textOf(data, size);
  leadingNumber(text);
  NodeAddress a{1, 2, 3, 4};
  const NodeAddress before = a;
  if (!parseAddress(text, a)) {
    require(a == before, "a failed parse leaves the address alone");
    require(text.size() > 25 || text.find(':') == std::string::npos ||
                text.find('/', text.find(':')) == std::string::npos,
            "only a long text or one without zone and net separators fails");
    return 0;
  }
  require(!(a < a), "an address is not below itself");
  const std::string printed = formatAddress(a);
  NodeAddress back;
  if (printed.size() <= 25) {
    require(parseAddress(printed, back), "a printed address parses");
    require(back == a, "a printed address parses back to itself");
    require(!(back < a) && !(a < back), "equal addresses are in no order");
  }
  return 0;
}
