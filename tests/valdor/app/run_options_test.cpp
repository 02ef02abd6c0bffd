// The options before the arguments give the run the user would get by
// clicking: the same frames, the same editing screen.
#include <gtest/gtest.h>

#include "tests/valdor/app/driver_fixture.h"
#include "valdor/app/frame_timing.h"

namespace {

using namespace driver_fixture;

// Points inside two items of the editing screen. The clicking hand presses there, while the hand
// of the option run just moves there, so the item is chosen once by mouse and once by option.
constexpr int kQualityX = 500, kQualityY = 235;
constexpr int kIntermediateX = 450, kIntermediateY = 345;

// Runs the program twice per case on the same dragged grid, once with clicks and once with
// options, then compares the last editing screen and the bytes of the written TGA files.
TEST_F(Driver, HighQualityAndIntermediateOptionsAreTheClickedChoices) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::pair<int, int>> clicks;
  };
  const Case cases[] = {
      {"high quality", {"--high-quality"}, {{kQualityX, kQualityY}}},
      {"intermediate", {"--intermediate"}, {{kIntermediateX, kIntermediateY}}},
      {"both",
       {"--intermediate", "--high-quality"},
       {{kIntermediateX, kIntermediateY}, {kQualityX, kQualityY}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A drag first, so the frames are not the lattice's.
    Hand clicked = Hand::start().drag(162, 101, 175, 90);
    for (const auto& [x, y] : c.clicks) clicked.click(x, y);
    // The pointer rests where the clicks left it, so both screens match.
    Hand optioned = Hand::start().drag(162, 101, 175, 90);
    for (const auto& [x, y] : c.clicks) optioned.move(x, y);
    program = {};
    Outcome o = run({"photo1", "photo2", "4", "a"}, clicked.key('g'));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    // Copied now because the option run replaces lastEditingScreen.
    const Bytes clickedScreen = lastEditingScreen;
    std::vector<Bytes> clickedFrames;
    for (const std::string& name : tgaFiles()) clickedFrames.push_back(readBytes(name));
    // Removed so that the second listing holds just what the option run wrote. Files left from the
    // clicked run would otherwise be read back and compared with themselves.
    for (const std::string& name : tgaFiles()) fs::remove(name);

    program = {};
    std::vector<std::string> args = c.options;
    for (const char* a : {"photo1", "photo2", "4", "a"}) args.emplace_back(a);
    o = run(args, optioned.key('g'));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(lastEditingScreen == clickedScreen);
    std::vector<Bytes> optionFrames;
    for (const std::string& name : tgaFiles()) optionFrames.push_back(readBytes(name));
    for (const std::string& name : tgaFiles()) fs::remove(name);
    // Checked apart from the contents because a failed size comparison prints both counts, while
    // the EXPECT_TRUE after it can say no more than false.
    EXPECT_EQ(optionFrames.size(), clickedFrames.size());
    EXPECT_TRUE(optionFrames == clickedFrames);
  }
}

// Reads the same sample.gri that the tests copy to grille.gri, so the expected frames and the
// program start from the same points.
morph::GridPair sampleGrids() {
  morph::GridPair g{};
  morph::loadGridFile(kData + "sample.gri", g);
  return g;
}

TEST_F(Driver, OneCurveForBothIsThePlainFrameForOneMinusTheCurve) {
  fs::copy_file(kData + "sample.gri", dir.file("grille.gri"));
  constexpr int kFrames = 6;
  struct Case {
    const char* name;
    morph::TimingCurve curve;
  };
  const Case cases[] = {{"linear", morph::TimingCurve::kLinear},
                        {"smooth", morph::TimingCurve::kSmooth},
                        {"ease-in", morph::TimingCurve::kEaseIn},
                        {"ease-out", morph::TimingCurve::kEaseOut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> plain;
    // The weight belongs to the first photograph, so it falls as the curve rises: linear over six
    // frames gives 1, 0.8, 0.6, 0.4, 0.2, 0. Without the cast, k / 5 would be an integer division
    // and stay 0 until the last frame.
    for (int k = 0; k < kFrames; ++k)
      plain.push_back(1 - morph::timingCurveValue(c.curve, static_cast<double>(k) / (kFrames - 1)));
    const std::vector<Bytes> expected = expectedFrames(sampleGrids(), plain, false);
    for (int threads : {1, 4}) {
      program = {};
      program.threadCount = threads;
      const Outcome o = run({"--warp-curve", c.name, "--dissolve-curve", c.name, "photo1", "photo2",
                             std::to_string(kFrames), "f", "grille"},
                            Hand::start().key('g'));
      ASSERT_EQ(o.exitCode, 0) << o.err;
      for (int k = 0; k < kFrames; ++k)
        EXPECT_TRUE(readBytes("f" + std::to_string(k) + ".tga") == expected[k]) << k;
    }
  }
}

TEST_F(Driver, PartedCurvesWarpByOneAndDissolveByTheOther) {
  fs::copy_file(kData + "sample.gri", dir.file("grille.gri"));
  morph::ValdorOptions options;
  options.warpCurve = morph::TimingCurve::kEaseIn;
  options.dissolveCurve = morph::TimingCurve::kEaseOut;
  // The weights come from the engine's own function, so this test covers how options reach the
  // frames and not the formula of the curves.
  const auto weights = morph::runFrameWeights(options, 5);
  const std::vector<Bytes> expected = weightedFrames(sampleGrids(), weights, true);
  const Outcome o = run({"--warp-curve=ease-in", "--dissolve-curve=ease-out", "--high-quality",
                         "photo1", "photo2", "5", "f", "grille"},
                        Hand::start().key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  for (int k = 0; k < 5; ++k)
    EXPECT_TRUE(readBytes("f" + std::to_string(k) + ".tga") == expected[k]) << k;
  // The middle frame is neither curve's plain frame.
  const Bytes middle = readBytes("f2.tga");
  // Guards the test itself: if warp and dissolve had the same weight in frame 2, the comparison
  // above would pass even with one curve used for both.
  for (double t : {weights[2].warp, weights[2].dissolve})
    EXPECT_FALSE(middle == expectedFrames(sampleGrids(), std::vector<double>{t}, true)[0]) << t;

  // The intermediate image is the frame halfway through the run.
  program = {};
  // Run without --high-quality, hence the false passed for the expected frame, where the five
  // frames above were made with true.
  const Outcome mid = run({"--intermediate", "--warp-curve", "ease-in", "--dissolve-curve",
                           "ease-out", "photo1", "photo2", "5", "mid", "grille"},
                          Hand::start().key('g'));
  ASSERT_EQ(mid.exitCode, 0) << mid.err;
  EXPECT_TRUE(readBytes("mid.tga") ==
              weightedFrames(sampleGrids(), {morph::intermediateWeights(options)}, false)[0]);
}

}  // namespace
