// One ordered parallel queue for work on numbered items: worker threads
// claim items 0, 1, 2, ... in turn and work on several at once, finishing in
// any order; the taking thread gets the results back one at a time in item
// order.  At most `window` items are claimed and not yet taken, so the memory
// held stays bounded however many items there are.  An exception thrown by
// the work stops the queue (no item is claimed after it) and is thrown again
// on the taking thread once every worker has stopped.
//
// An item may wait for an earlier one to reach a point of its work
// (`publishItem`, `waitForItem`): the earlier item was claimed first and
// never waits for a later one, so such waits always end.  Every wait a work
// function makes goes through the queue (`waitForItem`, `waitUntil`), so that
// a stop wakes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

struct OrderedWorkPlan {
  std::size_t items = 0;    // known at the start (more may be added later)
  bool moreToCome = false;  // addItems may follow; endItems says there are no more
  std::size_t window = 1;   // items claimed and not yet taken, at most
  int workers = 1;          // threads asked for; fewer may start
};

// The queue's bookkeeping, whatever its items yield.
struct OrderedQueue {
  std::mutex lock;
  // Each kind of waiter has its own condition, so that an item's end wakes
  // the taker and not every worker.
  std::condition_variable claimWake;  // workers waiting for an item to claim
  std::condition_variable takerWake;  // the taker waiting for its next item
  std::condition_variable itemWake;   // work waiting for a condition
  int itemWaiters = 0;
  // Per item in the window (item i at i % window): work waiting for that
  // item, so that an item's progress wakes only who waits for it.
  std::unique_ptr<std::condition_variable[]> itemReached;
  // The item the taker waits for, while it waits: only its end wakes it.
  std::optional<std::size_t> takerAwaits;
  std::size_t available = 0;  // items that may be claimed
  bool moreToCome = false;
  std::size_t window = 1;
  std::size_t nextClaim = 0;
  std::size_t nextTake = 0;  // items taken and let go of
  bool holding = false;      // the taker holds item nextTake
  // Per item in the window (item i at i % window): how far its work went.
  std::vector<unsigned char> progress;
  bool stopping = false;
  std::exception_ptr error;
  std::function<void(std::size_t item)> run;
  std::vector<std::thread> threads;
};

enum class TakeResult {
  kTaken,
  kTimedOut,
  kEnd,  // every item added so far is taken, or the queue was stopped
};

// Starts the workers; the queue must not move while they run.
void startQueue(OrderedQueue& queue, const OrderedWorkPlan& plan,
                std::function<void(std::size_t item)> run);
// Workers that started: with none, the taking thread works on each item as it
// takes it.
std::size_t startedWorkers(const OrderedQueue& queue);
void addItems(OrderedQueue& queue, std::size_t count);
void endItems(OrderedQueue& queue);
// No item is claimed any more; the items being worked on finish (their waits
// through the queue return false) and every worker is joined.  Idempotent.
void stopQueue(OrderedQueue& queue);

// From a work function: item `item` has reached the point later items wait
// for.  Its end counts as published too.
void publishItem(OrderedQueue& queue, std::size_t item);
// From the work on a later item: waits until `item` is published; false when
// the queue stops first.
bool waitForItem(OrderedQueue& queue, std::size_t item);
// Runs `change` under the queue's lock, then wakes every waiter.
void changeAndWake(OrderedQueue& queue, const std::function<void()>& change);
// Waits, under the queue's lock, until `ready()`; false when the queue stops first.
bool waitUntil(OrderedQueue& queue, const std::function<bool()>& ready);

// The taking thread's side: waits (at most `wait`, when given) for the next
// item in order to be done.  kTaken hands the caller its item number in
// `item` and frees its place in the window only at the next call, so the
// caller may still read what the item left behind.
TakeResult waitForNext(OrderedQueue& queue, std::optional<std::chrono::milliseconds> wait,
                       std::size_t& item);

// The queue with each item's result, handed back in order.
template <class Result>
struct OrderedWork {
  OrderedQueue queue;
  std::vector<std::optional<Result>> results;  // item i's at i % window

  OrderedWork() = default;
  ~OrderedWork() { stopQueue(queue); }
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;
};

template <class Result>
void startOrderedWork(OrderedWork<Result>& work, const OrderedWorkPlan& plan,
                      std::function<Result(std::size_t item)> produce) {
  work.results.resize(std::max<std::size_t>(plan.window, 1));
  startQueue(work.queue, plan, [&work, produce = std::move(produce)](std::size_t item) {
    work.results[item % work.results.size()] = produce(item);
  });
}

// The next item's result in order, or nothing once every item added is taken
// (or the queue stopped), or when `wait` passes first (`timedOut` is then set).
template <class Result>
std::optional<Result> takeNext(OrderedWork<Result>& work,
                               std::optional<std::chrono::milliseconds> wait = std::nullopt,
                               bool* timedOut = nullptr) {
  std::size_t item = 0;
  const TakeResult taken = waitForNext(work.queue, wait, item);
  if (timedOut) *timedOut = taken == TakeResult::kTimedOut;
  if (taken != TakeResult::kTaken) return std::nullopt;
  std::optional<Result>& slot = work.results[item % work.results.size()];
  return std::exchange(slot, std::nullopt);
}

}  // namespace platform
