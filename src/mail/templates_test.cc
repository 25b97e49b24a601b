#include "mail/templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/fake_host.h"
#include "mail/netmail.h"
#include "run/run.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using testing::TempTree;

class TemplateTest : public ::testing::Test {
 protected:
  TemplateTest() : host(tree.root()) {
    tree.mkdir("templates");
    macros.set(TemplateMacro::NODE, "2:2490/100");
    macros.set(TemplateMacro::MYNODE, "2:2490/0");
    macros.set(TemplateMacro::FILE, "02240005.UPD");
  }

  // Expands a template of this content into a fresh output file; returns
  // what the engine returned and leaves the output in `output`.
  bool expand(const std::string& content) {
    tree.write("templates/T.TPL", content);
    std::unique_ptr<OutFile> out = host.create("OUT.TXT", WriteMode::Truncate);
    const bool ok = expandTemplate(host, "TEMPLATES\\T.TPL", *out, macros);
    out->commit();
    output = tree.read("OUT.TXT");
    return ok;
  }

  TempTree tree;
  FakeHost host;
  MacroTable macros;
  std::string output;
};

TEST_F(TemplateTest, BlockBetweenBeginAndEndIsCopied) {
  struct Case {
    const char* name;
    std::string content;
    std::string output;
  } cases[] = {
      {"comments are skipped, nothing after the end line is read",
       "; comment\n%BEGIN% rest ignored\nHallo\n\n%END% x\nnicht mehr\n", "Hallo\n\n"},
      {"begin and end in any case", "%begin%\nEins\n%End%\nZwei\n", "Eins\n"},
      {"no end line: copied to the end of the file", "%BEGIN%\nEins\nZwei", "Eins\nZwei"},
      {"DOS line ends are read as line ends", "%BEGIN%\r\nEins\r\n%END%\r\n", "Eins\n"},
      {"a long line is read in pieces and comes out whole",
       "%BEGIN%\n" + std::string(300, 'a') + "\n", std::string(300, 'a') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(expand(c.content));
    EXPECT_EQ(c.output, output);
  }
}

TEST_F(TemplateTest, FailsWithoutBeginLineOrFile) {
  EXPECT_FALSE(expand("; nur Kommentare\n; noch einer\n"));
  EXPECT_EQ("", output);
  std::unique_ptr<OutFile> out = host.create("OUT.TXT", WriteMode::Truncate);
  EXPECT_FALSE(expandTemplate(host, "TEMPLATES\\NOSUCH.TPL", *out, macros));
}

TEST_F(TemplateTest, FailsWhenTheOutputCannotBeWritten) {
  tree.write("templates/T.TPL", "%BEGIN%\nEins\n");
  std::unique_ptr<OutFile> out = host.create("OUT.TXT", WriteMode::Truncate);
  host.failWritesAfter(0);
  EXPECT_FALSE(expandTemplate(host, "TEMPLATES\\T.TPL", *out, macros));
}

TEST(TemplateLine, MacroReplacement) {
  MacroTable m;
  m.set(TemplateMacro::NODE, "2:2490/100");
  m.set(TemplateMacro::MYNODE, "2:2490/0");
  m.set(TemplateMacro::FILE, "02240005.UPD");
  m.set(TemplateMacro::UPLINK, "%MYNODE% via 2:24/0");
  m.set(TemplateMacro::LAST, "");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"An %NODE%\n", "An 2:2490/100\n"},
      {"an %node% und %Node%\n", "an 2:2490/100 und 2:2490/100\n"},
      {"Von %MYNODE%\n", "Von 2:2490/0\n"},
      {"%NODE%: %FILE%\n", "2:2490/100: 02240005.UPD\n"},
      {"100% sicher, 50%ig\n", "100% sicher, 50%ig\n"},
      {"Ziel %DEST% bleibt\n", "Ziel %DEST% bleibt\n"},
      {"%DEST%%NODE%\n", "%DEST%2:2490/100\n"},
      // The character after the name is consumed, whatever it is.
      {"%NODE) und %FILE\n", "2:2490/100 und 02240005.UPD"},
      // A name with nothing after it is left.
      {"Ende %NODE", "Ende %NODE"},
      // A value's own references are replaced in turn.
      {"Uplink %UPLINK%\n", "Uplink 2:2490/0 via 2:24/0\n"},
      {"[%LAST%]\n", "[]\n"},
      {"%%NODE%%\n", "%2:2490/100%\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, expandTemplateLine(c.in, m)) << c.in;
}

TEST(TemplateLine, ValueReferringToItselfIsInsertedOnce) {
  MacroTable m;
  struct Case {
    const char* node;  // NODE value
    const char* file;  // FILE value
    const char* in;
    const char* out;
  } cases[] = {
      {"%NODE%", "x", "An %NODE%!\n", "An %NODE%!\n"},
      {"a%NODE%b", "x", "An %NODE%!\n", "An a%NODE%b!\n"},
      {"[%node%]", "x", "%NODE% und %NODE%\n", "[%node%] und [%node%]\n"},
      // Through one another: each is inserted once along the way.
      {"%FILE%", "<%NODE%>", "%FILE%\n", "<%FILE%>\n"},
      {"%FILE%", "<%NODE%>", "%NODE%\n", "<%NODE%>\n"},
  };
  for (const Case& c : cases) {
    m.set(TemplateMacro::NODE, c.node);
    m.set(TemplateMacro::FILE, c.file);
    EXPECT_EQ(c.out, expandTemplateLine(c.in, m)) << c.node << " " << c.file << " " << c.in;
  }
}

TEST(TemplateLine, LineGrownBeyond255IsCutKeepingItsEnd) {
  MacroTable m;
  m.set(TemplateMacro::FILE, std::string(200, 'f'));
  const std::string out = expandTemplateLine("%FILE% %FILE%\n", m);
  EXPECT_EQ(std::string(200, 'f') + " " + std::string(53, 'f') + "\n", out);
  EXPECT_EQ(255u, out.size());
  // Without a line end nothing is added.
  EXPECT_EQ(std::string(200, 'f') + " " + std::string(54, 'f'),
            expandTemplateLine("%FILE% %FILE%.", m));
}

TEST_F(TemplateTest, FailureOfARunTemplateIsFatalTwenty) {
  zelk::Run run(host);
  run.config.TEMPLATE = "TEMPLATES\\";
  std::unique_ptr<OutFile> out = host.create("OUT.TXT", WriteMode::Truncate);
  try {
    expandTemplateOrEnd(run, "HEADER.TPL", *out);
    FAIL() << "the run went on";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(120, ended.exitCode);
  }
  host.console().finish();
  bool shown = false;
  for (const std::string& line : host.console().lines())
    shown |= line.find("von templates/HEADER.TPL (Template)") != std::string::npos;
  EXPECT_TRUE(shown);
}

// The template files of a shipped set (the German one in templates/, the
// English one in templates/en/), without the English set's directory.
std::vector<std::string> templateFiles(const TempTree& tree, const std::string& set) {
  std::vector<std::string> names;
  for (const std::string& name : tree.list(set))
    if (name != "en") names.push_back(name);
  return names;
}

const char* const kTemplateSets[] = {"templates", "templates/en"};

// The example setup carries every template the program expands, in German
// and in English, each with a block that expands and no reference left once
// all macros are set.
TEST(ExampleTemplates, AllTwentyExpandCompletely) {
  const char* const kNames[] = {
      "HEADER.TPL",   "UPD$STD.TPL",  "FOOTER.TPL",   "UPD$OK.TPL",   "UPD$ERR.TPL",
      "UPD$NODE.TPL", "UPD$SEG.TPL",  "UPD$DEST.TPL", "UPD$NOPW.TPL", "UPD$PW.TPL",
      "PREVIEW1.TPL", "PREVIEW2.TPL", "UPLINK.TPL",   "REMIND1.TPL",  "REMIND2.TPL",
      "ORPHAN1.TPL",  "ORPHAN2.TPL",  "STAT.TPL",     "STAT2.TPL",    "ERROR.TPL",
  };
  TempTree tree;
  tree.copyTree(testing::sourceDir() + "/examples/templates", "templates");
  FakeHost host(tree.root());
  MacroTable all;
  for (int m = 0; m < kMacroCount; ++m) all.values[m] = std::string("<") + kMacroNames[m] + ">";
  for (const std::string set : kTemplateSets)
    for (const char* name : kNames) {
      SCOPED_TRACE(set + "/" + name);
      EXPECT_EQ(20u, templateFiles(tree, set).size());
      std::unique_ptr<OutFile> out = host.create("OUT.TXT", WriteMode::Truncate);
      ASSERT_TRUE(expandTemplate(host, set + "/" + name, *out, all));
      out->commit();
      const std::string text = tree.read("OUT.TXT");
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(std::string::npos, text.find('%')) << text;
      EXPECT_EQ('\n', text.back());
    }
}

// The pieces of a text that each end in `end` (the text ends in one).
std::vector<std::string> piecesEndingIn(const std::string& text, char end) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + 1)
    pieces.push_back(text.substr(start, at - start));
  EXPECT_EQ(text.size(), start) << "text after the last line end";
  return pieces;
}

// Every shipped template, expanded with values of the lengths they take in
// real use, is carried into a netmail line for line: the body reader splits
// none of its lines (in a word or after it), and none is longer than a
// message line holds.
TEST(ExampleTemplates, EveryExpandedLineFitsTheNetmailBody) {
  TempTree tree;
  tree.copyTree(testing::sourceDir() + "/examples/templates", "templates");
  FakeHost host(tree.root());
  MacroTable realistic;
  realistic.set(TemplateMacro::VERSION, "Zelk 1.1a9");
  realistic.set(TemplateMacro::FILE, "0224900105.UPD");  // zone, net and node: 14 characters
  realistic.set(TemplateMacro::NODE, "2:2490/105");
  realistic.set(TemplateMacro::MYNODE, "2:2490/100");
  realistic.set(TemplateMacro::MYNAME, "Annemarie Mustermann");  // 20 characters
  realistic.set(TemplateMacro::DOMAIN, "fidonet");
  realistic.set(TemplateMacro::ZONE, "2");
  realistic.set(TemplateMacro::DATE, "22.12.2026");
  realistic.set(TemplateMacro::TIME, "12:00h");
  realistic.set(TemplateMacro::UPLINK, "2:2490/200");
  realistic.set(TemplateMacro::DEST, "2:2491/100");
  realistic.set(TemplateMacro::TYPE, "REGION");
  realistic.set(TemplateMacro::ERROR,
                utf8ToCp437("Kann Datei nicht öffnen: NODELIST\\NET2490.* [11]"));
  realistic.set(TemplateMacro::ORPHAN, "22.12.2026");
  realistic.set(TemplateMacro::LAST, "15.11.2026");
  realistic.set(TemplateMacro::AUTOSEND, "Donnerstag, 18:00h");  // the longest weekday

  for (const std::string set : kTemplateSets) {
    const std::vector<std::string> names = templateFiles(tree, set);
    ASSERT_EQ(20u, names.size());
    for (const std::string& name : names) {
      SCOPED_TRACE(set + "/" + name);
      std::unique_ptr<OutFile> out = host.create("BODY.TXT", WriteMode::Truncate);
      ASSERT_TRUE(expandTemplate(host, set + "/" + name, *out, realistic));
      ASSERT_TRUE(out->commit());
      const std::string body = tree.read("BODY.TXT");
      ASSERT_EQ(std::string::npos, body.find('%')) << body;

      StoredMessage message;
      message.bodyFile = "BODY.TXT";
      message.pid = "Zelk 1.1a9";
      const std::string bytes = storedMessageBytes(host, message, "");
      const std::string kludge =
          "\x01"
          "CHARSET: IBMPC\r";
      const size_t from = bytes.find(kludge) + kludge.size();
      const size_t to = bytes.rfind("--- ");
      ASSERT_TRUE(from >= kludge.size() && to != std::string::npos && from <= to);
      const std::vector<std::string> shown = piecesEndingIn(bytes.substr(from, to - from), '\r');

      // The message ends with the empty line of the read that finds nothing.
      std::vector<std::string> lines = piecesEndingIn(body, '\n');
      lines.push_back("");
      EXPECT_EQ(lines, shown);
      for (const std::string& line : lines) EXPECT_LE(line.size(), kLongestBodyLine) << line;
    }
  }
}

}  // namespace
}  // namespace zelk
