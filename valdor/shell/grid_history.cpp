/*
 * Keeps a session's grid changes on two stacks of whole grid pairs; undo and redo are one shared
 * step with the stacks swapped, so each exactly reverses the other.
 */
#include "valdor/shell/grid_history.h"

#include <cstring>

namespace morph {

namespace {

bool step(std::vector<GridPair>& from, std::vector<GridPair>& to, GridPair& grids) {
  if (from.empty()) return false;
  to.push_back(grids);
  grids = from.back();
  from.pop_back();
  return true;
}

}  // namespace

bool sameGrids(const GridPair& a, const GridPair& b) {
  // memcmp would compare padding bytes too, and equal grids could then seem different.
  static_assert(sizeof(GridPair) == kGridFileSize, "two grids of 16-bit values, no padding");
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void recordGridChange(GridHistory& history, const GridPair& before) {
  history.undo.push_back(before);
  history.redo.clear();
}

bool undoGridChange(GridHistory& history, GridPair& grids) {
  return step(history.undo, history.redo, grids);
}

bool redoGridChange(GridHistory& history, GridPair& grids) {
  return step(history.redo, history.undo, grids);
}

}  // namespace morph
