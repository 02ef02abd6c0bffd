/*
 * Turns the names a user gives into the paths held in an InputList. Each name goes through expand,
 * which either hands an "@" name to addFromListFile, whose lines come back to expand one by one,
 * or splits off the folder and collects matching entries by pattern or by exact name. Matches are
 * appended through addMatch, which enforces the size limit. The folder indexes and the tried names
 * live in the InputList and so carry over between calls, while the limits on nested lists live in
 * an Expansion made afresh for each call.
 */
#include "framlet/app/input_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "framlet/core/tracked.h"
#include "platform/dirlist.h"
#include "platform/text_file.h"

namespace flc {

namespace {

// List-file lines are read in pieces of this size, each piece taken as a line.
constexpr int kListLineBuffer = 512;
constexpr char kListWordBreaks[] = " \t\n\r";

// Only a to z change, whatever the locale. Other bytes, such as those of accented letters in
// UTF-8, pass through and must match exactly.
char foldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string foldedName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = foldCase(c);
  return folded;
}

bool hasWildcards(const std::string& pattern) {
  return pattern.find_first_of("*?") != std::string::npos;
}

// Appends one match, or counts it when the list is already full.
AddInputResult addMatch(InputList& list, const std::string& directory, const std::string& entry) {
  if (list.input_files.size() >= kMaxInputFiles) {
    ++list.left_out;
    return AddInputResult::kListFull;
  }
  list.input_files.push_back(directory + '/' + entry);
  return AddInputResult::kAdded;
}

const FolderIndex& indexFolder(InputList& list, const std::string& listed) {
  const auto known = list.folders.find(listed);
  if (known != list.folders.end()) return known->second;
  // The entry is made before the folder is opened, so a folder that cannot be listed is remembered
  // too and is not tried again. References into an unordered_map survive later insertions, so the
  // returned index stays valid as other folders are added.
  FolderIndex& index = list.folders[listed];
  platform::DirListing listing;
  index.listed = platform::openDirectory(listing, listed);
  std::string entry;
  while (platform::readDirectoryEntry(listing, entry))
    index.by_folded_name.emplace(foldedName(entry), entry);
  platform::closeDirectory(listing);
  return index;
}

// A name without wildcards: the file as typed when it is there, otherwise
// every file of the folder whose name differs from it only in case.
AddInputResult addLiteral(InputList& list, const std::string& listed, const std::string& name,
                          std::vector<std::string>& found) {
  // With Frame.gif and frame.gif both present, "frame.gif" finds just itself, while "FRAME.GIF"
  // finds both through the index.
  if (platform::isFileInFolder(listed, name)) {
    found.push_back(name);
    return AddInputResult::kAdded;
  }
  const FolderIndex& index = indexFolder(list, listed);
  if (!index.listed) return AddInputResult::kDirectoryFailed;
  const auto [begin, end] = index.by_folded_name.equal_range(foldedName(name));
  for (auto it = begin; it != end; ++it) found.push_back(it->second);
  return AddInputResult::kAdded;
}

AddInputResult addPattern(const std::string& listed, const std::string& pattern,
                          std::vector<std::string>& found) {
  platform::DirListing listing;
  if (!platform::openDirectory(listing, listed)) return AddInputResult::kDirectoryFailed;
  std::string entry;
  while (platform::readDirectoryEntry(listing, entry)) {
    if (MatchWildcard(pattern, entry)) found.push_back(entry);
  }
  platform::closeDirectory(listing);
  return AddInputResult::kAdded;
}

// What one top-level expansion keeps across its nested lists.
struct Expansion {
  const char* extension = nullptr;
  // Counts lists opened in total and never goes down when one closes, so it bounds the work of the
  // whole expansion; depth bounds the nesting.
  int list_opens = 0;
  std::unordered_set<std::string> reported_too_deep;  // each is warned about once
};

AddInputResult addFromListFile(InputList& list, Expansion& expansion, const std::string& path,
                               int depth);

AddInputResult expand(InputList& list, Expansion& expansion, const std::string& name, int depth) {
  const char* extension = expansion.extension;
  // Tested before any extension is added, so a list file is opened under exactly the name typed.
  if (!name.empty() && name[0] == '@')
    return addFromListFile(list, expansion, name.substr(1), depth + 1);

  // `directory` is what the stored path begins with, `listed` is what gets opened. They differ
  // only for a name in the root: "\frame.gif" leaves `directory` empty and lists "/", and addMatch
  // then stores "/frame.gif".
  std::string directory = ".";
  std::string pattern = name;
  std::string listed = ".";
  const auto separator = name.find_last_of("\\/");
  if (separator != std::string::npos) {
    directory = name.substr(0, separator);
    pattern = name.substr(separator + 1);
    // "\frame.gif" names the root folder.
    listed = directory.empty() ? "/" : directory;
  }
  // A bare "*" becomes "*.gif" when the extension is "gif", so it does not pick up the folder's
  // other files.
  AddDefaultExtension(pattern, extension);

  try {
    std::vector<std::string> found;
    const AddInputResult listedResult = hasWildcards(pattern)
                                            ? addPattern(listed, pattern, found)
                                            : addLiteral(list, listed, pattern, found);
    if (listedResult != AddInputResult::kAdded) return listedResult;
    // An index, not an iterator, because the appends below may reallocate the vector.
    const std::size_t first = list.input_files.size();
    AddInputResult result = AddInputResult::kAdded;
    // Goes on after the list is full, so that addMatch counts each remaining match in left_out.
    for (const std::string& entry : found) {
      if (addMatch(list, directory, entry) != AddInputResult::kAdded)
        result = AddInputResult::kListFull;
    }
    if (result != AddInputResult::kAdded) return result;
    // Sorts this name's matches alone, so names keep the order they were given in. The order is by
    // byte value: frame10.gif comes before frame2.gif.
    std::sort(list.input_files.begin() + static_cast<std::ptrdiff_t>(first),
              list.input_files.end());
    return AddInputResult::kAdded;
  } catch (const std::bad_alloc&) {
    return AddInputResult::kOutOfMemory;
  }
}

AddInputResult addFromListFile(InputList& list, Expansion& expansion, const std::string& path,
                               int depth) {
  const bool runaway = expansion.list_opens >= kMaxListOpens;
  // A list named on the command line has depth 1, so 16 nested lists are read and the 17th is
  // refused.
  if (depth > kMaxListNesting || runaway) {
    if (expansion.reported_too_deep.insert(path).second)
      Warning("list files nested too deeply: %s", path.c_str());
    // Only this list is skipped, unless the nesting has run away.
    return runaway ? AddInputResult::kListFileFailed : AddInputResult::kAdded;
  }
  std::FILE* file = TrackedOpen(path.c_str(), "r", false);
  if (!file) return AddInputResult::kListFileFailed;
  ++expansion.list_opens;
  std::string text;
  AddInputResult full = AddInputResult::kAdded;
  while (platform::readTextLine(file, text, kListLineBuffer - 1)) {
    const char* line = text.c_str();
    const char* start = line + std::strspn(line, kListWordBreaks);
    // Only the first word counts: "a.gif b.gif" adds a.gif alone.
    const std::size_t length = std::strcspn(start, kListWordBreaks);
    if (length == 0 || start[0] == '#' || start[0] == ';') continue;
    // The word is passed on as written, so a relative path is not resolved against the list file's
    // own folder.
    const AddInputResult result = expand(list, expansion, std::string(start, length), depth);
    // Once the list is full the rest is still read, so that the warning can
    // say how many names were left out.
    if (result == AddInputResult::kListFull) {
      full = result;
    } else if (result != AddInputResult::kAdded) {
      TrackedClose(file);
      return result;
    }
  }
  TrackedClose(file);
  return full;
}

}  // namespace

AddInputResult AddInputFiles(InputList& list, const std::string& name, const char* extension) {
  Expansion expansion;
  expansion.extension = extension;
  const AddInputResult result = expand(list, expansion, name, 0);
  // Counts names past the kept ones as well, which DescribeTriedNames needs: after seven names,
  // five are kept and the text ends in "and 2 more".
  if (list.tried_count++ < kTriedNamesKept) {
    std::string tried = name;
    if (tried.empty() || tried[0] != '@') AddDefaultExtension(tried, extension);
    if (result == AddInputResult::kListFileFailed) tried += " (cannot be read)";
    list.tried_names.push_back(tried);
  }
  return result;
}

std::string DescribeTriedNames(const InputList& list) {
  if (list.tried_names.empty()) return {};
  std::string text = "nothing found for ";
  for (std::size_t k = 0; k < list.tried_names.size(); ++k) {
    if (k > 0) text += ", ";
    text += list.tried_names[k];
  }
  if (list.tried_count > kTriedNamesKept)
    text += " and " + std::to_string(list.tried_count - kTriedNamesKept) + " more";
  return text;
}

bool MatchWildcard(const std::string& pattern, const std::string& name) {
  // Greedy match with one backtrack point: the last '*' seen.  Linear in
  // practice and never recursive, whatever the pattern holds.
  std::size_t p = 0, n = 0;
  // Retrying the last '*' is enough, since an earlier one gains nothing by taking more. For "*ab"
  // against "aab", the star first takes nothing, 'b' fails on the second 'a', the star then takes
  // one character and "ab" matches the rest.
  std::size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || foldCase(pattern[p]) == foldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over after trailing stars means the name was too short: "a*" matches "a", "a?"
  // does not.
  return p == pattern.size();
}

void AddDefaultExtension(std::string& name, const char* extension) {
  const auto dot = name.find_last_of('.');
  const auto separator = name.find_last_of("\\/");
  // A dot before the last separator belongs to a folder: in "v1.0/frame" the dot is at 2 and the
  // separator at 4, so the extension is still added.
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
    name += '.';
    name += extension;
  }
}

}  // namespace flc
