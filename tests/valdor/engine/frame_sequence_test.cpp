// The frames of a run computed side by side must be, byte for byte, those of
// the one-thread run: same pixels where a frame paints, the previous frame's
// final pixels (smoothed or not) where it does not, and the same stops.
#include "valdor/engine/frame_sequence.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/valdor/engine/frame_fixtures.h"
#include "valdor/engine/runtime_stop.h"

namespace {

using engine_fixtures::PlaneSet;
using Bytes = std::vector<std::uint8_t>;

const std::string kData = std::string(SUITE_SOURCE_DIR) + "/data/";

// A photograph of noise: every sample the frame takes shows up.
Bytes noisePhoto(unsigned seed) {
  std::mt19937 random(seed);
  return engine_fixtures::makePhoto([&](int, int) {
    return morph::PixelColour{static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random())};
  });
}

struct Photos {
  Bytes first = noisePhoto(1);
  Bytes second = noisePhoto(2);
  morph::PhotoPair pair() const { return {first.data(), second.data()}; }
};

void jitterGrids(morph::GridPair& grids, unsigned seed, int spread) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> jitter(-spread, spread);
  for (morph::ControlGrid* grid : {&grids.left, &grids.right}) {
    for (morph::GridPoint& point : grid->points) {
      point.x = static_cast<std::int16_t>(point.x + jitter(random));
      point.y = static_cast<std::int16_t>(point.y + jitter(random));
    }
  }
}

enum class GridKind { kDefault, kSample, kDistorted, kFolded, kLeftHalf, kCollapsed };

morph::GridPair gridsOf(GridKind kind) {
  morph::GridPair grids = engine_fixtures::defaultGrids();
  switch (kind) {
    case GridKind::kDefault:
      break;
    case GridKind::kSample:
      morph::loadGridFile(kData + "sample.gri", grids);
      break;
    case GridKind::kDistorted:  // inner points moved a little: isolated holes
      jitterGrids(grids, 7, 9);
      break;
    case GridKind::kFolded:  // points dragged across their neighbours and off the photo
      jitterGrids(grids, 11, 120);
      break;
    case GridKind::kLeftHalf:
      // Every point of both grids in the left half of its photograph, so every
      // frame point has x <= 160: no frame paints x > 160.
      for (morph::ControlGrid* grid : {&grids.left, &grids.right}) {
        const int offset = grid == &grids.left ? 0 : morph::RIGHT_GRID_OFFSET;
        for (morph::GridPoint& point : grid->points)
          point.x = static_cast<std::int16_t>(offset + (point.x - offset) / 2);
      }
      break;
    case GridKind::kCollapsed:  // every cell one point: one pixel per frame
      for (morph::GridPoint& point : grids.left.points) point = {40, 30};
      for (morph::GridPoint& point : grids.right.points)
        point = {morph::RIGHT_GRID_OFFSET + 40, 30};
      break;
  }
  return grids;
}

// Every frame as the sink saw it, plus a stop at a given frame's stage or
// commit.  Stages come on any thread, each frame once, into its own entry;
// commits must come in order, each after its stage.
struct Recorder {
  explicit Recorder(int frameCount) : staged(static_cast<std::size_t>(frameCount)) {}
  std::vector<Bytes> staged;
  std::vector<Bytes> frames;  // committed, in order
  std::vector<int> discarded;
  int stopAt = -1;
  int stopCode = 0;
  bool stopInStage = false;
  bool stopThrown = false;  // the stage throws the run-time stop instead
  static Recorder& of(void* context) { return *static_cast<Recorder*>(context); }
  static int stage(void* context, int frameIndex, const morph::FramePlanes& planes) {
    Recorder& self = of(context);
    Bytes frame(3 * morph::kPhotoPixels);
    for (int p = 0; p < 3; ++p)
      std::memcpy(frame.data() + p * morph::kPhotoPixels, planes.plane[p], morph::kPhotoPixels);
    if (self.stopThrown && frameIndex == self.stopAt)
      throw morph::RuntimeStop{self.stopCode, "stopped on a worker\n"};
    self.staged[static_cast<std::size_t>(frameIndex)] = std::move(frame);
    return self.stopInStage && frameIndex == self.stopAt ? self.stopCode : 0;
  }
  static int commit(void* context, int frameIndex) {
    Recorder& self = of(context);
    EXPECT_EQ(frameIndex, static_cast<int>(self.frames.size()));
    EXPECT_FALSE(self.staged[static_cast<std::size_t>(frameIndex)].empty()) << frameIndex;
    self.frames.push_back(std::move(self.staged[static_cast<std::size_t>(frameIndex)]));
    return !self.stopInStage && frameIndex == self.stopAt ? self.stopCode : 0;
  }
  static void discard(void* context, int frameIndex) {
    of(context).discarded.push_back(frameIndex);
  }
  morph::FrameSink sink() { return {stage, commit, discard, this}; }
};

// Planes that start as noise, so that what frame 0 leaves unpainted shows.
void fillNoise(PlaneSet& set) {
  std::mt19937 random(3);
  for (auto& plane : set.bytes)
    for (auto& v : plane) v = static_cast<std::uint8_t>(random());
}

struct SequenceRun {
  std::vector<Bytes> frames;
  int result;
  std::vector<int> discarded;
  int staged;
  std::optional<morph::RuntimeStop> thrown;
};

struct StopAt {
  int frame = -1;
  int code = 0;
  bool inStage = false;
  bool thrown = false;
};

SequenceRun runSequence(const morph::GridPair& grids, int frameCount, bool highQuality, int threads,
                        StopAt stop = {}) {
  const Photos photos;
  PlaneSet set;
  fillNoise(set);
  morph::EdgeTable edges{};
  Recorder recorder(frameCount);
  recorder.stopAt = stop.frame;
  recorder.stopCode = stop.code;
  recorder.stopInStage = stop.inStage;
  recorder.stopThrown = stop.thrown;
  int result = 0;
  std::optional<morph::RuntimeStop> thrown;
  try {
    result = morph::computeFrameSequence(grids, photos.pair(), frameCount, highQuality, set.planes,
                                         edges, threads, nullptr, recorder.sink());
  } catch (const morph::RuntimeStop& stop) {
    thrown = stop;
  }
  if (result == 0 && !thrown && !recorder.frames.empty()) {
    // A finished sequence leaves the last frame in the caller's planes.
    for (int p = 0; p < 3; ++p)
      EXPECT_EQ(std::memcmp(recorder.frames.back().data() + p * morph::kPhotoPixels,
                            set.bytes[p].data(), morph::kPhotoPixels),
                0);
  }
  const int staged = static_cast<int>(recorder.frames.size() + recorder.discarded.size()) +
                     static_cast<int>(std::count_if(recorder.staged.begin(), recorder.staged.end(),
                                                    [](const Bytes& b) { return !b.empty(); }));
  return {std::move(recorder.frames), result, std::move(recorder.discarded), staged,
          std::move(thrown)};
}

// Pixels frame 0 of `grids` leaves unpainted.
int unpaintedPixels(const morph::GridPair& grids) {
  const Photos photos;
  PlaneSet set;
  Bytes painted(morph::kPhotoPixels, 0);
  set.planes.painted = painted.data();
  morph::EdgeTable edges{};
  morph::computeFrameFromPhotos(grids, 1.0, photos.pair(), set.planes, edges);
  return static_cast<int>(std::count(painted.begin(), painted.end(), 0));
}

TEST(FrameSequence, HostileGridsLeavePixelsUnpainted) {
  // The merge rule only matters where frames have holes: these grids have them.
  EXPECT_EQ(unpaintedPixels(gridsOf(GridKind::kDefault)), 0);
  EXPECT_GT(unpaintedPixels(gridsOf(GridKind::kFolded)), 0);
  EXPECT_GE(unpaintedPixels(gridsOf(GridKind::kLeftHalf)), 159 * morph::kPhotoHeight);
  EXPECT_GE(unpaintedPixels(gridsOf(GridKind::kCollapsed)), morph::kPhotoPixels - 4);
}

struct SequenceCase {
  const char* name;
  GridKind grid;
  int frameCount;
  bool highQuality;
};

struct SideBySide : ::testing::TestWithParam<SequenceCase> {};

TEST_P(SideBySide, EqualsTheOneThreadRunByteForByte) {
  const SequenceCase& c = GetParam();
  const morph::GridPair grids = gridsOf(c.grid);
  const SequenceRun sequential = runSequence(grids, c.frameCount, c.highQuality, 1);
  ASSERT_EQ(sequential.result, 0);
  ASSERT_EQ(static_cast<int>(sequential.frames.size()), c.frameCount);
  for (int threads : {2, 3, 16, morph::calculationThreads()}) {
    const SequenceRun parallel = runSequence(grids, c.frameCount, c.highQuality, threads);
    EXPECT_EQ(parallel.result, 0);
    ASSERT_EQ(parallel.frames.size(), sequential.frames.size()) << threads << " threads";
    for (std::size_t k = 0; k < parallel.frames.size(); ++k)
      EXPECT_TRUE(parallel.frames[k] == sequential.frames[k])
          << "frame " << k << " with " << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grids, SideBySide,
    ::testing::Values(SequenceCase{"Sample15", GridKind::kSample, 15, false},
                      SequenceCase{"Sample15Smooth", GridKind::kSample, 15, true},
                      SequenceCase{"Default2", GridKind::kDefault, 2, false},
                      SequenceCase{"Default3Smooth", GridKind::kDefault, 3, true},
                      SequenceCase{"Distorted40", GridKind::kDistorted, 40, false},
                      SequenceCase{"Distorted15Smooth", GridKind::kDistorted, 15, true},
                      SequenceCase{"Folded40Smooth", GridKind::kFolded, 40, true},
                      SequenceCase{"Folded3", GridKind::kFolded, 3, false},
                      SequenceCase{"LeftHalf15Smooth", GridKind::kLeftHalf, 15, true},
                      SequenceCase{"LeftHalf2", GridKind::kLeftHalf, 2, false},
                      SequenceCase{"Collapsed3Smooth", GridKind::kCollapsed, 3, true},
                      SequenceCase{"Collapsed15", GridKind::kCollapsed, 15, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameSequence, UnpaintedPixelsKeepThePreviousFinalFrame) {
  // Written out for one case: the right part of every left-half frame is the
  // planes' first contents, smoothed once per frame.
  const SequenceRun run = runSequence(gridsOf(GridKind::kLeftHalf), 3, true, 4);
  ASSERT_EQ(run.frames.size(), 3u);
  PlaneSet start;
  fillNoise(start);
  for (int k = 0; k < 3; ++k) {
    morph::smoothFrame(start.planes);
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < morph::kPhotoHeight; ++y) {
        const int at = morph::kPhotoWidth * y + 200;
        ASSERT_EQ(std::memcmp(run.frames[k].data() + p * morph::kPhotoPixels + at,
                              start.bytes[p].data() + at, morph::kPhotoWidth - 200),
                  0)
            << "frame " << k << " plane " << p << " row " << y;
      }
    }
  }
}

TEST(FrameSequence, ASinkStopEndsTheSequenceAtThatFrame) {
  // Whatever order the workers staged in, frames before the stop are
  // committed, the stopped one and every later one are not, and whatever was
  // staged after it is discarded.
  for (bool inStage : {false, true}) {
    for (int threads : {1, 2, 16}) {
      SCOPED_TRACE(std::string(inStage ? "stage" : "commit") + " stop, " + std::to_string(threads) +
                   " threads");
      const SequenceRun run =
          runSequence(gridsOf(GridKind::kSample), 15, false, threads, {4, 29, inStage});
      EXPECT_EQ(run.result, 29);
      EXPECT_EQ(run.frames.size(), inStage ? 4u : 5u);
      for (int k : run.discarded) EXPECT_GT(k, 4);
      if (threads == 1) {
        EXPECT_EQ(run.staged, 5);
      }
    }
  }
  // A stop at the first and at the last frame.
  EXPECT_EQ(runSequence(gridsOf(GridKind::kDefault), 3, false, 8, {0, 5}).frames.size(), 1u);
  EXPECT_EQ(runSequence(gridsOf(GridKind::kDefault), 3, false, 8, {2, 5}).result, 5);
  EXPECT_EQ(runSequence(gridsOf(GridKind::kDefault), 3, false, 8, {0, 5, true}).frames.size(), 0u);
}

TEST(FrameSequence, AStopThrownOnAWorkerReachesTheCallerAfterTheEarlierFrames) {
  // The stop comes out of the call once every worker has been joined.  Like
  // an exit at that moment it ends the sequence at once: what was committed
  // stays, the failing frame and every later one are never committed, and
  // whatever was staged but not committed is discarded.
  for (int threads : {1, 2, 16}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const SequenceRun run =
        runSequence(gridsOf(GridKind::kSample), 15, false, threads, {4, 100, true, true});
    ASSERT_TRUE(run.thrown);
    EXPECT_EQ(run.thrown->exitStatus, 100);
    EXPECT_EQ(run.thrown->message, "stopped on a worker\n");
    EXPECT_LE(run.frames.size(), 4u);
    for (int k : run.discarded) EXPECT_GE(k, static_cast<int>(run.frames.size()));
    if (threads == 1) {
      EXPECT_EQ(run.frames.size(), 4u);
    }
  }
}

TEST(FrameSequence, TheCallerIsShownCommittedFramesWhileWorkersRun) {
  // Slow commits leave the calling thread time to present: each time it is
  // called, the caller's planes hold a committed frame, never an older one
  // than the last shown.
  struct Watcher {
    Recorder recorder{6};
    const PlaneSet* caller = nullptr;
    std::vector<Bytes> shown;
    static int commit(void* context, int frameIndex) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      return Recorder::commit(&static_cast<Watcher*>(context)->recorder, frameIndex);
    }
    static int stage(void* context, int frameIndex, const morph::FramePlanes& planes) {
      return Recorder::stage(&static_cast<Watcher*>(context)->recorder, frameIndex, planes);
    }
    static void show(void* context) {
      Watcher& self = *static_cast<Watcher*>(context);
      Bytes frame(3 * morph::kPhotoPixels);
      for (int p = 0; p < 3; ++p)
        std::memcpy(frame.data() + p * morph::kPhotoPixels, self.caller->bytes[p].data(),
                    morph::kPhotoPixels);
      self.shown.push_back(std::move(frame));
    }
  };
  const Photos photos;
  PlaneSet set;
  fillNoise(set);
  morph::EdgeTable edges{};
  Watcher watcher;
  watcher.caller = &set;
  const morph::FrameSink sink{Watcher::stage, Watcher::commit, nullptr, &watcher, Watcher::show};
  ASSERT_EQ(morph::computeFrameSequence(gridsOf(GridKind::kSample), photos.pair(), 6, false,
                                        set.planes, edges, 3, nullptr, sink),
            0);
  const std::vector<Bytes>& committed = watcher.recorder.frames;
  ASSERT_EQ(committed.size(), 6u);
  ASSERT_FALSE(watcher.shown.empty());
  auto from = committed.begin();
  for (const Bytes& frame : watcher.shown) {
    from = std::find(from, committed.end(), frame);
    ASSERT_NE(from, committed.end()) << "a shown frame is no committed frame, or an older one";
  }
}

TEST(FrameSequence, OneThreadUsesTheCallersEdgeTableAndProgress) {
  const Photos photos;
  PlaneSet set;
  morph::EdgeTable edges{};
  int cells = 0;
  const morph::FrameProgress progress{[](void* c, int, int) { ++*static_cast<int*>(c); }, &cells};
  Recorder recorder(2);
  // The sample grid's skewed sub-quads are walked through the table (upright
  // rectangles and single scanlines are painted without it).
  morph::computeFrameSequence(gridsOf(GridKind::kSample), photos.pair(), 2, false, set.planes,
                              edges, 1, &progress, recorder.sink());
  EXPECT_EQ(cells, 2 * morph::kGridCells * morph::kGridCells);
  morph::EdgeTable untouched{};
  EXPECT_NE(std::memcmp(&edges, &untouched, sizeof edges), 0);
}

TEST(FillUnpainted, TakesThePreviousPixelWhereNoneWasPainted) {
  PlaneSet previous(7);
  PlaneSet frame(200);
  Bytes painted(morph::kPhotoPixels, morph::kPainted);
  painted[0] = 0;
  painted[morph::kPhotoPixels - 1] = 0;
  frame.planes.painted = painted.data();
  morph::fillUnpainted(frame.planes, previous.planes);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(frame.bytes[p][0], 7);
    EXPECT_EQ(frame.bytes[p][1], 200);
    EXPECT_EQ(frame.bytes[p][morph::kPhotoPixels - 1], 7);
    EXPECT_EQ(std::count(frame.bytes[p].begin(), frame.bytes[p].end(), 200),
              morph::kPhotoPixels - 2);
  }
}

TEST(FillQuad, NoCallReadsWhatAnEarlierOneLeftInTheEdgeTable) {
  // Hostile quadrilaterals (folded, off the frame, collapsed) painted with a
  // zeroed table and with one full of random entries give the same pixels; the painted mask marks
  // exactly those the fill wrote (found by painting over two different backgrounds).
  std::mt19937 random(17);
  std::uniform_int_distribution<int> xs(-30, 350);
  std::uniform_int_distribution<int> ys(-30, 230);
  std::uniform_int_distribution<int> near(-6, 6);
  std::uniform_int_distribution<int> any16(-32768, 32767);
  const morph::PixelColour colour{0x5A, 0xA5, 0x3C};
  for (int n = 0; n < 800; ++n) {
    morph::QuadPoint v[4];
    const bool small = n % 2 == 0;  // sub-quad sized, as frames mostly have
    const int cx = xs(random), cy = ys(random);
    for (auto& point : v) {
      point = small ? morph::QuadPoint{static_cast<std::int16_t>(cx + near(random)),
                                       static_cast<std::int16_t>(cy + near(random))}
                    : morph::QuadPoint{static_cast<std::int16_t>(xs(random)),
                                       static_cast<std::int16_t>(ys(random))};
    }
    morph::EdgeTable clean{};
    morph::EdgeTable dirty;
    for (int y = 0; y < morph::kPhotoHeight; ++y) {
      dirty.left[y] = static_cast<std::int16_t>(any16(random) % 400);
      dirty.right[y] = static_cast<std::int16_t>(any16(random) % 400);
    }
    PlaneSet onBlack(0x00);
    PlaneSet onWhite(0xFF);
    Bytes painted(morph::kPhotoPixels, 0);
    onBlack.planes.painted = painted.data();
    morph::fillQuad(onBlack.planes, clean, v[0], v[1], v[2], v[3], colour);
    morph::fillQuad(onWhite.planes, dirty, v[0], v[1], v[2], v[3], colour);
    const std::uint8_t channel[3] = {colour.blue, colour.green, colour.red};
    for (int i = 0; i < morph::kPhotoPixels; ++i) {
      ASSERT_TRUE(painted[i] == 0 || painted[i] == morph::kPainted);
      const bool wrote = painted[i] != 0;
      for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(onBlack.bytes[p][i], wrote ? channel[p] : 0x00) << "quad " << n << " at " << i;
        ASSERT_EQ(onWhite.bytes[p][i], wrote ? channel[p] : 0xFF) << "quad " << n << " at " << i;
      }
    }
  }
}

}  // namespace

namespace {

TEST(FrameSequence, WorkersComeFromTheCpusTheProcessMayUse) {
  // The affinity mask belongs to the thread, so a thread of its own pinned
  // to one CPU stands for a run under `taskset -c N`.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  int threads = 0;
  std::thread pinned([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    threads = morph::calculationThreads();
  });
  pinned.join();
  EXPECT_EQ(threads, 1);
  EXPECT_LE(morph::calculationThreads(), CPU_COUNT(&allowed));
}

}  // namespace
