/*
 * Runs one consumer thread that adds queued frames to a shared histogram. HandOverColours fills
 * the queue, FinishCounting waits for it to drain, and the destructor lets it drain before
 * joining. One condition variable serves all these waits, hence notify_all throughout.
 */
#include "framlet/app/colour_count_thread.h"

#include <utility>

namespace flc {

namespace {

// A frame's colours take a few hundred kB; this many waiting hold a few MB.
constexpr std::size_t kMostWaiting = 16;

void addWaiting(ColourCountThread& counting) {
  std::unique_lock lock(counting.mutex);
  while (true) {
    counting.changed.wait(lock,
                          [&counting] { return counting.stopping || !counting.waiting.empty(); });
    if (counting.waiting.empty()) return;  // stopping, and nothing left
    std::shared_ptr<const ColourRuns> frame = std::move(counting.waiting.front());
    counting.waiting.pop_front();
    // Set under the same lock as the pop, so that FinishCounting cannot find the queue empty and
    // take this frame for counted.
    counting.adding = true;
    lock.unlock();
    counting.changed.notify_all();
    AddColourRuns(counting.counts, *frame);
    lock.lock();
    counting.adding = false;
    counting.changed.notify_all();
  }
}

}  // namespace

// The thread is the last member, so the mutex, queue and flags exist before addWaiting uses them.
ColourCountThread::ColourCountThread(ColourCounts& histogram)
    : counts(histogram), thread([this] { addWaiting(*this); }) {}

ColourCountThread::~ColourCountThread() {
  {
    const std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  thread.join();
}

void HandOverColours(ColourCountThread& counting, std::shared_ptr<const ColourRuns> frame) {
  {
    std::unique_lock lock(counting.mutex);
    counting.changed.wait(lock, [&counting] { return counting.waiting.size() < kMostWaiting; });
    counting.waiting.push_back(std::move(frame));
  }
  counting.changed.notify_all();
}

void FinishCounting(ColourCountThread& counting) {
  std::unique_lock lock(counting.mutex);
  counting.changed.wait(lock, [&counting] { return counting.waiting.empty() && !counting.adding; });
}

}  // namespace flc
