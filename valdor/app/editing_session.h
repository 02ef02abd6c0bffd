// What the editing screen keeps beyond the grids themselves: the changes
// that can be undone and redone, the grids as last saved, the point last
// touched, and the keys that edit rather than start the calculation.
#pragma once

#include <cstdint>
#include <string>

#include "valdor/app/morph_driver.h"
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
};

void startEditingSession(EditingSession& session, const GridPair& grids);

// The grid file the session saves to: the one named, else save.gri.
std::string sessionGridFile(const MorphProgram& program);

// A press over the photograph of `side` (0 left, 1 right): editGrid, one
// undo step when a point moved.
void editPhotograph(ShellState& shell, MorphProgram& program, EditingSession& session, int side);

// The Ctrl keys waiting: undo, redo, save.  Unknown ones are dropped.
void runControlKeys(ShellState& shell, MorphProgram& program, EditingSession& session);

// An extended key's second code: true when the editing screen keeps it for
// itself (arrows, PageUp, PageDown, F11), false when it starts the
// calculation like any other key.
bool runReservedExtendedKey(ShellState& shell, MorphProgram& program, EditingSession& session,
                            std::uint8_t scanCode);

// When the session ends without computing: grids that differ from the saved
// ones go to valdor-unsaved.gri, and one line on standard error says so.
void keepUnsavedGrids(const MorphProgram& program, const EditingSession& session);

}  // namespace morph
