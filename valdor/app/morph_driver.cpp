#include "valdor/app/morph_driver.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <limits>
#include <thread>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memstore.h"
#include "valdor/app/calc_progress.h"
#include "valdor/app/editing_session.h"
#include "valdor/app/frame_timing.h"
#include "valdor/engine/frame_compute.h"
#include "valdor/engine/frame_sequence.h"
#include "valdor/engine/full_size_sequence.h"
#include "valdor/engine/full_size_tga.h"
#include "valdor/engine/image_resample.h"
#include "valdor/engine/runtime_stop.h"
#include "valdor/shell/controls.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/exit_screen.h"
#include "valdor/shell/grid_editor.h"
#include "valdor/shell/mouse_pointer.h"

namespace morph {

namespace {

constexpr std::size_t kFewestArguments = 4;
constexpr std::size_t kArgumentsWithGridFile = 5;
constexpr const char* kNotANumberMessage = "The 3rd parameter should be numeric";
constexpr const char* kFrameCountMessage = "The 3rd parameter should be a number from 1 to 2048";
constexpr std::int16_t kPanelLogoX = 220;
constexpr std::int16_t kPanelLogoY = 220;

// Screen zones of the editing loop.
constexpr int kPhotoBottom = 200;  // y <= 200 is over a photograph
constexpr int kLeftPhotoRight = 320;
constexpr int kZoneHeight = 13;
constexpr int kFramesItemY = 320;
constexpr int kIntermediateItemY = 340;
constexpr int kExitItemY = 360;
constexpr int kQualityItemY = 230;

// The store blocks and plane buffers go back on every ending that returns,
// also those that end the process right after.
struct RunMemory {
  MorphProgram& program;
  explicit RunMemory(MorphProgram& p) : program(p) {}
  ~RunMemory() { release(); }
  RunMemory(const RunMemory&) = delete;
  RunMemory& operator=(const RunMemory&) = delete;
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

// Puts one photograph into the store (its file given over) and shows it;
// false after the failure has been reported.
bool loadAndShowPhoto(ShellState& shell, MorphProgram& program, int side, StoreHandle block,
                      std::int16_t x) {
  const auto at = static_cast<std::size_t>(side);
  if (!program.photoOpened[at]) {
    const std::string& name = side == 0 ? program.firstPhotoShown : program.secondPhotoShown;
    setTextMode(shell);
    removePointerHandler(shell);
    platform::writeErrorLine(program.language == kFrench
                                 ? "Impossible d'ouvrir le fichier " + name + " !"
                                 : "File " + name + " not found !");
    return false;
  }
  storePhotoFile(std::move(program.photos.storeFiles[at]), block);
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

bool inZone(int y, int top) { return y >= top && y <= top + kZoneHeight; }

// Held down on the item, or a tap that was pressed on it: right of `left`,
// on the row from `top`.
bool clickedOn(ShellState& shell, int left, int top) {
  const LeftClick click = leftClick(shell);
  return click.down || (click.tapped && click.pressX > left && inZone(click.pressY, top));
}

// Both photographs are read whole before any screen: one valdor cannot use
// is refused then, rather than after the grids were placed.  A file that
// cannot be opened keeps its own message after the screens.
int readBothPhotographs(MorphProgram& program, std::uint8_t language) {
  std::array<PhotoRead, kStoredSide> photos =
      morph::readPhotographs({program.firstPhotoName, program.secondPhotoName}, photographBudget());
  const std::string* shown[kStoredSide] = {&program.firstPhotoShown, &program.secondPhotoShown};
  for (std::size_t side = 0; side < photos.size(); ++side) {
    program.photoOpened[side] = photos[side].opened;
    if (!photos[side].opened || photos[side].result.problem == PictureProblem::kNone) continue;
    platform::writeErrorLine(photoProblemMessage(*shown[side], photos[side], language));
    return 1;
  }
  program.photos =
      setUpPhotographs(photos, program.options.frameWidth, program.options.frameHeight);
  return 0;
}

enum class EditingEnd { kCalculate, kLeave, kExitItem };

// A key ends the editing unless the screen keeps it: Esc leaves, a reserved
// extended key (both its codes) edits, any other key computes.
bool keyEndsEditing(ShellState& shell, MorphProgram& program, EditingSession& session,
                    EditingEnd& end) {
  const std::uint8_t key = readKey(shell);
  end = key == platform::kKeyEsc ? EditingEnd::kLeave : EditingEnd::kCalculate;
  std::uint8_t scanCode = 0;
  // The window queues both codes at once; a lone 0 (from standard input)
  // counts by itself, as it always did.
  if (key == platform::kKeyExtended && platform::takeQueuedKey(shell.keys, scanCode))
    return !runReservedExtendedKey(shell, program, session, scanCode);
  return true;
}

EditingEnd editingLoop(ShellState& shell, MorphProgram& program, EditingSession& session) {
  // One flip per press: a hand's click spans more than one pass of the loop.
  bool qualityHeld = false;
  // Ctrl keys pressed on the screens before belong to none of them.
  shell.keys.controlKeys.clear();
  platform::takeWheelNotches(shell.mouse);
  announceKeyWait(shell, program.language == kFrench
                             ? "valdor : appuyez sur une touche pour calculer les images (Echap "
                               "pour quitter)"
                             : "valdor: press a key to compute the frames (Esc to leave)");
  for (;;) {
    int x = 0, y = 0;
    pointerPosition(shell, x, y);
    if (previewTakesClick(shell, program, session)) {
      // The click that ends a preview is used up there.
    } else if (y <= kPhotoBottom) {
      editPhotograph(shell, program, session, x <= kLeftPhotoRight ? 0 : 1);
    } else if (x > kLeftPhotoRight) {
      // Left of its item a row shows a value of the panel, not the item.
      const bool onOutputItem = x > kOutputItemX;
      if (inZone(y, kFramesItemY) && onOutputItem && clickedOn(shell, kOutputItemX, kFramesItemY)) {
        selectOutputMode(shell, program.fonts, program.language, program.outputMode, kOutputFrames);
      } else if (inZone(y, kIntermediateItemY) && onOutputItem &&
                 clickedOn(shell, kOutputItemX, kIntermediateItemY)) {
        selectOutputMode(shell, program.fonts, program.language, program.outputMode,
                         kOutputIntermediate);
      } else if (inZone(y, kExitItemY) && x > kExitItemX &&
                 clickedOn(shell, kExitItemX, kExitItemY)) {
        return EditingEnd::kExitItem;
      } else if (inZone(y, kQualityItemY) &&
                 (leftButtonState(shell) & (kLeftDownNow | kLeftPressedOdd)) != 0) {
        if (!qualityHeld)
          toggleQuality(shell, program.fonts, program.language, program.highQuality);
        qualityHeld = true;
      }
    }
    if (!shell.mouse.leftDown) qualityHeld = false;
    runControlKeys(shell, program, session);
    runWheel(shell, program, session);
    // A closed window leaves the way Esc does, whatever else was typed.
    if (shell.display.window.closeRequested) return EditingEnd::kLeave;
    EditingEnd end = EditingEnd::kCalculate;
    if (keyPressed(shell) && keyEndsEditing(shell, program, session, end)) return end;
    restWhenIdle(shell);
  }
}

EditingEnd editingScreen(ShellState& shell, MorphProgram& program, EditingSession& session) {
  const EditingEnd end = editingLoop(shell, program, session);
  endSessionViews(shell, program, session);
  return end;
}

void showCellDone(void* context, int, int) {
  platform::presentDisplay(static_cast<ShellState*>(context)->display, false);
}

// The frame files of a run: staged into temporaries on any worker, put in
// place in frame order, so a failed write leaves the frames before it and
// nothing after it, as writing them one after another would.
struct FrameOutput {
  ShellState& shell;
  const MorphProgram& program;
  TgaHeader header;
  std::vector<platform::PendingSave> saves;
  std::thread::id callingThread = std::this_thread::get_id();
  // Set on the calling thread when the user closed the window; the next
  // frame in line is then not put in place, so the files written stay whole.
  std::atomic<bool> windowClosed{false};
  // The lowest frame whose file failed, for the stop's message.
  std::atomic<int> failedFrame{std::numeric_limits<int>::max()};
  std::atomic<int> committed{0};
  CalcProgress progress{};
  // Whatever ends the run, no temporary outlives it.
  ~FrameOutput() {
    for (platform::PendingSave& save : saves) platform::abandonSave(save);
  }
};

// The workers for a run's 320 × 200 frames: as asked, else one per CPU the
// process may use.  One such frame is computed on the calling thread
// whatever the count, so it is spared finding out how many CPUs there are
// (frames of other sizes are shared out in bands, one frame too).
int workersFor(const MorphProgram& program) {
  if (program.threadCount > 0) return program.threadCount;
  return program.frameCount > 1 ? calculationThreads() : 1;
}

// Not a DOS number: the user closed the window during the calculation.
constexpr int kWindowClosed = -1;

std::string frameFileName(const FrameOutput& output, int frameIndex) {
  return output.program.saveName + std::to_string(frameIndex);
}

int noteFailure(FrameOutput& output, int frameIndex, int error) {
  int seen = output.failedFrame.load();
  while (frameIndex < seen && !output.failedFrame.compare_exchange_weak(seen, frameIndex)) {
  }
  return error;
}

// Window events are read on the calling thread only, where the window lives.
void listenToWindow(FrameOutput& output) {
  ShellState& shell = output.shell;
  platform::pumpEvents(shell.display, shell.mouse, shell.keys);
  if (shell.display.window.closeRequested) output.windowClosed = true;
  showCalcProgress(output.progress, shell.display, output.committed);
}

int stageFrameFile(void* context, int frameIndex, const FramePlanes& planes) {
  auto& output = *static_cast<FrameOutput*>(context);
  const int error = stageFrameTgaFile(output.saves[static_cast<std::size_t>(frameIndex)],
                                      frameFileName(output, frameIndex), output.header, planes);
  return error ? noteFailure(output, frameIndex, error) : 0;
}

int commitFrameFile(void* context, int frameIndex) {
  auto& output = *static_cast<FrameOutput*>(context);
  if (output.windowClosed) return kWindowClosed;
  if (const int error = platform::commitSave(output.saves[static_cast<std::size_t>(frameIndex)]))
    return noteFailure(output, frameIndex, error);
  output.committed = frameIndex + 1;
  // One frame after another on the calling thread: listen between frames.
  if (std::this_thread::get_id() == output.callingThread) listenToWindow(output);
  return 0;
}

void discardFrameFile(void* context, int frameIndex) {
  auto& output = *static_cast<FrameOutput*>(context);
  platform::abandonSave(output.saves[static_cast<std::size_t>(frameIndex)]);
}

void showFrame(void* context) {
  auto& output = *static_cast<FrameOutput*>(context);
  platform::presentDisplay(output.shell.display, false);
  listenToWindow(output);
}

int stageFullSizeFrameFile(void* context, int frameIndex, const RgbImage& frame) {
  auto& output = *static_cast<FrameOutput*>(context);
  const int error = stageRgbTgaFile(output.saves[static_cast<std::size_t>(frameIndex)],
                                    frameFileName(output, frameIndex), frame);
  return error ? noteFailure(output, frameIndex, error) : 0;
}

// The calculation screen keeps its 320 × 200: a frame of any size is shown
// there averaged down, its blue channel in grey as at 320 × 200.
void showOnCalcScreen(ShellState& shell, const RgbImage& frame) {
  const RgbImage shown = resampleWhole(frame, kPhotoWidth, kPhotoHeight);
  std::uint8_t* pixels = calcPixels(shell);
  for (std::size_t i = 0; i < static_cast<std::size_t>(kPhotoPixels); ++i)
    pixels[i] = shown.rgb[3 * i + 2];
  platform::presentDisplay(shell.display, false);
}

void showFullSizeFrame(void* context, const RgbImage& newest) {
  auto& output = *static_cast<FrameOutput*>(context);
  showOnCalcScreen(output.shell, newest);
  listenToWindow(output);
}

// Frames at any other size than 320 × 200: the full-size renderer on the
// photographs as scaled to the frames.  False when the user closed the window
// before the last frame.
bool runFullSizeCalculation(ShellState& shell, MorphProgram& program) {
  setTextMode(shell);
  program.elapsedSeconds = 0;
  startClock(shell.clock);
  removePointerHandler(shell);
  setCalcMode(shell);
  setPalette(shell, buildGreyPalette());
  const RgbImage& first = program.photos.frameSized[0];
  const RgbImage& second = program.photos.frameSized[1];
  const bool highQuality = program.highQuality == 1;
  if (program.outputMode == kOutputIntermediate) {
    RgbImage frame;
    renderFullSizeFrame(program.grids, first, second, intermediateWeights(program.options),
                        highQuality, frame);
    showOnCalcScreen(shell, frame);
    if (const int error = writeRgbTgaFile(program.saveName, frame))
      runtimeStop(error, program.saveName + ".tga", FileUse::kWriting);
    program.elapsedSeconds = secondsSinceStart(shell.clock);
    return true;
  }
  const std::vector<FrameWeights> weights = runFrameWeights(program.options, program.frameCount);
  FrameOutput output{
      shell, program, TgaHeader{},
      std::vector<platform::PendingSave>(static_cast<std::size_t>(program.frameCount))};
  const FullSizeSink sink{stageFullSizeFrameFile, commitFrameFile, discardFrameFile, &output,
                          showFullSizeFrame};
  const int error = computeFullSizeSequence(
      program.grids, first, second, weights, highQuality,
      program.threadCount > 0 ? program.threadCount : calculationThreads(), sink);
  program.elapsedSeconds = secondsSinceStart(shell.clock);
  if (error == kWindowClosed) return false;
  if (error)
    runtimeStop(error, frameFileName(output, output.failedFrame) + ".tga", FileUse::kWriting);
  return true;
}

// False when the user closed the window before the last frame.
bool runCalculation(ShellState& shell, MorphProgram& program) {
  if (program.photos.fullSize) return runFullSizeCalculation(shell, program);
  setTextMode(shell);
  program.elapsedSeconds = 0;
  FrameSequence frames;
  if (program.outputMode != kOutputIntermediate) {
    // The workers start while the screen changes to the calculation mode;
    // what they compute reaches the display and the files only below.
    startFrameSequence(frames, program.grids, photoPairOf(program.firstPhoto, program.secondPhoto),
                       runFrameWeights(program.options, program.frameCount),
                       program.highQuality == 1, workersFor(program));
  }
  startClock(shell.clock);
  removePointerHandler(shell);
  setCalcMode(shell);
  setPalette(shell, buildGreyPalette());
  FramePlanes planes{{calcPixels(shell), program.greenPlane.data(), program.redPlane.data()}};
  const FrameProgress progress{showCellDone, &shell};
  if (program.outputMode == kOutputIntermediate) {
    computeFrame(program.grids, intermediateWeights(program.options), program.firstPhoto,
                 program.secondPhoto, planes, program.edges, &progress);
    if (program.highQuality == 1) smoothFrame(planes);
    platform::presentDisplay(shell.display, false);
    writeFrameTga(program.saveName, planes, program.firstPhoto);
  } else {
    FrameOutput output{
        shell, program, frameHeader(program.firstPhoto),
        std::vector<platform::PendingSave>(static_cast<std::size_t>(program.frameCount))};
    const FrameSink sink{stageFrameFile, commitFrameFile, discardFrameFile, &output, showFrame};
    startCalcProgress(output.progress, shell.display, program.frameCount);
    // Every worker has been joined when a failed write stops the run here.
    const int error = finishFrameSequence(frames, planes, program.edges, &progress, sink);
    showCalcProgress(output.progress, shell.display, output.committed);
    endCalcProgress(output.progress, shell.display);
    if (error == kWindowClosed) {
      program.elapsedSeconds = secondsSinceStart(shell.clock);
      return false;
    }
    if (error)
      runtimeStop(error, frameFileName(output, output.failedFrame) + ".tga", FileUse::kWriting);
  }
  program.elapsedSeconds = secondsSinceStart(shell.clock);
  return true;
}

// A frame folder or a grid file that is not there is found before any
// screen, rather than after the grids were placed: the stop the first write
// or the read would end with, and what to do about it.
void refuseMissingFolderOrGrid(const MorphProgram& program) {
  if (program.gridFromFile) {
    int error = platform::kDosOk;
    if (std::FILE* grid = platform::openForReading(program.gridFileName, error)) {
      std::fclose(grid);
    } else if (error == platform::kDosFileNotFound || error == platform::kDosPathNotFound) {
      throw RuntimeStop{error,
                        "Runtime error " + std::to_string(error) + "\n" +
                            runtimeStopReason(error, program.gridFileName, FileUse::kReading) +
                            "\nvaldor: leave out the fifth argument to start from regular grids\n"};
    }
  }
  const std::string folder = platform::folderOf(program.saveName);
  if (!platform::folderExists(folder)) {
    const int error = platform::kDosPathNotFound;
    throw RuntimeStop{error,
                      "Runtime error " + std::to_string(error) + "\n" +
                          runtimeStopReason(error, program.saveName + "0.tga", FileUse::kWriting) +
                          "\nvaldor: make the folder " + folder + " first (mkdir -p '" + folder +
                          "'), or name one that exists\n"};
  }
}

}  // namespace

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
  if (at == text.size()) return FrameCount::kNotANumber;
  long long value = 0;
  for (; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    int digit = -1;
    if (std::isdigit(c)) digit = c - '0';
    if (base == 16 && std::isxdigit(c) && !std::isdigit(c)) digit = std::tolower(c) - 'a' + 10;
    if (digit < 0) return FrameCount::kNotANumber;
    // Past the largest count the rest can only be refused; stop growing.
    if (value <= kMaxFrameCount) value = value * base + digit;
  }
  if (negative) value = -value;
  if (value < 1 || value > kMaxFrameCount) return FrameCount::kOutOfRange;
  count = static_cast<int>(value);
  return FrameCount::kOk;
}

int runMorphProgram(const std::vector<std::string>& args, ShellState& shell) {
  MorphProgram program;
  return runMorphProgram(args, shell, program);
}

int runMorphProgramToExit(const std::vector<std::string>& args, ShellState& shell) {
  MorphProgram program;
  return runMorphProgramToExit(args, shell, program);
}

int runMorphProgramToExit(const std::vector<std::string>& args, ShellState& shell,
                          MorphProgram& program) {
  int exitStatus = 0;
  try {
    exitStatus = runMorphProgram(args, shell, program);
  } catch (const RuntimeStop& stop) {
    // The window goes and the terminal comes back before the stop's lines,
    // so they land on the text screen the user is left with.
    closeShell(shell);
    platform::restoreTerminal();
    reportRuntimeStop(stop);
    return stop.exitStatus;
  }
  closeShell(shell);
  platform::restoreTerminal();
  std::fflush(stdout);
  std::fflush(stderr);
  return exitStatus;
}

int runMorphProgram(const std::vector<std::string>& commandLine, ShellState& shell,
                    MorphProgram& program) {
  OptionScan scan = scanValdorOptions(commandLine);
  if (!scan.error.empty()) {
    platform::writeErrorLine(scan.error);
    return 1;
  }
  if (scan.help) {
    writeHelpText();
    return 0;
  }
  program.options = scan.options;
  const std::vector<std::string>& args = scan.positional;
  platform::clearTextScreen();
  program.language = kEnglish;
  if (const int code = checkExtendedMemory()) return code;
  if (args.size() < kFewestArguments) {
    showUsage();
    return 1;
  }
  program.firstPhotoName = photoPath(args[0]);
  program.secondPhotoName = photoPath(args[1]);
  program.firstPhotoShown = photoShownName(args[0]);
  program.secondPhotoShown = photoShownName(args[1]);
  if (const FrameCount parsed = parseFrameCount(args[2], program.frameCount);
      parsed != FrameCount::kOk) {
    platform::clearTextScreen();
    platform::writeErrorLine(parsed == FrameCount::kOutOfRange ? kFrameCountMessage
                                                               : kNotANumberMessage);
    announceKeyWait(shell, languageFromLocale() == kFrench ? "valdor : appuyez sur une touche"
                                                           : "valdor: press a key");
    readKey(shell);
    showUsage();
    return 1;
  }
  program.saveName = args[3];
  program.gridFromFile = args.size() == kArgumentsWithGridFile;
  if (program.gridFromFile) program.gridFileName = args[4] + ".gri";
  if (const int code = readBothPhotographs(program, languageFromLocale())) return code;
  refuseMissingFolderOrGrid(program);

  if (const int code = loadShellFonts(program.fonts)) return code;
  if (const int code = tryChooseEditingMode(shell, program.language)) return code;
  if (const int code = showTitleScreen(shell, program.fonts)) return code;
  if (const int code = chooseLanguage(shell, program.fonts, program.language)) return code;

  RunMemory memory(program);
  program.firstPhoto = reservePhotoBlock();
  program.secondPhoto = reservePhotoBlock();
  setPalette(shell, buildEditingPalette());
  if (!loadAndShowPhoto(shell, program, 0, program.firstPhoto, 0)) return 1;
  if (!loadAndShowPhoto(shell, program, 1, program.secondPhoto, RIGHT_GRID_OFFSET)) return 1;
  program.greenPlane.assign(kPhotoPixels, 0);
  program.redPlane.assign(kPhotoPixels, 0);

  const PanelFacts facts{program.firstPhotoName, program.secondPhotoName, program.frameCount,
                         program.saveName};
  drawInfoPanel(shell, program.fonts, program.language, facts, program.highQuality);
  if (program.options.highQuality) {
    redrawQuality(shell, program.fonts, program.language, program.highQuality, 1);
    program.highQuality = 1;
  }
  drawLogo(shell, kPanelLogoX, kPanelLogoY);
  startGrids(shell, program);

  if (const int code = tryStartPointer(shell, program.language)) return code;
  int x = 0, y = 0;
  pointerPosition(shell, x, y);
  drawPointer(shell, x, y);
  showPointer(shell);
  program.outputMode = program.options.intermediate ? kOutputIntermediate : kOutputFrames;
  drawOutputItem(shell, program.fonts, program.language, program.outputMode, true);

  EditingSession session;
  startEditingSession(session, program.grids);
  const EditingEnd end = editingScreen(shell, program, session);
  if (end == EditingEnd::kExitItem) {
    setTextMode(shell);
    removePointerHandler(shell);
    memory.release();
    showExitScreen(0.0);
    keepUnsavedGrids(program, session);
    return 1;
  }
  if (end == EditingEnd::kLeave) {
    setTextMode(shell);
    removePointerHandler(shell);
    showExitScreen(0.0);
    memory.release();
    keepUnsavedGrids(program, session);
    return 1;
  }
  saveGridFile(program.gridFromFile ? program.gridFileName : kDefaultGridFile, program.grids);
  const bool finished = runCalculation(shell, program);
  setTextMode(shell);
  memory.release();
  showExitScreen(program.elapsedSeconds);
  return finished ? 0 : 1;
}

}  // namespace morph
