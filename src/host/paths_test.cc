#include "host/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "host/fake_host.h"
#include "support/temp_tree.h"

namespace zelk {
namespace {

using testing::TempTree;

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.mkdir("fido/In");
    tree.write("fido/In/02240005.upd", "x");
    tree.write("fido/In/lastread", "x");
    tree.mkdir(
        "\x81"
        "bung");  // übung, spelt in CP437
    tree.write("NL/NODELIST.352", "x");
    tree.write("dups/Dup", "x");
    tree.write("dups/DUP", "x");
    tree.write("dups/dUP", "x");
    tree.write("logs/Zelk.Log", "x");
    context.root = tree.root();
  }

  // The resolved path below the tree, or the whole path when it is not below.
  std::string resolved(const std::string& text) {
    std::string p = resolvePath(text, context);
    const std::string prefix = tree.root() + "/";
    if (p.compare(0, prefix.size(), prefix) == 0) return p.substr(prefix.size());
    if (p == tree.root()) return "";
    return p;
  }

  TempTree tree;
  PathContext context;
};

TEST_F(PathsTest, ResolvesTextsAgainstTheTree) {
  struct Case {
    const char* text;
    const char* host;
  } cases[] = {
      {"C:\\FIDO\\IN\\", "fido/In"},
      {"/fido/in/", "fido/In"},
      {"c:/FIDO\\in/02240005.UPD", "fido/In/02240005.upd"},
      {"\\FIDO\\IN\\NEW.TXT", "fido/In/NEW.TXT"},  // to be created: as written
      {"\\\x9A"
       "BUNG\\X",
       "\x81"
       "bung/X"},                                     // ÜBUNG finds übung
      {"\\FIDO\\IN\\LASTREAD.", "fido/In/lastread"},  // no extension
      {"\\FIDO\\IN\\NEWFILE.", "fido/In/NEWFILE"},
      {"\\FIDO\\.\\IN\\..\\IN\\02240005.upd", "fido/In/02240005.upd"},
      {"C:\\FIDO\\IN\\..\\..\\NL\\nodelist.352", "NL/NODELIST.352"},
      {"\\..\\..\\NL", "NL"},  // never above the root
      {"\\MISSING\\Sub\\F", "MISSING/Sub/F"},
      {"\\DUPS\\dup", "dups/DUP"},  // first in sorted order
      {"\\dups\\Dup", "dups/Dup"},  // as written when it exists
      {"C:\\", ""},
      {"", ""},
  };
  // Looked up afresh, and twice through the listings of a run (the second
  // time from what the first one listed).
  for (const Case& c : cases) EXPECT_EQ(resolved(c.text), c.host) << c.text;
  DirectoryListings listings;
  context.listings = &listings;
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases) EXPECT_EQ(resolved(c.text), c.host) << pass << ": " << c.text;
}

// What other programs change behind the listings' back is seen as a fresh
// look would see it; what the program itself adds is known at once.
TEST_F(PathsTest, ListingsSeeWhatOthersChanged) {
  DirectoryListings listings;
  context.listings = &listings;
  EXPECT_EQ("fido/In/02240005.upd", resolved("\\FIDO\\IN\\02240005.UPD"));
  EXPECT_EQ("fido/In/LATER.UPD", resolved("\\FIDO\\IN\\LATER.UPD"));  // missing
  // The mailer delivers a file, in lower case, and removes another.
  tree.write("fido/In/later.upd", "x");
  std::remove(tree.path("fido/In/02240005.upd").c_str());
  tree.write("fido/In/02240005.UPD", "y");
  EXPECT_EQ("fido/In/later.upd", resolved("\\FIDO\\IN\\LATER.UPD"));
  EXPECT_EQ("fido/In/02240005.UPD", resolved("\\FIDO\\IN\\02240005.upd"));
  // The program's own file: known without a new look at the directory.
  tree.write("fido/In/Own.txt", "z");
  listings.added(tree.path("fido/In/Own.txt"));
  EXPECT_EQ("fido/In/Own.txt", resolved("\\FIDO\\IN\\OWN.TXT"));
  std::remove(tree.path("fido/In/Own.txt").c_str());
  listings.removed(tree.path("fido/In/Own.txt"));
  EXPECT_EQ("fido/In/OWN.TXT", resolved("\\FIDO\\IN\\OWN.TXT"));
  // A file the mailer delivers right after the program's own change.
  tree.write("fido/In/mailer.upd", "m");
  EXPECT_EQ("fido/In/mailer.upd", resolved("\\FIDO\\IN\\MAILER.UPD"));
  // The program takes away the first of three names equal by case: the
  // next one in sorted order stands for them.
  EXPECT_EQ("dups/DUP", resolved("\\DUPS\\dup"));
  std::remove(tree.path("dups/DUP").c_str());
  listings.removed(tree.path("dups/DUP"));
  EXPECT_EQ("dups/Dup", resolved("\\DUPS\\dup"));
}

// The directories of a text are resolved once for as long as the listings
// they were found in stay as they were; a change to one of them, the base
// of a relative text and a directory not found are looked at again.
TEST_F(PathsTest, RememberedDirectoriesFollowWhatTheyWereFoundIn) {
  DirectoryListings listings;
  context.listings = &listings;
  EXPECT_EQ("fido/In/02240005.upd", resolved("\\FIDO\\IN\\02240005.UPD"));
  EXPECT_EQ("fido/In/02240005.upd", resolved("\\FIDO\\IN\\02240005.UPD"));
  // The program makes a directory spelt as the text has it, and takes it
  // away again.
  tree.mkdir("fido/IN");
  listings.added(tree.path("fido/IN"));
  EXPECT_EQ("fido/IN/02240005.UPD", resolved("\\FIDO\\IN\\02240005.UPD"));
  std::filesystem::remove(tree.path("fido/IN"));
  listings.removed(tree.path("fido/IN"));
  EXPECT_EQ("fido/In/02240005.upd", resolved("\\FIDO\\IN\\02240005.UPD"));
  // The same relative text from two bases.
  context.base = {"fido"};
  EXPECT_EQ("fido/In/lastread", resolved("IN\\LASTREAD"));
  context.base = {"NL"};
  EXPECT_EQ("NL/IN/LASTREAD", resolved("IN\\LASTREAD"));
  // A directory another program makes after a text named it.
  EXPECT_EQ("NEW/F", resolved("\\NEW\\F"));
  tree.mkdir("new");
  EXPECT_EQ("new/F", resolved("\\NEW\\F"));
  // A directory on the way that cannot be listed any more: replaced by a
  // file behind the run's back, and found so when a name is looked for in
  // it.
  EXPECT_EQ("fido/In/02240005.upd", resolved("\\FIDO\\IN\\02240005.UPD"));
  std::filesystem::rename(tree.path("fido"), tree.path("fido.old"));
  tree.write("fido", "not a directory now");
  EXPECT_EQ("fido/GONE", resolved("\\FIDO\\GONE"));
  EXPECT_EQ("fido/IN/02240005.UPD", resolved("\\FIDO\\IN\\02240005.UPD"));
}

TEST_F(PathsTest, RelativeTextsStartAtTheBase) {
  context.base = {"fido"};
  EXPECT_EQ(resolved("IN\\02240005.UPD"), "fido/In/02240005.upd");
  EXPECT_EQ(resolved("C:IN"), "fido/In");
  EXPECT_EQ(resolved("..\\NL\\NODELIST.352"), "NL/NODELIST.352");
  EXPECT_EQ(resolved("\\NL"), "NL");
}

TEST_F(PathsTest, RememberedSpellingsShapeNewLastComponents) {
  context.spellings = {
      {"NODELIST.", "nodelist."}, {"ZELK.LOG", "zelk.log"}, {"NL.FLAG", "Nl.Flag"}};
  struct Case {
    const char* text;
    const char* host;
  } cases[] = {
      {"\\NL\\NODELIST.353", "NL/nodelist.353"},
      {"\\NL\\NODELIST.Z53", "NL/nodelist.z53"},
      {"\\NL\\NODELIST.", "NL/nodelist"},
      {"\\NL\\NODELIST.352", "NL/NODELIST.352"},  // exists: kept
      {"\\FIDO\\IN\\ZELK.LOG", "fido/In/zelk.log"},
      {"\\LOGS\\ZELK.LOG", "logs/Zelk.Log"},  // an existing spelling wins
      {"\\FIDO\\NL.FLAG", "fido/Nl.Flag"},
      {"\\NODELIST\\X", "NODELIST/X"},  // directories are not touched
      {"\\FIDO\\OTHER.LOG", "fido/OTHER.LOG"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved(c.text), c.host) << c.text;
}

TEST(ApplySpelling, UserUpperCaseKeepsTheRestAsWritten) {
  std::vector<SpellingRule> rules = {{"NODELIST.", "NodeList."}, {"NODE", "node"}};
  EXPECT_EQ(applySpelling("NODELIST.Z53", rules), "NodeList.Z53");  // longest rule wins
  EXPECT_EQ(applySpelling("NODEX.\x8E", rules), "nodex.\x84");      // Ä lower-cased
  EXPECT_EQ(applySpelling("nodelist.z53", rules), "nodelist.z53");  // written by the user
  EXPECT_EQ(applySpelling("OTHER", rules), "OTHER");
}

TEST(SplitPathText, DriveAndSeparators) {
  PathText p = splitPathText("C:\\FIDO//IN\\");
  EXPECT_TRUE(p.absolute);
  EXPECT_EQ(p.components, (std::vector<std::string>{"FIDO", "IN"}));
  p = splitPathText("d:FIDO");
  EXPECT_FALSE(p.absolute);
  EXPECT_EQ(p.components, (std::vector<std::string>{"FIDO"}));
}

TEST(MatchesPattern, StarAndCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"NODELIST.352", "NODELIST.*", true},
      {"nodelist.352", "NODELIST.*", true},
      {"NODELIST.", "NODELIST.*", true},
      {"NODELIST", "NODELIST.*", false},
      {"02240005.upd", "*.UPD", true},
      {"02240005.upd.bak", "*.UPD", false},
      {"\x81"
       "bung.txt",
       "\x9A"
       "B*",
       true},
      {"abxbc", "a*b*c", true},
      {"abxc", "a*c", true},
      {"ab", "a*b*c", false},
      {"", "*", true},
      {"x", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(ComponentsBelow, SplitsBelowARoot) {
  EXPECT_EQ(componentsBelow("", "/srv/ftn/"), (std::vector<std::string>{"srv", "ftn"}));
  EXPECT_EQ(componentsBelow("/tmp/r", "/tmp/r/a/b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(componentsBelow("/tmp/r", "/tmp/rx/a").empty());
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// Linux names are UTF-8; the program's texts are CP437.
TEST(Utf8NamesTest, Cp437TextsFindAndCreateUtf8Names) {
  testing::TempTree tree;
  tree.mkdir(
      "\xC3\xBC"
      "bung");  // "übung" in UTF-8
  FakeHost host(tree.root());
  // "\\ÜBUNG\\" in CP437 finds the UTF-8 directory without regard to case.
  EXPECT_TRUE(
      host.directoryExists("\\\x9A"
                           "BUNG\\"));
  EXPECT_TRUE(
      host.directoryExists("\\\x81"
                           "bung"));
  // A file created under a CP437 name gets its UTF-8 spelling.
  auto out = host.create(
      "\\\x81"
      "bung\\gr\x81"
      "n.txt",
      WriteMode::Replace);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->commit());
  EXPECT_TRUE(
      tree.exists("\xC3\xBC"
                  "bung/gr\xC3\xBC"
                  "n.txt"));
  // find gives the CP437 form of the name.
  EXPECT_EQ(std::vector<std::string>{"gr\x81n.txt"}, host.find("\\\x9A"
                                                               "BUNG\\GR*"));
  // A name that is no UTF-8 (a DOS copy's CP437 bytes) is found as it is.
  tree.write("alt\x84.txt", "x");
  EXPECT_TRUE(host.fileExists("ALT\x8E.TXT"));
}

}  // namespace
}  // namespace zelk
