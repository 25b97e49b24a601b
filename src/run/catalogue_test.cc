/*
 * Checks the catalogue's texts from outside: which entries exist, their exact bytes, how they
 * format, and that German and English agree. The tests that name no language read the run's
 * language and expect German, so they depend on that shared setting being left as it was; the one
 * test that changes it does so under a scope. Two helpers carry the comparisons: one reads the
 * conversions out of a text and builds fitting arguments, the other splits a text into lines so
 * that columns can be compared. The last test holds a documentation table against the same texts
 * and is skipped when the source directory is unknown.
 */
#include "run/catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/cp437.h"

namespace zelk {
namespace {

// The entries the program has no text for.
const std::set<int> kAbsent = {6, 64, 65, 88, 102, 174, 175, 176, 177, 178, 199, 207, 208, 209};

TEST(Catalogue, TextsAreStoredAsCp437Bytes) {
  // Some literals are split after a hex escape because the escape takes in each hex digit that
  // follows: "\x99" directly before "ffnen" would be read as one oversized character. Where the
  // next letter is no hex digit, as in "\x81sselwort", no split is needed.
  const std::pair<int, std::string> cases[] = {
      {0, "Zelk beendet [%ld.%ld Sekunden aktiv]\n\r\n\r"},
      {2, "Fehler in %s, Zeile %ld: Unbekanntes Schl\x81sselwort '%s'"},
      {8, "Fehler in %s, Zeile %ld: Parameter f\x81r %s fehlt"},
      {13, "Zelk l\x84uft schon in einer anderen Task!"},
      {20,
       "Fehler beim \x99"
       "ffnen/Bearbeiten von %s (Template)"},
      {29,
       "\x9A"
       "berlese Nodeliste bis zum n\x84"
       "chsten %s Eintrag (%s)"},
      {69, "%s (Zeile %ld): Update-Files duerfen keine \"Zone\" Zeile enthalten"},
      {87, "Nodeliste %03ld \x84lter als 7 Tage, aktualisere Liste und Daten"},
      {89, "Kopiere eigene Segementdatei nach %s"},
      {92, ""},
      {145, "%04ld  Warnung - Pruefe Gross/Kleinschreibung bei: \"%s\"\n"},
      {148, "%04ld  Fehler  - Das erste System im Update muss Dein eigenes sein (%u:%u/%u)\n"},
      {190, "Alle"},
  };
  for (const auto& c : cases) {
    // Entry 92 is present although its text is empty, so presence has to be asked for separately
    // and can't be told from the text. Stopping here also keeps catalogueText from throwing for an
    // absent entry.
    ASSERT_TRUE(catalogueHas(c.first)) << "entry " << c.first;
    EXPECT_EQ(catalogueText(c.first), c.second) << "entry " << c.first;
  }
}

TEST(Catalogue, HelpTextIsTheHeadingAndOneAlignedLinePerSwitch) {
  const std::string expected =
      "\r\n\xFE G\x81ltige Parameter sind...\r\n\n"
      "  -F        Erzwinge Neu-Compilierung der Nodeliste\r\n"
      "  -C        Nodeliste trotz CRC-Fehler \x81"
      "bernehmen (von Hand bearbeitet)\r\n"
      "  -N        Ignoriere etwaige Update-Files im Inbound\r\n"
      "  -B        Bearbeite Update(s) aus dem BAD-Verzeichnis erneut\r\n"
      "  -R        Nicht ganz so strenge Pr\x81"
      "fung der eingehenden UPDs\r\n"
      "  -I=<Pfad> Verwende eine andere Konfiguration statt ZELK.INI\r\n"
      "  -X        Erstelle eigenes Nodelist-Segment\r\n"
      "  -Y        Erstelle eigenes Segment und sende es an den Uplink\r\n"
      "  -P        Erstelle eigenes Segment und poste es im Echo\r\n"
      "  -A        Automatische Ausf\x81hrung von '-Y' erzwingen (vgl. Doku)\r\n"
      "  -Z        Flag f\x81r automatisches Versenden l\x94schen (vgl. Doku)\r\n"
      "  -S        Erstelle Nodelist-Statistik\r\n"
      "  -Q        Still: nur ausgeben, was fehlschlug (auch --quiet)\r\n"
      "  --check   Einrichtung pr\x81"
      "fen, ohne etwas zu ver\x84ndern\r\n"
      "  -V        Version anzeigen (auch --version)\r\n"
      "  -H        Anzeige dieser Kurzhilfe (auch --help)\r\n";
  EXPECT_EQ(catalogueText(24), expected);
  // The help has no conversions, so formatting it without arguments must give back the same bytes.
  EXPECT_EQ(catalogueMessage(24), expected);
}

TEST(Catalogue, ExactlyTheUnusedEntriesAreAbsent) {
  for (int entry = 0; entry < kCatalogueSize; ++entry) {
    const bool absent = kAbsent.count(entry) != 0;
    EXPECT_EQ(catalogueHas(entry), !absent) << "entry " << entry;
    if (absent) {
      EXPECT_THROW(catalogueText(entry), FormatError) << "entry " << entry;
      EXPECT_THROW(catalogueMessage(entry), FormatError) << "entry " << entry;
    }
  }
  // -1 and 240 lie just outside the two ends of the range; such numbers must be answered like
  // absent entries, not used as an index.
  for (int entry : {-1, kCatalogueSize, 1000}) {
    EXPECT_FALSE(catalogueHas(entry));
    EXPECT_THROW(catalogueText(entry), FormatError);
  }
}

// The arguments an entry's conversions ask for, one of each kind in order, as
// a caller of that entry passes them.
FormatArgs argumentsFor(const std::string& text, std::vector<std::string>& conversions) {
  // Conversions are appended, not replaced, so a caller passes an empty vector. Example: "%s,
  // Zeile %ld" yields the conversions "%s" and "%ld" and the arguments "text" and Long(123456).
  FormatArgs args;
  for (size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '%') continue;
    size_t end = pos + 1;
    // Steps over flags, width, precision and length letters up to the letter that ends the
    // conversion: for "%04ld" it passes '0', '4' and 'l' and stops at 'd'.
    while (end < text.size() &&
           std::string("-0123456789.lh").find(text[end]) != std::string::npos) {
      ++end;
    }
    if (end >= text.size()) break;  // a broken conversion; formatText rejects it
    const std::string conversion = text.substr(pos, end - pos + 1);
    // Goes on behind the conversion. For "%%" this also skips the second percent sign, which would
    // otherwise be taken as the start of a new conversion.
    pos = end;
    if (conversion == "%%") continue;
    conversions.push_back(conversion);
    const char conv = conversion.back();
    // The length letter decides between a 32-bit and a 16-bit argument, so it is tested before the
    // signed and unsigned letters below.
    const bool isLong = conversion.find('l') != std::string::npos;
    if (conv == 's') {
      args.push_back("text");
    } else if (conv == 'c') {
      args.push_back(Char('c'));
    } else if (isLong) {
      args.push_back(Long(123456));
    } else if (conv == 'd' || conv == 'i') {
      args.push_back(Short(-12));
    } else {
      // 65000 fits 16 bits only without a sign, just as the -12 above needs one.
      args.push_back(UShort(65000));
    }
  }
  return args;
}

TEST(Catalogue, EveryEntryFormatsWithTheArgumentsItsConversionsAskFor) {
  // The conversions the program's texts use: texts, 16- and 32-bit numbers.
  // The counts rows (191) take eight numbers.
  const std::set<std::string> known = {"%s", "%d", "%u", "%ld", "%02ld", "%03ld", "%04ld", "%4u"};
  for (int entry = 0; entry < kCatalogueSize; ++entry) {
    if (!catalogueHas(entry)) continue;
    const std::string& text = catalogueText(entry);
    std::vector<std::string> conversions;
    FormatArgs args = argumentsFor(text, conversions);
    // An upper bound on the arguments of an entry: eight for the counts rows, five for the others.
    // A text that needs more fails here until the bound is raised.
    EXPECT_LE(args.size(), entry == 191 ? 8u : 5u) << "entry " << entry;
    for (const std::string& c : conversions) {
      EXPECT_TRUE(known.count(c)) << "entry " << entry << " uses " << c;
    }
    EXPECT_NO_THROW(catalogueMessage(entry, args)) << "entry " << entry;
    // From here on the fitting list is spoiled in three ways, one too many, one too few and one of
    // the wrong kind, and each must be refused rather than printed wrongly.
    FormatArgs more = args;
    more.push_back("surplus");
    EXPECT_THROW(catalogueMessage(entry, more), FormatError) << "entry " << entry;
    if (!args.empty()) {
      FormatArgs fewer(args.begin(), args.end() - 1);
      EXPECT_THROW(catalogueMessage(entry, fewer), FormatError) << "entry " << entry;
      FormatArgs wrong = args;
      // Swaps only the first argument's kind: a text becomes a number and anything else becomes a
      // text, so the list keeps its length and the kind alone is at fault.
      wrong.front() =
          wrong.front().kind == FormatArg::Kind::Text ? FormatArg(Long(1)) : FormatArg("text");
      EXPECT_THROW(catalogueMessage(entry, wrong), FormatError) << "entry " << entry;
    }
  }
}

TEST(Catalogue, OnlyGermanLettersAndTheBulletLeaveAscii) {
  // ä ö ü Ä Ö Ü and the bullet: anything else above 0x7F would be a text
  // left in UTF-8; a "?" other than entry 3's would be a character the code
  // page lacks.
  const std::set<unsigned char> allowed = {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xFE};
  for (int entry = 0; entry < kCatalogueSize; ++entry) {
    if (!catalogueHas(entry)) continue;
    const std::string& text = catalogueText(entry);
    // The bytes are read as unsigned char because plain char may be signed; 0x84 would then be
    // negative and slip past the comparison with 0x80.
    for (unsigned char c : text) {
      if (c >= 0x80) {
        EXPECT_TRUE(allowed.count(c)) << "entry " << entry << " byte " << int(c);
      }
    }
    if (entry != 3) {
      EXPECT_EQ(text.find('?'), std::string::npos) << "entry " << entry;
    }
  }
}

TEST(Catalogue, MessagesAreFormattedWithTheirArguments) {
  // The messages are formatted while this array is built, so an argument that doesn't fit its
  // entry throws here, before the first comparison.
  const std::pair<std::string, std::string> cases[] = {
      {catalogueMessage(0, {Long(12), Long(3)}), "Zelk beendet [12.3 Sekunden aktiv]\n\r\n\r"},
      {catalogueMessage(5, {"C:\\NL\\NODELIST.352", Long(7)}),
       "Kann Datei nicht \x94"
       "ffnen: C:\\NL\\NODELIST.352 [07]"},
      {catalogueMessage(28, {"C:\\NL\\NODELIST.352"}), "Bearbeite Nodelist: C:\\NL\\NODELIST.352"},
      {catalogueMessage(115, {Long(2), Long(2426), Long(1)}), "Bearbeite Update von 2:2426/1, "},
      {catalogueMessage(148, {Long(12), UShort(2), UShort(2426), UShort(100)}),
       "0012  Fehler  - Das erste System im Update muss Dein eigenes sein (2:2426/100)\n"},
      // Numbers of a list above 32767 print as they are.
      {catalogueMessage(155, {Long(9), UShort(2), UShort(2490), UShort(60095), UShort(40000)}),
       "0009  Fehler  - System 2:2490/60095.40000 mehr als einmal aufgefuehrt\n"},
      {catalogueMessage(159, {Long(3), UShort(0), UShort(9600)}),
       "0003  Warnung - Fehlende oder ungueltige Baudrate (ersetze 0 durch 9600)\n"},
      {catalogueMessage(103, {"Fr", Long(9), Long(5)}),
       "Automatischer Nodelistversand am Fr, 09:05h"},
      {catalogueMessage(161, {Long(4), "+5"}), "0004  Warnung - ungueltige Nodenummer: +5\n"},
      {catalogueMessage(193, {Long(7)}), "0007  Fehler  - Zeile zu lang (max. 254 Zeichen)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.first, c.second);
}

// The lines of a text (each without its line end).
std::vector<std::string> linesOf(const std::string& text) {
  // Splits at '\n' alone, so a '\r' before it stays at the end of its line. The help's opening
  // "\r\n", heading, "\r\n\n" therefore gives the lines "\r", the heading with its '\r', and an
  // empty one.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // A last line without '\n' still counts, while a text that ends in '\n' gets no extra empty
  // line; an empty text has no lines.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TEST(Catalogue, EveryEntryHasBothTextsWithTheSameConversionsInTheSameOrder) {
  int both = 0;
  for (int entry = 0; entry < kCatalogueSize; ++entry) {
    ASSERT_EQ(catalogueHas(entry, Language::German), catalogueHas(entry, Language::English))
        << "entry " << entry;
    if (!catalogueHas(entry, Language::German)) continue;
    ++both;
    const std::string& german = catalogueText(entry, Language::German);
    const std::string& english = catalogueText(entry, Language::English);
    std::vector<std::string> germanConversions, englishConversions;
    const FormatArgs args = argumentsFor(german, germanConversions);
    // Only the list of conversions is wanted here; the returned arguments are dropped, since the
    // German text's arguments are the ones tried on the English text.
    argumentsFor(english, englishConversions);
    EXPECT_EQ(germanConversions, englishConversions) << "entry " << entry;
    // What a caller passes for the German text fits the English one.
    EXPECT_NO_THROW(formatText(english, args)) << "entry " << entry;
    EXPECT_EQ(german.empty(), english.empty()) << "entry " << entry;
    // English texts are plain ASCII; the help keeps its bullet.
    for (unsigned char c : english)
      EXPECT_TRUE(c < 0x80 || (entry == 24 && c == 0xFE))
          << "entry " << entry << " byte " << int(c);
  }
  // With the 14 numbers in kAbsent this is 240 - 14 = 226. Adding or removing an entry means
  // changing that set too.
  EXPECT_EQ(both, kCatalogueSize - static_cast<int>(kAbsent.size()));
}

TEST(Catalogue, AlignedEnglishTextsKeepTheGermanColumnsAndWidths) {
  // Report lines, the count rows and the nodelist's flag-list headings:
  // line by line no longer than the German, a report line's text starting
  // where the German's does.
  std::vector<int> aligned = {138, 139, 140, 141, 163, 166, 191, 193, 200, 201};
  for (int entry = 144; entry <= 162; ++entry)
    if (entry != 150) aligned.push_back(entry);
  for (int entry : aligned) {
    const std::vector<std::string> german = linesOf(catalogueText(entry, Language::German));
    const std::vector<std::string> english = linesOf(catalogueText(entry, Language::English));
    // Must stop the test on a mismatch, because the loop below uses the German line count to index
    // the English lines.
    ASSERT_EQ(german.size(), english.size()) << "entry " << entry;
    for (size_t i = 0; i < german.size(); ++i) {
      EXPECT_LE(english[i].size(), german[i].size()) << "entry " << entry << ": " << english[i];
      // Compares the unformatted texts, which is enough as both have the same conversions. In
      // "%04ld  Fehler  - " and "%04ld  Warnung - " alike the separator is found at 14. Lines
      // without one give npos on both sides and pass.
      EXPECT_EQ(english[i].find(" - "), german[i].find(" - ")) << "entry " << entry;
    }
  }
  for (int entry : {138, 139, 140, 141, 166}) {
    const std::string& heading = catalogueText(entry, Language::English);
    EXPECT_EQ(heading.substr(0, 3), catalogueText(entry, Language::German).substr(0, 3));
    // The range shuts out control characters as well, so a heading can't contain a line break.
    for (unsigned char c : heading) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "entry " << entry;
  }
}

TEST(Catalogue, EnglishHelpShowsTheSameSwitchesInTheSameColumns) {
  const std::vector<std::string> german = linesOf(catalogueText(24, Language::German));
  const std::vector<std::string> english = linesOf(catalogueText(24, Language::English));
  ASSERT_EQ(english.size(), german.size());
  EXPECT_EQ(english[1], "\xFE Valid parameters are...\r");
  for (size_t i = 3; i < english.size(); ++i) {
    // The switch (the German "<Pfad>" is the English "<path>") and the
    // column its text starts in.
    std::string germanSwitch = german[i].substr(0, 12), englishSwitch = english[i].substr(0, 12);
    // In "  -I=<Pfad> " the placeholder starts at 5 and is 6 characters long, the same as
    // "<path>", so the swap moves no column.
    if (germanSwitch.find("<Pfad>") != std::string::npos) germanSwitch.replace(5, 6, "<path>");
    EXPECT_EQ(englishSwitch, germanSwitch) << english[i];
    EXPECT_NE(english[i][12], ' ') << english[i];
    // The size includes the '\r' that linesOf leaves on the line, so at most 79 characters are
    // visible.
    EXPECT_LE(english[i].size(), 80u) << english[i];
  }
  EXPECT_EQ(english[3], "  -F        Force a new compile of the nodelist\r");
}

TEST(Catalogue, TheRunsLanguageChoosesTheTextsAndEndsWithItsScope) {
  EXPECT_EQ(catalogueLanguage(), Language::German);
  {
    CatalogueLanguageScope english(Language::English);
    EXPECT_EQ(catalogueText(33), "Update accepted: %s");
    EXPECT_EQ(catalogueMessage(0, {Long(1), Long(5)}), "Zelk ended [1.5 seconds active]\n\r\n\r");
    EXPECT_STREQ(weekdayName(5), "Friday");
    setCatalogueLanguage(Language::German);
    EXPECT_EQ(catalogueText(33), "Update akzeptiert: %s");
    // Back to English before the scope ends: otherwise German would already be set, and the check
    // after the block would pass even if the scope restored nothing.
    setCatalogueLanguage(Language::English);
  }
  EXPECT_EQ(catalogueLanguage(), Language::German);
  EXPECT_STREQ(weekdayName(5), "Freitag");
}

TEST(Catalogue, TheLocaleVariablesDecideInTheirOrder) {
  struct Case {
    const char *lcAll, *lcMessages, *lang;
    Language expected;
  };
  // "den" and "dk_DK" show that neither the leading letters "de" nor a leading 'd' is enough to
  // name German. "C" counts as a set value and decides for English, whereas "" passes the decision
  // on to the next variable.
  const Case cases[] = {
      {"", "", "", Language::English},
      {"", "", "de_DE.UTF-8", Language::German},
      {"", "", "de", Language::German},
      {"", "", "de_AT@euro", Language::German},
      {"", "", "de.UTF-8", Language::German},
      {"", "", "C", Language::English},
      {"", "", "C.UTF-8", Language::English},
      {"", "", "en_GB.UTF-8", Language::English},
      {"", "", "dk_DK", Language::English},
      {"", "", "den", Language::English},
      {"", "en_US.UTF-8", "de_DE.UTF-8", Language::English},
      {"", "de_CH.UTF-8", "en_US.UTF-8", Language::German},
      {"C", "de_DE.UTF-8", "de_DE.UTF-8", Language::English},
      {"de_DE", "en_US", "en_US", Language::German},
  };
  for (const Case& c : cases)
    EXPECT_EQ(languageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
        << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
}

// docs/log-lines.md shows every level-0 log line and every fatal error in
// both languages, as the program has them.
TEST(Catalogue, TheLogLineTableShowsBothTextsOfTheProgram) {
  const char* source = std::getenv("ZELK_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "ZELK_SOURCE_DIR not set";
  std::ifstream file(std::string(source) + "/docs/log-lines.md");
  ASSERT_TRUE(file) << "docs/log-lines.md";
  std::stringstream doc;
  doc << file.rdbuf();
  std::vector<int> entries = {30, 38, 39, 40,  41,  42,  43,  44,  48,  49,  54, 58,
                              60, 61, 63, 194, 202, 204, 211, 214, 215, 216, 238};
  // Fatal errors are taken from the catalogue's own range, so the absent entry 6 is left out; the
  // log line entries above are listed by hand and have to be extended with the table.
  for (int entry = 1; entry <= 23; ++entry)
    if (catalogueHas(entry)) entries.push_back(entry);
  for (int entry : entries) {
    // Looks for both texts as neighbouring cells of one row, so a German text paired with the
    // wrong English one isn't found. Only the German needs converting to UTF-8, as the English of
    // these entries is plain ASCII.
    const std::string row = cp437ToUtf8(catalogueText(entry, Language::German)) + "` | `" +
                            catalogueText(entry, Language::English) + "` |";
    EXPECT_NE(doc.str().find(row), std::string::npos) << "entry " << entry << ": " << row;
  }
}

}  // namespace
}  // namespace zelk
