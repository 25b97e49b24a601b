#include "intake/field_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

FlagDefinitions testFlags() {
  FlagDefinitions f;
  f.CALL = {{"CM", ""}, {"ICM", ""}, {"MO", ""}};
  f.MAILER = {{"XA", ""}, {"XB", ""}, {"XX", ""}};
  f.ENTRY = {{"V22", ""}, {"V32", ""}, {"V32B", ""}, {"V34", ""}, {"lower", ""}};
  f.SPECIAL = {{"IBN", ""}, {"PING", ""}, {"P", ""}, {"Q", ""}, {"ABCDEFGH", ""}};
  f.REPLACE = {{"V32BIS", "V32B"}, {"A1", "A2"}, {"A2", "CM"}, {"LONG", "ABCDEFGHIJ"}};
  f.BAUD = {300, 1200, 2400, 9600};
  std::string failed;
  EXPECT_TRUE(buildLogicRules({{"V32B", "V32"}, {"P", "Q"}, {"Q", "P"}}, f.LOGIC, failed));
  return f;
}

struct Rewritten {
  std::string out;
  std::string report;
  uint16_t warnings = 0;
};

Rewritten rewrite(LineKind kind, const std::string& fields, bool unpublished = true) {
  static const FlagDefinitions flags = testFlags();
  const FieldRules rules = prepareFieldRules(flags, unpublished);
  Rewritten r;
  rewriteFields(kind, 7, fields, rules, r.out, r.report, r.warnings);
  return r;
}

struct Case {
  const char* name;
  LineKind kind;
  std::string fields;
  std::string out;
  std::string report;
  bool unpublished = true;
};

void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rewritten r = rewrite(c.kind, c.fields, c.unpublished);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.report, r.report);
    size_t lines = 0;
    for (char ch : c.report) lines += ch == '\n';
    EXPECT_EQ(lines, r.warnings);
  }
}

const char kW156[] =
    "0007  Warnung - \"-unpublished-\" darf nur bei Points oder Pvt-Nodes stehen\n";
const char kW157[] = "0007  Warnung - Points erhalten als Telefonnummer stets \"-unpublished-\"\n";
const char kW158[] = "0007  Warnung - Moeglicherweise ungueltige Telefonnummer\n";

TEST(FieldRulesTest, Phone) {
  expectCases({
      {"a plain node may not be unpublished", LineKind::Node, "-Unpublished-,300", ",300", kW156},
      {"a hub neither", LineKind::Hub, "-unpublished-,300", ",300", kW156},
      {"a private node is written in lower case", LineKind::Pvt, "-UNPUBLISHED-,300",
       "-unpublished-,300", ""},
      {"a point with another dash text, UNPUBLISHED on", LineKind::Point, "-none-,300",
       "-unpublished-,300", kW157},
      {"the same with UNPUBLISHED off", LineKind::Point, "-none-,300", ",300", "", false},
      {"a number beginning with 0", LineKind::Host, "0049-30-123,300", "-unpublished-,300", kW158},
      {"a number beginning with a letter", LineKind::Node, "Tel-123,300", "-unpublished-,300",
       kW158},
      {"a number is kept as sent", LineKind::Node, "49-30-123456,9600", "49-30-123456,9600", ""},
      {"no fields at all: empty phone and baud rate", LineKind::Hub, "", "-unpublished-,300",
       std::string(kW158) +
           "0007  Warnung - Fehlende oder ungueltige Baudrate (ersetze 0 durch 300)\n"},
  });
}

TEST(FieldRulesTest, BaudRateSnapsToTheTable) {
  auto w159 = [](const char* from, const char* to) {
    return std::string("0007  Warnung - Fehlende oder ungueltige Baudrate (ersetze ") + from +
           " durch " + to + ")\n";
  };
  expectCases({
      {"0", LineKind::Node, "1-2,0", "1-2,300", w159("0", "300")},
      {"empty", LineKind::Node, "1-2,", "1-2,300", w159("0", "300")},
      {"no digits", LineKind::Node, "1-2,fast", "1-2,300", w159("0", "300")},
      {"between two rates", LineKind::Node, "1-2,4800", "1-2,9600", w159("4800", "9600")},
      {"above every rate", LineKind::Node, "1-2,19200", "1-2,9600", w159("19200", "9600")},
      {"beyond 16 bits, shown as sent", LineKind::Node, "1-2,115200", "1-2,9600",
       w159("115200", "9600")},
      {"a listed rate", LineKind::Node, "1-2,2400", "1-2,2400", ""},
      {"leading zeros go silently", LineKind::Node, "1-2,09600", "1-2,9600", ""},
      {"text after the digits goes silently", LineKind::Node, "1-2,1200bps", "1-2,1200", ""},
  });
}

TEST(FieldRulesTest, Flags) {
  auto w162 = [](const char* flags) {
    return std::string("0007  Warnung - Ignoriere folgende(s) Flag(s): '") + flags + "'\n";
  };
  expectCases({
      {"groups, upper case and LOGIC", LineKind::Node, "1-2,300,Cm,xA,V32b,V32",
       "1-2,300,CM,XA,V32B", ""},
      {"groups come out in their order", LineKind::Node, "1-2,300,PING,V34,XX,IBN,MO,CM",
       "1-2,300,MO,CM,XX,V34,PING,IBN", ""},
      {"only the first mailer flag", LineKind::Node, "1-2,300,XA,XB,XX", "1-2,300,XA",
       w162("XB XX ")},
      {"too long, cut and then unknown", LineKind::Node, "1-2,300,V32BISFAST,CM", "1-2,300,CM",
       "0007  Warnung - Flag zu lang: 'V32BISFAST' (max. 8 Zeichen)\n" + w162("V32BISFA ")},
      {"no flags", LineKind::Node, "1-2,300", "1-2,300", ""},
      {"empty flag fields are dropped", LineKind::Node, "1-2,300,,CM,,", "1-2,300,CM", ""},
      {"replaced", LineKind::Node, "1-2,300,v32bis", "1-2,300,V32B", ""},
      {"a replacement is replaced by the later pairs", LineKind::Node, "1-2,300,A1", "1-2,300,CM",
       ""},
      {"a replacement longer than 8 characters is cut", LineKind::Node, "1-2,300,LONG",
       "1-2,300,ABCDEFGH", ""},
      {"table entries in lower case never match", LineKind::Node, "1-2,300,lower", "1-2,300",
       w162("LOWER ")},
      {"rules naming each other keep the first flag", LineKind::Node, "1-2,300,Q,P", "1-2,300,Q",
       ""},
      {"a redundant flag before the flag that includes it", LineKind::Node, "1-2,300,V32,V32B",
       "1-2,300,V32B", ""},
  });
}

TEST(FieldRulesTest, MoreThanThirtyTwoFlagsAreAllDealtWith) {
  std::string fields = "1-2,300";
  for (int i = 0; i < 40; ++i) fields += i % 2 ? ",IBN" : ",PING";
  fields += ",XB";
  // CALL, MAILER, ENTRY, SPECIAL: the mailer flag at place 41 comes first.
  std::string expected = "1-2,300,XB";
  for (int i = 0; i < 20; ++i) expected += ",PING,IBN";
  const Rewritten r = rewrite(LineKind::Node, fields);
  EXPECT_EQ(expected, r.out);
  EXPECT_EQ("", r.report);
}

TEST(FieldRulesTest, HundredsOfFlagsAreAllKeptInLineOrder) {
  // More flags than the working list and the output room hold at once.
  std::string fields = "1-2,300";
  std::string expected = "1-2,300";
  for (int i = 0; i < 300; ++i) {
    fields += i % 2 ? ",ibn" : ",Ping";
    expected += i % 2 ? ",IBN" : ",PING";
  }
  const Rewritten r = rewrite(LineKind::Node, fields);
  EXPECT_EQ(expected, r.out);
  EXPECT_EQ("", r.report);
}

}  // namespace
}  // namespace zelk
