// framlet's command line: the usage pages, the argument scan and the
// completion of the run settings.
#pragma once

#include <string>
#include <vector>

#include "framlet/app/input_list.h"
#include "framlet/app/run_settings.h"

namespace flc {

// The banner: a newline, the title, the maker's notice, an empty line.
void ShowBanner();

// Banner, usage, a key, notes, another key.  The caller ends with status 1.
void ShowUsagePages();

// The same texts with no wait, for --help: banner, usage, notes.
void ShowHelp();

// `arguments` are the command-line words after the program name.  Input
// names go to the input list as they come; every bad switch is fatal.
void ScanArguments(RunSettings& settings, InputList& inputs,
                   const std::vector<std::string>& arguments);

// Defaults and checks, after the scan and the script; fatal on the first
// setting that cannot be used.  The settings are final from here on.
void CompleteSettings(RunSettings& settings, const InputList& inputs);

}  // namespace flc
