// Any 968 bytes as a grid pair, a frame weight from the bytes after them and
// a cell from the input's length: that cell of the frame, computed from two
// synthetic photographs step by step as the frame computes each of its
// cells (grids clamped into their photographs, corners, interpolated
// corners, meshes, warp), never reads outside a photograph nor writes
// outside the planes, the painted mask or the edge table.  One cell costs a
// hundredth of a frame, so thousands of inputs run each second; whole frames
// and sequences side by side are the unit tests' and benchmarks' work.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/engine_signals.h"
#include "valdor/engine/frame_compute.h"

namespace {

std::vector<std::uint8_t> syntheticPhoto(int seed) {
  std::vector<std::uint8_t> file(morph::kPhotoFileSize);
  for (std::size_t i = 0; i < file.size(); ++i) {
    file[i] = static_cast<std::uint8_t>(i * (seed + 3) + (i >> 9));
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> first = syntheticPhoto(1);
  static const std::vector<std::uint8_t> second = syntheticPhoto(2);
  static std::vector<std::uint8_t> planeBytes[3] = {std::vector<std::uint8_t>(morph::kPhotoPixels),
                                                    std::vector<std::uint8_t>(morph::kPhotoPixels),
                                                    std::vector<std::uint8_t>(morph::kPhotoPixels)};
  static std::vector<std::uint8_t> painted(morph::kPhotoPixels);
  static morph::EdgeTable edges{};

  std::uint8_t file[morph::kGridFileSize] = {};
  std::memcpy(file, data, size < sizeof file ? size : sizeof file);
  morph::GridPair grids{};
  for (int k = 0; k < morph::kGridPoints; ++k) {
    const std::uint8_t* at = file + 4 * k;
    grids.left.points[k] = {static_cast<std::int16_t>(at[0] | at[1] << 8),
                            static_cast<std::int16_t>(at[2] | at[3] << 8)};
    at += morph::kGridFileSize / 2;
    grids.right.points[k] = {static_cast<std::int16_t>(at[0] | at[1] << 8),
                             static_cast<std::int16_t>(at[2] | at[3] << 8)};
  }
  // The weight: 0..1 from one byte, or any double (NaN, infinities) from
  // eight, taken into 0..1 as the frame takes it.
  double t = 0.5;
  if (size >= sizeof file + sizeof t) {
    std::memcpy(&t, data + sizeof file, sizeof t);
  } else if (size > sizeof file) {
    t = data[sizeof file] / 255.0;
  }
  if (!(t > 0.0)) t = 0.0;
  if (t > 1.0) t = 1.0;

  const int cell = static_cast<int>(size % (morph::kGridCells * morph::kGridCells));
  const int i = cell / morph::kGridCells;
  const int j = cell % morph::kGridCells;
  const morph::ControlGrid left = morph::clampGridToPhoto(grids.left, 0);
  const morph::ControlGrid right = morph::clampGridToPhoto(grids.right, morph::RIGHT_GRID_OFFSET);
  morph::CellMesh a, b, frame;
  morph::setCellCorners(a, left, i, j);
  morph::setCellCorners(b, right, i, j);
  morph::interpolateCorners(frame, a, b, t);
  morph::fillMesh(a);
  morph::fillMesh(b);
  morph::fillMesh(frame);
  morph::FramePlanes planes{{planeBytes[0].data(), planeBytes[1].data(), planeBytes[2].data()},
                            size % 2 == 0 ? painted.data() : nullptr};
  morph::warpCell(a, b, frame, morph::blendWeight(t), {first.data(), second.data()}, planes, edges);
  return 0;
}
