// The weights of a run's frames from its timing curves.
#include "valdor/app/frame_timing.h"

#include <gtest/gtest.h>

#include "valdor/engine/frame_compute.h"

namespace {

using morph::TimingCurve;

// The warp curve comes first, then the dissolve curve; both have the same type, so swapping them
// compiles silently. The other options keep their defaults.
morph::ValdorOptions curves(TimingCurve warp, TimingCurve dissolve) {
  morph::ValdorOptions options;
  options.warpCurve = warp;
  options.dissolveCurve = dissolve;
  return options;
}

TEST(FrameTiming, LinearCurvesAreThePlainRunBitForBit) {
  const morph::ValdorOptions linear;
  // A count of 1 makes the last index 0, so the plain weight is asked for frame 0 of 0.
  for (int count : {1, 2, 3, 15, 30, 2048}) {
    const auto weights = morph::runFrameWeights(linear, count);
    ASSERT_EQ(weights.size(), static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      // Compared exactly, not within a tolerance: a linear curve that rounds even the last bit
      // differently fails here.
      EXPECT_EQ(weights[k].warp, morph::frameWeight(k, count - 1)) << count << " " << k;
      EXPECT_EQ(weights[k].dissolve, morph::frameWeight(k, count - 1)) << count << " " << k;
    }
  }
  EXPECT_EQ(morph::intermediateWeights(linear).warp, 0.5);
  EXPECT_EQ(morph::intermediateWeights(linear).dissolve, 0.5);
}

TEST(FrameTiming, EachWeightIsOneMinusItsCurveAtKOverN) {
  struct Case {
    TimingCurve curve;
    // s must be a multiple of 0.25, since s * 4 is cut to a whole frame index k and the linear
    // weight is checked against 1 - s.
    double s, value;
  };
  // The values fit 3s² - 2s³ for kSmooth (0.1875 - 0.03125 = 0.15625 at 0.25), s² for kEaseIn and
  // 1 - (1 - s)² for kEaseOut (1 - 0.5625 = 0.4375 at 0.25).
  const Case cases[] = {
      {TimingCurve::kSmooth, 0.25, 0.15625}, {TimingCurve::kSmooth, 0.5, 0.5},
      {TimingCurve::kEaseIn, 0.25, 0.0625},  {TimingCurve::kEaseIn, 0.75, 0.5625},
      {TimingCurve::kEaseOut, 0.25, 0.4375}, {TimingCurve::kEaseOut, 0.75, 0.9375},
      {TimingCurve::kLinear, 0.75, 0.75},
  };
  for (const Case& c : cases) {
    // Frame 1 of 5 (s = 0.25) and frame 3 of 5 (s = 0.75); the other curve
    // stays linear, so the two weights part.
    const int k = static_cast<int>(c.s * 4);
    const morph::FrameWeights warp =
        morph::frameWeightsOf(curves(c.curve, TimingCurve::kLinear), k, 5);
    // For kSmooth at s = 0.25 the warp weight is 0.84375 while the dissolve weight stays 0.75.
    EXPECT_DOUBLE_EQ(warp.warp, 1 - c.value);
    EXPECT_DOUBLE_EQ(warp.dissolve, 1 - c.s);
    // The same curve in the other role, so that exchanged weights cannot pass.
    const morph::FrameWeights dissolve =
        morph::frameWeightsOf(curves(TimingCurve::kLinear, c.curve), k, 5);
    EXPECT_DOUBLE_EQ(dissolve.warp, 1 - c.s);
    EXPECT_DOUBLE_EQ(dissolve.dissolve, 1 - c.value);
  }
}

TEST(FrameTiming, EveryCurveStartsOnTheFirstPhotographAndEndsOnTheSecond) {
  for (TimingCurve c :
       {TimingCurve::kLinear, TimingCurve::kSmooth, TimingCurve::kEaseIn, TimingCurve::kEaseOut}) {
    const auto weights = morph::runFrameWeights(curves(c, c), 7);
    // Both ends must be exact: weight 1 is the first photograph alone, 0 the second alone.
    EXPECT_EQ(weights.front().warp, 1.0);
    EXPECT_EQ(weights.front().dissolve, 1.0);
    EXPECT_EQ(weights.back().warp, 0.0);
    EXPECT_EQ(weights.back().dissolve, 0.0);
    // One frame: the first photograph, whatever the curve.
    EXPECT_EQ(morph::frameWeightsOf(curves(c, c), 0, 1).warp, 1.0);
  }
}

}  // namespace
