// The frame's rules exactly as written, one step after another, with no
// shortcut and nothing shared with the engine: the oracle that the engine's
// fast paths (shape lists, row fills, blends in vectors) must match byte for
// byte.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "tests/valdor/engine/frame_fixtures.h"
#include "valdor/engine/grid_file.h"
#include "valdor/engine/quad_fill.h"

namespace literal {

using engine_fixtures::PlaneSet;
using morph::QuadPoint;

// The rules exactly as written, one step after another, with no shortcut:
// the oracle for the shortcuts and the inlined walks of fillQuad.  Vertices
// stay inside the frame here, so no clipping is needed.
struct Table {
  int left[200];
  int right[200];
};

inline void walk(Table& table, bool leftWalker, QuadPoint u, QuadPoint l) {
  const int dy = l.y - u.y;
  const int dx = std::abs(l.x - u.x);
  int x = u.x;
  int e = 0;
  int* entries = leftWalker ? table.left : table.right;
  if (dy == 0) {
    table.left[u.y] = std::min(u.x, l.x);
    table.right[u.y] = std::max(u.x, l.x);
    return;
  }
  if (dx <= dy) {
    for (int y = u.y; y <= l.y; ++y) {
      entries[y] = x;
      e += dx;
      if (e >= dy) {
        e -= dy;
        x += l.x > u.x ? 1 : -1;
      }
    }
    return;
  }
  const bool rightward = l.x > u.x;
  const bool storeFirst = leftWalker == rightward;
  const int step = rightward ? 1 : -1;
  for (int y = u.y; y <= l.y; ++y) {
    if (storeFirst) {
      entries[y] = x;
      do {
        x += step;
        e += dy;
      } while (e < dx);
      e -= dx;
    } else {
      for (;;) {
        e += dy;
        if (e >= dx) break;
        x += step;
      }
      e -= dx;
      entries[y] = x;
      x += step;
    }
  }
  if (!storeFirst) entries[l.y] = l.x;
}

inline void fill(PlaneSet& set, Table& table, QuadPoint v1, QuadPoint v2, QuadPoint v3,
                 QuadPoint v4, morph::PixelColour colour, std::uint8_t* painted = nullptr) {
  const std::uint8_t bytes[3] = {colour.blue, colour.green, colour.red};
  const auto paint = [&](int at) {
    for (int p = 0; p < 3; ++p) set.bytes[p][at] = bytes[p];
    if (painted) painted[at] = morph::kPainted;
  };
  if (v1.x == v2.x && v2.x == v3.x && v3.x == v4.x && v1.y == v2.y && v2.y == v3.y &&
      v3.y == v4.y) {
    paint(320 * v1.y + v1.x);
    return;
  }
  const int cross = (v2.x - v3.x) * (v4.y - v3.y) - (v2.y - v3.y) * (v4.x - v3.x);
  if (cross < 0) std::swap(v1, v3);
  QuadPoint v[4] = {v1, v2, v3, v4};
  int top = 3;
  for (int k : {3, 2, 1, 0}) {
    if (v[k].y < v[top].y) top = k;
  }
  QuadPoint r[4];
  if (top == 2) {
    r[0] = v[3], r[1] = v[0], r[2] = v[1], r[3] = v[2];
  } else if (top == 1) {
    r[0] = v[2], r[1] = v[3], r[2] = v[0], r[3] = v[1];
  } else if (top == 0) {
    r[0] = v[1], r[1] = v[2], r[2] = v[3], r[3] = v[0];
  } else {
    r[0] = v[0], r[1] = v[1], r[2] = v[2], r[3] = v[3];
  }
  int bottom;
  if (r[1].y >= r[2].y && r[1].y >= r[0].y) {
    bottom = r[1].y;
    walk(table, true, r[3], r[0]);
    walk(table, true, r[0], r[1]);
    walk(table, false, r[3], r[2]);
    walk(table, false, r[2], r[1]);
  } else if (r[1].y >= r[2].y) {
    bottom = r[0].y;
    walk(table, true, r[3], r[0]);
    walk(table, false, r[3], r[2]);
    walk(table, false, r[2], r[1]);
    walk(table, false, r[1], r[0]);
  } else {
    bottom = r[2].y;
    walk(table, true, r[3], r[0]);
    walk(table, true, r[0], r[1]);
    walk(table, true, r[1], r[2]);
    walk(table, false, r[3], r[2]);
  }
  for (int y = r[3].y; y <= bottom; ++y) {
    for (int x = table.left[y]; x <= table.right[y]; ++x) {
      paint(320 * y + x);
    }
  }
}

// A frame from two photograph files (header, then blue, green, red from row
// 0): the grids clamped into their photographs, each cell's corners times 32
// and the frame's interpolated in reals, the meshes filled by truncated
// steps, each sub-quad painted in the blend of its first corner's samples.
inline void frame(const morph::GridPair& grids, double warp, double dissolve,
                  const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& second,
                  PlaneSet& set, std::uint8_t* painted = nullptr) {
  const auto inRange = [](double w) { return w > 0.0 ? (w > 1.0 ? 1.0 : w) : 0.0; };
  const double t = inRange(warp);
  const int weight = static_cast<int>(std::lround(256 * inRange(dissolve)));
  struct Point {
    int x, y;
  };
  const auto corner = [](const morph::ControlGrid& grid, int i, int j, int xOffset) {
    const morph::GridPoint& g = grid.points[morph::gridIndex(i, j)];
    return Point{32 * std::clamp<int>(g.x, xOffset, xOffset + 319),
                 32 * std::clamp<int>(g.y, 0, 199)};
  };
  const auto fillMesh = [](Point m[32][20]) {
    for (int c : {0, 19}) {
      const int sx = (m[31][c].x - m[0][c].x) / 32, sy = (m[31][c].y - m[0][c].y) / 32;
      for (int r = 1; r <= 30; ++r) m[r][c] = {m[r - 1][c].x + sx, m[r - 1][c].y + sy};
    }
    for (int r = 0; r < 32; ++r) {
      const int sx = (m[r][19].x - m[r][0].x) / 20, sy = (m[r][19].y - m[r][0].y) / 20;
      for (int c = 1; c <= 18; ++c) m[r][c] = {m[r][c - 1].x + sx, m[r][c - 1].y + sy};
    }
  };
  const auto pixel = [](Point m) {
    return QuadPoint{static_cast<std::int16_t>(m.x / 32), static_cast<std::int16_t>(m.y / 32)};
  };
  Table table{};
  Point a[32][20], b[32][20], f[32][20];
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      for (int k = 0; k < 4; ++k) {
        const int di = k & 1, dj = k >> 1;
        const int r = 31 * dj, c = 19 * di;
        a[r][c] = corner(grids.left, i + di, j + dj, 0);
        b[r][c] = corner(grids.right, i + di, j + dj, 320);
        f[r][c] = {static_cast<int>(std::round(t * a[r][c].x + (1.0 - t) * (b[r][c].x - 10240))),
                   static_cast<int>(std::round(t * a[r][c].y + (1.0 - t) * b[r][c].y))};
      }
      fillMesh(a);
      fillMesh(b);
      fillMesh(f);
      for (int r = 0; r < 31; ++r) {
        for (int c = 0; c < 19; ++c) {
          const QuadPoint pa = pixel(a[r][c]), pb = pixel(b[r][c]);
          const std::uint8_t* sa = &first[18 + 3 * (320 * pa.y + pa.x)];
          const std::uint8_t* sb = &second[18 + 3 * (320 * pb.y + pb.x - 320)];
          std::uint8_t v[3];
          for (int ch = 0; ch < 3; ++ch) {
            const int d = sa[ch] - sb[ch];
            v[ch] = static_cast<std::uint8_t>(sb[ch] + std::floor(d * weight / 256.0));
          }
          fill(set, table, pixel(f[r][c]), pixel(f[r + 1][c]), pixel(f[r + 1][c + 1]),
               pixel(f[r][c + 1]), {v[0], v[1], v[2]}, painted);
        }
      }
    }
  }
}

}  // namespace literal
