// Any 968 bytes as a grid pair, and a frame weight from the bytes after them:
// a frame computed from two synthetic photographs never reads outside a
// photograph nor writes outside the planes, the painted mask or the edge
// table; and now and then a short sequence computed side by side gives the
// one-thread frames.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "morph/engine/frame_compute.h"
#include "morph/engine/frame_sequence.h"

namespace {

std::vector<std::uint8_t> syntheticPhoto(int seed) {
  std::vector<std::uint8_t> file(morph::kPhotoFileSize);
  for (std::size_t i = 0; i < file.size(); ++i) {
    file[i] = static_cast<std::uint8_t>(i * (seed + 3) + (i >> 9));
  }
  return file;
}

using Frames = std::vector<std::vector<std::uint8_t>>;

// Stages come on any thread, each frame into its own entry.
int keepFrame(void* context, int frameIndex, const morph::FramePlanes& planes) {
  auto& frame = (*static_cast<Frames*>(context))[static_cast<std::size_t>(frameIndex)];
  frame.resize(3 * morph::kPhotoPixels);
  for (int p = 0; p < 3; ++p)
    std::memcpy(frame.data() + p * morph::kPhotoPixels, planes.plane[p], morph::kPhotoPixels);
  return 0;
}

int commitNothing(void*, int) { return 0; }

Frames sequenceOf(const morph::GridPair& grids, const morph::PhotoPair& photos, bool smooth,
                  int threads) {
  std::vector<std::uint8_t> bytes(3 * morph::kPhotoPixels, 0x77);
  morph::FramePlanes planes{
      {bytes.data(), bytes.data() + morph::kPhotoPixels, bytes.data() + 2 * morph::kPhotoPixels}};
  morph::EdgeTable edges{};
  Frames frames(3);
  morph::computeFrameSequence(grids, photos, 3, smooth, planes, edges, threads, nullptr,
                              {keepFrame, commitNothing, nullptr, &frames});
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> first = syntheticPhoto(1);
  static const std::vector<std::uint8_t> second = syntheticPhoto(2);
  static std::vector<std::uint8_t> planeBytes[3] = {
      std::vector<std::uint8_t>(morph::kPhotoPixels), std::vector<std::uint8_t>(morph::kPhotoPixels),
      std::vector<std::uint8_t>(morph::kPhotoPixels)};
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
  // The weight: 0..1 from one byte, or any double (NaN, infinities) from eight.
  double t = 0.5;
  if (size >= sizeof file + sizeof t) {
    std::memcpy(&t, data + sizeof file, sizeof t);
  } else if (size > sizeof file) {
    t = data[sizeof file] / 255.0;
  }

  static std::vector<std::uint8_t> painted(morph::kPhotoPixels);
  morph::FramePlanes planes{{planeBytes[0].data(), planeBytes[1].data(), planeBytes[2].data()},
                            size % 2 == 0 ? painted.data() : nullptr};
  const morph::PhotoPair photos{first.data(), second.data()};
  morph::computeFrameFromPhotos(grids, t, photos, planes, edges);
  if (size % 7 == 0) morph::smoothFrame(planes);
  if (size % 5 == 0 &&
      sequenceOf(grids, photos, size % 3 == 0, 1) != sequenceOf(grids, photos, size % 3 == 0, 3))
    std::abort();
  return 0;
}
