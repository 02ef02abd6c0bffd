// valdor: the morph program.  The command line is exactly
//   valdor image1 image2 nb_images save_file [grille_file]
#include <cstdio>
#include <string>
#include <vector>

#include "morph/engine/morph_driver.h"
#include "morph/shell/shell_state.h"
#include "morph/shell/startup_screens.h"
#include "platform/standard_options.h"

int main(int argc, char** argv) {
  switch (platform::standardOption(argc, argv)) {
    case platform::StandardOption::kHelp:
      morph::writeUsageText();
      return 0;
    case platform::StandardOption::kVersion:
      std::fputs(platform::versionLine("valdor").c_str(), stdout);
      return 0;
    case platform::StandardOption::kNone: break;
  }
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Static: the run-time stops and the planned endings leave through exit,
  // and the window and terminal are given back by the stop cleanups.
  static morph::ShellState shell;
  morph::attachShellToStops(shell);
  morph::endProgram(morph::runMorphProgram(args, shell));
}
