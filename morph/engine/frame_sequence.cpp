#include "morph/engine/frame_sequence.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace morph {

namespace {

constexpr int kPlaneCount = 3;
// One frame more than there are workers, so a worker that finishes ahead of
// the hand-over can start the next frame at once; more would only use memory.
constexpr int kSpareSlots = 1;

int sequentialFrames(const GridPair& grids, const PhotoPair& photos, int frameCount,
                     bool highQuality, FramePlanes& planes, EdgeTable& edges,
                     const FrameProgress* progress, const FrameSink& sink) {
  const int last = frameCount - 1;
  for (int k = 0; k <= last; ++k) {
    computeFrameFromPhotos(grids, frameWeight(k, last), photos, planes, edges, progress);
    if (highQuality) smoothFrame(planes);
    if (const int code = sink.frameDone(sink.context, k, planes)) return code;
  }
  return 0;
}

// A frame computed apart: its three planes and its painted mask.  `complete`
// (every pixel painted) means the frame owes nothing to the previous one, so
// its worker has already smoothed it when asked to.
struct FrameSlot {
  std::unique_ptr<std::uint8_t[]> bytes{new std::uint8_t[(kPlaneCount + 1) * kPhotoPixels]};
  FramePlanes planes{{bytes.get(), bytes.get() + kPhotoPixels, bytes.get() + 2 * kPhotoPixels},
                     bytes.get() + 3 * kPhotoPixels};
  int frame = -1;
  bool ready = false;
  bool complete = false;
};

struct FramePool {
  const GridPair& grids;
  const PhotoPair& photos;
  int frameCount;
  bool highQuality;
  std::vector<FrameSlot> slots;
  std::mutex lock;
  std::condition_variable slotFree;
  std::condition_variable frameReady;
  int nextToCompute = 0;
  int nextToHandOver = 0;
  bool stopping = false;

  FramePool(const GridPair& g, const PhotoPair& p, int count, bool quality, int slotCount)
      : grids(g), photos(p), frameCount(count), highQuality(quality), slots(slotCount) {}

  FrameSlot& slotOf(int k) { return slots[static_cast<std::size_t>(k) % slots.size()]; }

  void work() {
    EdgeTable edges{};  // no fill reads an earlier one's entries: any table will do
    const int last = frameCount - 1;
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      // Frame k reuses the slot of frame k − slots, which must be handed over.
      slotFree.wait(held, [&] {
        return stopping || nextToCompute >= frameCount ||
               nextToCompute < nextToHandOver + static_cast<int>(slots.size());
      });
      if (stopping || nextToCompute >= frameCount) return;
      const int k = nextToCompute++;
      FrameSlot& slot = slotOf(k);
      held.unlock();

      std::memset(slot.planes.painted, 0, kPhotoPixels);
      computeFrameFromPhotos(grids, frameWeight(k, last), photos, slot.planes, edges);
      slot.complete = std::memchr(slot.planes.painted, 0, kPhotoPixels) == nullptr;
      if (slot.complete && highQuality) smoothFrame(slot.planes);

      held.lock();
      slot.frame = k;
      slot.ready = true;
      frameReady.notify_all();
    }
  }

  // Frame k's final planes in `planes`, which hold frame k − 1's.
  void handOver(int k, FramePlanes& planes) {
    FrameSlot& slot = slotOf(k);
    {
      std::unique_lock<std::mutex> held(lock);
      frameReady.wait(held, [&] { return slot.ready && slot.frame == k; });
    }
    if (slot.complete) {
      for (int p = 0; p < kPlaneCount; ++p)
        std::memcpy(planes.plane[p], slot.planes.plane[p], kPhotoPixels);
    } else {
      mergePainted(planes, slot.planes);
      if (highQuality) smoothFrame(planes);
    }
  }

  void release(int k) {
    const std::lock_guard<std::mutex> held(lock);
    slotOf(k).ready = false;
    nextToHandOver = k + 1;
    slotFree.notify_all();
  }

  void stop() {
    const std::lock_guard<std::mutex> held(lock);
    stopping = true;
    slotFree.notify_all();
  }
};

// Stops and joins the workers on every way out, a stop by the sink included.
struct Workers {
  FramePool& pool;
  std::vector<std::thread> threads;
  explicit Workers(FramePool& p) : pool(p) {}
  ~Workers() {
    pool.stop();
    for (std::thread& thread : threads) thread.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
};

}  // namespace

int calculationThreads() {
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void mergePainted(FramePlanes& into, const FramePlanes& frame) {
  const std::uint8_t* mask = frame.painted;
  for (int p = 0; p < kPlaneCount; ++p) {
    std::uint8_t* to = into.plane[p];
    const std::uint8_t* from = frame.plane[p];
    for (int i = 0; i < kPhotoPixels; ++i)
      to[i] = static_cast<std::uint8_t>((from[i] & mask[i]) | (to[i] & ~mask[i]));
  }
}

int computeFrameSequence(const GridPair& grids, const PhotoPair& photos, int frameCount,
                         bool highQuality, FramePlanes& planes, EdgeTable& edges, int threadCount,
                         const FrameProgress* progress, const FrameSink& sink) {
  const int workerCount = std::min(threadCount, frameCount);
  if (workerCount <= 1)
    return sequentialFrames(grids, photos, frameCount, highQuality, planes, edges, progress, sink);

  FramePool pool(grids, photos, frameCount, highQuality,
                 std::min(frameCount, workerCount + kSpareSlots));
  Workers workers(pool);
  for (int w = 0; w < workerCount; ++w) {
    try {
      workers.threads.emplace_back([&pool] { pool.work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for do the same work
    }
  }
  if (workers.threads.empty())
    return sequentialFrames(grids, photos, frameCount, highQuality, planes, edges, progress, sink);

  for (int k = 0; k < frameCount; ++k) {
    pool.handOver(k, planes);
    const int code = sink.frameDone(sink.context, k, planes);
    pool.release(k);
    if (code) return code;
  }
  return 0;
}

}  // namespace morph
