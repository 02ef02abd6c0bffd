// framlet: GIF or TGA frames in, one FLC animation out.
#include <string>
#include <vector>

#include "flcbuild/front/arguments.h"
#include "flcbuild/front/input_list.h"
#include "flcbuild/front/pipeline.h"
#include "flcbuild/front/run_settings.h"
#include "flcbuild/front/script_file.h"

namespace {
constexpr int kUsageExitStatus = 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    flc::ShowUsagePages();
    return kUsageExitStatus;
  }
  flc::RunSettings settings;
  flc::InputList inputs;
  flc::ScanArguments(settings, inputs, std::vector<std::string>(argv + 1, argv + argc));
  // The script comes after the whole command line: its keywords overwrite
  // switches and its frames follow the command line's.
  if (!settings.script_file.empty()) flc::ReadScript(settings, inputs, settings.script_file);
  flc::CompleteSettings(settings, inputs);
  return flc::RunBuild(settings, inputs);
}
