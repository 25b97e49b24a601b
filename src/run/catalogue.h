// The message catalogue: the numbered texts of the program (entries
// 0..239), in CP437, fixed at build time, each in German and in English.
//
//   0        the closing line of a run
//   1..23    fatal error texts (fatal error n shows entry n)
//   24       the help text
//   25..91   log line texts
//   92..190  console status texts and fixed texts written into files and
//            messages
//   191      the two rows of the eight counts of a check in the answer report
//   192      log line of an update given back to the inbound
//   193      report line of an update line longer than 254 characters
//   194      console and log line of a run that left work undone
//   195, 196 the netmail about accepted updates that found no place
//   197      log line of a leftover work file removed
//   198      console and log line of a nodelist taken despite its checksum
//   200..203 an update refused for its size, and the problem lines of a
//            report beyond the ones it shows
//   204      console and log line of an update's name that is no plain file
//   205      log line of an answer an interrupted run had written
//   206      why a value is not one of those a keyword allows
//   210..219 the nodediff written and applied
//   220..226 why a configuration value cannot be used
//   227..236 the check of the setup (--check)
//   237..239 the list as published kept beside the current one
//
// Entries the program does not use are empty and flagged as absent; both
// languages have the same entries, with the same conversions in the same
// order, so that a caller's arguments fit either text.
//
// The language of a run is held here, set once at its start from the
// environment and again once its configuration has named one
// (setCatalogueLanguage). It lives beside the texts rather than in the run
// because the texts are reached from helpers that are given no run (the
// checker's rules, the nodelist writer, the keyword reader's causes), and a
// run is the only thing that ever sets it; CatalogueLanguageScope gives it
// back when the run is over.
//
// The code names the entries it uses by the constants of
// run/catalogue_names.h.
#ifndef ZELK_RUN_CATALOGUE_H_
#define ZELK_RUN_CATALOGUE_H_

#include <string>

#include "common/format.h"

namespace zelk {

constexpr int kCatalogueSize = 240;

enum class Language { German, English };

// True when the catalogue has a text for this entry (in the language given;
// by default in the run's).
bool catalogueHas(int entry);
bool catalogueHas(int entry, Language language);

// The CP437 text of an entry in the run's language, or in the one given;
// throws FormatError for an entry it does not have.
const std::string& catalogueText(int entry);
const std::string& catalogueText(int entry, Language language);

// The entry formatted with its arguments (CP437), in the run's language.
std::string catalogueMessage(int entry, const FormatArgs& args = {});

// The language of the run's texts: German until a run sets another.
Language catalogueLanguage();
void setCatalogueLanguage(Language language);

// Sets a language for as long as it lives and then gives the one before
// back: a run holds one, so that what it chose ends with it.
class CatalogueLanguageScope {
 public:
  explicit CatalogueLanguageScope(Language language);
  ~CatalogueLanguageScope();
  CatalogueLanguageScope(const CatalogueLanguageScope&) = delete;
  CatalogueLanguageScope& operator=(const CatalogueLanguageScope&) = delete;

 private:
  Language before_;
};

// The language the locale variables ask for, given their values ("" for
// one not set): the first of LC_ALL, LC_MESSAGES and LANG that is set
// decides, German when it names German ("de", "de_DE.UTF-8", "de_AT@euro"),
// English for anything else and when none is set.
Language languageOfLocale(const std::string& lcAll, const std::string& lcMessages,
                          const std::string& lang);

// The weekday's name (0 = Sunday) in the run's language.
const char* weekdayName(int weekday);

}  // namespace zelk

#endif  // ZELK_RUN_CATALOGUE_H_
