#include "platform/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::OrderedWork;
using platform::OrderedWorkPlan;
using platform::takeNext;

// Item-dependent pauses of up to a millisecond, so that later items often
// finish before earlier ones.
void pauseFor(std::size_t item) {
  std::this_thread::sleep_for(std::chrono::microseconds((item * 7919) % 1000));
}

TEST(OrderedWork, ResultsComeInItemOrderWhateverOrderTheyFinishIn) {
  for (int workers : {0, 1, 2, 3, 8}) {
    for (std::size_t items : {0u, 1u, 5u, 64u}) {
      OrderedWork<std::size_t> work;
      startOrderedWork<std::size_t>(work, {items, false, 4, workers}, [](std::size_t item) {
        pauseFor(item);
        return item * item;
      });
      for (std::size_t i = 0; i < items; ++i) {
        const std::optional<std::size_t> result = takeNext(work);
        ASSERT_TRUE(result) << workers << " workers, item " << i;
        EXPECT_EQ(*result, i * i);
      }
      EXPECT_FALSE(takeNext(work)) << "nothing after the last item";
    }
  }
}

TEST(OrderedWork, ClaimsNoItemBeyondTheWindowOfWhatWasTaken) {
  constexpr std::size_t kWindow = 3;
  constexpr std::size_t kItems = 40;
  std::atomic<std::size_t> taken{0};
  std::atomic<std::size_t> furthest{0};  // the largest distance ever seen
  OrderedWork<int> work;
  startOrderedWork<int>(work, {kItems, false, kWindow, 8}, [&](std::size_t item) {
    const std::size_t ahead = item - taken.load();
    std::size_t seen = furthest.load();
    while (ahead > seen && !furthest.compare_exchange_weak(seen, ahead)) {
    }
    return 0;
  });
  for (std::size_t i = 0; i < kItems; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow taker
    // Taking item i lets go of item i − 1: items up to i + window − 1 may run.
    taken = i;
    ASSERT_TRUE(takeNext(work));
  }
  EXPECT_LT(furthest.load(), kWindow);
}

TEST(OrderedWork, AnItemsErrorReachesTheTakerOnceEveryWorkerHasStopped) {
  constexpr std::size_t kFailing = 5;
  for (int workers : {0, 1, 4}) {
    std::atomic<int> running{0};
    std::atomic<std::size_t> claimedAfterFailure{0};
    std::atomic<bool> failed{false};
    OrderedWork<std::size_t> work;
    startOrderedWork<std::size_t>(work, {100, false, 4, workers}, [&](std::size_t item) {
      ++running;
      if (failed) ++claimedAfterFailure;
      pauseFor(item);
      --running;
      if (item == kFailing) {
        failed = true;
        throw std::runtime_error("item 5");
      }
      return item;
    });
    std::size_t next = 0;
    try {
      while (takeNext(work)) ++next;
      ADD_FAILURE() << "no error reached the taker";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "item 5");
      EXPECT_EQ(running.load(), 0) << "a worker still ran when the error arrived";
    }
    EXPECT_LE(next, kFailing) << "an item after the failed one was handed on";
    // Items claimed before the failure may run; only the window's worth can.
    EXPECT_LT(claimedAfterFailure.load(), 4u);
  }
}

TEST(OrderedWork, AnItemMayWaitForWhatTheItemBeforePublished) {
  // Each item adds its number to the running total the item before left, so
  // the totals are right only if every wait saw its predecessor's value.
  constexpr std::size_t kItems = 50;
  for (int workers : {1, 2, 7}) {
    std::vector<std::size_t> totals(kItems);
    OrderedWork<std::size_t> work;
    startOrderedWork<std::size_t>(work, {kItems, false, 6, workers}, [&](std::size_t item) {
      pauseFor(kItems - item);
      const std::size_t before =
          item == 0 || !waitForItem(work.queue, item - 1) ? 0 : totals[item - 1];
      totals[item] = before + item;
      publishItem(work.queue, item);
      pauseFor(item);  // the rest of the item's work goes on beside the next
      return totals[item];
    });
    for (std::size_t i = 0; i < kItems; ++i) EXPECT_EQ(takeNext(work), i * (i + 1) / 2);
  }
}

TEST(OrderedWork, AStopWakesEveryWaitAndJoinsTheWorkers) {
  constexpr int kWorkers = 4;
  std::atomic<int> entered{0};
  std::atomic<int> woken{0};
  {
    OrderedWork<int> work;
    // Item 0 waits for a condition that never comes, each later item for
    // the item before: both kinds of wait, and each item's its own.
    startOrderedWork<int>(work, {10, false, 10, kWorkers}, [&](std::size_t item) {
      ++entered;
      const bool reached = item == 0 ? platform::waitUntil(work.queue, [] { return false; })
                                     : waitForItem(work.queue, item - 1);
      if (!reached) ++woken;
      return 0;
    });
    bool timedOut = false;
    EXPECT_FALSE(takeNext(work, std::chrono::milliseconds(20), &timedOut));
    EXPECT_TRUE(timedOut);
    while (entered < kWorkers) std::this_thread::yield();
  }  // the end stops the queue
  EXPECT_EQ(woken.load(), kWorkers) << "one wait per worker, each woken by the stop";
}

TEST(OrderedWork, ItemsAddedAsTheyComeAreHandedOnInOrder) {
  OrderedWork<std::size_t> work;
  startOrderedWork<std::size_t>(work, {0, true, 5, 3}, [](std::size_t item) {
    pauseFor(item);
    return item + 100;
  });
  std::mt19937 random(7);
  std::size_t added = 0;
  std::size_t taken = 0;
  while (added < 60) {
    const std::size_t more = random() % 4;
    platform::addItems(work.queue, more);
    added += more;
    // Take whatever keeps fewer than the window waiting.
    while (added - taken > 2) EXPECT_EQ(takeNext(work), 100 + taken++);
  }
  platform::endItems(work.queue);
  while (taken < added) EXPECT_EQ(takeNext(work), 100 + taken++);
  EXPECT_FALSE(takeNext(work));
}

}  // namespace
