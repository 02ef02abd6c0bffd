// What the editing screen keeps beyond the grids themselves: the changes
// that can be undone and redone, the grids as last saved, the point last
// touched, and the keys that edit rather than start the calculation.
#pragma once

#include <cstdint>
#include <string>

#include "valdor/app/frame_preview.h"
#include "valdor/app/morph_driver.h"
#include "valdor/engine/rgb_image.h"
#include "valdor/shell/grid_history.h"

namespace morph {

// Where a session's grids go when it ends without computing and without
// saving them.
constexpr const char* kUnsavedGridFile = "valdor-unsaved.gri";

struct EditingSession {
  GridHistory history;
  GridPair savedGrids{};  // as the grid file holds them (or as they started)
  int touchedSide = -1;   // 0 the left grid, 1 the right grid
  int touchedPoint = -1;

  // The frame shown in the left photograph's place, 0 for none (the
  // photographs); what it covers, kept to be given back.
  int previewFrame = 0;
  FramePreview preview;
  std::vector<std::uint8_t> coveredPhoto;
  std::vector<std::uint8_t> coveredLabel;
  bool swallowClick = false;  // the click that ended a preview edits nothing
  bool colour = false;        // photographs in colour (Ctrl+G)
  RgbImage firstColour;       // made on first use
  RgbImage secondColour;
};

void startEditingSession(EditingSession& session, const GridPair& grids);

// The grid file the session saves to: the one named, else save.gri.
std::string sessionGridFile(const MorphProgram& program);

// A press over the photograph of `side` (0 left, 1 right): editGrid, one
// undo step when a point moved.
void editPhotograph(ShellState& shell, MorphProgram& program, EditingSession& session, int side);

// The Ctrl keys due: undo, redo, save, grey or colour, match.  Unknown ones
// are dropped.
void runControlKeys(ShellState& shell, MorphProgram& program, EditingSession& session);

// An extended key's second code: true when the editing screen keeps it for
// itself (arrows, PageUp, PageDown, F11), false when it starts the
// calculation like any other key.
bool runReservedExtendedKey(ShellState& shell, MorphProgram& program, EditingSession& session,
                            std::uint8_t scanCode);

// The wheel's notches over the photographs step the preview (towards the
// user: the next frame).
void runWheel(ShellState& shell, MorphProgram& program, EditingSession& session);

// The preview moved by `steps` frames, within 0 .. the run's last frame; 0
// shows the photographs again.
void stepPreview(ShellState& shell, MorphProgram& program, EditingSession& session, int steps);

// While a preview is shown, a press anywhere ends it, and that click is
// used up.  True while the click is being used up: the screen's zones must
// not see it.
bool previewTakesClick(ShellState& shell, MorphProgram& program, EditingSession& session);

// The editing screen as the session leaves it: no preview, no colour.
void endSessionViews(ShellState& shell, MorphProgram& program, EditingSession& session);

// When the session ends without computing: grids that differ from the saved
// ones go to valdor-unsaved.gri, and one line on standard error says so.
void keepUnsavedGrids(const MorphProgram& program, const EditingSession& session);

}  // namespace morph
