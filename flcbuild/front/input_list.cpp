/*
 * Turns a name from the caller into the paths of files that exist, appended to the shared list. A
 * name starting with '@' opens a list file whose entries go through the same expansion, so lists
 * can nest; any other name, plain or wildcard, is matched against a directory listing. A plain
 * name that matches nothing therefore adds nothing and still counts as success. The first failure
 * ends the whole expansion, and paths already appended stay.
 */
#include "flcbuild/front/input_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "flcbuild/front/tracked.h"
#include "platform/dirlist.h"

namespace flc {

namespace {

// List-file lines are read in pieces of this size, each piece taken as a line.
constexpr int kListLineBuffer = 512;
constexpr char kListWordBreaks[] = " \t\n\r";

char foldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int addFromListFile(InputList& list, const std::string& path, const char* extension, int depth);

// `depth` counts the list files open around this name: 0 from AddInputFiles, one more for each
// '@'.
int expand(InputList& list, const std::string& name, const char* extension, int depth) {
  if (!name.empty() && name[0] == '@') return addFromListFile(list, name.substr(1), extension, depth + 1);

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
  // Done after the split, so a dot in a folder name does not count. A bare "*" becomes "*.gif"
  // when the extension is "gif".
  AddDefaultExtension(pattern, extension);

  platform::DirListing listing;
  if (!platform::openDirectory(listing, listed)) return kInputDirectoryFailed;
  const std::size_t first = list.input_files.size();
  std::string entry;
  int result = kInputAdded;
  try {
    while (platform::readDirectoryEntry(listing, entry)) {
      if (!MatchWildcard(pattern, entry)) continue;
      if (list.input_files.size() >= kMaxInputFiles) {
        result = kInputListFull;
        break;
      }
      list.input_files.push_back(directory + '/' + entry);
    }
  } catch (const std::bad_alloc&) {
    // Caught here so that the listing is still closed below.
    result = kInputOutOfMemory;
  }
  platform::closeDirectory(listing);
  if (result != kInputAdded) return result;
  // Sorts only this name's matches, so earlier names keep their place. The order is by character:
  // "f10.gif" comes before "f2.gif".
  std::sort(list.input_files.begin() + static_cast<std::ptrdiff_t>(first), list.input_files.end());
  return kInputAdded;
}

int addFromListFile(InputList& list, const std::string& path, const char* extension, int depth) {
  if (depth > kMaxListNesting) {
    Warning("list files nested too deeply: %s", path.c_str());
    return kInputListFileFailed;
  }
  std::FILE* file = TrackedOpen(path.c_str(), "r", false);
  if (!file) return kInputListFileFailed;
  char line[kListLineBuffer];
  while (std::fgets(line, sizeof line, file)) {
    const char* start = line + std::strspn(line, kListWordBreaks);
    const std::size_t length = std::strcspn(start, kListWordBreaks);
    // Only the first word of a line is used, so a listed name cannot contain blanks.
    if (length == 0 || start[0] == '#' || start[0] == ';') continue;
    const int result = expand(list, std::string(start, length), extension, depth);
    if (result != kInputAdded) {
      TrackedClose(file);
      return result;
    }
  }
  TrackedClose(file);
  return kInputAdded;
}

}  // namespace

int AddInputFiles(InputList& list, const std::string& name, const char* extension) {
  return expand(list, name, extension, 0);
}

bool MatchWildcard(const std::string& pattern, const std::string& name) {
  // Greedy match with one backtrack point: the last '*' seen.  Linear in
  // practice and never recursive, whatever the pattern holds.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || foldCase(pattern[p]) == foldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      // Let the last '*' take one more character and retry: "*ab" on "aab" fails at the second
      // 'a', then matches from there.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so a leftover '?' or letter means no match.
  return p == pattern.size();
}

void AddDefaultExtension(std::string& name, const char* extension) {
  const auto dot = name.find_last_of('.');
  const auto separator = name.find_last_of("\\/");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
    name += '.';
    name += extension;
  }
}

}  // namespace flc
