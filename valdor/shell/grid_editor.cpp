#include "valdor/shell/grid_editor.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/clock.h"
#include "valdor/engine/photo_store.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/mouse_pointer.h"

namespace morph {

namespace {

constexpr int kIdleRestMs = 5;
constexpr int kLast = kGridSide - 1;

void xorAt(ShellState& shell, int x, int y, std::uint8_t value) {
  xorPixel(shell, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), value);
}

void xorGridLine(ShellState& shell, const GridPoint& a, const GridPoint& b) {
  xorLine(shell, a.x, a.y, b.x, b.y, kGridXor);
}

struct Neighbours {
  int count = 0;
  int index[4] = {};
  bool moveX = false;
  bool moveY = false;
};

// Which lines leave point (i, j) and which way it may move: a border point
// slides along its border only, a corner is fixed.
Neighbours neighboursOf(int i, int j) {
  Neighbours n;
  const bool innerI = i > 0 && i < kLast;
  const bool innerJ = j > 0 && j < kLast;
  if (!innerI && !innerJ) return n;  // a corner
  n.moveX = innerI;
  n.moveY = innerJ;
  auto add = [&n](int ci, int cj) {
    if (ci >= 0 && ci <= kLast && cj >= 0 && cj <= kLast) n.index[n.count++] = gridIndex(ci, cj);
  };
  add(i, j - 1);
  add(i - 1, j);
  add(i, j + 1);
  add(i + 1, j);
  return n;
}

void xorLinesFrom(ShellState& shell, const ControlGrid& grid, int point, const Neighbours& n) {
  for (int k = 0; k < n.count; ++k) xorGridLine(shell, grid.points[point], grid.points[n.index[k]]);
}

// The editing screen's split: x 0 .. 320 is the left photograph's.
bool onPhotograph(int x, int y, int editedOffset) {
  if (y > kPhotoHeight) return false;
  return editedOffset == 0 ? x <= kPhotoWidth : x > kPhotoWidth;
}

std::int16_t clampTo(int value, int low, int high) {
  return static_cast<std::int16_t>(std::clamp(value, low, high));
}

// `from` moved by (dx, dy) along the axes its place allows, kept inside its
// photograph, which the frame computation needs.
GridPoint movedPoint(GridPoint from, const Neighbours& n, int dx, int dy, int gridOffset) {
  if (!n.moveX && !n.moveY) return from;
  const int x = n.moveX ? from.x + dx : from.x;
  const int y = n.moveY ? from.y + dy : from.y;
  return {clampTo(x, gridOffset, gridOffset + kPhotoWidth - 1), clampTo(y, 0, kPhotoHeight - 1)};
}

}  // namespace

void xorLine(ShellState& shell, int x1, int y1, int x2, int y2, std::uint8_t value) {
  // One walk along the longer axis (a) stepping the other (b) when the error
  // allows; a steep line walks y and steps x.
  const bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
  int a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
  int a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
  if (a1 > a2) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  const int step = b2 > b1 ? 1 : -1;
  const int da = a2 - a1;
  const int adb = std::abs(b2 - b1);
  int d = 2 * adb - da;
  int b = b1;
  auto plot = [&](int a, int bb) {
    steep ? xorAt(shell, bb, a, value) : xorAt(shell, a, bb, value);
  };
  plot(a1, b1);
  for (int a = a1 + 1; a <= a2; ++a) {
    if (d >= 0) {
      b += step;
      d += 2 * (adb - da);
    } else {
      d += 2 * adb;
    }
    plot(a, b);
  }
}

void xorCircle(ShellState& shell, int cx, int cy, int radius, std::uint8_t value) {
  int a = radius;
  int b = 0;
  int d = 3 - 2 * radius;
  while (a >= b) {
    // The two tests keep the diagonal and axis pixels from being XORed twice.
    if (a != b) {
      xorAt(shell, cx + a, cy + b, value);
      xorAt(shell, cx + b, cy - a, value);
      xorAt(shell, cx - a, cy - b, value);
      xorAt(shell, cx - b, cy + a, value);
    }
    if (b != 0) {
      xorAt(shell, cx + a, cy - b, value);
      xorAt(shell, cx - b, cy - a, value);
      xorAt(shell, cx - a, cy + b, value);
      xorAt(shell, cx + b, cy + a, value);
    }
    if (d < 0) {
      d += 4 * b + 6;
    } else {
      d += 4 * (b - a) + 10;
      a -= 1;
    }
    b += 1;
  }
}

void drawGrid(ShellState& shell, const ControlGrid& grid) {
  if (!screenDrawn(shell)) return;
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kLast; ++j)
      xorGridLine(shell, grid.points[gridIndex(i, j)], grid.points[gridIndex(i, j + 1)]);
  for (int j = 0; j < kGridSide; ++j)
    for (int i = 0; i < kLast; ++i)
      xorGridLine(shell, grid.points[gridIndex(i, j)], grid.points[gridIndex(i + 1, j)]);
}

int nearestGridPoint(const ControlGrid& grid, int x, int y) {
  int best = kNoPointDistance;
  int picked = -1;
  for (int k = 0; k < kGridPoints; ++k) {  // i outer, j inner: the storage order
    const int distance = std::abs(grid.points[k].x - x) + std::abs(grid.points[k].y - y);
    if (distance < best) {
      best = distance;
      picked = k;
    }
  }
  return picked;
}

bool pointerCanChange(const ShellState& shell) {
  return !shell.display.script.empty() || platform::windowIsOpen(shell.display);
}

void restWhenIdle(ShellState& shell) {
  if (shell.display.script.empty()) platform::delayMilliseconds(kIdleRestMs);
}

int editGrid(ShellState& shell, ControlGrid& edited, const ControlGrid& other, int editedOffset) {
  int x0 = 0, y0 = 0;
  pointerPosition(shell, x0, y0);
  const LeftClick click = leftClick(shell);
  if (!click.down) {
    // A press and its release both came before this poll: a tap, or a quick
    // drag that is already over.  It acts from where it was pressed, on this
    // photograph only.
    if (!click.tapped || !onPhotograph(click.pressX, click.pressY, editedOffset)) return -1;
    x0 = click.pressX;
    y0 = click.pressY;
  }
  const int point = nearestGridPoint(edited, x0, y0);
  if (point < 0) return -1;
  const Neighbours n = neighboursOf(point / kGridSide, point % kGridSide);
  const GridPoint marker = other.points[point];
  GridPoint& p = edited.points[point];
  const GridPoint original = p;

  hidePointer(shell);
  xorCircle(shell, marker.x, marker.y, kMarkerRadius, kGridXor);
  showPointer(shell);

  // The point's lines follow the pointer while the button is held: they are
  // drawn from where the point would go if the button were let go now.
  int x1 = x0, y1 = y0;
  bool released = false;
  for (;;) {
    if (shell.display.window.closeRequested) break;
    pointerPosition(shell, x1, y1);
    const std::uint8_t state = leftButtonState(shell);
    if (state == 0) {
      released = true;
      break;
    }
    const GridPoint now = movedPoint(original, n, x1 - x0, y1 - y0, editedOffset);
    if (now.x != p.x || now.y != p.y) {
      hidePointer(shell);
      xorLinesFrom(shell, edited, point, n);
      p = now;
      xorLinesFrom(shell, edited, point, n);
      showPointer(shell);
    }
    // Up already, the next reading gives 0; held down, only a script or a
    // window can ever let it go.
    if ((state & kLeftDownNow) != 0 && !pointerCanChange(shell)) break;
    restWhenIdle(shell);
  }

  const GridPoint final =
      released ? movedPoint(original, n, x1 - x0, y1 - y0, editedOffset) : original;
  hidePointer(shell);
  xorLinesFrom(shell, edited, point, n);
  p = final;
  xorLinesFrom(shell, edited, point, n);
  xorCircle(shell, marker.x, marker.y, kMarkerRadius, kGridXor);
  showPointer(shell);
  return point;
}

bool nudgeGridPoint(ShellState& shell, ControlGrid& grid, int point, int gridOffset, int dx,
                    int dy) {
  if (point < 0 || point >= kGridPoints) return false;
  const Neighbours n = neighboursOf(point / kGridSide, point % kGridSide);
  GridPoint& p = grid.points[point];
  const GridPoint moved = movedPoint(p, n, dx, dy, gridOffset);
  if (moved.x == p.x && moved.y == p.y) return false;
  hidePointer(shell);
  xorLinesFrom(shell, grid, point, n);
  p = moved;
  xorLinesFrom(shell, grid, point, n);
  showPointer(shell);
  return true;
}

}  // namespace morph
