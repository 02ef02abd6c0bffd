/*
 * Matches a lone argument exactly against two options, and builds the version text.
 */
#include "platform/standard_options.h"

#include <string_view>

namespace platform {

StandardOption standardOption(int argc, const char* const* argv) {
  // argv[0] is the program, so 2 means one argument; "--help x" gives kNone.
  if (argc != 2) return StandardOption::kNone;
  const std::string_view only = argv[1];
  if (only == "--help") return StandardOption::kHelp;
  if (only == "--version") return StandardOption::kVersion;
  return StandardOption::kNone;
}

std::string versionLine(const char* program) {
  return std::string(program) + " (morph suite) " + SUITE_VERSION + "\n";
}

}  // namespace platform
