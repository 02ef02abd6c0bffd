#include "valdor/app/editing_session.h"

#include "platform/console.h"
#include "platform/display.h"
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

int sideOffset(int side) { return side == 0 ? 0 : RIGHT_GRID_OFFSET; }

ControlGrid& gridOf(GridPair& grids, int side) { return side == 0 ? grids.left : grids.right; }

// Lines are XORed: drawing the old grids takes them off, the new go on.
void showGridChange(ShellState& shell, const GridPair& from, const GridPair& to) {
  hidePointer(shell);
  drawGrid(shell, from.left);
  drawGrid(shell, from.right);
  drawGrid(shell, to.left);
  drawGrid(shell, to.right);
  showPointer(shell);
}

void undoOrRedo(ShellState& shell, MorphProgram& program, EditingSession& session, bool undo) {
  const GridPair before = program.grids;
  const bool stepped = undo ? undoGridChange(session.history, program.grids)
                            : redoGridChange(session.history, program.grids);
  if (stepped) showGridChange(shell, before, program.grids);
}

void saveSessionGrids(const MorphProgram& program, EditingSession& session) {
  const std::string name = sessionGridFile(program);
  // A failed save leaves the session as it was: the edits are still there to
  // be saved elsewhere or computed.
  if (const int error = writeGridFile(name, program.grids)) {
    platform::writeErrorLine(runtimeStopReason(error, name, FileUse::kWriting));
    return;
  }
  session.savedGrids = program.grids;
}

void nudge(ShellState& shell, MorphProgram& program, EditingSession& session, int dx, int dy) {
  if (session.touchedPoint < 0) return;
  const GridPair before = program.grids;
  if (nudgeGridPoint(shell, gridOf(program.grids, session.touchedSide), session.touchedPoint,
                     sideOffset(session.touchedSide), dx, dy))
    recordGridChange(session.history, before);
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
  if (point < 0) return;
  session.touchedSide = side;
  session.touchedPoint = point;
  if (!sameGrids(before, program.grids)) recordGridChange(session.history, before);
}

void runControlKeys(ShellState& shell, MorphProgram& program, EditingSession& session) {
  char letter = 0;
  while (platform::takeControlKey(shell.keys, letter)) {
    switch (letter) {
      case 'z':
        undoOrRedo(shell, program, session, true);
        break;
      case 'y':
      case 'Y':
      case 'Z':
        undoOrRedo(shell, program, session, false);
        break;
      case 's':
        saveSessionGrids(program, session);
        break;
      default:
        break;
    }
  }
}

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
    case kScanPageDown:
      return true;
    case kScanF11:
      platform::toggleFullscreen(shell.display);
      return true;
    default:
      return false;
  }
}

void keepUnsavedGrids(const MorphProgram& program, const EditingSession& session) {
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
