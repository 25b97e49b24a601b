// What arrives from outside cannot make Zelk give away a secret: over a
// week of the example net's work (good and wrong passwords, a relaxed
// second look at the bad updates, the segment sent up with the uplink's
// password, the region taking it in) no password appears in the clear in a
// log or on the console. Names from the inbound that would lead out of it
// are tested with the intake (tests/intake_test.cc), the packer started
// without a shell with the built program (tests/binary_test.cc).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenario.h"

namespace zelk::testing {
namespace {

std::string exampleFile(const std::string& name) {
  std::ifstream in(sourceDir() + "/examples/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every way of writing the secret a log or a console might use.
void expectNoSecret(const std::string& where, const std::string& text,
                    const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    std::string upper = secret, lower = secret;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& form : {secret, upper, lower})
      EXPECT_FALSE(contains(text, form)) << where << " shows the password " << form;
  }
}

TEST(SecretsTest, PasswordsAppearOnlyMaskedInLogsAndOnTheConsole) {
  // The configured ones (DOWNLINK and UPLINK lines of the example) and a
  // wrong one a downlink offers.
  const std::vector<std::string> secrets = {"HUB100PW", "HUB200PW", "NODE10PW", "GEHEIM",
                                            "Zq7Irrtum"};
  const std::vector<std::string> regionSecrets = {"GEHEIM", "NORDPW", "OSTPW", "ZONENPW"};
  std::string wrong = exampleFile("week/tue-HUB200.UPD");
  const size_t at = wrong.find("@PASSWORD:falsch");
  ASSERT_NE(std::string::npos, at);
  wrong.replace(at, 16, "@PASSWORD:Zq7Irrtum");

  Scenario net;
  struct Day {
    int day, hour, minute;
    std::vector<std::pair<std::string, std::string>> arriving;  // inbound name, content
    std::vector<std::string> args;
  };
  const std::vector<Day> week = {
      {21, 9, 0, {{"0224900100.UPD", exampleFile("week/mon-0224900100.UPD")}}, {}},
      {22, 9, 0, {{"HUB200.UPD", wrong}}, {}},
      {22, 10, 0, {}, {"-B"}},  // the bad update looked at again, relaxed
      {23,
       9,
       0,
       {{"HUB200.UPD", exampleFile("week/wed-HUB200.UPD")},
        {"02249010.UPD", exampleFile("week/wed-02249010.UPD")}},
       {}},
      {25, 20, 35, {}, {}},  // the automatic sending to the uplink
  };
  for (const Day& d : week) {
    for (const auto& [name, content] : d.arriving) net.tree.write("inbound/" + name, content);
    net.setClock(2026, 12, d.day, d.hour, d.minute);
    net.run(d.args);
  }
  ASSERT_TRUE(net.tree.exists("files/NET2490.UPD")) << net.logText();
  expectNoSecret("the net's log", net.logText(), secrets);
  expectNoSecret("the net's console", net.consoleText(), secrets);
  EXPECT_TRUE(contains(net.logText(), "'*********'")) << net.logText();  // the wrong one, masked

  // The region above (examples/region, in the same tree) takes the
  // segment in, its password checked.
  for (const char* dir : {"inbound", "netmail", "files", "bad", "archive", "secure"})
    net.tree.mkdir(std::string("region/") + dir);
  net.tree.write("region/inbound/NET2490.UPD", net.tree.read("files/NET2490.UPD"));
  const size_t consoleBefore = net.consoleLines().size();
  net.host.setCurrentDirectory("region");
  net.setClock(2026, 12, 26, 10, 0);
  EXPECT_EQ(10, net.run());
  const std::string regionLog = net.logText("region/zelk.log");
  EXPECT_TRUE(contains(regionLog, "Update akzeptiert: NET2490.UPD")) << regionLog;
  expectNoSecret("the region's log", regionLog, regionSecrets);
  const std::vector<std::string> lines = net.consoleLines();
  std::string regionConsole;
  for (size_t i = consoleBefore; i < lines.size(); ++i) regionConsole += lines[i] + "\n";
  expectNoSecret("the region's console", regionConsole, regionSecrets);
}

}  // namespace
}  // namespace zelk::testing
