#include "meshswap/grid_swap.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> fileOf(const meshswap::GridValues& grids) {
  // The same layout meshswap reads: first grid, then second, 16-bit LE.
  std::vector<std::uint8_t> bytes;
  for (const auto* values : {&grids.first, &grids.second}) {
    for (std::int16_t v : *values) {
      bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
  }
  return bytes;
}

TEST(InvertGrids, WrapsIn16Bits) {
  meshswap::GridValues grids;
  grids.first[0] = 32700;    // x + 320 wraps to negative
  grids.first[1] = 32767;    // y untouched
  grids.second[0] = -32700;  // x − 320 wraps to positive
  const auto out = invertGrids(grids);
  const auto back = meshswap::decodeGrids(out.data(), out.size());
  EXPECT_EQ(back.second[0], static_cast<std::int16_t>(32700 + 320 - 65536));
  EXPECT_EQ(back.second[1], 32767);
  EXPECT_EQ(back.first[0], static_cast<std::int16_t>(-32700 - 320 + 65536));
}

TEST(DecodeGrids, ShortInputLeavesZeros) {
  const std::uint8_t bytes[] = {0x10, 0x00, 0x20};  // one whole value, one half
  const auto grids = meshswap::decodeGrids(bytes, sizeof bytes);
  EXPECT_EQ(grids.first[0], 16);
  EXPECT_EQ(grids.first[1], 0);
  EXPECT_EQ(grids.second[241], 0);
  meshswap::GridValues zeros;
  EXPECT_EQ(fileOf(meshswap::decodeGrids(bytes, 0)), fileOf(zeros));
}

}  // namespace
