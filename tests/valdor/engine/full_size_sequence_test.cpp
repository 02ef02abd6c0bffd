// Frames of any size computed side by side: each is the frame rendered alone,
// commits come in frame order, a stop at frame k leaves 0 .. k − 1, and the
// display sees only committed frames, on the calling thread.
#include "valdor/engine/full_size_sequence.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/valdor/engine/frame_fixtures.h"

namespace {

using engine_fixtures::noiseImage;
using morph::FrameWeights;
using morph::RgbImage;

// The fixed seed makes each call return the same grids, and only inner points move, by up to 9
// units each way.
morph::GridPair jitteredGrids() {
  morph::GridPair grids{};
  morph::makeDefaultGrid(grids.left, 0, 0);
  morph::makeDefaultGrid(grids.right, morph::RIGHT_GRID_OFFSET, 0);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> jitter(-9, 9);
  for (morph::ControlGrid* grid : {&grids.left, &grids.right}) {
    for (int i = 1; i + 1 < morph::kGridSide; ++i) {
      for (int j = 1; j + 1 < morph::kGridSide; ++j) {
        morph::GridPoint& point = grid->points[morph::gridIndex(i, j)];
        point.x = static_cast<std::int16_t>(point.x + jitter(random));
        point.y = static_cast<std::int16_t>(point.y + jitter(random));
      }
    }
  }
  return grids;
}

std::vector<FrameWeights> sequenceWeights(int count) {
  std::vector<FrameWeights> weights;
  for (int k = 0; k < count; ++k) {
    // A single frame gets weight 1, since the formula would divide 0 by 0. With five frames, frame
    // 1 has warp 0.75 and dissolve 0.5625.
    const double t = count == 1 ? 1.0 : 1.0 - static_cast<double>(k) / (count - 1);
    weights.push_back({t, t * t});  // warp and dissolve parted, as a timing curve does
  }
  return weights;
}

// Records what the sequence does through its sink. The callbacks take the lock because frames may
// be staged from several threads at once, and staged has its full size from the start, so each
// frame goes to its own slot in whatever order they arrive.
struct Recorder {
  std::mutex lock;
  std::vector<RgbImage> staged;
  std::vector<int> commits;
  std::vector<int> discards;
  std::vector<int> shownFrames;  // index of the committed frame each display showed
  // No frame has index -1, so a stop left at this value never happens.
  int stopStageAt = -1;
  int stopCommitAt = -1;
  // Taken at construction, so the Recorder has to be made on the thread that runs the sequence.
  std::thread::id caller = std::this_thread::get_id();
  bool shownElsewhere = false;

  explicit Recorder(int frames) : staged(static_cast<std::size_t>(frames)) {}

  // The lambdas capture nothing and reach the Recorder through context. It must therefore outlive
  // the run and stay at its address.
  morph::FullSizeSink sink() {
    morph::FullSizeSink s{};
    s.stageFrame = [](void* c, int k, const RgbImage& frame) {
      auto& self = *static_cast<Recorder*>(c);
      const std::lock_guard<std::mutex> held(self.lock);
      // The frame is copied before the stop code is returned, so even the stopping frame is kept
      // here.
      self.staged[static_cast<std::size_t>(k)] = frame;
      return k == self.stopStageAt ? 7 : 0;
    };
    s.commitFrame = [](void* c, int k) {
      auto& self = *static_cast<Recorder*>(c);
      const std::lock_guard<std::mutex> held(self.lock);
      // The refused frame is not recorded, so a stop at 3 leaves 0, 1, 2 in commits. The code 9
      // differs from the 7 of staging, which shows which callback ended the run.
      if (k == self.stopCommitAt) return 9;
      self.commits.push_back(k);
      return 0;
    };
    s.discardFrame = [](void* c, int k) {
      auto& self = *static_cast<Recorder*>(c);
      const std::lock_guard<std::mutex> held(self.lock);
      self.discards.push_back(k);
    };
    s.context = this;
    s.shown = [](void* c, const RgbImage& newest) {
      auto& self = *static_cast<Recorder*>(c);
      const std::lock_guard<std::mutex> held(self.lock);
      if (std::this_thread::get_id() != self.caller) self.shownElsewhere = true;
      // Which committed frame is it?  Every frame of the fixture differs.
      for (const int k : self.commits) {
        // The frame is found by its pixels among the committed ones alone, so a frame shown before
        // its commit is recorded as -1.
        if (self.staged[static_cast<std::size_t>(k)].rgb == newest.rgb) {
          self.shownFrames.push_back(k);
          return;
        }
      }
      self.shownFrames.push_back(-1);
    };
    return s;
  }
};

// One run: the size of the pictures, the number of frames, the threads asked for and whether the
// High Quality pass is on.
struct Case {
  int width, height, frames, threads;
  bool highQuality;
};

class FullSizeSequence : public ::testing::TestWithParam<Case> {};

// 400 × 330 is three bands of rows: the frames' rows are shared out too.
TEST_P(FullSizeSequence, EachFrameIsTheFrameRenderedAloneCommittedInOrder) {
  const Case c = GetParam();
  const RgbImage first = noiseImage(c.width, c.height, 1);
  const RgbImage second = noiseImage(c.width, c.height, 2);
  const morph::GridPair grids = jitteredGrids();
  const std::vector<FrameWeights> weights = sequenceWeights(c.frames);
  Recorder recorder(c.frames);
  ASSERT_EQ(morph::computeFullSizeSequence(grids, first, second, weights, c.highQuality, c.threads,
                                           recorder.sink()),
            0);
  std::vector<int> inOrder;
  for (int k = 0; k < c.frames; ++k) inOrder.push_back(k);
  // Comparing the whole list checks the order and also that no frame is left out or committed
  // twice.
  EXPECT_EQ(recorder.commits, inOrder);
  EXPECT_TRUE(recorder.discards.empty());
  EXPECT_FALSE(recorder.shownElsewhere);
  // How often the display is called is left open; the test asks only that what it showed had been
  // committed.
  for (const int k : recorder.shownFrames) EXPECT_GE(k, 0);
  for (int k = 0; k < c.frames; ++k) {
    RgbImage alone;
    // The reference frame is rendered outside the sequence, so byte equality means that the number
    // of threads does not change the picture.
    morph::renderFullSizeFrame(grids, first, second, weights[static_cast<std::size_t>(k)],
                               c.highQuality, alone);
    EXPECT_TRUE(recorder.staged[static_cast<std::size_t>(k)].rgb == alone.rgb) << "frame " << k;
  }
}

// The runs include one thread, more threads than frames (8 for 6, and 3 for a single frame) and
// the High Quality pass.
INSTANTIATE_TEST_SUITE_P(Runs, FullSizeSequence,
                         ::testing::Values(Case{400, 330, 9, 1, false}, Case{400, 330, 9, 4, false},
                                           Case{400, 330, 6, 8, true}, Case{64, 40, 30, 16, false},
                                           Case{64, 40, 1, 3, true}));

// One of stageStop and commitStop is -1 in each case, and expected is the code of the callback
// that stops.
struct StopCase {
  int threads;
  int stageStop;
  int commitStop;
  int expected;
};

class FullSizeSequenceStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(FullSizeSequenceStop, LeavesTheFramesBeforeTheStopAndDiscardsTheRest) {
  const StopCase c = GetParam();
  constexpr int kFrames = 12;
  const RgbImage first = noiseImage(200, 120, 1);
  const RgbImage second = noiseImage(200, 120, 2);
  Recorder recorder(kFrames);
  recorder.stopStageAt = c.stageStop;
  recorder.stopCommitAt = c.commitStop;
  // Frame 0 is a valid place to stop, so the test is for 0 or more. For the case {4, -1, 3, 9} the
  // stop comes from the commit, at 3.
  const int stopAt = c.stageStop >= 0 ? c.stageStop : c.commitStop;
  EXPECT_EQ(morph::computeFullSizeSequence(jitteredGrids(), first, second, sequenceWeights(kFrames),
                                           false, c.threads, recorder.sink()),
            c.expected);
  std::vector<int> before;
  // With a stop at frame 0 this list stays empty, so nothing may have been committed.
  for (int k = 0; k < stopAt; ++k) before.push_back(k);
  EXPECT_EQ(recorder.commits, before);
  // Neither the stopping frame nor one before it may be discarded. The number of discards is not
  // fixed, since it depends on how far the other threads had come.
  for (const int k : recorder.discards) EXPECT_GT(k, stopAt);
}

// The last case refuses the commit of frame 11, the final one of 12, so no discard at all can pass
// there.
INSTANTIATE_TEST_SUITE_P(Stops, FullSizeSequenceStop,
                         ::testing::Values(StopCase{1, 5, -1, 7}, StopCase{4, 5, -1, 7},
                                           StopCase{4, -1, 3, 9}, StopCase{16, 0, -1, 7},
                                           StopCase{3, -1, 11, 9}));

// The pictures differ by a single row, and the refusal comes as an exception rather than as a
// returned code.
TEST(FullSizeSequenceErrors, RefusesPhotographsOfDifferentSizes) {
  Recorder recorder(2);
  EXPECT_THROW(
      morph::computeFullSizeSequence(jitteredGrids(), noiseImage(20, 10, 1), noiseImage(20, 11, 2),
                                     sequenceWeights(2), false, 2, recorder.sink()),
      std::invalid_argument);
}

}  // namespace
