// valdor: the morph program.  The command line is
//   valdor [options] image1 image2 nb_images save_file [grille_file]
#include <cstdio>
#include <string>
#include <vector>

#include "platform/standard_options.h"
#include "valdor/app/morph_driver.h"
#include "valdor/app/valdor_options.h"
#include "valdor/shell/shell_state.h"
#include "valdor/shell/startup_screens.h"

int main(int argc, char** argv) {
  switch (platform::standardOption(argc, argv)) {
    case platform::StandardOption::kHelp:
      morph::writeHelpText();
      return 0;
    case platform::StandardOption::kVersion:
      std::fputs(platform::versionLine("valdor").c_str(), stdout);
      return 0;
    case platform::StandardOption::kNone:
      break;
  }
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  morph::ShellState shell;
  // A run draws nothing that no window shows.
  shell.display.drawUnseen = false;
  return morph::runMorphProgramToExit(args, shell);
}
