// The two options every Linux program answers, whatever its own command line
// looks like: --help and --version, each as the only argument, so that a file
// that happens to be called "--help" can still be named among others.
#pragma once

#include <string>

namespace platform {

enum class StandardOption { kNone, kHelp, kVersion };

StandardOption standardOption(int argc, const char* const* argv);

// "PROGRAM (morph suite) VERSION" and a newline.
std::string versionLine(const char* program);

}  // namespace platform
