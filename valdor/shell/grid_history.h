// Undo and redo over the grids of an editing session: every change (a drag,
// a nudge, a match) is one step, and the session keeps them all.
#pragma once

#include <vector>

#include "valdor/engine/grid_file.h"

namespace morph {

struct GridHistory {
  std::vector<GridPair> undo;  // the grids before each change, oldest first
  std::vector<GridPair> redo;  // the grids each undo left, newest last
};

bool sameGrids(const GridPair& a, const GridPair& b);

// `before` is what the grids were until the change just made; a new change
// forgets what could be redone.
void recordGridChange(GridHistory& history, const GridPair& before);

// The grids go back one change (or forward one undone change); false, with
// `grids` as they were, when there is none.
bool undoGridChange(GridHistory& history, GridPair& grids);
bool redoGridChange(GridHistory& history, GridPair& grids);

}  // namespace morph
