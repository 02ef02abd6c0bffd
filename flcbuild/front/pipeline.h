// framlet's build: from the completed run settings and the input list to the
// finished animation.
#pragma once

#include "flcbuild/front/input_list.h"
#include "flcbuild/front/run_settings.h"

namespace flc {

// Runs once the settings are complete: the start, the visit passes and the
// finish, which releases every tracked file and block.  Returns the exit
// status of a finished build (0); every failure on the way is fatal.
int RunBuild(RunSettings& settings, InputList& inputs);

}  // namespace flc
