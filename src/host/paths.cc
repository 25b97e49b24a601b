/*
 * Turns a path text into a host path one component at a time, on a stack that starts empty for an
 * absolute text and as the context's base for a relative one. Each component is looked up in the
 * directory the stack spells so far, with fresh system calls or, when the context carries a
 * DirectoryListings, through sorted listings kept between calls. That class also remembers
 * resolved directory texts, with marks naming the listings and generations they rest on. A
 * relisting or a change of names gives a listing a new generation, and giving one up raises a
 * counter, so stale results show by comparing numbers.
 */
#include "host/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "host/cp437.h"

namespace zelk {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Covers the same letters that cp437Lower changes. applySpelling decides with this test whether to
// lower a name's rest, so a letter added to one function belongs in the other too.
bool isCp437UpperLetter(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  switch (c) {
    case 0x8E:  // Ä
    case 0x99:  // Ö
    case 0x9A:  // Ü
    case 0x90:  // É
    case 0x8F:  // Å
    case 0x80:  // Ç
    case 0x92:  // Æ
    case 0xA5:  // Ñ
      return true;
    default:
      return false;
  }
}

unsigned char cp437Lower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  switch (c) {
    case 0x8E:
      return 0x84;  // Ä ä
    case 0x99:
      return 0x94;  // Ö ö
    case 0x9A:
      return 0x81;  // Ü ü
    case 0x90:
      return 0x82;  // É é
    case 0x8F:
      return 0x86;  // Å å
    case 0x80:
      return 0x87;  // Ç ç
    case 0x92:
      return 0x91;  // Æ æ
    case 0xA5:
      return 0xA4;  // Ñ ñ
    default:
      return c;
  }
}

std::string hostPathOf(const std::string& root, const std::vector<std::string>& stack) {
  // An empty root with an empty stack has to give "/", as "" names no directory that could be
  // opened. With {"srv", "x"} the same root gives "/srv/x".
  if (stack.empty()) return root.empty() ? "/" : root;
  std::string out = root;
  for (const std::string& c : stack) {
    out += '/';
    out += c;
  }
  return out;
}

std::string joinHost(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// lstat does not follow links, so a symbolic link counts as an entry even when its target is
// missing, just as a directory listing would show it.
bool entryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The first entry of the directory (sorted by bytes) equal to the name by
// the case table; "" when there is none or the directory cannot be read.
std::string findNoCase(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return "";
  std::vector<std::string> matches;
  while (struct dirent* e = ::readdir(dir)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // An entry is compared both by its bytes on disk and in the form programName gives it, so a
    // name matches in either spelling.
    if (cp437EqualNoCase(entry, name) || cp437EqualNoCase(programName(entry), name))
      matches.push_back(entry);
  }
  ::closedir(dir);
  if (matches.empty()) return "";
  // readdir promises no order; taking the smallest match makes the choice repeatable and the same
  // as the one byUpper holds.
  return *std::min_element(matches.begin(), matches.end());
}

// The entry of the directory the name stands for, or "", looked up afresh.
std::string findAfresh(const std::string& directory, const std::string& name) {
  // The order of tries is the one choose uses on a listing, so both ways agree. The two exact
  // tries come first because they need no reading of the directory.
  if (entryExists(joinHost(directory, name))) return name;
  if (hostName(name) != name && entryExists(joinHost(directory, hostName(name))))
    return hostName(name);
  return findNoCase(directory, name);
}

// The last component of a path text in the host directory it lies in.
std::string resolveLast(const std::string& directory, const std::string& component,
                        const PathContext& context) {
  const std::string name = componentName(component);
  const std::string found = context.listings ? context.listings->find(directory, name, true)
                                             : findAfresh(directory, name);
  if (!found.empty()) return found;
  // The spelling rules see the component with its full stop, since a rule for "NODELIST." would
  // not match "NODELIST". The stop is dropped afterwards: "NODELIST." becomes "nodelist." and then
  // "nodelist".
  return hostName(componentName(applySpelling(component, context.spellings)));
}

// What a resolution of directories rested on: the listing each one was
// found in; `whole` is cleared when one was not found in a listing.
struct Walk {
  std::vector<DirectoryListings::Mark> marks;
  // A directory that was not found has no entry whose change could show the result to be stale, so
  // such a walk must not be remembered: another program may create the directory later.
  bool whole = true;
};

// No component of the text resolved is the path's last one.
constexpr size_t kNoLastComponent = SIZE_MAX;

// Resolves the first `count` components of a split text; the one at
// `lastIndex` is the path's last component. A `walk` learns what the
// directories on the way were found in.
std::string resolveParts(const PathText& parts, size_t count, size_t lastIndex,
                         const PathContext& context, Walk* walk = nullptr) {
  std::vector<std::string> stack;
  if (!parts.absolute) stack = context.base;
  for (size_t i = 0; i < count; ++i) {
    const std::string& component = parts.components[i];
    if (component == ".") continue;
    if (component == "..") {
      // At the root the stack is empty and ".." does nothing, so "\..\..\NL" resolves like "\NL".
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    const std::string directory = hostPathOf(context.root, stack);
    if (i == lastIndex) {
      stack.push_back(resolveLast(directory, component, context));
      continue;
    }
    const std::string name = componentName(component);
    const std::string found = context.listings ? context.listings->find(directory, name, false)
                                               : findAfresh(directory, name);
    if (walk) {
      // The mark is taken after find, which may have listed the directory anew and given it a new
      // generation.
      const DirectoryListings::Mark mark = found.empty() || !context.listings
                                               ? DirectoryListings::Mark{}
                                               : context.listings->markOf(directory);
      if (mark.listing)
        walk->marks.push_back(mark);
      else
        walk->whole = false;
    }
    // A missing directory does not stop the walk. Lookups below it find nothing either, so
    // "\MISSING\Sub\F" comes out as "MISSING/Sub/F" below the root.
    stack.push_back(found.empty() ? hostName(name) : found);
  }
  return hostPathOf(context.root, stack);
}

std::string resolveParts(const PathText& parts, size_t count, const PathContext& context) {
  // With no components the subtraction wraps round to the largest size_t, which does no harm
  // because count is then 0 and the loop does not run.
  return resolveParts(parts, count, parts.components.size() - 1, context);
}

}  // namespace

std::string DirectoryListings::choose(const Listing& listing, const std::string& name) {
  const std::vector<std::string>& names = listing.names;
  // binary_search relies on names being sorted by bytes; list sorts them, and added and removed
  // keep them so.
  if (std::binary_search(names.begin(), names.end(), name)) return name;
  const std::string host = hostName(name);
  if (host != name && std::binary_search(names.begin(), names.end(), host)) return host;
  const auto it = listing.byUpper.find(cp437ToUpper(name));
  return it == listing.byUpper.end() ? std::string() : it->second;
}

bool DirectoryListings::timesOf(const std::string& directory, Times& times) {
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0) return false;
  times.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  times.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

bool DirectoryListings::list(const std::string& directory, Listing& listing) {
  listing = Listing();
  // Taken before the entries are read: a change while they are read makes
  // the next look list them again.
  if (!timesOf(directory, listing.times)) listing.times = Times();
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return false;
  while (struct dirent* e = ::readdir(dir)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    listing.names.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(listing.names.begin(), listing.names.end());
  // In sorted order, so each upper-case form keeps its first entry.
  for (const std::string& entry : listing.names)
    for (const std::string& key : keysOf(entry)) listing.byUpper.emplace(key, entry);
  return true;
}

void DirectoryListings::changedByUs(const std::string& directory, Listing& listing) {
  // Times that cannot be read become zero, which find takes as unknown, so the next name not found
  // leads to a new listing.
  if (!timesOf(directory, listing.times)) listing.times = Times();
}

std::string DirectoryListings::find(const std::string& directory, const std::string& name,
                                    bool last) {
  // Called before listings_ is searched, so that entries the callback reports through added or
  // removed are already in the listing used below.
  if (beforeLooking) beforeLooking(directory);
  auto it = listings_.find(directory);
  if (it != listings_.end()) {
    const std::string found = choose(it->second, name);
    if (!found.empty() && (!last || entryExists(joinHost(directory, found)))) return found;
    Times now;
    // Unknown times, held as zero, never vouch for a missing name. A name that was listed but has
    // since gone does not pass this test and goes on to a new listing.
    if (found.empty() && it->second.times != Times() && timesOf(directory, now) &&
        now == it->second.times)
      return std::string();
  }
  Listing fresh;
  if (!list(directory, fresh)) {
    if (it != listings_.end()) {
      // Marks hold plain pointers to listings, and this one now dangles. Raising erasures_ makes
      // resolvedDirectory reject all results remembered so far before it follows any mark.
      listings_.erase(it);
      ++erasures_;
    }
    return std::string();
  }
  const std::string found = choose(fresh, name);
  fresh.generation = ++generations_;
  // Assigning to a key already present reuses its map node, so older marks still point at a live
  // listing and see the new generation.
  listings_[directory] = std::move(fresh);
  return found;
}

std::array<std::string, 2> DirectoryListings::keysOf(const std::string& entry) {
  return {cp437ToUpper(entry), cp437ToUpper(programName(entry))};
}

DirectoryListings::Mark DirectoryListings::markOf(const std::string& directory) const {
  const auto it = listings_.find(directory);
  if (it == listings_.end()) return Mark{};
  // Map nodes do not move when others are inserted, so the pointer holds until this listing is
  // erased.
  return Mark{&it->second, it->second.generation};
}

const std::string* DirectoryListings::resolvedDirectory(
    const std::string& text, const std::vector<std::string>& base) const {
  const auto it = resolved_.find(text);
  if (it == resolved_.end()) return nullptr;
  const Resolved& resolved = it->second;
  // The erasure count must be compared before the loop below follows the marks, as they may point
  // to erased listings. The root is not compared, so one DirectoryListings has to serve a single
  // root.
  if (resolved.erasures != erasures_ || (!resolved.absolute && resolved.base != base))
    return nullptr;
  for (const Mark& mark : resolved.marks)
    if (static_cast<const Listing*>(mark.listing)->generation != mark.generation) return nullptr;
  return &resolved.directory;
}

void DirectoryListings::rememberResolved(const std::string& text, bool absolute,
                                         const std::vector<std::string>& base,
                                         std::string directory, std::vector<Mark> marks) {
  // There is one slot for each text: the same relative text resolved from a second base replaces
  // the result of the first.
  Resolved& resolved = resolved_[text];
  resolved.absolute = absolute;
  resolved.base = absolute ? std::vector<std::string>() : base;
  resolved.directory = std::move(directory);
  resolved.marks = std::move(marks);
  resolved.erasures = erasures_;
}

DirectoryListings::Listing* DirectoryListings::listingOf(const std::string& hostPath,
                                                         std::string& directory,
                                                         std::string& entry) {
  const size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return nullptr;
  // "/srv/in/a" gives "/srv/in" and "a"; "/a" gives "/" and "a". The directory has to be spelt
  // exactly as it was passed to find, because it is the key in listings_.
  directory = slash == 0 ? "/" : hostPath.substr(0, slash);
  const auto it = listings_.find(directory);
  if (it == listings_.end()) return nullptr;
  entry = hostPath.substr(slash + 1);
  return &it->second;
}

void DirectoryListings::added(const std::string& hostPath) {
  std::string directory, entry;
  Listing* listing = listingOf(hostPath, directory, entry);
  if (!listing) return;
  std::vector<std::string>& names = listing->names;
  const auto at = std::lower_bound(names.begin(), names.end(), entry);
  // A file put in place over a listed name changes no names, so the generation stays and
  // remembered directories remain valid; only the times are taken again.
  if (at == names.end() || *at != entry) {
    names.insert(at, entry);
    listing->generation = ++generations_;
    for (const std::string& key : keysOf(entry)) {
      auto known = listing->byUpper.find(key);
      if (known == listing->byUpper.end())
        listing->byUpper.emplace(key, entry);
      else if (entry < known->second)
        known->second = entry;
    }
  }
  changedByUs(directory, *listing);
}

void DirectoryListings::removed(const std::string& hostPath) {
  std::string directory, entry;
  Listing* listing = listingOf(hostPath, directory, entry);
  if (!listing) return;
  std::vector<std::string>& names = listing->names;
  const auto at = std::lower_bound(names.begin(), names.end(), entry);
  if (at != names.end() && *at == entry) {
    names.erase(at);
    listing->generation = ++generations_;
    // Each upper-case form it stood for goes to the first entry left that
    // has it.
    for (const std::string& key : keysOf(entry)) {
      auto known = listing->byUpper.find(key);
      // When another entry stands for this form, removing this one changes nothing. This also
      // covers an entry whose two forms are equal, as the first turn has already dealt with the
      // form.
      if (known == listing->byUpper.end() || known->second != entry) continue;
      listing->byUpper.erase(known);
      // Names are sorted, so the first match is the right successor: with "DUP", "Dup" and "dUP"
      // listed, removing "DUP" hands the form to "Dup".
      for (const std::string& other : names) {
        const std::array<std::string, 2> keys = keysOf(other);
        if (keys[0] == key || keys[1] == key) {
          listing->byUpper.emplace(key, other);
          break;
        }
      }
    }
  }
  changedByUs(directory, *listing);
}

PathText splitPathText(const std::string& text) {
  PathText out;
  size_t i = 0;
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
    i = 2;
  // Tested after the drive is skipped, so "C:\FIDO" is absolute while "d:FIDO" is relative to the
  // base, whatever the drive letter.
  if (i < text.size() && isSeparator(text[i])) out.absolute = true;
  std::string current;
  for (; i < text.size(); ++i) {
    if (isSeparator(text[i])) {
      // Empty pieces are dropped, so "FIDO//IN\" gives just "FIDO" and "IN".
      if (!current.empty()) out.components.push_back(current);
      current.clear();
    } else {
      current.push_back(text[i]);
    }
  }
  if (!current.empty()) out.components.push_back(current);
  return out;
}

std::string componentName(const std::string& component) {
  if (component == "." || component == "..") return component;
  size_t end = component.size();
  while (end > 0 && component[end - 1] == '.') --end;
  // A component of full stops alone, such as "...", would become empty and is kept whole.
  if (end == 0) return component;
  return component.substr(0, end);
}

std::string applySpelling(const std::string& name, const std::vector<SpellingRule>& rules) {
  const SpellingRule* best = nullptr;
  for (const SpellingRule& rule : rules) {
    // An empty programName would be a prefix of every name, so such a rule is passed over.
    if (rule.programName.empty() || rule.programName.size() > name.size()) continue;
    // Only a name as the program spelt it (upper case) takes the user's
    // spelling; a name the user wrote himself keeps his.
    if (name.compare(0, rule.programName.size(), rule.programName) != 0) continue;
    // Only a strictly longer rule replaces the best one, so of two equally long matches the
    // earlier in the list wins.
    if (!best || rule.programName.size() > best->programName.size()) best = &rule;
  }
  if (!best) return name;
  std::string rest = name.substr(best->programName.size());
  bool userHasUpper = std::any_of(best->userSpelling.begin(), best->userSpelling.end(), [](char c) {
    return isCp437UpperLetter(static_cast<unsigned char>(c));
  });
  // For "NODELIST.Z53" the spelling "nodelist." gives "nodelist.z53", while "NodeList." gives
  // "NodeList.Z53".
  return best->userSpelling + (userHasUpper ? rest : cp437ToLower(rest));
}

std::string resolvePath(const std::string& text, const PathContext& context) {
  // With the run's listings, the directories of the text are resolved
  // once for as long as what they were found in stays as it was; only
  // the last component is looked up each time.
  const size_t separator = text.find_last_of("\\/");
  if (context.listings && separator != std::string::npos) {
    const std::string last = text.substr(separator + 1);
    // An empty last part, "." and ".." are no names to look up in a directory; these texts go
    // through the full walk below.
    if (!last.empty() && last != "." && last != "..") {
      // The separator stays with the directories: for "\X" this gives "\", which is absolute,
      // where "" would mean the base directory.
      const std::string directories = text.substr(0, separator + 1);
      std::string resolved;
      const std::string* directory = context.listings->resolvedDirectory(directories, context.base);
      if (!directory) {
        const PathText parts = splitPathText(directories);
        Walk walk;
        // Here every component is a directory on the way, so none gets the user spellings or the
        // check that it still exists.
        resolved = resolveParts(parts, parts.components.size(), kNoLastComponent, context, &walk);
        if (walk.whole)
          context.listings->rememberResolved(directories, parts.absolute, context.base, resolved,
                                             walk.marks);
        directory = &resolved;
      }
      return joinHost(*directory, resolveLast(*directory, last, context));
    }
  }
  PathText parts = splitPathText(text);
  return resolveParts(parts, parts.components.size(), context);
}

void resolveDirectoryPart(const std::string& text, const PathContext& context,
                          std::string& directory, std::string& lastComponent) {
  PathText parts = splitPathText(text);
  bool endsInSeparator = !text.empty() && isSeparator(text.back());
  // The test for no components comes first because back() must not be called on an empty vector.
  if (parts.components.empty() || endsInSeparator || parts.components.back() == "." ||
      parts.components.back() == "..") {
    directory = resolveParts(parts, parts.components.size(), context);
    lastComponent.clear();
    return;
  }
  // The count stops one short of the last index, so the components resolved are all treated as
  // directories. The last one is handed back untouched, since it may be a pattern such as "*.UPD".
  directory = resolveParts(parts, parts.components.size() - 1, context);
  lastComponent = parts.components.back();
}

std::vector<std::string> componentsBelow(const std::string& root, const std::string& directory) {
  std::vector<std::string> out;
  std::string rest;
  if (root.empty()) {
    rest = directory;
  } else {
    if (directory.compare(0, root.size(), root) != 0) return out;
    // A common prefix is not enough: "/tmp/rx/a" begins with "/tmp/r" but is not below it. The
    // root must have no trailing slash, or this test would turn away directories that are below
    // it.
    if (directory.size() > root.size() && directory[root.size()] != '/') return out;
    rest = directory.substr(root.size());
  }
  std::string current;
  for (char c : rest) {
    if (c == '/') {
      if (!current.empty() && current != ".") out.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty() && current != ".") out.push_back(current);
  return out;
}

// Only "*" is special; a "?" matches just itself. The full stop has to be there as well, so
// "NODELIST" does not match "NODELIST.*".
bool matchesPattern(const std::string& name, const std::string& pattern) {
  const std::string n = cp437ToUpper(programName(name));
  const std::string p = cp437ToUpper(pattern);
  size_t ni = 0, pi = 0;
  size_t starP = std::string::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && p[pi] == n[ni]) {
      ++pi;
      ++ni;
    } else if (starP != std::string::npos) {
      // On a mismatch the latest star takes one character more and matching resumes behind it. For
      // "ABXBC" and "A*B*C" the second star first takes nothing, then "X", then "XB", after which
      // "C" fits. Earlier stars need no second try, as the latest one can take up whatever they
      // would.
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Works byte by byte and expects CP437. UTF-8 text would be damaged: the bytes C3 80 (À) would
// become C3 87 (Ç).
std::string cp437ToLower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(cp437Lower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace zelk
