/*
 * Carries out what keys, the wheel and clicks ask of the two control grids, and keeps the undo
 * history, the colour view and the frame preview in step with them. startEditingSession() comes
 * first and sets the grids that count as saved. A preview covers the left photograph, so undo,
 * matching and nudging step it back to frame 0, change the grids and then draw it again.
 * endSessionViews() takes preview and colour off the screen, and keepUnsavedGrids() writes out
 * grids that differ from the last save.
 */
#include "valdor/app/editing_session.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/display.h"
#include "valdor/app/frame_timing.h"
#include "valdor/engine/point_matcher.h"
#include "valdor/engine/runtime_stop.h"
#include "valdor/shell/grid_editor.h"
#include "valdor/shell/mouse_pointer.h"

namespace morph {

namespace {

// The scan codes the keyboard gives after the 0 of an extended key.
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanPageUp = 73;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanPageDown = 81;
constexpr std::uint8_t kScanF11 = 133;

// The photographs are shown in the grey ramp; in colour, or under a
// preview, the window shows those pixels in true colour and leaves every
// other index (grid lines, marker, pointer) as the palette shows it.
constexpr std::uint8_t kGreyRampFirst = 128;
constexpr std::uint8_t kGreyRampLast = 191;
constexpr int kPhotoRows = kPhotoHeight;
// The panel's free row under the logo says which frame is shown.
constexpr int kLabelX = 10;
constexpr int kLabelY = 256;
// The label owns rows 256 to 269 over the full screen width: these are the rows saved, blanked and
// put back around a preview.
constexpr int kLabelRows = 14;
constexpr std::uint8_t kLabelColour = 14;

int sideOffset(int side) { return side == 0 ? 0 : RIGHT_GRID_OFFSET; }

ControlGrid& gridOf(GridPair& grids, int side) { return side == 0 ? grids.left : grids.right; }

// Lines are XORed: drawing the old grids takes them off, the new go on.
void showGridChange(ShellState& shell, const GridPair& from, const GridPair& to) {
  // The arrow keeps the pixels it covers. Lines XORed beneath a visible arrow would be undone in
  // part when those pixels are put back.
  hidePointer(shell);
  drawGrid(shell, from.left);
  drawGrid(shell, from.right);
  drawGrid(shell, to.left);
  drawGrid(shell, to.right);
  showPointer(shell);
}

PhotoPair photosOf(const MorphProgram& program) {
  return photoPairOf(program.firstPhoto, program.secondPhoto);
}

void ensurePhotoImages(const MorphProgram& program, EditingSession& session) {
  // The images are made on first need and kept; an empty first image means not made yet. Starting
  // a new session drops them.
  if (!session.firstColour.rgb.empty()) return;
  const PhotoPair photos = photosOf(program);
  session.firstColour = photoImage(photos.first);
  session.secondColour = photoImage(photos.second);
}

void updateColourLayer(ShellState& shell, const MorphProgram& program, EditingSession& session) {
  if (!session.colour && session.previewFrame == 0) {
    platform::clearColourLayer(shell.display);
    return;
  }
  ensurePhotoImages(program, session);
  platform::ColourLayer layer;
  layer.firstIndex = kGreyRampFirst;
  layer.lastIndex = kGreyRampLast;
  // In colour the layer spans both photographs; a preview alone covers the left one, and the right
  // one stays grey.
  layer.width = session.colour ? 2 * kPhotoWidth : kPhotoWidth;
  layer.height = kPhotoRows;
  layer.rgb.resize(static_cast<std::size_t>(layer.width) * layer.height * 3);
  const RgbImage shownFrame =
      session.previewFrame != 0 ? previewImage(session.preview) : RgbImage{};
  // The preview takes the left photograph's place. `left` may refer to shownFrame, so that image
  // has to live until the rows are copied.
  const RgbImage& left = session.previewFrame != 0 ? shownFrame : session.firstColour;
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(kPhotoWidth);
  for (int y = 0; y < kPhotoRows; ++y) {
    std::uint8_t* row = layer.rgb.data() + 3 * static_cast<std::size_t>(y) * layer.width;
    std::memcpy(row, left.rgb.data() + y * rowBytes, rowBytes);
    if (session.colour)
      std::memcpy(row + rowBytes, session.secondColour.rgb.data() + y * rowBytes, rowBytes);
  }
  platform::setColourLayer(shell.display, std::move(layer));
}

// The left photograph's place and the label row, kept while a preview covers them.
void coverForPreview(ShellState& shell, EditingSession& session) {
  const auto& memory = shell.display.videoMemory;
  // The saved rows are packed kPhotoWidth apart, while in video memory they lie kEditingWidth
  // apart; uncoverAfterPreview() relies on the same packing. The grid lines are saved along with
  // the photograph.
  session.coveredPhoto.clear();
  for (int y = 0; y < kPhotoRows; ++y) {
    const auto row = memory.begin() + y * platform::kEditingWidth;
    session.coveredPhoto.insert(session.coveredPhoto.end(), row, row + kPhotoWidth);
  }
  const auto label = memory.begin() + kLabelY * platform::kEditingWidth;
  session.coveredLabel.assign(label, label + kLabelRows * platform::kEditingWidth);
}

void uncoverAfterPreview(ShellState& shell, const EditingSession& session) {
  auto& memory = shell.display.videoMemory;
  for (int y = 0; y < kPhotoRows; ++y)
    std::copy_n(session.coveredPhoto.begin() + y * kPhotoWidth, kPhotoWidth,
                memory.begin() + y * platform::kEditingWidth);
  std::copy(session.coveredLabel.begin(), session.coveredLabel.end(),
            memory.begin() + kLabelY * platform::kEditingWidth);
}

std::string previewLabel(const MorphProgram& program, int frame) {
  const std::string range = " (0.." + std::to_string(program.frameCount - 1) + ")";
  return (program.language == kFrench ? "Aper\x87u : image " : "Preview: frame ") +
         std::to_string(frame) + range;
}

// The frame in grey where the photograph was (as a photograph is shown), and
// the label; the window shows it in colour through the layer.
void drawPreview(ShellState& shell, MorphProgram& program, EditingSession& session) {
  computePreviewFrame(session.preview, program.grids, photosOf(program),
                      runFrameWeights(program.options, program.frameCount),
                      program.highQuality == 1, session.previewFrame);
  // The preview's bytes are three whole planes, blue, green and red, and not interleaved pixels.
  const std::uint8_t* blue = session.preview.bytes.data();
  const std::uint8_t* green = blue + kPhotoPixels;
  const std::uint8_t* red = green + kPhotoPixels;
  auto& memory = shell.display.videoMemory;
  for (int y = 0; y < kPhotoRows; ++y) {
    for (int x = 0; x < kPhotoWidth; ++x) {
      const int i = y * kPhotoWidth + x;
      // The weights add up to 100, so grey stays within 0..255 and a quarter of it within the
      // ramp's 64 entries. Red 200, green 100, blue 50 give 12450 / 100 = 124, then 128 + 31 =
      // 159.
      const int grey = (30 * red[i] + 59 * green[i] + 11 * blue[i]) / 100;
      memory[static_cast<std::size_t>(y) * platform::kEditingWidth + x] =
          static_cast<std::uint8_t>(kGreyRampFirst + grey / 4);
    }
  }
  // Blanked first, so that a shorter label, frame 9 after frame 10, leaves nothing of the old one.
  std::fill_n(memory.begin() + kLabelY * platform::kEditingWidth,
              kLabelRows * platform::kEditingWidth, std::uint8_t{0});
  drawScreenText(shell, program.fonts.italics, kLabelX, kLabelY,
                 previewLabel(program, session.previewFrame), kLabelColour);
}

// A grid change under a preview: the photograph and its lines come back
// first, the preview is drawn again from the new grids after.
int pausePreview(ShellState& shell, MorphProgram& program, EditingSession& session) {
  // Lines XORed over a preview would be lost when the saved photograph came back with the old
  // lines on it. The frame number is returned for resumePreview(), since stepping back sets the
  // session's own to 0.
  const int frame = session.previewFrame;
  if (frame != 0) stepPreview(shell, program, session, -frame);
  return frame;
}

void resumePreview(ShellState& shell, MorphProgram& program, EditingSession& session, int frame) {
  // The session stands at frame 0 here, so stepping by `frame` lands on that frame again and saves
  // the photograph afresh with its new lines.
  if (frame != 0) stepPreview(shell, program, session, frame);
}

void undoOrRedo(ShellState& shell, MorphProgram& program, EditingSession& session, bool undo) {
  const int frame = pausePreview(shell, program, session);
  // The old grids are copied because their lines can only be taken off by drawing them again where
  // they were.
  const GridPair before = program.grids;
  const bool stepped = undo ? undoGridChange(session.history, program.grids)
                            : redoGridChange(session.history, program.grids);
  if (stepped) showGridChange(shell, before, program.grids);
  resumePreview(shell, program, session, frame);
}

// The right grid placed by the matcher: one undo step.  Kept inside its
// photograph like every edit, so the frames can use it as it stands.
void matchGrids(ShellState& shell, MorphProgram& program, EditingSession& session) {
  const int frame = pausePreview(shell, program, session);
  ensurePhotoImages(program, session);
  const ControlGrid matched = clampGridToPhoto(
      matchRightGrid(program.grids, session.firstColour, session.secondColour), RIGHT_GRID_OFFSET);
  GridPair after = program.grids;
  after.right = matched;
  // A match that moves nothing adds no undo step and draws nothing.
  if (!sameGrids(after, program.grids)) {
    const GridPair before = program.grids;
    hidePointer(shell);
    drawGrid(shell, before.right);
    program.grids = after;
    drawGrid(shell, program.grids.right);
    showPointer(shell);
    // The history is given the grids as they were before the change, here as in nudge() and
    // editPhotograph().
    recordGridChange(session.history, before);
  }
  resumePreview(shell, program, session, frame);
}

void toggleColour(ShellState& shell, MorphProgram& program, EditingSession& session) {
  // Only the colour layer changes, not video memory; presenting at once makes the switch visible
  // without waiting for other drawing.
  session.colour = !session.colour;
  updateColourLayer(shell, program, session);
  platform::presentDisplay(shell.display, true);
}

void saveSessionGrids(const MorphProgram& program, EditingSession& session) {
  const std::string name = sessionGridFile(program);
  // A failed save leaves the session as it was: the edits are still there to
  // be saved elsewhere or computed.
  if (const int error = writeGridFile(name, program.grids)) {
    platform::writeErrorLine(runtimeStopReason(error, name, FileUse::kWriting));
    return;
  }
  // keepUnsavedGrids() compares with this copy, so it moves on only after a write that succeeded.
  session.savedGrids = program.grids;
}

void nudge(ShellState& shell, MorphProgram& program, EditingSession& session, int dx, int dy) {
  // The arrow keys act on the point last touched with the mouse; a negative number means there is
  // none.
  if (session.touchedPoint < 0) return;
  const int frame = pausePreview(shell, program, session);
  const GridPair before = program.grids;
  if (nudgeGridPoint(shell, gridOf(program.grids, session.touchedSide), session.touchedPoint,
                     sideOffset(session.touchedSide), dx, dy))
    recordGridChange(session.history, before);
  resumePreview(shell, program, session, frame);
}

}  // namespace

void startEditingSession(EditingSession& session, const GridPair& grids) {
  session = EditingSession{};
  session.savedGrids = grids;
}

std::string sessionGridFile(const MorphProgram& program) {
  return program.gridFromFile ? program.gridFileName : kDefaultGridFile;
}

void editPhotograph(ShellState& shell, MorphProgram& program, EditingSession& session, int side) {
  const GridPair before = program.grids;
  const int point =
      side == 0 ? editGrid(shell, program.grids.left, program.grids.right, 0)
                : editGrid(shell, program.grids.right, program.grids.left, RIGHT_GRID_OFFSET);
  // Without a point the earlier touched one is kept, so the arrow keys go on moving it.
  if (point < 0) return;
  session.touchedSide = side;
  session.touchedPoint = point;
  // A click that moves nothing still chooses the point for the arrow keys, but leaves no undo
  // step.
  if (!sameGrids(before, program.grids)) recordGridChange(session.history, before);
}

void runControlKeys(ShellState& shell, MorphProgram& program, EditingSession& session) {
  char letter = 0;
  // Empties the queue in one call; letters without a case are taken and dropped.
  while (platform::takeControlKey(shell.keys, letter)) {
    switch (letter) {
      case 'z':
        undoOrRedo(shell, program, session, true);
        break;
      // Capital Z redoes while small z undoes, so the case of the queued letter matters.
      case 'y':
      case 'Y':
      case 'Z':
        undoOrRedo(shell, program, session, false);
        break;
      case 's':
        saveSessionGrids(program, session);
        break;
      case 'g':
        toggleColour(shell, program, session);
        break;
      case 'm':
        matchGrids(shell, program, session);
        break;
      default:
        break;
    }
  }
}

// True means the key belongs to the session, even when it had no effect, such as an arrow key with
// no point touched. False leaves the scan code to the caller.
bool runReservedExtendedKey(ShellState& shell, MorphProgram& program, EditingSession& session,
                            std::uint8_t scanCode) {
  switch (scanCode) {
    case kScanUp:
      nudge(shell, program, session, 0, -1);
      return true;
    case kScanDown:
      nudge(shell, program, session, 0, 1);
      return true;
    case kScanLeft:
      nudge(shell, program, session, -1, 0);
      return true;
    case kScanRight:
      nudge(shell, program, session, 1, 0);
      return true;
    case kScanPageUp:
      stepPreview(shell, program, session, -1);
      return true;
    case kScanPageDown:
      stepPreview(shell, program, session, 1);
      return true;
    case kScanF11:
      platform::toggleFullscreen(shell.display);
      return true;
    default:
      return false;
  }
}

void runWheel(ShellState& shell, MorphProgram& program, EditingSession& session) {
  const int notches = platform::takeWheelNotches(shell.mouse);
  // The sign of the notches gives the direction through the frames. Notches turned with the mouse
  // below the photographs are ignored.
  if (notches != 0 && shell.mouse.y < kPhotoRows) stepPreview(shell, program, session, notches);
}

void stepPreview(ShellState& shell, MorphProgram& program, EditingSession& session, int steps) {
  const int last = program.frameCount - 1;
  // With 30 frames, 5 steps from frame 28 end at 29. The inner max() keeps the upper bound from
  // falling below 0 when there are no frames, which std::clamp() does not allow.
  const int next = std::clamp(session.previewFrame + steps, 0, std::max(0, last));
  // A step of 0, or one past either end, returns before anything is hidden or drawn, so callers
  // need not check whether a preview is up.
  if (next == session.previewFrame) return;
  hidePointer(shell);
  // Saved only on leaving frame 0, as later the screen holds a preview and not the photograph. The
  // pointer is hidden before this, or the arrow would be saved as part of the picture.
  if (session.previewFrame == 0) coverForPreview(shell, session);
  // Set before the drawing, because drawPreview() and updateColourLayer() read the frame from the
  // session.
  session.previewFrame = next;
  if (next == 0)
    uncoverAfterPreview(shell, session);
  else
    drawPreview(shell, program, session);
  updateColourLayer(shell, program, session);
  showPointer(shell);
  platform::presentDisplay(shell.display, true);
}

bool previewTakesClick(ShellState& shell, MorphProgram& program, EditingSession& session) {
  // The button is asked about only under a preview, since each answer changes what the next one
  // reports. The odd-press bit catches a click that began and ended between two questions.
  if (session.previewFrame != 0 &&
      (leftButtonState(shell) & (kLeftDownNow | kLeftPressedOdd)) != 0) {
    stepPreview(shell, program, session, -session.previewFrame);
    session.swallowClick = true;
  }
  if (!session.swallowClick) return false;
  // The call that finds the button up still returns true, and the one after it returns false. The
  // whole click that closed the preview is thus kept from the grids beneath.
  if (!shell.mouse.leftDown) session.swallowClick = false;
  return true;
}

void endSessionViews(ShellState& shell, MorphProgram& program, EditingSession& session) {
  stepPreview(shell, program, session, -session.previewFrame);
  session.colour = false;
  // With colour on, stepPreview() may just have built the layer again, so it is cleared last.
  platform::clearColourLayer(shell.display);
}

void keepUnsavedGrids(const MorphProgram& program, const EditingSession& session) {
  // The saved grids are those of the session's start or of the last successful save, so edits
  // undone back to them write no file.
  if (sameGrids(program.grids, session.savedGrids)) return;
  const bool french = program.language == kFrench;
  if (const int error = writeGridFile(kUnsavedGridFile, program.grids)) {
    platform::writeErrorLine(runtimeStopReason(error, kUnsavedGridFile, FileUse::kWriting));
    return;
  }
  platform::writeErrorLine(
      french ? std::string("valdor : grilles non sauvegardees ecrites dans ") + kUnsavedGridFile
             : std::string("valdor: the grids not saved are in ") + kUnsavedGridFile);
}

}  // namespace morph
