/*
 * Computes one frame of the run on demand and turns planes or a photograph into an RGB picture.
 * computePreviewFrame paints into scratch planes, patches holes from the previous frame and leaves
 * the result in the FramePreview, which previewImage then reads. The kept frame is matched on
 * grids and quality alone, so one FramePreview must stay with the same photographs and weights.
 */
#include "valdor/app/frame_preview.h"

#include <cstring>

#include "valdor/engine/frame_sequence.h"
#include "valdor/engine/photo_store.h"
#include "valdor/shell/grid_history.h"

namespace morph {

namespace {

constexpr std::size_t kPlanesBytes = 3 * static_cast<std::size_t>(kPhotoPixels);

// The planes point into this object's own bytes, so bytes must be declared first, and a copy would
// still point at the source's buffer.
struct WorkPlanes {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4 * kPhotoPixels, 0);
  FramePlanes planes{{bytes.data(), bytes.data() + kPhotoPixels, bytes.data() + 2 * kPhotoPixels},
                     bytes.data() + 3 * kPhotoPixels};
};

// Paints frame k with its mask; true when it painted every pixel.
bool paintFrame(WorkPlanes& work, const GridPair& grids, const PhotoPair& photos,
                FrameWeights weights) {
  // The mask must start at zero, because any zero left after painting counts as a hole.
  std::memset(work.planes.painted, 0, kPhotoPixels);
  EdgeTable edges{};
  computeFrameFromPhotos(grids, weights, photos, work.planes, edges);
  return std::memchr(work.planes.painted, 0, kPhotoPixels) == nullptr;
}

FramePlanes planesOf(std::vector<std::uint8_t>& bytes) {
  return {{bytes.data(), bytes.data() + kPhotoPixels, bytes.data() + 2 * kPhotoPixels}};
}

}  // namespace

void computePreviewFrame(FramePreview& preview, const GridPair& grids, const PhotoPair& photos,
                         const std::vector<FrameWeights>& weights, bool highQuality, int k) {
  const bool sameRun =
      preview.valid && preview.highQuality == highQuality && sameGrids(preview.grids, grids);
  if (sameRun && preview.frame == k) return;
  WorkPlanes work;
  // Where the chain starts: the kept frame just before k, or the latest frame
  // at or before k that needs nothing of the frames before it.
  int start = k;
  bool fromKept = sameRun && preview.frame == k - 1;
  if (!fromKept) {
    // Frames painted here only test for holes; the loop below paints them again. If 5 and 4 have
    // holes and 3 has none, start becomes 3 and the loop runs 3, 4, 5.
    while (start > 0 && !paintFrame(work, grids, photos, weights[static_cast<std::size_t>(start)]))
      --start;
  }
  std::vector<std::uint8_t> previous =
      fromKept ? preview.bytes : std::vector<std::uint8_t>(kPlanesBytes, 0);
  for (int f = fromKept ? k : start; f <= k; ++f) {
    const bool complete = paintFrame(work, grids, photos, weights[static_cast<std::size_t>(f)]);
    // Filling comes before smoothing, so the borrowed pixels, already smoothed in their own frame
    // at high quality, are smoothed again with this one.
    if (!complete) fillUnpainted(work.planes, planesOf(previous));
    if (highQuality) smoothFrame(work.planes);
    // Copies the three colour planes and leaves out the mask behind them.
    std::memcpy(previous.data(), work.bytes.data(), kPlanesBytes);
  }
  preview.bytes = std::move(previous);
  preview.valid = true;
  preview.frame = k;
  preview.grids = grids;
  preview.highQuality = highQuality;
}

RgbImage previewImage(const FramePreview& preview) {
  RgbImage image{kPhotoWidth, kPhotoHeight, std::vector<std::uint8_t>(kPlanesBytes)};
  const std::uint8_t* blue = preview.bytes.data();
  const std::uint8_t* green = blue + kPhotoPixels;
  const std::uint8_t* red = green + kPhotoPixels;
  for (int i = 0; i < kPhotoPixels; ++i) {
    image.rgb[3 * i] = red[i];
    image.rgb[3 * i + 1] = green[i];
    image.rgb[3 * i + 2] = blue[i];
  }
  return image;
}

RgbImage photoImage(const std::uint8_t* tgaFile) {
  RgbImage image{kPhotoWidth, kPhotoHeight, std::vector<std::uint8_t>(kPlanesBytes)};
  const std::uint8_t* bgr = tgaFile + kTgaHeaderSize;
  for (int i = 0; i < kPhotoPixels; ++i, bgr += 3) {
    image.rgb[3 * i] = bgr[2];
    image.rgb[3 * i + 1] = bgr[1];
    image.rgb[3 * i + 2] = bgr[0];
  }
  return image;
}

}  // namespace morph
