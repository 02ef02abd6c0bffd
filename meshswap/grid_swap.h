// meshswap: the two grids of a grid file change places, each moved across the
// 320-pixel offset between the photographs, so a morph can run backwards.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

namespace meshswap {

constexpr int kValuesPerGrid = 242;  // 121 points, x then y
constexpr int kPhotoOffset = 320;
constexpr int kGridFileBytes = 2 * kValuesPerGrid * 2;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFileError = 255;

struct GridValues {
  std::array<std::int16_t, kValuesPerGrid> first{};   // left grid as read
  std::array<std::int16_t, kValuesPerGrid> second{};  // right grid as read
};

// Decodes up to 968 bytes; values the bytes do not supply stay 0.
GridValues decodeGrids(const std::uint8_t* bytes, std::size_t size);

// The destination's 968 bytes: the second grid moved left by 320, then the
// first moved right by 320, x values only, wrapping in 16 bits.
std::array<std::uint8_t, kGridFileBytes> invertGrids(const GridValues& grids);

// The whole program: the usage text and --help go to `out`, failures to
// `err`.  Returns the exit code.
int runMeshswap(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace meshswap
