// framlet's input list: the frame names in animation order.
#pragma once

#include <string>
#include <vector>

namespace flc {

constexpr int kMaxInputFiles = 2048;
// A list file naming itself would otherwise recurse until the stack runs out.
constexpr int kMaxListNesting = 16;

struct InputList {
  // Stored as directory part (as given, "." when there was none), '/', and
  // the entry name exactly as the listing reported it.  Never shrinks.
  std::vector<std::string> input_files;
};

enum AddInputResult : int {
  kInputAdded = 0,          // done, possibly having added nothing
  kInputListFileFailed = 1, // a list file could not be opened (or nested too deep)
  kInputDirectoryFailed = 2,
  kInputListFull = 3,
  kInputOutOfMemory = 4,
};

// Expands one name (a list file "@path", a wildcard pattern or a plain name,
// given `extension` when its last component has none) and appends the
// matches.  Prints nothing except the warning for lists nested too deeply.
int AddInputFiles(InputList& list, const std::string& name, const char* extension);

// Whole name against whole pattern: '*' any run, '?' one character, ASCII
// letters without regard to case.
bool MatchWildcard(const std::string& pattern, const std::string& name);

// Appends "." + extension when the last path component (after the last '\'
// or '/') holds no '.'; "frame." counts as having one.
void AddDefaultExtension(std::string& name, const char* extension);

}  // namespace flc
