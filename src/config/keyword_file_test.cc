/*
 * Feeds single lines to parseKeywordLine and checks the result code together with what the table
 * then holds, and also covers missingKeyword and releaseValues. The KeywordLines tests share one
 * table per test, built from the main configuration's rows, so a line's outcome can depend on the
 * lines parsed before it. Tests driven by a list of cases that reuse a single-value keyword build
 * a fresh table for each case, since a second value would be refused as a duplicate. The
 * KeywordTableShape tests build small tables by hand to check how neighbouring rows, an empty name
 * and list rows steer the parser.
 */
#include "config/keyword_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"

namespace zelk {
namespace {

// A row stores its kind as a plain byte rather than a ValueKind, so that kListMark can be combined
// with it: a list of texts is 3 | 0x80 = 0x83.
constexpr uint8_t kFlag = static_cast<uint8_t>(ValueKind::Flag);
constexpr uint8_t kWord = static_cast<uint8_t>(ValueKind::Word);
constexpr uint8_t kLong = static_cast<uint8_t>(ValueKind::Long);
constexpr uint8_t kText = static_cast<uint8_t>(ValueKind::Text);
constexpr uint8_t kPath = static_cast<uint8_t>(ValueKind::Path);
constexpr uint8_t kLiteral = static_cast<uint8_t>(ValueKind::Literal);

// Builds a row with no values, a count of 0 and no choices, so a Text row made here takes any
// text. The counter is kept as a bare pointer and must outlive the table.
ConfigKeyword row(const char* name, uint8_t kind, uint16_t required = 0,
                  uint16_t* counter = nullptr) {
  ConfigKeyword k;
  k.name = name;
  k.kind = kind;
  k.required = required;
  k.counter = counter;
  return k;
}

// The main configuration's table, with a few rows of the kinds it does not
// use after it.
KeywordTable configTable(uint16_t* downlinks) {
  KeywordTable table = mainConfigTable(downlinks);
  // The extra rows go behind the main ones, so an abbreviation that fits both still finds the main
  // row. Kinds 6 and 7 lie past Literal (5), the last ValueKind; 7 | kListMark is 0x87, which
  // leaves 7 in the low 7 bits.
  for (ConfigKeyword extra : {row("SIZE", kLong), row("ORIGIN", kLiteral), row("BROKEN", 6),
                              row("BROKENLIST", 7 | kListMark)})
    table.push_back(extra);
  return table;
}

// googletest creates a new fixture object for each test, so counts and values never carry over
// from one test to another. Within a test they do.
class KeywordLines : public ::testing::Test {
 protected:
  KeywordLines() : table(configTable(&downlinks)) {}

  ParseResult parse(const std::string& line) { return parseKeywordLine(line, table); }

  // The row for parameter `parameter` (0 = first) of a keyword.
  ConfigKeyword& rowOf(const std::string& name, int parameter = 0) {
    int seen = 0;
    // The name is tested first, so `seen` only advances on rows of that name: parameter 1 is the
    // second such row. Unlike the parser, this compares the full name with exact case.
    for (ConfigKeyword& k : table)
      if (k.name == name && seen++ == parameter) return k;
    // ADD_FAILURE records the failure but does not stop the test, so a valid reference is still
    // needed; the first row serves as one.
    ADD_FAILURE() << "no row " << name << " " << parameter;
    return table.front();
  }
  std::string text(const std::string& name, int parameter = 0) {
    ConfigKeyword& k = rowOf(name, parameter);
    EXPECT_TRUE(k.present()) << name;
    // value() calls front(), which is undefined on an empty vector, so an absent row gives a
    // marker text instead.
    return k.present() ? k.value().text : "<absent>";
  }
  // Gives the texts in the order the lines were parsed. A row without values gives an empty list
  // and no failure.
  std::vector<std::string> list(const std::string& name, int parameter) {
    std::vector<std::string> out;
    for (const KeywordValue& v : rowOf(name, parameter).values) out.push_back(v.text);
    return out;
  }
  // Sums the counts of the rows, not of the lines: one UPLINK line adds 3, one for each of its
  // rows.
  int stored() {
    int n = 0;
    for (const ConfigKeyword& k : table) n += k.count;
    return n;
  }

  uint16_t downlinks = 0;
  KeywordTable table;
};

TEST_F(KeywordLines, BlankAndCommentLinesStoreNothing) {
  for (const char* line : {"", "   ", "\t \t", "  ; Kommentar", ";TYPE NET", "\r\n", "  \t\r\n",
                           "\n", "; \"quoted\" comment"}) {
    EXPECT_EQ(parse(line), ParseResult::Blank) << testing::PrintToString(std::string(line));
  }
  EXPECT_EQ(stored(), 0);
}

TEST_F(KeywordLines, CommentWordEndsTheParameters) {
  // A word that begins with \";\" ends the line's parameters, whatever follows it.
  EXPECT_EQ(parse("LOG C:\\X.LOG ; Kommentar"), ParseResult::Done);
  EXPECT_EQ(text("LOG"), "C:\\X.LOG");
  // ";" inside a word is no comment.
  EXPECT_EQ(parse("INBOUND C:\\IN;X rest"), ParseResult::Done);
  EXPECT_EQ(text("INBOUND"), "C:\\IN;X");
  // A comment right after the keyword counts as a missing parameter.
  EXPECT_EQ(parse("TYPE ;NET"), ParseResult::MissingParameter);
  EXPECT_FALSE(rowOf("TYPE").present());
  // The comment starts before the second parameter, so both optional ones are stored empty; SEND,
  // behind it, is not taken either.
  EXPECT_EQ(parse("UPLINK 2:240/0 ;geheim SEND"), ParseResult::Done);
  EXPECT_EQ(text("UPLINK", 1), "");
  EXPECT_EQ(text("UPLINK", 2), "");
}

TEST_F(KeywordLines, WordsSplitAtBlanksAndTabsAndEndAtTheLineEnd) {
  EXPECT_EQ(parse("\t TYPE\t\tNET  \r\n"), ParseResult::Done);
  EXPECT_EQ(text("TYPE"), "NET");
  EXPECT_EQ(parse("DOMAIN\tfidonet\t2\r\n"), ParseResult::Done);
  EXPECT_EQ(text("DOMAIN"), "fidonet");
  EXPECT_EQ(rowOf("DOMAIN", 1).value().word, 2);
  // A carriage return or line feed ends the line even in the middle of the string, so Muster is
  // dropped here and AKA below is not read as a second line.
  EXPECT_EQ(parse("NAME Hans\rMuster"), ParseResult::Done);
  EXPECT_EQ(text("NAME"), "Hans");
  EXPECT_EQ(parse("ADRESS 2:240/1030\nAKA"), ParseResult::Done);
  EXPECT_EQ(text("ADRESS"), "2:240/1030");
  EXPECT_FALSE(rowOf("AKA").present());
}

TEST_F(KeywordLines, ParametersBeyondTheRowsAreIgnored) {
  // TYPE has one row, so one value is stored and the remaining words are not an error.
  EXPECT_EQ(parse("TYPE NET and more words"), ParseResult::Done);
  EXPECT_EQ(text("TYPE"), "NET");
  EXPECT_EQ(stored(), 1);
}

// A keyword may be shortened to any beginning of a row's name, in any case, and the first fitting
// row in table order wins. So the order of the table decides what \"l\" or \"F\" means, and moving
// or inserting rows can change it. A word longer than the name, such as TYPEX, does not fit, nor
// does a quoted one.
TEST_F(KeywordLines, AbbreviatedKeywordsTakeTheFirstMatchingRow) {
  struct Case {
    const char* line;
    ParseResult result;
    const char* keyword;  // the row that received the value
  } cases[] = {
      {"LOG C:\\ZELK.LOG", ParseResult::Done, "LOG"},
      {"LOGL 3", ParseResult::Done, "LOGLEVEL"},
      {"logt 2", ParseResult::Done, "LOGTYPE"},
      {"DOWN 2:240/5", ParseResult::Done, "DOWNLINK"},
      {"l C:\\SEG.TXT", ParseResult::Done, "LISTFILE"},
      {"Type net", ParseResult::Done, "TYPE"},
      {"TYPEX NET", ParseResult::UnknownKeyword, nullptr},
      {"LOGLEVELS 3", ParseResult::UnknownKeyword, nullptr},
      {"F C:\\FILES", ParseResult::Done, "FILES"},
      {"FTS yes", ParseResult::Done, "FTS5000"},
      {"FOOBAR BAR", ParseResult::UnknownKeyword, nullptr},
      {"\"TYPE\" NET", ParseResult::UnknownKeyword, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    KeywordTable fresh = configTable(nullptr);
    ASSERT_EQ(parseKeywordLine(c.line, fresh), c.result);
    // Checks both directions: a row that received a value must bear the expected name, and an
    // unknown keyword must leave the whole table empty.
    bool any = false;
    for (const ConfigKeyword& k : fresh) {
      if (!k.present()) continue;
      any = true;
      EXPECT_EQ(k.name, c.keyword);
    }
    EXPECT_EQ(any, c.keyword != nullptr);
  }
}

// Only a Text loses its surrounding quotes. A quoted stretch keeps its blanks and tabs and so
// decides where a word ends, even when it begins inside the word.
TEST_F(KeywordLines, QuotesProtectBlanks) {
  EXPECT_EQ(parse("NAME \"Hans Muster\""), ParseResult::Done);
  EXPECT_EQ(text("NAME"), "Hans Muster");
  // A Path keeps the quotes as written.
  EXPECT_EQ(parse("LISTFILE \"C:\\Eigene Dateien\\SEG.TXT\""), ParseResult::Done);
  EXPECT_EQ(text("LISTFILE"), "\"C:\\Eigene Dateien\\SEG.TXT\"");
  // Tabs are protected too; the text ends at the closing quote.
  EXPECT_EQ(parse("STATORIGIN \"a\tb  c\"tail next"), ParseResult::Done);
  EXPECT_EQ(text("STATORIGIN"), "a\tb  c");
  // Quotes in the middle of a word protect as well, and stay in a Text.
  EXPECT_EQ(parse("AKA x\"2 3\"y z"), ParseResult::Done);
  EXPECT_EQ(list("AKA", 0), std::vector<std::string>{"x\"2 3\"y"});
  // An unpaired quote protects nothing; its word loses the quote.
  EXPECT_EQ(parse("TYPE \"NET HUB"), ParseResult::Done);
  EXPECT_EQ(text("TYPE"), "NET");
  // Two quoted parameters on one line.
  EXPECT_EQ(parse("UPLINK \"2:240/0\" \"ge heim\" \"NODE 1\""), ParseResult::Done);
  EXPECT_EQ(text("UPLINK", 0), "2:240/0");
  EXPECT_EQ(text("UPLINK", 1), "ge heim");
  EXPECT_EQ(text("UPLINK", 2), "NODE 1");
  // An empty quoted text is a parameter, and an empty one.
  EXPECT_EQ(parse("ADRESS \"\""), ParseResult::Done);
  EXPECT_EQ(text("ADRESS"), "");
}

// In a Text each pair of percent signs, taken from the left, becomes one, and a single one stays:
// \"%%%\" is a pair and a single, giving \"%%\". A Literal keeps its percent signs but loses its
// quotes. A Path, checked against the word itself, keeps both.
TEST_F(KeywordLines, PercentSignsOfTextsAndLiterals) {
  struct Case {
    const char* word;
    const char* text;     // as a Text
    const char* literal;  // as a Literal
  } cases[] = {
      {"100%%erreicht", "100%erreicht", "100%%erreicht"},
      {"50%", "50%", "50%"},
      {"%%%", "%%", "%%%"},
      {"%%%%", "%%", "%%%%"},
      {"\"a %% b\"", "a % b", "a %% b"},
      {"%d%s", "%d%s", "%d%s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    KeywordTable fresh = configTable(nullptr);
    // The three keywords have rows of different kinds, so the same word can be stored three times
    // in one table without a duplicate.
    ASSERT_EQ(parseKeywordLine(std::string("STATORIGIN ") + c.word, fresh), ParseResult::Done);
    ASSERT_EQ(parseKeywordLine(std::string("ORIGIN ") + c.word, fresh), ParseResult::Done);
    ASSERT_EQ(parseKeywordLine(std::string("LISTFILE ") + c.word, fresh), ParseResult::Done);
    for (const ConfigKeyword& k : fresh) {
      if (k.name == "STATORIGIN") {
        EXPECT_EQ(k.value().text, c.text);
      }
      if (k.name == "ORIGIN") {
        EXPECT_EQ(k.value().text, c.literal);
      }
      if (k.name == "LISTFILE") {
        EXPECT_EQ(k.value().text, c.word);
      }
    }
  }
}

// A flag is recognised by how its word begins, in any case: Onkel starts with ON and is true, NOPE
// starts with NO and is false. \"O\" and \"of\" are too short to fit. A flag with no value gives
// IllegalParameter, not MissingParameter, and leaves the row absent.
TEST_F(KeywordLines, FlagWords) {
  struct Case {
    const char* line;
    ParseResult result;
    bool value;
  } cases[] = {
      {"RELAX TRUE", ParseResult::Done, true},
      {"RELAX yes", ParseResult::Done, true},
      {"RELAX On", ParseResult::Done, true},
      {"RELAX Onkel", ParseResult::Done, true},
      {"RELAX true1", ParseResult::Done, true},
      {"RELAX YESNO", ParseResult::Done, true},
      {"RELAX FALSE", ParseResult::Done, false},
      {"RELAX no", ParseResult::Done, false},
      {"RELAX Off", ParseResult::Done, false},
      {"RELAX offline", ParseResult::Done, false},
      {"RELAX NOPE", ParseResult::Done, false},
      {"RELAX falsely", ParseResult::Done, false},
      {"RELAX", ParseResult::IllegalParameter, false},
      {"RELAX ; yes", ParseResult::IllegalParameter, false},
      {"RELAX maybe", ParseResult::IllegalParameter, false},
      {"RELAX O", ParseResult::IllegalParameter, false},
      {"RELAX of", ParseResult::IllegalParameter, false},
      {"RELAX T", ParseResult::IllegalParameter, false},
      {"RELAX 1", ParseResult::IllegalParameter, false},
      {"RELAX \"YES\"", ParseResult::IllegalParameter, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    KeywordTable fresh = configTable(nullptr);
    ASSERT_EQ(parseKeywordLine(c.line, fresh), c.result);
    for (const ConfigKeyword& k : fresh) {
      if (k.name != "RELAX") continue;
      ASSERT_EQ(k.present(), c.result == ParseResult::Done);
      if (k.present()) {
        EXPECT_EQ(k.value().flag, c.value);
      }
    }
  }
}

// Reading stops at the first character that is no digit, and no digits at all gives 0 without an
// error. A Word keeps the low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. A Long keeps
// the low 32 bits, so 4294967297, which is 2^32 + 1, becomes 1. In the last case the opening quote
// already stops the reading.
TEST_F(KeywordLines, NumbersReadLikeAtoi) {
  struct Case {
    const char* word;
    uint16_t word16;
    int32_t long32;
  } cases[] = {
      {"3", 3, 3},          {"70000", 4464, 70000},
      {"-1", 65535, -1},    {"+12", 12, 12},
      {"3abc", 3, 3},       {"abc", 0, 0},
      {"4294967297", 1, 1}, {"-2147483648", 0, INT32_MIN},
      {"\" 42\"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    KeywordTable fresh = configTable(nullptr);
    ASSERT_EQ(parseKeywordLine(std::string("LOGLEVEL ") + c.word, fresh), ParseResult::Done);
    ASSERT_EQ(parseKeywordLine(std::string("SIZE ") + c.word, fresh), ParseResult::Done);
    for (const ConfigKeyword& k : fresh) {
      if (k.name == "LOGLEVEL") {
        EXPECT_EQ(k.value().word, c.word16);
      }
      if (k.name == "SIZE") {
        EXPECT_EQ(k.value().number, c.long32);
      }
    }
  }
}

// A left-out optional parameter is stored as an empty value and counted. So present() is true once
// the keyword has appeared, and value() can be called without a check for each optional row.
TEST_F(KeywordLines, OptionalParametersLeftOutAreEmptyAndCounted) {
  EXPECT_EQ(parse("UPLINK 2:240/0"), ParseResult::Done);
  EXPECT_EQ(text("UPLINK", 0), "2:240/0");
  EXPECT_EQ(rowOf("UPLINK", 1).count, 1);
  EXPECT_EQ(text("UPLINK", 1), "");
  EXPECT_EQ(rowOf("UPLINK", 2).count, 1);
  EXPECT_EQ(text("UPLINK", 2), "");
  // A bare optional Word stores 0.
  EXPECT_EQ(parse("KILL"), ParseResult::Done);
  EXPECT_EQ(rowOf("KILL").count, 1);
  EXPECT_EQ(rowOf("KILL").value().word, 0);
  // A bare AUTOSEND line stores two empty texts.
  EXPECT_EQ(parse("AUTOSEND"), ParseResult::Done);
  EXPECT_EQ(text("AUTOSEND", 0), "");
  EXPECT_EQ(text("AUTOSEND", 1), "");
}

// Rows are filled from left to right and nothing is taken back on failure. A line that fails at
// its first row stores nothing, while DOMAIN fails at its second and keeps the first.
TEST_F(KeywordLines, RequiredParametersMissing) {
  EXPECT_EQ(parse("TYPE"), ParseResult::MissingParameter);
  EXPECT_EQ(parse("UPLINK"), ParseResult::MissingParameter);
  EXPECT_EQ(parse("DOWNLINK   ; none"), ParseResult::MissingParameter);
  EXPECT_EQ(stored(), 0);
  // The rows before the missing one keep what they received.
  EXPECT_EQ(parse("DOMAIN fidonet"), ParseResult::MissingParameter);
  EXPECT_EQ(text("DOMAIN", 0), "fidonet");
  EXPECT_FALSE(rowOf("DOMAIN", 1).present());
}

TEST_F(KeywordLines, SecondValueForASingleKeyword) {
  EXPECT_EQ(parse("UPLINK 2:240/0"), ParseResult::Done);
  // The line stops at the first row, which already has a value, so geheim never reaches the second
  // row and the old values stay.
  EXPECT_EQ(parse("UPLINK 2:240/1 geheim"), ParseResult::DuplicateKeyword);
  EXPECT_EQ(text("UPLINK", 0), "2:240/0");
  EXPECT_EQ(text("UPLINK", 1), "");
  EXPECT_EQ(rowOf("UPLINK", 0).count, 1);

  EXPECT_EQ(parse("LOGLEVEL 2"), ParseResult::Done);
  // The abbreviation leads to the same row as the full name, so it counts as a second LOGLEVEL.
  EXPECT_EQ(parse("logl 3"), ParseResult::DuplicateKeyword);
  EXPECT_EQ(rowOf("LOGLEVEL").value().word, 2);

  // Only a parameter word makes a duplicate: a bare optional keyword again
  // is accepted.
  EXPECT_EQ(parse("KILL"), ParseResult::Done);
  EXPECT_EQ(parse("KILL"), ParseResult::Done);
  EXPECT_EQ(parse("KILL 5"), ParseResult::DuplicateKeyword);

  // A later bare line stores its empty parameters over the earlier ones.
  EXPECT_EQ(parse("REMIND1 5 7"), ParseResult::Done);
  EXPECT_EQ(parse("REMIND1"), ParseResult::Done);
  EXPECT_EQ(rowOf("REMIND1", 0).value().word, 0);
  EXPECT_EQ(rowOf("REMIND1", 1).value().word, 0);
  // A single-value row replaces its value instead of appending, so value() sees the latest one.
  EXPECT_EQ(rowOf("REMIND1", 0).values.size(), 1u);
  EXPECT_EQ(parse("REMIND1 1"), ParseResult::DuplicateKeyword);
}

// Each DOWNLINK line adds one value to each of the four rows, with empty texts for parameters left
// out. That keeps the rows in step: index 1 in each of them belongs to the 2:240/2 line. Code that
// reads the lists side by side depends on this.
TEST_F(KeywordLines, ListRowsCollectEveryLine) {
  EXPECT_EQ(parse("DOWNLINK 2:240/1 geheim NODE1 2:240/9"), ParseResult::Done);
  EXPECT_EQ(downlinks, 1);
  EXPECT_EQ(parse("DOWNLINK 2:240/2"), ParseResult::Done);
  EXPECT_EQ(parse("down 2:240/3 \"pass wort\""), ParseResult::Done);
  EXPECT_EQ(downlinks, 3);
  EXPECT_EQ(list("DOWNLINK", 0), (std::vector<std::string>{"2:240/1", "2:240/2", "2:240/3"}));
  EXPECT_EQ(list("DOWNLINK", 1), (std::vector<std::string>{"geheim", "", "pass wort"}));
  EXPECT_EQ(list("DOWNLINK", 2), (std::vector<std::string>{"NODE1", "", ""}));
  EXPECT_EQ(list("DOWNLINK", 3), (std::vector<std::string>{"2:240/9", "", ""}));
  for (int p = 0; p < 4; ++p) EXPECT_EQ(rowOf("DOWNLINK", p).count, 3);
  // A faulty DOWNLINK line adds nothing.
  EXPECT_EQ(parse("DOWNLINK"), ParseResult::MissingParameter);
  EXPECT_EQ(downlinks, 3);
  EXPECT_EQ(rowOf("DOWNLINK", 0).values.size(), 3u);

  EXPECT_EQ(parse("AKA 2:240/1030.1"), ParseResult::Done);
  EXPECT_EQ(parse("AKA 2:2400/0"), ParseResult::Done);
  EXPECT_EQ(list("AKA", 0), (std::vector<std::string>{"2:240/1030.1", "2:2400/0"}));
}

// The count has 16 bits, so 65535 is the largest it can show. The line beyond that is refused
// before anything is stored, leaving count and values in agreement.
TEST_F(KeywordLines, AListRowTakesAtMostWhatItsCountHolds) {
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(parse("AKA 2:240/1"), ParseResult::Done) << i;
  EXPECT_EQ(parse("DOWNLINK 2:240/1"), ParseResult::Done);
  // The 65536th value would count as 0 and its keyword as absent.
  EXPECT_EQ(parse("AKA 2:240/2"), ParseResult::IllegalParameter);
  EXPECT_EQ(rowOf("AKA").count, 65535);
  EXPECT_EQ(rowOf("AKA").values.size(), 65535u);
  EXPECT_EQ(rowOf("AKA").values.back().text, "2:240/1");
  // Another keyword goes on as before; a full row's counter stays at the top.
  for (int i = 1; i < 65535; ++i) ASSERT_EQ(parse("DOWNLINK 2:240/1 pw"), ParseResult::Done);
  EXPECT_EQ(parse("DOWNLINK 2:240/2 pw"), ParseResult::IllegalParameter);
  EXPECT_EQ(downlinks, 65535);
  // The refused line failed at the first row, so the other three did not grow either and the rows
  // stay in step.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(rowOf("DOWNLINK", p).values.size(), 65535u) << p;
}

// A kind without a ValueKind is a fault of the table, not of the line, so it has its own result.
// The error comes before any value is added or counted, for list and single rows alike.
TEST_F(KeywordLines, RowsOfUnknownKindAreAnInternalError) {
  EXPECT_EQ(parse("BROKEN x"), ParseResult::InternalError);
  EXPECT_EQ(parse("BROKENLIST x"), ParseResult::InternalError);
  EXPECT_EQ(stored(), 0);
  EXPECT_TRUE(rowOf("BROKENLIST").values.empty());
}

TEST_F(KeywordLines, OverlongWords) {
  // 79 is kMaxKeywordWord, the longest word accepted; 80 is the first length refused.
  const std::string word79(79, 'x');
  const std::string word80(80, 'x');
  EXPECT_EQ(parse("INBOUND " + word79), ParseResult::Done);
  EXPECT_EQ(text("INBOUND"), word79);
  EXPECT_EQ(parse("LOG " + word80), ParseResult::IllegalParameter);
  EXPECT_FALSE(rowOf("LOG").present());
  // Blanks inside quotes are part of the word's length.
  EXPECT_EQ(parse("NAME \"" + std::string(39, 'a') + " " + std::string(39, 'b') + "\""),
            ParseResult::IllegalParameter);
  // An overlong first word gives IllegalParameter, not UnknownKeyword.
  EXPECT_EQ(parse(word80 + " x"), ParseResult::IllegalParameter);
  // A long word after the used parameters does no harm.
  EXPECT_EQ(parse("TYPE NET " + word80), ParseResult::Done);
}

// A line that does not parse tells which keyword and which word were at
// fault, and why: the message names them.
TEST_F(KeywordLines, FaultsNameTheKeywordTheWordAndTheCause) {
  using Cause = ParseProblem::Cause;
  const std::string word80(80, 'x');
  struct Case {
    std::string line;
    ParseResult result;
    const char* keyword;
    std::string word;
    Cause cause;
  };
  // The cases share the fixture's table and their order matters: \"LOGL 2\" must be stored before
  // \"LOGL 3\" can be a duplicate. The keyword is reported as the table spells it, LOGLEVEL, not
  // as typed; it stays empty when no row was matched.
  const Case cases[] = {
      {"INBOUDN inbound", ParseResult::UnknownKeyword, "", "INBOUDN", Cause::None},
      {"NAME", ParseResult::MissingParameter, "NAME", "", Cause::None},
      {"DOMAIN fidonet", ParseResult::MissingParameter, "DOMAIN", "", Cause::None},
      {"RELAX vielleicht", ParseResult::IllegalParameter, "RELAX", "vielleicht", Cause::NotYesNo},
      {"LOGL 2", ParseResult::Done, "", "", Cause::None},
      {"LOGL 3", ParseResult::DuplicateKeyword, "LOGLEVEL", "3", Cause::None},
      {"LOG " + word80, ParseResult::IllegalParameter, "LOG", word80, Cause::ValueTooLong},
      {word80, ParseResult::IllegalParameter, "", word80, Cause::KeywordTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new problem for each case, so that nothing left from an earlier line can pass for this
    // line's report.
    ParseProblem problem;
    EXPECT_EQ(c.result, parseKeywordLine(c.line, table, &problem));
    EXPECT_EQ(c.keyword, problem.keyword);
    EXPECT_EQ(c.word, problem.word);
    EXPECT_EQ(c.cause, problem.cause);
  }
}

// A keyword's parameters run on only while the next row has the same full name. A mere common
// beginning is not enough, so the 3 is dropped as a surplus word.
TEST(KeywordTableShape, RowsOfOneKeywordNeedTheSameName) {
  // LOG directly followed by LOGLEVEL: a LOG line must not reach LOGLEVEL.
  KeywordTable table = {row("LOG", kPath), row("LOGLEVEL", kWord)};
  EXPECT_EQ(parseKeywordLine("LOG C:\\X.LOG 3", table), ParseResult::Done);
  EXPECT_EQ(table[0].value().text, "C:\\X.LOG");
  EXPECT_FALSE(table[1].present());
  // Row names of one keyword match without regard to case.
  KeywordTable mixed = {row("Remind", kWord), row("REMIND", kWord)};
  EXPECT_EQ(parseKeywordLine("REMIND 1 2", mixed), ParseResult::Done);
  EXPECT_EQ(mixed[1].value().word, 2);
}

// A row with an empty name acts as an end mark: the search stops there, and rows behind it cannot
// be reached by any line.
TEST(KeywordTableShape, AnEmptyNameEndsTheTable) {
  KeywordTable table = {row("TYPE", kText), row("", kText), row("HIDDEN", kText)};
  EXPECT_EQ(parseKeywordLine("HIDDEN x", table), ParseResult::UnknownKeyword);
  EXPECT_EQ(parseKeywordLine("TYPE x", table), ParseResult::Done);
  EXPECT_FALSE(table[1].present());
}

// Tries list rows with several parameters, where only the first row of a keyword carries a
// counter. LOGIC shows that a comma does not split a word.
TEST(KeywordTableShape, FlagDefinitionRows) {
  uint16_t calls = 0;
  uint16_t bauds = 0;
  KeywordTable table = {
      row("CALL", kText | kListMark, 1, &calls), row("CALL", kText | kListMark, 1),
      row("LOGIC", kText | kListMark),           row("LOGIC", kText | kListMark),
      row("BAUD", kWord | kListMark, 1, &bauds),
  };
  EXPECT_EQ(parseKeywordLine("CALL V32B \"ITU-T V.32 bis\"", table), ParseResult::Done);
  EXPECT_EQ(parseKeywordLine("CALL V34 \"100%% V.34\"", table), ParseResult::Done);
  EXPECT_EQ(parseKeywordLine("CALL HST", table), ParseResult::MissingParameter);
  EXPECT_EQ(parseKeywordLine("LOGIC V32B V32,V22", table), ParseResult::Done);
  EXPECT_EQ(parseKeywordLine("BAUD 9600", table), ParseResult::Done);
  EXPECT_EQ(parseKeywordLine("BAUD 38400", table), ParseResult::Done);
  EXPECT_EQ(parseKeywordLine("BAUD 76800", table), ParseResult::Done);
  // The failed CALL HST line stored its flag in the first row (the run
  // ends on that line anyway).
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(bauds, 3);
  ASSERT_EQ(table[0].values.size(), 3u);
  EXPECT_EQ(table[0].values[2].text, "HST");
  // One value fewer than the first row: after the failed line the two CALL rows are out of step,
  // and `calls` counts a flag that has no text.
  ASSERT_EQ(table[1].values.size(), 2u);
  EXPECT_EQ(table[1].values[0].text, "ITU-T V.32 bis");
  EXPECT_EQ(table[1].values[1].text, "100% V.34");
  EXPECT_EQ(table[3].values[0].text, "V32,V22");
  ASSERT_EQ(table[4].values.size(), 3u);
  EXPECT_EQ(table[4].values[0].word, 9600);
  EXPECT_EQ(table[4].values[1].word, 38400);
  // List values of kind Word are cut to 16 bits as well: 76800 - 65536 = 11264.
  EXPECT_EQ(table[4].values[2].word, 76800 - 65536);
}

// missingKeyword goes by the order of the table, not of the lines, and returns a pointer into the
// table, hence the comparison with a row's address. Rows that require nothing are passed over.
TEST_F(KeywordLines, MissingKeywordNamesTheFirstShortRow) {
  EXPECT_EQ(missingKeyword(table), &rowOf("TYPE"));
  const char* lines[] = {"TYPE NET", "ADRESS 2:240/1030", "NAME Hans", "DOMAIN fidonet 2",
                         "UPLINK 2:240/0",
                         // INBOUND is required but comes after DOWNLINK in the table.
                         "LOG C:\\ZELK.LOG"};
  for (const char* line : lines) ASSERT_EQ(parse(line), ParseResult::Done) << line;
  EXPECT_EQ(missingKeyword(table), &rowOf("DOWNLINK"));
  ASSERT_EQ(parse("DOWNLINK 2:240/1"), ParseResult::Done);
  EXPECT_EQ(missingKeyword(table), &rowOf("INBOUND"));
  ASSERT_EQ(parse("INBOUND C:\\IN"), ParseResult::Done);
  EXPECT_EQ(missingKeyword(table), &rowOf("TEMPLATE"));
  for (const char* line : {"TEMPLATE T", "NLPATH N", "NODELIST NL", "FILES F", "NETMAIL M",
                           "ARCHIVE A", "BAD B", "HEADER H", "FOOTER F", "FLAGS FL"})
    ASSERT_EQ(parse(line), ParseResult::Done) << line;
  EXPECT_EQ(missingKeyword(table), nullptr);

  // DOMAIN's second row is short after this line, but TYPE stands earlier in the table and is
  // reported first.
  KeywordTable domainOnly = configTable(nullptr);
  ASSERT_EQ(parseKeywordLine("DOMAIN fidonet", domainOnly), ParseResult::MissingParameter);
  const ConfigKeyword* missing = missingKeyword(domainOnly);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->name, "TYPE");
}

// After a release the required rows count as missing again, and a single-value keyword may be
// given anew.
TEST_F(KeywordLines, ReleaseValuesEmptiesTheTable) {
  ASSERT_EQ(parse("TYPE NET"), ParseResult::Done);
  ASSERT_EQ(parse("DOWNLINK 2:240/1 pw"), ParseResult::Done);
  ASSERT_EQ(parse("DOWNLINK 2:240/2"), ParseResult::Done);
  releaseValues(table);
  for (const ConfigKeyword& k : table) {
    EXPECT_EQ(k.count, 0) << k.name;
    EXPECT_TRUE(k.values.empty()) << k.name;
  }
  EXPECT_EQ(missingKeyword(table), &rowOf("TYPE"));
  // The table can be filled again without duplicates.
  EXPECT_EQ(parse("TYPE HUB"), ParseResult::Done);
  EXPECT_EQ(text("TYPE"), "HUB");
  EXPECT_EQ(parse("DOWNLINK 2:240/3"), ParseResult::Done);
  EXPECT_EQ(list("DOWNLINK", 0), std::vector<std::string>{"2:240/3"});
  // The counter is set to the row's count rather than increased, so it reads 1 here and not 3.
  EXPECT_EQ(downlinks, 1);
}

}  // namespace
}  // namespace zelk
