/*
 * Feeds the text after field 5 of a system line through the field rules and compares the rewritten
 * text, the report and the warning count exactly. The cases are tables of input and expected
 * output that share one set of flag definitions, and a helper prepares the rules anew for each
 * call with the settings wanted. The first group of tests covers the dial-up rules, the second
 * today's rules. Long generated lines check that no flag is lost or moved when a line carries
 * hundreds of them.
 */
#include "intake/field_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

// The smallest tables that reach each rule. Many expected texts below depend on these entries, so
// changing one shifts results in several tests.
FlagDefinitions testFlags() {
  FlagDefinitions f;
  f.CALL = {{"CM", ""}, {"ICM", ""}, {"MO", ""}};
  f.MAILER = {{"XA", ""}, {"XB", ""}, {"XX", ""}};
  // "lower" stands in lower case on purpose: a flag is upper-cased before the lookup, so LOWER
  // from the line never equals this entry and is dropped with a warning.
  f.ENTRY = {{"V22", ""}, {"V32", ""}, {"V32B", ""}, {"V34", ""}, {"lower", ""}};
  f.SPECIAL = {{"IBN", ""},      {"PING", ""}, {"P", ""},   {"Q", ""},
               {"ABCDEFGH", ""}, {"INA", ""},  {"IMI", ""}, {"ITN", ""}};
  // The order of the pairs matters. A1 becomes A2 and the later pair turns that into CM. The ten
  // characters of ABCDEFGHIJ are cut to ABCDEFGH, which is itself in SPECIAL and so passes the
  // lookup.
  f.REPLACE = {
      {"V32BIS", "V32B"}, {"A1", "A2"}, {"A2", "CM"}, {"LONG", "ABCDEFGHIJ"}, {"BINKP", "IBN"}};
  // Ascending, since the rate taken is the first one not below the rate sent.
  f.BAUD = {300, 1200, 2400, 9600};
  std::string failed;
  // In each pair the first flag makes the second redundant, so V32B drops V32. P and Q name each
  // other to show that a dropped flag does not drop its partner in turn.
  EXPECT_TRUE(buildLogicRules({{"V32B", "V32"}, {"P", "Q"}, {"Q", "P"}}, f.LOGIC, failed));
  return f;
}

// Starts out empty with a count of 0. As rewriteFields appends to the strings and adds to the
// count, what is found here afterwards comes from that one call alone.
struct Rewritten {
  std::string out;
  std::string report;
  uint16_t warnings = 0;
};

Rewritten rewrite(LineKind kind, const std::string& fields, bool unpublished = true,
                  bool fts5000 = false) {
  // Static, so the definitions are built on the first call and outlive the rules, which only refer
  // to them. The rules themselves are prepared per call because the two settings differ between
  // cases.
  static const FlagDefinitions flags = testFlags();
  const FieldRules rules = prepareFieldRules(flags, unpublished, fts5000);
  Rewritten r;
  // The line number 7 is what the expected warnings show as "0007"; change both together.
  rewriteFields(kind, 7, fields, rules, r.out, r.report, r.warnings);
  return r;
}

// `report` holds the complete expected report, empty for no warning. `unpublished` comes last so
// that a case can leave it out and get the setting switched on.
struct Case {
  const char* name;
  LineKind kind;
  std::string fields;
  std::string out;
  std::string report;
  bool unpublished = true;
};

// The cases under the dial-up rules, or under today's (`fts5000`).
void expectCases(const std::vector<Case>& cases, bool fts5000 = false) {
  for (const Case& c : cases) {
    // Names the case in a failure message. The EXPECT checks do not stop the loop, so one run
    // shows all failing cases.
    SCOPED_TRACE(c.name);
    const Rewritten r = rewrite(c.kind, c.fields, c.unpublished, fts5000);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.report, r.report);
    size_t lines = 0;
    // Each warning is one report line, so the line ends in the expected text give the expected
    // count: two lines mean a count of 2.
    for (char ch : c.report) lines += ch == '\n';
    EXPECT_EQ(lines, r.warnings);
  }
}

// The warning texts are compared byte for byte, line end included. Today's rules use the same
// texts, so these keep the lower-case "-unpublished-" even where the output has "-Unpublished-".
const char kW156[] =
    "0007  Warnung - \"-unpublished-\" darf nur bei Points oder Pvt-Nodes stehen\n";
const char kW157[] = "0007  Warnung - Points erhalten als Telefonnummer stets \"-unpublished-\"\n";
const char kW158[] = "0007  Warnung - Moeglicherweise ungueltige Telefonnummer\n";

// One warning lists all dropped flags of a line. Each flag is followed by a blank, the last too,
// so the argument must end in one: "XB XX " for two flags.
std::string w162(const char* flags) {
  return std::string("0007  Warnung - Ignoriere folgende(s) Flag(s): '") + flags + "'\n";
}

// The setting matters for a point with a dash text: switched on, it gets "-unpublished-" and a
// warning; switched off, an empty phone and none. An empty input runs through both field rules and
// yields two warnings, the phone's before the baud rate's.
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
  // `from` is the number as read, not the text sent: an empty field and "fast" both read as 0 and
  // are reported as 0.
  auto w159 = [](const char* from, const char* to) {
    return std::string("0007  Warnung - Fehlende oder ungueltige Baudrate (ersetze ") + from +
           " durch " + to + ")\n";
  };
  // With 300, 1200, 2400 and 9600 in the table, 4800 goes up to 9600, while 19200 lies above them
  // all and falls back to the last, 9600. Only the number read counts for a warning: "09600" and
  // "1200bps" read as listed rates, so the spelling is tidied without one.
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

// The cut comes before the lookup: V32BISFAST becomes V32BISFA, which is neither a REPLACE name
// nor in a table, so the line gets the length warning first and then the one for dropped flags.
// Flags dropped as redundant and empty fields give no warning, unlike unknown flags and surplus
// mailer flags.
TEST(FieldRulesTest, Flags) {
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
  // Even places send PING and odd ones IBN. Both are SPECIAL flags, so their line order must
  // survive, and repeats are not merged.
  for (int i = 0; i < 40; ++i) fields += i % 2 ? ",IBN" : ",PING";
  fields += ",XB";
  // CALL, MAILER, ENTRY, SPECIAL: the mailer flag at place 41 comes first.
  std::string expected = "1-2,300,XB";
  // Twenty rounds of two flags make up the 40 sent before XB.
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
    // The mixed letter case shows that flags far down the line are still upper-cased and looked
    // up, not just copied.
    fields += i % 2 ? ",ibn" : ",Ping";
    expected += i % 2 ? ",IBN" : ",PING";
  }
  const Rewritten r = rewrite(LineKind::Node, fields);
  EXPECT_EQ(expected, r.out);
  EXPECT_EQ("", r.report);
}

// --- Today's rules (FTS5000 YES) ---------------------------------------------

TEST(TodaysFieldRulesTest, UnpublishedIsRightForEveryKindOfLine) {
  // Under the dial-up rules a node or hub loses this phone with a warning; here no kind may. A new
  // line kind has to be added to this list to be covered.
  for (const LineKind kind :
       {LineKind::Zone, LineKind::Region, LineKind::Host, LineKind::Hub, LineKind::Node,
        LineKind::Pvt, LineKind::Down, LineKind::Point, LineKind::Hold}) {
    SCOPED_TRACE(static_cast<int>(kind));
    for (const char* phone : {"-Unpublished-", "-unpublished-", "-UNPUBLISHED-"}) {
      const Rewritten r = rewrite(kind, std::string(phone) + ",300", true, true);
      EXPECT_EQ("-Unpublished-,300", r.out) << phone;
      EXPECT_EQ("", r.report) << phone;
    }
  }
  // The other phone rules stay, in today's spelling.
  expectCases(
      {
          {"another dash text on a node", LineKind::Node, "-none-,300", ",300", kW156},
          {"another dash text on a point", LineKind::Point, "-none-,300", "-Unpublished-,300",
           kW157},
          {"the same with UNPUBLISHED off", LineKind::Point, "-none-,300", ",300", "", false},
          {"a number beginning with 0", LineKind::Host, "0049-30-123,300", "-Unpublished-,300",
           kW158},
          {"a number is kept as sent", LineKind::Node, "49-30-123456,9600", "49-30-123456,9600",
           ""},
          {"the baud rate as before", LineKind::Node, "1-2,4800", "1-2,9600",
           "0007  Warnung - Fehlende oder ungueltige Baudrate (ersetze 4800 durch 9600)\n"},
      },
      true);
}

TEST(TodaysFieldRulesTest, Flags) {
  // Phone and baud rate already have their final form, so a difference in a case below comes from
  // the flags.
  const char* node = "-Unpublished-,300";
  // Puts the comma before the first flag, so flags that begin with a comma themselves, as in
  // ",CM,,IBN,", also test an empty first field.
  auto line = [node](const std::string& flags) { return std::string(node) + "," + flags; };
  // Dropped flags are reported with the name upper-cased and the value as sent, hence "BEER:all
  // NOPE ". The length warning shows the name before the cut, ABCDEFGHIJ, though ABCDEFGH is
  // written. Near misses of the free forms go through the ordinary table lookup: "tce" has a small
  // T, "TABC" is too long, #24 is past the last hour and #2 lacks a digit.
  expectCases(
      {
          {"an IP node as a hub sends it", LineKind::Node,
           line("CM,IBN:24555,INA:n101.example.org"), line("CM,IBN:24555,INA:n101.example.org"),
           ""},
          {"values keep their letter case, names are upper-cased", LineKind::Node,
           line("ibn:Fido.Example.NL:24554,Ina:BBS.example.org,Imi:Sysop@Example.org"),
           line("IBN:Fido.Example.NL:24554,INA:BBS.example.org,IMI:Sysop@Example.org"), ""},
          {"the sender's order, repeated names and several mailer flags", LineKind::Node,
           line("XX,IBN:a.example.org,CM,XA,IBN:b.example.org,INA:c,INA:d,MO"),
           line("XX,IBN:a.example.org,CM,XA,IBN:b.example.org,INA:c,INA:d,MO"), ""},
          {"a name in no table is dropped", LineKind::Node, line("CM,BEER:all,IBN,Nope"),
           line("CM,IBN"), w162("BEER:all NOPE ")},
          {"U and everything after it as sent", LineKind::Node,
           line("CM,IBN,U,ENC,nc,Whatever:Value,CM,U"), line("CM,IBN,U,ENC,nc,Whatever:Value,CM,U"),
           ""},
          {"availability flags as sent", LineKind::Node, line("CM,Tce,TWF,TAx,IBN"),
           line("CM,Tce,TWF,TAx,IBN"), ""},
          {"what only looks like an availability flag", LineKind::Node, line("tce,Tyz,TABC,T"),
           node, w162("TCE TYZ TABC T ")},
          {"mail hours as sent", LineKind::Node, line("#02,!20,#23,#24,#2,!x1"),
           line("#02,!20,#23"), w162("#24 #2 !X1 ")},
          {"REPLACE changes the name and keeps the value", LineKind::Node,
           line("binkp:Host.Example.org"), line("IBN:Host.Example.org"), ""},
          {"LOGIC compares names", LineKind::Node, line("V32:x,V32B,CM"), line("V32B,CM"), ""},
          {"a long name: warning, cut, the value kept", LineKind::Node,
           line("abcdefghij:Value.Example"), line("ABCDEFGH:Value.Example"),
           "0007  Warnung - Flag zu lang: 'ABCDEFGHIJ:Value.Example' (max. 8 Zeichen)\n"},
          {"a long value is never cut", LineKind::Node,
           line("INA:a-very-long-host-name.of-a-subdomain.example.org"),
           line("INA:a-very-long-host-name.of-a-subdomain.example.org"), ""},
          {"an empty value and a second colon", LineKind::Node, line("IBN:,IBN:host:24554"),
           line("IBN:,IBN:host:24554"), ""},
          {"a value without a name is dropped", LineKind::Node, line(":24554,CM"), line("CM"),
           w162(":24554 ")},
          {"empty fields go", LineKind::Node, line(",CM,,IBN,"), line("CM,IBN"), ""},
          {"no flags", LineKind::Node, node, node, ""},
      },
      true);
}

TEST(TodaysFieldRulesTest, HundredsOfFlagsAreAllKeptInLineOrder) {
  std::string fields = "-Unpublished-,300";
  std::string expected = fields;
  for (int i = 0; i < 300; ++i) {
    // The running number makes each value unique, so a lost, doubled or swapped flag changes the
    // result.
    const std::string value = ":host" + std::to_string(i) + ".Example.org";
    // Three forms take turns: i = 0 sends ",ibn:host0.Example.org", i = 1 an Ina flag with host1,
    // and i = 2 a bare ",Tce". The names must come out upper-cased, while the values and Tce stay
    // as they are.
    fields += (i % 3 == 0 ? ",ibn" : i % 3 == 1 ? ",Ina" : ",Tce") + (i % 3 == 2 ? "" : value);
    expected += (i % 3 == 0 ? ",IBN" : i % 3 == 1 ? ",INA" : ",Tce") + (i % 3 == 2 ? "" : value);
  }
  // The small x is in no table and passes only because it follows U, so U must still be recognised
  // after 300 flags.
  fields += ",U,x";
  expected += ",U,x";
  const Rewritten r = rewrite(LineKind::Node, fields, true, true);
  EXPECT_EQ(expected, r.out);
  EXPECT_EQ("", r.report);
}

}  // namespace
}  // namespace zelk
