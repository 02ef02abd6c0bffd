/*
 * Runs a table of item and band counts through runInBands, recording visits, ranges and thread ids
 * in the callback, and compares them with the band formula. The checks read the records without
 * the lock, so they rely on the call returning only after its last callback.
 */
#include "platform/parallel_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Every item is worked on exactly once, band b starts at count · b / bands
// (bands clamped to 1..count), and the bands really run side by side.
TEST(RunInBands, EveryItemOnceInTheBandsStated) {
  const struct {
    std::size_t count;
    int bands;
    std::size_t expectedBands;
  } cases[] = {{1, 1, 1}, {10, 3, 3}, {7, 7, 7}, {5, 8, 5}, {100, 0, 1}, {100, -4, 1}, {0, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " items in " + std::to_string(c.bands));
    std::vector<std::atomic<int>> visits(c.count);
    std::mutex lock;
    std::set<std::pair<std::size_t, std::size_t>> seen;
    std::set<std::thread::id> threads;
    platform::runInBands(c.count, c.bands, [&](std::size_t first, std::size_t end) {
      for (std::size_t i = first; i < end; ++i) ++visits[i];
      // The visit counters are atomic, but the two sets are shared between bands and need the
      // lock.
      const std::lock_guard<std::mutex> held(lock);
      seen.insert({first, end});
      threads.insert(std::this_thread::get_id());
    });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(visits[i].load(), 1) << "item " << i;
    std::set<std::pair<std::size_t, std::size_t>> expected;
    // Ten items in three bands give 0..3, 3..6 and 6..10, ends excluded; zero items expect no
    // callback.
    for (std::size_t b = 0; b < c.expectedBands; ++b)
      expected.insert({c.count * b / c.expectedBands, c.count * (b + 1) / c.expectedBands});
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(threads.size(), c.expectedBands);
  }
}

}  // namespace
