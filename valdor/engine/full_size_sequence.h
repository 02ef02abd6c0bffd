// The frames of a calculation at any size, computed side by side on worker
// threads and handed to the sink: staged on any thread in any order,
// committed in frame order, so a stop at frame k leaves frames 0 .. k − 1.
#pragma once

#include <vector>

#include "valdor/engine/full_size_render.h"

namespace morph {

struct FullSizeSink {
  // Frame k, on any thread, frames in any order: make its output ready.
  int (*stageFrame)(void* context, int frameIndex, const RgbImage& frame);
  // Frames 0, 1, ... in order, one call at a time, each after its stage.
  int (*commitFrame)(void* context, int frameIndex);
  // A staged frame that will not be committed.  May be null.
  void (*discardFrame)(void* context, int frameIndex);
  void* context;
  // On the calling thread, now and then (at most about 60 times a second),
  // with the newest committed frame.  May be null.
  void (*shown)(void* context, const RgbImage& newest) = nullptr;
};

// One frame for each entry of `weights`.  Returns 0, or the sink's non-zero
// result that ended the sequence.
int computeFullSizeSequence(const GridPair& grids, const RgbImage& first, const RgbImage& second,
                            const std::vector<FrameWeights>& weights, bool highQuality,
                            int threadCount, const FullSizeSink& sink);

}  // namespace morph
