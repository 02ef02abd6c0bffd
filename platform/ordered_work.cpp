#include "platform/ordered_work.h"

#include <algorithm>
#include <system_error>

namespace platform {

namespace {

enum Progress : unsigned char { kClaimed, kPublished, kDone };

unsigned char& progressOf(OrderedQueue& queue, std::size_t item) {
  return queue.progress[item % queue.window];
}

bool claimable(const OrderedQueue& queue) {
  return queue.nextClaim < queue.available && queue.nextClaim < queue.nextTake + queue.window;
}

bool noMoreWork(const OrderedQueue& queue) {
  return queue.stopping || (!queue.moreToCome && queue.nextClaim == queue.available);
}

void wakeItemWaiters(OrderedQueue& queue) {
  if (queue.itemWaiters > 0) queue.itemWake.notify_all();
}

// Item `item` went further: whoever waits for it, and any wait on a condition.
void wakeWaitersFor(OrderedQueue& queue, std::size_t item) {
  queue.itemReached[item % queue.window].notify_all();
  wakeItemWaiters(queue);
}

void wakeEveryone(OrderedQueue& queue) {
  queue.claimWake.notify_all();
  queue.takerWake.notify_all();
  queue.itemWake.notify_all();
  if (queue.itemReached)
    for (std::size_t i = 0; i < queue.window; ++i) queue.itemReached[i].notify_all();
}

// Waits, as work on an item, until `ready()` or a stop; false on a stop.
template <class Ready>
bool waitAsItem(OrderedQueue& queue, std::unique_lock<std::mutex>& held, Ready ready) {
  ++queue.itemWaiters;
  queue.itemWake.wait(held, [&] { return queue.stopping || ready(); });
  --queue.itemWaiters;
  return !queue.stopping;
}

// The first exception stops the queue; any later one is a consequence of it.
void fail(OrderedQueue& queue, std::exception_ptr error) {
  if (!queue.error) queue.error = std::move(error);
  queue.stopping = true;
  wakeEveryone(queue);
}

// Works on one claimed item with the lock let go; false when it threw.
bool runItem(OrderedQueue& queue, std::size_t item, std::unique_lock<std::mutex>& held) {
  held.unlock();
  std::exception_ptr error;
  try {
    queue.run(item);
  } catch (...) {
    error = std::current_exception();
  }
  held.lock();
  if (error) {
    fail(queue, std::move(error));
    return false;
  }
  progressOf(queue, item) = kDone;
  // Items end in any order; the taker waits for one of them.
  if (queue.takerAwaits == item) queue.takerWake.notify_one();
  wakeWaitersFor(queue, item);
  return true;
}

void work(OrderedQueue& queue) {
  std::unique_lock<std::mutex> held(queue.lock);
  for (;;) {
    queue.claimWake.wait(held, [&] { return noMoreWork(queue) || claimable(queue); });
    if (queue.stopping || !claimable(queue)) return;
    const std::size_t item = queue.nextClaim++;
    progressOf(queue, item) = kClaimed;
    if (!runItem(queue, item, held)) return;
  }
}

}  // namespace

void startQueue(OrderedQueue& queue, const OrderedWorkPlan& plan,
                std::function<void(std::size_t item)> run) {
  queue.available = plan.items;
  queue.moreToCome = plan.moreToCome;
  queue.window = std::max<std::size_t>(plan.window, 1);
  queue.progress.assign(queue.window, kClaimed);
  queue.itemReached = std::make_unique<std::condition_variable[]>(queue.window);
  queue.run = std::move(run);
  for (int w = 0; w < plan.workers; ++w) {
    try {
      queue.threads.emplace_back(work, std::ref(queue));
    } catch (const std::system_error&) {
      break;  // fewer workers do the same work; none, the taking thread
    }
  }
}

std::size_t startedWorkers(const OrderedQueue& queue) { return queue.threads.size(); }

void addItems(OrderedQueue& queue, std::size_t count) {
  {
    const std::lock_guard<std::mutex> held(queue.lock);
    queue.available += count;
  }
  queue.claimWake.notify_all();
}

void endItems(OrderedQueue& queue) {
  {
    const std::lock_guard<std::mutex> held(queue.lock);
    queue.moreToCome = false;
  }
  queue.claimWake.notify_all();
}

void stopQueue(OrderedQueue& queue) {
  {
    const std::lock_guard<std::mutex> held(queue.lock);
    queue.stopping = true;
    wakeEveryone(queue);
  }
  for (std::thread& thread : queue.threads) thread.join();
  queue.threads.clear();
}

void publishItem(OrderedQueue& queue, std::size_t item) {
  const std::lock_guard<std::mutex> held(queue.lock);
  progressOf(queue, item) = kPublished;
  wakeWaitersFor(queue, item);
}

bool waitForItem(OrderedQueue& queue, std::size_t item) {
  std::unique_lock<std::mutex> held(queue.lock);
  // An item before the window was taken, so it is done; one inside it is
  // still the one its place holds, since the waiter's own item is later.
  const auto published = [&] {
    return item < queue.nextTake || progressOf(queue, item) != kClaimed;
  };
  queue.itemReached[item % queue.window].wait(held, [&] { return queue.stopping || published(); });
  return !queue.stopping;
}

void changeAndWake(OrderedQueue& queue, const std::function<void()>& change) {
  const std::lock_guard<std::mutex> held(queue.lock);
  change();
  wakeItemWaiters(queue);
}

bool waitUntil(OrderedQueue& queue, const std::function<bool()>& ready) {
  std::unique_lock<std::mutex> held(queue.lock);
  return waitAsItem(queue, held, ready);
}

TakeResult waitForNext(OrderedQueue& queue, std::optional<std::chrono::milliseconds> wait,
                       std::size_t& item) {
  std::unique_lock<std::mutex> held(queue.lock);
  // The item taken last keeps its place until now: the taker may still have
  // read what it left behind.  A taker that waits with a time limit keeps it
  // until the next item is there, unless the window has room for no other.
  const auto letGo = [&] {
    if (!queue.holding) return;
    queue.holding = false;
    ++queue.nextTake;
    queue.claimWake.notify_one();  // one more item may be claimed
  };
  if (!wait || queue.window == 1) letGo();
  const std::size_t next = queue.nextTake + (queue.holding ? 1 : 0);
  if (next >= queue.available && !queue.error) return TakeResult::kEnd;
  if (queue.threads.empty() && !queue.error) {
    // No worker could start: the item is worked on here, in its turn.
    if (queue.stopping) return TakeResult::kEnd;
    queue.nextClaim = next + 1;
    progressOf(queue, next) = kClaimed;
    runItem(queue, next, held);
  }
  const auto ready = [&] {
    return queue.stopping || (next < queue.nextClaim && progressOf(queue, next) == kDone);
  };
  queue.takerAwaits = next;
  bool arrived = true;
  if (!wait) {
    queue.takerWake.wait(held, ready);
  } else {
    arrived = queue.takerWake.wait_for(held, *wait, ready);
  }
  queue.takerAwaits.reset();
  if (!arrived) return TakeResult::kTimedOut;
  if (queue.error) {
    const std::exception_ptr error = queue.error;
    held.unlock();
    stopQueue(queue);
    std::rethrow_exception(error);
  }
  letGo();
  if (queue.stopping) return TakeResult::kEnd;
  queue.holding = true;
  item = next;
  return TakeResult::kTaken;
}

}  // namespace platform
