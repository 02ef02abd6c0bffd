// framlet's input list: the frame names in animation order.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace flc {

constexpr int kMaxInputFiles = 2048;
// A list file naming itself would otherwise recurse until the stack runs out.
constexpr int kMaxListNesting = 16;
// A list too deep is skipped and its enclosing lists go on, so a list naming
// itself several times would open files exponentially often: one expansion
// opens at most this many before it stops as a list nested too deeply.
constexpr int kMaxListOpens = kMaxInputFiles * kMaxListNesting;

// One folder's files by their names in upper case, read once per run: a
// name without wildcards that is not there as typed is looked up here, so a
// long list of names costs one listing per folder, not one per name.
struct FolderIndex {
  bool listed = false;  // false: the folder could not be listed
  std::unordered_multimap<std::string, std::string> by_folded_name;
};

struct InputList {
  // Stored as directory part (as given, "." when there was none), '/', and
  // the entry name exactly as the listing reported it.  Never shrinks.
  std::vector<std::string> input_files;
  // Matching names that found the list full.
  int left_out = 0;
  // Keyed by the folder's path as listed.
  std::unordered_map<std::string, FolderIndex> folders;
  // The names given, as they were tried (with their default extension; a
  // list file that could not be read says so), for the message of a run
  // that found no frame: the first kTriedNamesKept, and how many in all.
  std::vector<std::string> tried_names;
  int tried_count = 0;
};

constexpr int kTriedNamesKept = 5;

// "nothing found for a.gif, frames/f?.tga, @list.lst (cannot be read)": what
// the names given came to, for "no input file(s)"; empty when none was given.
std::string DescribeTriedNames(const InputList& list);

enum class AddInputResult {
  kAdded,           // done, possibly having added nothing
  kListFileFailed,  // a list file could not be opened (or the nesting ran away)
  kDirectoryFailed,
  kListFull,
  kOutOfMemory,
};

// Expands one name (a list file "@path", a wildcard pattern or a plain name,
// given `extension` when its last component has none) and appends the
// matches.  Prints nothing except the warning for lists nested too deeply;
// such a list is skipped and the lists around it go on.
AddInputResult AddInputFiles(InputList& list, const std::string& name, const char* extension);

// Whole name against whole pattern: '*' any run, '?' one character, ASCII
// letters without regard to case.
bool MatchWildcard(const std::string& pattern, const std::string& name);

// Appends "." + extension when the last path component (after the last '\'
// or '/') holds no '.'; "frame." counts as having one.
void AddDefaultExtension(std::string& name, const char* extension);

}  // namespace flc
