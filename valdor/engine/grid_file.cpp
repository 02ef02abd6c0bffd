/*
 * Makes the default control grids and moves a pair of them to and from the grid file. Bytes are
 * put together by encodeGridFile for saving and taken apart value by value in readGridFile, so
 * both must keep the same order: left grid, right grid, x before y. The read and write functions
 * return DOS error numbers, which loadGridFile and saveGridFile turn into a run-time stop.
 */
#include "valdor/engine/grid_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "valdor/engine/runtime_stop.h"

namespace morph {

namespace {

constexpr int kLatticeStepX = 32;
constexpr int kLatticeStepY = 20;
constexpr int kPhotoLastX = 319;
constexpr int kPhotoLastY = 199;

// 320 is replaced in the left grid only: in the right grid it is the valid first column, 0 + 320.
std::int16_t substituteX(std::int16_t x, bool rightGrid) {
  if (!rightGrid && x == 320) return 319;
  if (rightGrid && x == 640) return 639;
  return x;
}

std::int16_t substituteY(std::int16_t y) { return y == 200 ? 199 : y; }

void putValue(std::uint8_t* at, std::int16_t value) {
  // Going through the unsigned type keeps the two's complement bits: -2 is stored as 0xFE, 0xFF.
  const auto bits = static_cast<std::uint16_t>(value);
  at[0] = static_cast<std::uint8_t>(bits & 0xFF);
  at[1] = static_cast<std::uint8_t>(bits >> 8);
}

}  // namespace

void makeDefaultGrid(ControlGrid& grid, int xOffset, int yOffset) {
  for (int i = 0; i < kGridSide; ++i) {
    // The last column would fall on 32 × 10 = 320, one past the photo's last pixel, so it is set
    // to 319; the last row likewise to 199.
    const int x = i == kGridSide - 1 ? kPhotoLastX : kLatticeStepX * i;
    for (int j = 0; j < kGridSide; ++j) {
      const int y = j == kGridSide - 1 ? kPhotoLastY : kLatticeStepY * j;
      grid.points[gridIndex(i, j)] = {static_cast<std::int16_t>(x + xOffset),
                                      static_cast<std::int16_t>(y + yOffset)};
    }
  }
}

std::array<std::uint8_t, kGridFileSize> encodeGridFile(const GridPair& grids) {
  std::array<std::uint8_t, kGridFileSize> bytes{};
  std::uint8_t* at = bytes.data();
  for (const ControlGrid* grid : {&grids.left, &grids.right}) {
    const bool rightGrid = grid == &grids.right;
    for (const GridPoint& point : grid->points) {
      putValue(at, substituteX(point.x, rightGrid));
      putValue(at + 2, substituteY(point.y));
      at += 4;
    }
  }
  return bytes;
}

int readGridFile(const std::string& path, GridPair& grids) {
  int error = 0;
  std::FILE* stream = platform::openForReading(path, error);
  if (!stream) return error;
  // Values are taken one at a time, so a short
  // file leaves everything before the missing value loaded.
  for (ControlGrid* grid : {&grids.left, &grids.right}) {
    for (GridPoint& point : grid->points) {
      for (std::int16_t* value : {&point.x, &point.y}) {
        std::uint8_t raw[2];
        // A single byte left at the end counts as a missing value, and the value it belonged to
        // keeps what it held.
        if (std::fread(raw, 1, 2, stream) != 2) {
          // The error flag has to be read before fclose, after which the stream is gone.
          const bool failed = std::ferror(stream);
          std::fclose(stream);
          return failed ? platform::kDosAccessDenied : platform::kDosReadPastEnd;
        }
        *value = static_cast<std::int16_t>(raw[0] | (raw[1] << 8));
      }
    }
  }
  std::fclose(stream);
  return platform::kDosOk;
}

int writeGridFile(const std::string& path, const GridPair& grids) {
  const auto bytes = encodeGridFile(grids);
  return platform::saveFile(path, bytes.data(), bytes.size());
}

void loadGridFile(const std::string& path, GridPair& grids) {
  if (const int error = readGridFile(path, grids)) runtimeStop(error, path, FileUse::kReading);
}

void saveGridFile(const std::string& path, const GridPair& grids) {
  if (const int error = writeGridFile(path, grids)) runtimeStop(error, path, FileUse::kWriting);
}

}  // namespace morph
