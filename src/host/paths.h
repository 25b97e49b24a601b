// Turning the program's path texts (DOS conventions, CP437) into host paths.
//
// A text names a file below a root: "\" and "/" both separate components, a
// leading drive "X:" is dropped, a text that starts with a separator is
// absolute (below the root), any other text is relative to a base
// directory. Each component is looked up in its directory (in what the
// run's listings hold of it, see DirectoryListings): as written when that
// entry exists, else the first entry (in sorted order) equal to it by the
// CP437 case table, else the text's own spelling (for the last component
// with the remembered user spellings applied). A component
// ending in a full stop names the name without it ("LASTREAD." is
// "LASTREAD"); "." and ".." step as usual but never above the root.
#ifndef ZELK_HOST_PATHS_H_
#define ZELK_HOST_PATHS_H_

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelk {

// What the directories a run looks into held when it last listed them, so
// that a name is not looked for afresh in every path that names it. What
// it learns is what a fresh look would give: a name found in a listing is
// checked to be there still, and a name not found is looked for in a fresh
// listing before it is taken for missing (the mailer and the tosser add
// files while a run goes on), unless the directory shows no change since
// it was listed (the same modification and change times, taken before the
// listing was read). The program's own files are added and taken away as
// it puts them in place and removes them.
//
// It also remembers the host directory each path text's directories
// (the text up to its last separator) resolved to, for as long as the
// listings it was found through stay as they were: a run resolves the
// same few directories for every file it touches.
class DirectoryListings {
 public:
  // A listing as it stood when a directory was found in it.
  struct Mark {
    const void* listing = nullptr;
    uint64_t generation = 0;
  };

  // The host directory remembered for the directories of a path text
  // (`text`, up to and including its last separator) resolved from `base`
  // (which an absolute text does not start from); nullptr when none is
  // remembered or a listing it was found through changed since.
  const std::string* resolvedDirectory(const std::string& text,
                                       const std::vector<std::string>& base) const;
  // Remembers what the directories of `text` (`absolute` or not) resolved
  // to from `base`, each found in the listing `marks` tells of.
  void rememberResolved(const std::string& text, bool absolute,
                        const std::vector<std::string>& base, std::string directory,
                        std::vector<Mark> marks);
  // The mark of the listing held of a directory; a null one when none is.
  Mark markOf(const std::string& directory) const;

  // The entry of the host directory that `name` (a host name) stands for:
  // the name as written when the directory holds it, else the first entry
  // (in sorted order) equal to it by the case table; "" when there is none
  // or the directory cannot be read. A name found for the last component of
  // a path (`last`) is checked to be there still; one found for a directory
  // on the way is taken as listed (a directory gone makes what is done in
  // it fail as it would without the listing).
  std::string find(const std::string& directory, const std::string& name, bool last);
  // Called with a host directory before find() looks at its entries: a
  // host still putting files in place there finishes them first.
  std::function<void(const std::string& directory)> beforeLooking;
  // A file the program has put in place, or taken away, at a host path.
  void added(const std::string& hostPath);
  void removed(const std::string& hostPath);

 private:
  // The times that show a change of a directory's entries.
  struct Times {
    int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator!=(const Times& o) const { return !(*this == o); }
    bool operator==(const Times& o) const { return modified == o.modified && changed == o.changed; }
  };
  struct Listing {
    std::vector<std::string> names;              // sorted
    std::map<std::string, std::string> byUpper;  // upper-case form -> first entry
    Times times;                                 // of the directory as listed; 0 when unknown
    uint64_t generation = 0;                     // new with each change of its names
  };
  struct Resolved {
    bool absolute = false;
    std::vector<std::string> base;  // of a relative text
    std::string directory;
    std::vector<Mark> marks;
    uint64_t erasures = 0;  // erasures_ when it was remembered
  };
  // Lists the directory anew; false when it cannot be read.
  bool list(const std::string& directory, Listing& listing);
  // The directory's times now; false when it cannot be looked at.
  static bool timesOf(const std::string& directory, Times& times);
  // After the program's own change of the directory: the listing holds it,
  // and the directory's times now are the ones it matches.
  static void changedByUs(const std::string& directory, Listing& listing);
  static std::string choose(const Listing& listing, const std::string& name);
  // The upper-case forms an entry is found by: of its name, and of its
  // name as the program forms it.
  static std::array<std::string, 2> keysOf(const std::string& entry);
  // The remembered listing of the directory of a host path, with that
  // directory and the entry the path names; nullptr when none is
  // remembered.
  Listing* listingOf(const std::string& hostPath, std::string& directory, std::string& entry);
  std::map<std::string, Listing> listings_;
  uint64_t generations_ = 0;  // the last generation given to a listing
  uint64_t erasures_ = 0;     // listings given up (their marks then lead nowhere)
  std::unordered_map<std::string, Resolved> resolved_;
};

// A spelling the user wrote for a name the program upper-cases.
struct SpellingRule {
  std::string programName;   // last component as the program forms it ("NODELIST.")
  std::string userSpelling;  // as the user wrote it ("nodelist.")
};

// Where path texts are resolved.
struct PathContext {
  // Host prefix of absolute texts: "" for the file system's root, or a
  // directory (without trailing slash) that stands in for it.
  std::string root;
  // The current directory as components below the root.
  std::vector<std::string> base;
  // Spellings remembered for files to be created.
  std::vector<SpellingRule> spellings;
  // The listings of the run, or none: every name is looked for afresh.
  DirectoryListings* listings = nullptr;
};

// A path text taken apart.
struct PathText {
  bool absolute = false;                // began with a separator (after the drive)
  std::vector<std::string> components;  // non-empty components in order
};

// Splits a path text at "\" and "/", dropping a leading drive "X:".
PathText splitPathText(const std::string& text);

// The name a component stands for: a trailing full stop (or several) dropped
// unless that would leave nothing; "." and ".." unchanged.
std::string componentName(const std::string& component);

// The name a file to be created under `name` takes when a spelling rule
// applies: the first rule whose programName begins `name` by the case
// table (the longest such rule wins) gives its userSpelling for that part,
// and the rest of `name` in lower case when userSpelling has no upper-case
// letter, as written otherwise. Returns `name` when no rule applies.
std::string applySpelling(const std::string& name, const std::vector<SpellingRule>& rules);

// The host path a text names now (see the head of this file). Never fails:
// components that do not exist keep the text's spelling.
std::string resolvePath(const std::string& text, const PathContext& context);

// The host directory holding what the text names, and the text's last
// component as written (the pattern of a search; "" when the text ends in a
// separator or names the root).
void resolveDirectoryPart(const std::string& text, const PathContext& context,
                          std::string& directory, std::string& lastComponent);

// The base components for a host directory below a root ("/srv/x" below
// "" is {"srv", "x"}); empty when the directory is not below the root.
std::vector<std::string> componentsBelow(const std::string& root, const std::string& directory);

// True when a name matches a pattern in which "*" stands for any run of
// characters, compared by the CP437 case table.
bool matchesPattern(const std::string& name, const std::string& pattern);

// The CP437 lower-case form of a text: A..Z and the eight upper-case letters
// of the case table (Ä Ö Ü É Å Ç Æ Ñ) turned to their small forms.
std::string cp437ToLower(const std::string& text);

}  // namespace zelk

#endif  // ZELK_HOST_PATHS_H_
