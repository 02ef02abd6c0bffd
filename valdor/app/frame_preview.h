// Frame k of the run, before the run: the calculation's own code on the
// current grids and quality.  A frame that leaves pixels unpainted keeps the
// frame before it there, as the calculation's planes do, so the frames
// before it are computed too, back to one that paints every pixel; the last
// frame computed is kept, which makes stepping forward one frame each.
#pragma once

#include <cstdint>
#include <vector>

#include "valdor/engine/frame_compute.h"
#include "valdor/engine/full_size_render.h"
#include "valdor/engine/rgb_image.h"

namespace morph {

struct FramePreview {
  // The frame last computed and what it was computed from.
  bool valid = false;
  int frame = -1;
  GridPair grids{};
  bool highQuality = false;
  std::vector<std::uint8_t> bytes;  // blue, green, red planes
};

// Frame `k` (0 .. weights.size() − 1) as the calculation writes it: its
// blue, green and red planes in preview.bytes.  The planes before frame 0
// are zero, as the calculation's are.
void computePreviewFrame(FramePreview& preview, const GridPair& grids, const PhotoPair& photos,
                         const std::vector<FrameWeights>& weights, bool highQuality, int k);

// The planes as a true-colour picture, 320 × 200.
RgbImage previewImage(const FramePreview& preview);

// A photograph's TGA file (header, then blue, green, red rows from the top)
// as a true-colour picture.
RgbImage photoImage(const std::uint8_t* tgaFile);

}  // namespace morph
