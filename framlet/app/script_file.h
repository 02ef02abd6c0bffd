// framlet's script file: sections of KEYWORD = value lines that overwrite the
// run settings, add frames ([FRAMES] FILE) and text items ([TEXT_OVERLAYS]).
#pragma once

#include <cstdio>
#include <string>

#include "framlet/app/input_list.h"
#include "framlet/app/run_settings.h"

namespace flc {

// Reads the whole script at `path`; every problem is fatal at the first bad
// line.  The TV type is reset first, so with a script it comes only from the
// script's TYPE.
void ReadScript(RunSettings& settings, InputList& inputs, const std::string& path);

// The same over a stream already open (a file, or bytes in memory); the
// caller closes it.
void ReadScriptFrom(RunSettings& settings, InputList& inputs, std::FILE* file);

}  // namespace flc
