/*
 * Turns a frame's number into its place from 0 to 1, and that into the warp and dissolve weights.
 */
#include "valdor/app/frame_timing.h"

namespace morph {

FrameWeights weightsAtPlace(const ValdorOptions& options, double s) {
  return {1.0 - timingCurveValue(options.warpCurve, s),
          1.0 - timingCurveValue(options.dissolveCurve, s)};
}

FrameWeights frameWeightsOf(const ValdorOptions& options, int k, int frameCount) {
  const int last = frameCount - 1;
  // Of 5 frames, k = 1 gives 1 / 4 = 0.25; a single frame takes 0, avoiding 0 / 0.
  const double s = last > 0 ? static_cast<double>(k) / static_cast<double>(last) : 0.0;
  return weightsAtPlace(options, s);
}

std::vector<FrameWeights> runFrameWeights(const ValdorOptions& options, int frameCount) {
  std::vector<FrameWeights> weights;
  // A negative count would turn into a huge size here.
  weights.reserve(static_cast<std::size_t>(frameCount > 0 ? frameCount : 0));
  for (int k = 0; k < frameCount; ++k) weights.push_back(frameWeightsOf(options, k, frameCount));
  return weights;
}

FrameWeights intermediateWeights(const ValdorOptions& options) {
  return weightsAtPlace(options, kIntermediatePlace);
}

}  // namespace morph
