// Frames made ahead on workers come back in the order of the visits, each
// encoded against the visit before it, never more than the window ahead of
// the build, and a visit out of step ends the loads ahead for good.
#include "framlet/app/frames_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Pixels = std::vector<std::uint8_t>;

std::uint8_t letter(const std::string& path) { return static_cast<std::uint8_t>(path[0]); }

// A frame whose one pixel is the path's first letter; paths starting with
// 'x' are left for the build.
flc::PreparedFrame frameOf(const std::string& path) {
  flc::PreparedFrame frame;
  if (path[0] == 'x') return frame;
  frame.prepared = true;
  frame.pixels = std::make_shared<const Pixels>(Pixels{letter(path)});
  return frame;
}

Pixels pairOf(const Pixels& current, const Pixels& previous) { return {current[0], previous[0]}; }

TEST(FramesAhead, EachFrameComesInTurnEncodedAgainstThePreparedVisitBefore) {
  const std::vector<std::string> paths = {"a", "b", "x", "c", "d", "e", "f", "g", "h"};
  for (int workers : {1, 2, 5}) {
    SCOPED_TRACE(workers);
    flc::FramesAhead ahead(paths, frameOf, workers, pairOf);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const flc::PreparedFrame frame = TakeFrame(ahead, paths[i]);
      const bool prepared = paths[i] != "x";
      ASSERT_EQ(frame.prepared, prepared) << paths[i];
      if (!prepared) continue;
      EXPECT_EQ(*frame.pixels, Pixels{letter(paths[i])});
      // No delta for the first visit, nor after a visit left for the build.
      const bool delta = i > 0 && paths[i - 1] != "x";
      ASSERT_EQ(frame.has_delta, delta) << paths[i];
      if (delta) {
        EXPECT_EQ(frame.delta, pairOf(Pixels{letter(paths[i])}, Pixels{letter(paths[i - 1])}));
      }
    }
    // Past the last visit: nothing more to take.
    EXPECT_FALSE(TakeFrame(ahead, "a").prepared);
  }
}

TEST(FramesAhead, WorkersStayWithinTheWindowOfTheBuild) {
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back("p" + std::to_string(i));
  std::atomic<std::size_t> started{0};
  std::atomic<std::size_t> taken{0};
  std::atomic<std::size_t> mostAhead{0};
  const auto prepare = [&](const std::string& path) {
    const std::size_t ahead = ++started - taken;
    for (std::size_t most = mostAhead;
         ahead > most && !mostAhead.compare_exchange_weak(most, ahead);) {
    }
    return frameOf(path);
  };
  constexpr int kWorkers = 3;
  flc::FramesAhead ahead(paths, prepare, kWorkers);
  for (const std::string& path : paths) {
    // Counted before the take, so that a worker never sees the build behind
    // where it is; the pause gives unbounded workers time to run away.
    ++taken;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(TakeFrame(ahead, path).prepared);
  }
  EXPECT_LE(mostAhead.load(), kWorkers * flc::kFramesPerWorker);
  EXPECT_EQ(started.load(), paths.size());
}

TEST(FramesAhead, AVisitOutOfStepLeavesItAndEveryLaterOneToTheBuild) {
  const std::vector<std::string> paths = {"a", "b", "c", "d"};
  flc::FramesAhead ahead(paths, frameOf, 2);
  EXPECT_TRUE(TakeFrame(ahead, "a").prepared);
  EXPECT_FALSE(TakeFrame(ahead, "c").prepared);
  EXPECT_FALSE(TakeFrame(ahead, "b").prepared);
  EXPECT_FALSE(TakeFrame(ahead, "c").prepared);
}

}  // namespace
