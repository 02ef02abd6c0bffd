// The two 11 × 11 control grids of a morph and the 968-byte grid file that
// holds them (left grid, then right grid; each point x then y, 16-bit LE).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace morph {

constexpr int RIGHT_GRID_OFFSET = 320;  // right-grid x values are screen x
constexpr int kGridSide = 11;           // points per column and per row
constexpr int kGridPoints = kGridSide * kGridSide;
constexpr int kGridCells = kGridSide - 1;
constexpr int kGridFileSize = 2 * kGridPoints * 4;  // 968

struct GridPoint {
  std::int16_t x;
  std::int16_t y;
};

// Column by column: point (column i, row j) has index i * 11 + j.
struct ControlGrid {
  std::array<GridPoint, kGridPoints> points;
};

constexpr int gridIndex(int column, int row) { return column * kGridSide + row; }

struct GridPair {
  ControlGrid left;
  ControlGrid right;  // x values carry RIGHT_GRID_OFFSET
};

// The regular lattice (x 0, 32, …, 288, 319; y 0, 20, …, 180, 199) shifted.
void makeDefaultGrid(ControlGrid& grid, int xOffset, int yOffset);

// The file's bytes for a grid pair, with the three substitutions of a save
// (left x 320 → 319, right x 640 → 639, any y 200 → 199); memory keeps its values.
std::array<std::uint8_t, kGridFileSize> encodeGridFile(const GridPair& grids);

// Reads both grids from `path` (a DOS-style name, used as given).  Returns 0
// or the DOS error number: 2 or 3 when the file cannot be opened, 100 when it
// is shorter than 968 bytes (values read before that point are kept).
int readGridFile(const std::string& path, GridPair& grids);

// Writes both grids through a temporary beside `path`, so a failed save keeps
// the earlier file.  Returns 0 or the DOS error number (101 for a failed write).
int writeGridFile(const std::string& path, const GridPair& grids);

// The driver's forms: any error is a run-time stop with its number.
void loadGridFile(const std::string& path, GridPair& grids);
void saveGridFile(const std::string& path, const GridPair& grids);

}  // namespace morph
