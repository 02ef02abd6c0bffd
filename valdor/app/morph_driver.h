// valdor's whole run: checks and arguments, fonts, display, title and
// language screens, photographs and grids, the editing loop, the grid save,
// the frames and the exit screen.  The run is a function of its arguments and
// a shell, returning the exit code, so a test can run it whole on scripted
// events; a run-time stop leaves it as a thrown RuntimeStop.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "valdor/app/valdor_options.h"
#include "valdor/engine/grid_file.h"
#include "valdor/engine/photo_input.h"
#include "valdor/engine/photo_store.h"
#include "valdor/engine/quad_fill.h"
#include "valdor/shell/shell_state.h"
#include "valdor/shell/startup_screens.h"

namespace morph {

constexpr int kMaxFrameCount = 2048;
constexpr const char* kDefaultGridFile = "save.gri";

// The program state that lives for the whole run.
struct MorphProgram {
  std::uint8_t language = kEnglish;
  std::string firstPhotoName;   // argument 1, or argument 1 + ".tga" (photoPath)
  std::string secondPhotoName;  // argument 2 likewise
  std::string firstPhotoShown;  // the names messages give (photoShownName)
  std::string secondPhotoShown;
  int frameCount = 0;        // argument 3, 1..2048
  std::string saveName;      // argument 4, prefix of every output file
  std::string gridFileName;  // argument 5 + ".gri" with exactly five arguments
  bool gridFromFile = false;
  std::uint8_t outputMode = 2;
  std::uint8_t highQuality = 0;
  double elapsedSeconds = 0;
  GridPair grids{};
  StoreHandle firstPhoto = 0;
  StoreHandle secondPhoto = 0;
  std::vector<std::uint8_t> greenPlane;  // the blue plane is the calculation display
  std::vector<std::uint8_t> redPlane;
  EdgeTable edges{};    // one for the whole run, zeroed at its start
  int threadCount = 0;  // frames computed side by side; 0: one per CPU the process may use
  ShellFonts fonts;
  ValdorOptions options;  // what came before the positional arguments
  // The photographs as read before the screens, and what the run works from.
  std::array<bool, kStoredSide> photoOpened{};
  PhotoSetup photos;
};

// Argument 3 as a number: leading blanks, a sign and the
// "$" hexadecimal form, nothing after the digits.  A number outside 1..2048
// is refused with its own message, anything else as not a number.
enum class FrameCount { kOk, kNotANumber, kOutOfRange };
FrameCount parseFrameCount(const std::string& text, int& count);

// `args` are the command-line arguments after the program name.
int runMorphProgram(const std::vector<std::string>& args, ShellState& shell, MorphProgram& program);
int runMorphProgram(const std::vector<std::string>& args, ShellState& shell);

// The run as the program ends it: the window closed, the terminal given back
// and the output flushed, a run-time stop (from any thread) turned into its
// lines on standard error and its exit status.  Returns the exit status.
int runMorphProgramToExit(const std::vector<std::string>& args, ShellState& shell);
int runMorphProgramToExit(const std::vector<std::string>& args, ShellState& shell,
                          MorphProgram& program);

}  // namespace morph
