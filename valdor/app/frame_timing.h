// Where each frame of a run stands between the photographs: the frame's place
// s = k / N (frame k of N + 1) goes through the warp curve for the grid and
// through the dissolve curve for the colours, each weight being 1 − C(s).
// With both curves linear that is the plain run's t = 1 − k / N, bit for bit.
#pragma once

#include <vector>

#include "valdor/app/valdor_options.h"
#include "valdor/engine/full_size_render.h"

namespace morph {

// The place of the single intermediate image.
constexpr double kIntermediatePlace = 0.5;

// The weights of a frame whose place is s.
FrameWeights weightsAtPlace(const ValdorOptions& options, double s);

// Frame k of a run of `frameCount` frames; a run of one frame is the first
// photograph alone.
FrameWeights frameWeightsOf(const ValdorOptions& options, int k, int frameCount);

// Every frame of a run of `frameCount` frames, in order.
std::vector<FrameWeights> runFrameWeights(const ValdorOptions& options, int frameCount);

// The intermediate image: the frame halfway through the run.
FrameWeights intermediateWeights(const ValdorOptions& options);

}  // namespace morph
