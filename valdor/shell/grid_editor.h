// The two grids drawn over the photographs by XOR, and the press-and-release
// that moves one point of a grid.  Every line goes on and off as an XOR pair,
// so the photograph under it can always be given back.
#pragma once

#include <cstdint>

#include "valdor/engine/grid_file.h"
#include "valdor/shell/shell_state.h"

namespace morph {

constexpr std::uint8_t kGridXor = 0xC0;  // grey photograph pixel <-> blue of the same brightness
constexpr int kMarkerRadius = 5;
constexpr int kNoPointDistance = 520;  // a press must come nearer than this to pick a point

// Bresenham's line, both ends included; the same pixels whichever end is first.
void xorLine(ShellState& shell, int x1, int y1, int x2, int y2, std::uint8_t value);
// Bresenham's circle outline as its stepping rule walks it, each pixel XORed
// once (28 pixels for radius 5).
void xorCircle(ShellState& shell, int cx, int cy, int radius, std::uint8_t value);
// The grid's 220 lines: the columns first, then the rows.
void drawGrid(ShellState& shell, const ControlGrid& grid);

// The grid point nearest (x, y) by |dx| + |dy|, nearer than 520, the earlier
// point winning a tie; -1 when no point is that near.
int nearestGridPoint(const ControlGrid& grid, int x, int y);

// Waits the few milliseconds a poll loop rests when nothing is scripted, so a
// window left alone does not keep a core busy; scripted runs never wait.
void restWhenIdle(ShellState& shell);
// True while the pointer can still change: scripted events remain or a
// window is open.  A release that can never come is not waited for.
bool pointerCanChange(const ShellState& shell);

// One press-and-release of the left button on a point of `edited`, whose
// photograph starts at x = editedOffset (0 or 320); the matching point of
// `other` is marked meanwhile and the point's lines follow the pointer.  The
// point moves by the pointer's displacement along the axes its place allows
// (corners stay) and is kept inside its photograph.  A press with no point
// near enough, or a window closed before the release, changes nothing.
// Returns the index of the point pressed on, -1 for none.
int editGrid(ShellState& shell, ControlGrid& edited, const ControlGrid& other, int editedOffset);

// Point `point` of `grid` (whose photograph starts at x = gridOffset) moved
// by (dx, dy) under the same rules as a drag, its lines drawn again.  False
// when it cannot move that way (a corner, a border point across its border,
// the photograph's edge).
bool nudgeGridPoint(ShellState& shell, ControlGrid& grid, int point, int gridOffset, int dx,
                    int dy);

}  // namespace morph
