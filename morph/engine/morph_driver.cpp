/*
 * Runs one morph from the command-line arguments to the exit screen. runMorphProgram checks the
 * arguments, brings up the screens, loads the photographs and grids, and hands over to
 * editingLoop, which polls the pointer until a key, a closed window or the exit item ends it.
 * Unless the user leaves there, the grids are saved and runCalculation makes either one
 * intermediate frame or the whole sequence. Settings and buffers travel in one MorphProgram, which
 * the editing changes and the calculation reads. Nonzero codes from the setup steps go back to the
 * caller, whereas a failed grid load or save ends in runtimeStop.
 */
#include "morph/engine/morph_driver.h"

#include <cctype>

#include "morph/engine/frame_compute.h"
#include "morph/engine/frame_sequence.h"
#include "morph/engine/runtime_stop.h"
#include "morph/shell/controls.h"
#include "morph/shell/editing_display.h"
#include "morph/shell/exit_screen.h"
#include "morph/shell/grid_editor.h"
#include "morph/shell/mouse_pointer.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memstore.h"

namespace morph {

namespace {

constexpr std::size_t kFewestArguments = 4;
constexpr std::size_t kArgumentsWithGridFile = 5;
constexpr const char* kNotANumberMessage = "The 3rd parameter should be numeric";
constexpr const char* kFrameCountMessage = "The 3rd parameter should be a number from 1 to 2048";
constexpr std::int16_t kPanelLogoX = 220;
constexpr std::int16_t kPanelLogoY = 220;
constexpr double kIntermediateWeight = 0.5;

// Screen zones of the editing loop.
constexpr int kPhotoBottom = 200;  // y <= 200 is over a photograph
constexpr int kLeftPhotoRight = 320;
constexpr int kZoneHeight = 13;
constexpr int kFramesItemY = 320;
constexpr int kIntermediateItemY = 340;
constexpr int kExitItemY = 360;
constexpr int kQualityItemY = 230;

// The store blocks and plane buffers go back on every ending that returns,
// also those the old program left to the operating system.
struct RunMemory {
  // Held by reference, so the program object must outlive this guard.
  MorphProgram& program;
  explicit RunMemory(MorphProgram& p) : program(p) {}
  ~RunMemory() { release(); }
  RunMemory(const RunMemory&) = delete;
  RunMemory& operator=(const RunMemory&) = delete;
  // Handles are zeroed once freed, so an explicit release followed by the destructor's frees no
  // block twice.
  void release() {
    for (StoreHandle* handle : {&program.firstPhoto, &program.secondPhoto}) {
      if (*handle != 0) platform::storeFree(*handle);
      *handle = 0;
    }
    program.greenPlane = {};
    program.redPlane = {};
  }
};

StoreHandle reservePhotoBlock() {
  const StoreHandle handle = platform::storeAllocate(kPhotoBlockKb);
  if (handle == 0) runtimeStop(platform::kDosOutOfMemory);
  return handle;
}

// Loads and shows one photograph; false after the failure has been reported.
bool loadAndShowPhoto(ShellState& shell, const MorphProgram& program, const std::string& name,
                      StoreHandle block, std::int16_t x) {
  if (!loadPhoto(name, block)) {
    // The editing screen is already up at this point, so text mode comes back before the error
    // line is written.
    setTextMode(shell);
    removePointerHandler(shell);
    platform::writeErrorLine(program.language == kFrench
                                 ? "Impossible d'ouvrir le fichier " + name + " !"
                                 : "File " + name + " not found !");
    return false;
  }
  showPhoto(shell, x, 0, block);
  return true;
}

void startGrids(ShellState& shell, MorphProgram& program) {
  if (program.gridFromFile) {
    loadGridFile(program.gridFileName, program.grids);
    drawGrid(shell, program.grids.left);
    drawGrid(shell, program.grids.right);
    return;
  }
  makeDefaultGrid(program.grids.left, 0, 0);
  drawGrid(shell, program.grids.left);
  makeDefaultGrid(program.grids.right, RIGHT_GRID_OFFSET, 0);
  drawGrid(shell, program.grids.right);
}

// Both edges belong to the zone: a top of 320 covers y 320 to 333, which stays clear of the next
// item at 340.
bool inZone(int y, int top) { return y >= top && y <= top + kZoneHeight; }

bool leftDown(ShellState& shell) { return (leftButtonState(shell) & kLeftDownNow) != 0; }

// kKey also stands for a closed window; the caller tells the two apart through closeRequested.
enum class EditingEnd { kKey, kExitItem };

// Reads the pointer afresh on each turn and lets its position pick the action. Over a photograph,
// editGrid gets the grid under the pointer first, the other grid second, and the offset that the
// first grid's x values carry. Below the photographs only the right half reacts.
EditingEnd editingLoop(ShellState& shell, MorphProgram& program) {
  GridPair& g = program.grids;
  for (;;) {
    int x = 0, y = 0;
    pointerPosition(shell, x, y);
    if (y <= kPhotoBottom) {
      if (x <= kLeftPhotoRight)
        editGrid(shell, g.left, g.right, 0);
      else
        editGrid(shell, g.right, g.left, RIGHT_GRID_OFFSET);
    } else if (x > kLeftPhotoRight) {
      // The zone test comes first, so this chain asks for the button state only while the pointer
      // is on an item.
      if (inZone(y, kFramesItemY) && leftDown(shell)) {
        selectOutputMode(shell, program.fonts, program.language, program.outputMode, kOutputFrames);
      } else if (inZone(y, kIntermediateItemY) && leftDown(shell)) {
        selectOutputMode(shell, program.fonts, program.language, program.outputMode,
                         kOutputIntermediate);
      } else if (inZone(y, kExitItemY) && leftDown(shell)) {
        return EditingEnd::kExitItem;
      } else if (inZone(y, kQualityItemY) && leftDown(shell)) {
        toggleQuality(shell, program.fonts, program.language, program.highQuality);
      }
    }
    // The key is noticed here but left waiting, because runMorphProgram fetches it with readKey to
    // tell Esc from the others.
    if (shell.display.window.closeRequested || keyPressed(shell)) return EditingEnd::kKey;
    restWhenIdle(shell);
  }
}

// The context must be the ShellState. The cell numbers are ignored, since the display is presented
// as a whole.
void showCellDone(void* context, int, int) {
  platform::presentDisplay(static_cast<ShellState*>(context)->display, false);
}

// The frame files of a run: staged into temporaries on any worker, put in
// place in frame order, so a failed write leaves the frames before it and
// nothing after it, as writing them one after another would.
struct FrameOutput {
  ShellState& shell;
  const std::string& saveName;
  // Fetched from the store once, before any frame is staged, and shared by all the frame files.
  TgaHeader header;
  // One slot per frame, sized up front and not resized afterwards, so workers staging different
  // frames touch different elements and need no lock.
  std::vector<platform::PendingSave> saves;
};

// The frame number is appended without padding: saveName "out" and index 7 give out7.tga, the
// extension being added by stageFrameTgaFile.
int stageFrameFile(void* context, int frameIndex, const FramePlanes& planes) {
  auto& output = *static_cast<FrameOutput*>(context);
  return stageFrameTgaFile(output.saves[static_cast<std::size_t>(frameIndex)],
                           output.saveName + std::to_string(frameIndex), output.header, planes);
}

int commitFrameFile(void* context, int frameIndex) {
  auto& output = *static_cast<FrameOutput*>(context);
  return platform::commitSave(output.saves[static_cast<std::size_t>(frameIndex)]);
}

void discardFrameFile(void* context, int frameIndex) {
  auto& output = *static_cast<FrameOutput*>(context);
  platform::abandonSave(output.saves[static_cast<std::size_t>(frameIndex)]);
}

void showFrame(void* context) {
  platform::presentDisplay(static_cast<FrameOutput*>(context)->shell.display, false);
}

// Makes the frames in the chosen mode and records the time taken. The intermediate frame is
// computed on this thread; a sequence is started early on workers and collected by
// finishFrameSequence.
void runCalculation(ShellState& shell, MorphProgram& program) {
  setTextMode(shell);
  program.elapsedSeconds = 0;
  FrameSequence frames;
  if (program.outputMode != kOutputIntermediate) {
    // The workers start while startClock waits for the clock's next tick;
    // what they compute reaches the display and the files only below.
    startFrameSequence(frames, program.grids,
                       photoPairOf(program.firstPhoto, program.secondPhoto), program.frameCount,
                       program.highQuality == 1,
                       program.threadCount > 0 ? program.threadCount : calculationThreads());
  }
  startClock(shell.clock);
  removePointerHandler(shell);
  setCalcMode(shell);
  setPalette(shell, buildGreyPalette());
  // Plane 0 doubles as the picture on screen, so the calculation mode is set before calcPixels is
  // asked for its memory. Green and red use the program's own buffers.
  FramePlanes planes{{calcPixels(shell), program.greenPlane.data(), program.redPlane.data()}};
  const FrameProgress progress{showCellDone, &shell};
  if (program.outputMode == kOutputIntermediate) {
    computeFrame(program.grids, kIntermediateWeight, program.firstPhoto, program.secondPhoto,
                 planes, program.edges, &progress);
    if (program.highQuality == 1) smoothFrame(planes);
    // Smoothing alters the planes after the last cell was shown, so the finished picture has to be
    // presented once more.
    platform::presentDisplay(shell.display, false);
    // A single frame takes saveName without a number.
    writeFrameTga(program.saveName, planes, program.firstPhoto);
  } else {
    FrameOutput output{shell, program.saveName, frameHeader(program.firstPhoto),
                       std::vector<platform::PendingSave>(
                           static_cast<std::size_t>(program.frameCount))};
    const FrameSink sink{stageFrameFile, commitFrameFile, discardFrameFile, &output, showFrame};
    // Every worker has been joined when a failed write stops the run here.
    if (const int error = finishFrameSequence(frames, planes, program.edges, &progress, sink))
      runtimeStop(error);
  }
  // Reached only when the files have been written, because a failed write has already stopped the
  // run; the time therefore includes writing them.
  program.elapsedSeconds = secondsSinceStart(shell.clock);
}

}  // namespace

// Accepts leading blanks, one sign, an optional $ for hexadecimal, then digits up to the end:
// "$10" gives 16, while "12a" is not a number. count is assigned only on kOk and otherwise keeps
// its earlier value.
FrameCount parseFrameCount(const std::string& text, int& count) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int base = 10;
  if (at < text.size() && text[at] == '$') {
    base = 16;
    ++at;
  }
  // Catches an empty text as well as a lone sign or a lone $.
  if (at == text.size()) return FrameCount::kNotANumber;
  long long value = 0;
  // With a limit of 2048, "99999" grows to 9999 and stays there. The remaining characters are
  // still checked, so a stray letter later on is reported as not a number instead of out of range.
  for (; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    int digit = -1;
    if (std::isdigit(c)) digit = c - '0';
    if (base == 16 && std::isxdigit(c) && !std::isdigit(c)) digit = std::tolower(c) - 'a' + 10;
    if (digit < 0) return FrameCount::kNotANumber;
    // Past the largest count the rest can only be refused; stop growing.
    if (value <= kMaxFrameCount) value = value * base + digit;
  }
  // The sign is applied only now, so "-5" counts as a number and is refused for its range.
  if (negative) value = -value;
  if (value < 1 || value > kMaxFrameCount) return FrameCount::kOutOfRange;
  count = static_cast<int>(value);
  return FrameCount::kOk;
}

// For callers that have no use for the MorphProgram afterwards: it lives only as long as this
// call.
int runMorphProgram(const std::vector<std::string>& args, ShellState& shell) {
  MorphProgram program;
  return runMorphProgram(args, shell, program);
}

int runMorphProgram(const std::vector<std::string>& args, ShellState& shell,
                    MorphProgram& program) {
  attachShellToStops(shell);
  platform::clearTextScreen();
  // tryChooseEditingMode needs a language before the user has been asked for one.
  program.language = kEnglish;
  if (const int code = checkExtendedMemory()) return code;
  if (args.size() < kFewestArguments) {
    showUsage();
    return 1;
  }
  program.firstPhotoName = args[0] + ".tga";
  program.secondPhotoName = args[1] + ".tga";
  if (const FrameCount parsed = parseFrameCount(args[2], program.frameCount);
      parsed != FrameCount::kOk) {
    platform::clearTextScreen();
    platform::writeErrorLine(parsed == FrameCount::kOutOfRange ? kFrameCountMessage
                                                               : kNotANumberMessage);
    readKey(shell);
    showUsage();
    return 1;
  }
  program.saveName = args[3];
  // With a fifth argument the same .gri file is read at the start and written back after editing.
  // With four, the default lattice is used and saved under kDefaultGridFile.
  program.gridFromFile = args.size() == kArgumentsWithGridFile;
  if (program.gridFromFile) program.gridFileName = args[4] + ".gri";

  if (const int code = loadShellFonts(program.fonts)) return code;
  if (const int code = tryChooseEditingMode(shell, program.language)) return code;
  if (const int code = showTitleScreen(shell, program.fonts)) return code;
  if (const int code = chooseLanguage(shell, program.fonts, program.language)) return code;

  // The guard must exist before the first reservation, so that each early return below gives the
  // blocks back.
  RunMemory memory(program);
  program.firstPhoto = reservePhotoBlock();
  program.secondPhoto = reservePhotoBlock();
  setPalette(shell, buildEditingPalette());
  if (!loadAndShowPhoto(shell, program, program.firstPhotoName, program.firstPhoto, 0)) return 1;
  if (!loadAndShowPhoto(shell, program, program.secondPhotoName, program.secondPhoto,
                        RIGHT_GRID_OFFSET))
    return 1;
  // Only green and red get buffers here, since blue is computed directly in the display's pixel
  // memory.
  program.greenPlane.assign(kPhotoPixels, 0);
  program.redPlane.assign(kPhotoPixels, 0);

  const PanelFacts facts{program.firstPhotoName, program.secondPhotoName, program.frameCount,
                         program.saveName};
  drawInfoPanel(shell, program.fonts, program.language, facts, program.highQuality);
  drawLogo(shell, kPanelLogoX, kPanelLogoY);
  startGrids(shell, program);

  if (const int code = tryStartPointer(shell, program.language)) return code;
  int x = 0, y = 0;
  pointerPosition(shell, x, y);
  drawPointer(shell, x, y);
  showPointer(shell);
  program.outputMode = kOutputFrames;
  drawOutputItem(shell, program.fonts, program.language, kOutputFrames, true);

  if (editingLoop(shell, program) == EditingEnd::kExitItem) {
    setTextMode(shell);
    removePointerHandler(shell);
    memory.release();
    showExitScreen(0.0);
    return 1;
  }
  // A closed window leaves the way Esc does, whatever else was typed.
  const std::uint8_t key = shell.display.window.closeRequested ? platform::kKeyEsc : readKey(shell);
  // Esc leaves without saving, so changes made to the grid points are dropped, as they are with
  // the exit item.
  if (key == platform::kKeyEsc) {
    setTextMode(shell);
    removePointerHandler(shell);
    showExitScreen(0.0);
    memory.release();
    return 1;
  }
  // Saved ahead of the calculation, so a run that stops midway still leaves the edited grids on
  // disk.
  saveGridFile(program.gridFromFile ? program.gridFileName : kDefaultGridFile, program.grids);
  runCalculation(shell, program);
  setTextMode(shell);
  memory.release();
  showExitScreen(program.elapsedSeconds);
  // Zero is returned only after a completed calculation; leaving from the editing screen gives 1.
  return 0;
}

}  // namespace morph
