#include "mail/templates.h"

#include <gtest/gtest.h>

#include <string>

#include "host/fake_host.h"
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
    shown |= line.find("von TEMPLATES\\HEADER.TPL (Template)") != std::string::npos;
  EXPECT_TRUE(shown);
}

// The example setup carries every template the program expands, each with a
// block that expands and no reference left once all macros are set.
TEST(ExampleTemplates, AllTwentyExpandCompletely) {
  const char* const kNames[] = {
      "HEADER.TPL",   "UPD$STD.TPL",  "FOOTER.TPL",   "UPD$OK.TPL",   "UPD$ERR.TPL",
      "UPD$NODE.TPL", "UPD$SEG.TPL",  "UPD$DEST.TPL", "UPD$NOPW.TPL", "UPD$PW.TPL",
      "PREVIEW1.TPL", "PREVIEW2.TPL", "UPLINK.TPL",   "REMIND1.TPL",  "REMIND2.TPL",
      "ORPHAN1.TPL",  "ORPHAN2.TPL",  "STAT.TPL",     "STAT2.TPL",    "ERROR.TPL",
  };
  TempTree tree;
  tree.copyTree(testing::sourceDir() + "/examples/templates", "templates");
  EXPECT_EQ(20u, tree.list("templates").size());
  FakeHost host(tree.root());
  MacroTable all;
  for (int m = 0; m < kMacroCount; ++m) all.values[m] = std::string("<") + kMacroNames[m] + ">";
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    std::unique_ptr<OutFile> out = host.create("OUT.TXT", WriteMode::Truncate);
    ASSERT_TRUE(expandTemplate(host, std::string("TEMPLATES\\") + name, *out, all));
    out->commit();
    const std::string text = tree.read("OUT.TXT");
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(std::string::npos, text.find('%')) << text;
    EXPECT_EQ('\n', text.back());
  }
}

}  // namespace
}  // namespace zelk
