#include "framlet/app/frames_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace flc {

namespace {

// Hands this visit's pixels on to the next visit's worker, then encodes the
// frame against the pixels the visit before handed on.  The visit before
// was claimed first, so its worker reaches its own hand-over without waiting
// on this one.
void encodeAgainstVisitBefore(FramesAhead& ahead, std::size_t visit, PreparedFrame& frame,
                              std::unique_lock<std::mutex>& lock) {
  if (frame.prepared) ahead.handed_on[visit] = frame.pixels;
  ahead.handed[visit] = true;
  ahead.changed.notify_all();
  if (visit == 0) return;
  ahead.changed.wait(lock, [&] { return ahead.stopping || ahead.handed[visit - 1]; });
  const std::shared_ptr<const std::vector<std::uint8_t>> before =
      std::move(ahead.handed_on[visit - 1]);
  if (ahead.stopping || !before || !frame.prepared || !frame.pixels) return;
  lock.unlock();
  try {
    frame.delta = ahead.encode(*frame.pixels, *before);
    frame.has_delta = true;
  } catch (...) {
    frame.has_delta = false;  // out of memory: the build encodes it itself
  }
  lock.lock();
}

void work(FramesAhead& ahead) {
  std::unique_lock<std::mutex> lock(ahead.mutex);
  while (true) {
    ahead.changed.wait(lock, [&] {
      return ahead.stopping || ahead.next_claimed == ahead.paths.size() ||
             ahead.next_claimed < ahead.next_taken + ahead.window;
    });
    if (ahead.stopping || ahead.next_claimed == ahead.paths.size()) return;
    const std::size_t visit = ahead.next_claimed++;
    lock.unlock();
    PreparedFrame frame;
    try {
      frame = ahead.prepare(ahead.paths[visit]);
    } catch (...) {
      frame = PreparedFrame{};  // out of memory: the build loads it itself
    }
    lock.lock();
    if (ahead.encode) encodeAgainstVisitBefore(ahead, visit, frame, lock);
    ahead.slots[visit % ahead.window] = std::move(frame);
    ahead.changed.notify_all();
  }
}

}  // namespace

FramesAhead::FramesAhead(std::vector<std::string> visits, PrepareFrame prepareFrame, int count,
                         EncodeDelta encodeDelta)
    : paths(std::move(visits)), prepare(std::move(prepareFrame)), encode(std::move(encodeDelta)) {
  window = static_cast<std::size_t>(std::max(count, 1)) * kFramesPerWorker;
  slots.resize(window);
  if (encode) {
    handed_on.resize(paths.size());
    handed.resize(paths.size());
  }
  for (int i = 0; i < count; ++i) {
    try {
      workers.emplace_back(work, std::ref(*this));
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers.empty()) in_step = false;  // no thread to be had: every frame is loaded in turn
}

FramesAhead::~FramesAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  for (std::thread& worker : workers) worker.join();
}

PreparedFrame TakeFrame(FramesAhead& ahead, const std::string& path) {
  std::unique_lock<std::mutex> lock(ahead.mutex);
  const std::size_t visit = ahead.next_taken;
  if (!ahead.in_step || visit >= ahead.paths.size() || ahead.paths[visit] != path) {
    ahead.in_step = false;
    return {};
  }
  std::optional<PreparedFrame>& slot = ahead.slots[visit % ahead.window];
  ahead.changed.wait(lock, [&] { return slot.has_value(); });
  PreparedFrame frame = std::move(*slot);
  slot.reset();
  ++ahead.next_taken;
  ahead.changed.notify_all();
  return frame;
}

}  // namespace flc
