/*
 * Worker threads compute frames into a ring of slots while the calling thread hands them over in
 * frame order. startFrameSequence builds the pool and its threads; each worker takes the next
 * frame number under the lock, computes without it and marks its slot ready. finishFrameSequence
 * then waits for each frame, brings it into the caller's planes, calls the sink and releases the
 * slot for a later frame. Without threads the same frames are computed directly in the caller's
 * planes.
 */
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

// The planes are not cleared between frames, so each frame is painted over the smoothed result of
// the one before.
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
  // One block holds the three planes and then the mask. It is declared before `planes`, whose
  // initialiser takes pointers into it.
  std::unique_ptr<std::uint8_t[]> bytes{new std::uint8_t[(kPlaneCount + 1) * kPhotoPixels]};
  FramePlanes planes{{bytes.get(), bytes.get() + kPhotoPixels, bytes.get() + 2 * kPhotoPixels},
                     bytes.get() + 3 * kPhotoPixels};
  int frame = -1;
  bool ready = false;
  bool complete = false;
};

}  // namespace

// `lock` guards the counters, `stopping` and each slot's `ready` and `frame`. Pixels are written
// outside it: a slot belongs to one worker until ready, then to the calling thread until released.
struct FramePool {
  GridPair grids;
  PhotoPair photos;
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

  // Needs at least one slot. With 3 slots, frames 2 and 5 share slot 2.
  FrameSlot& slotOf(int k) { return slots[static_cast<std::size_t>(k) % slots.size()]; }

  void work() {
    EdgeTable edges{};  // no fill reads an earlier one's entries: any table will do
    const int last = frameCount - 1;
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      // Frame k reuses the slot of frame k − slots, which must be handed over.
      slotFree.wait(held, [&] {
        // With 3 slots and nextToHandOver at 2, frames 2, 3 and 4 may start; frame 5 waits until
        // frame 2 is released.
        return stopping || nextToCompute >= frameCount ||
               nextToCompute < nextToHandOver + static_cast<int>(slots.size());
      });
      if (stopping || nextToCompute >= frameCount) return;
      // Taken under the lock, so no two workers get the same frame.
      const int k = nextToCompute++;
      FrameSlot& slot = slotOf(k);
      held.unlock();

      // Marks left by the slot's earlier frame would pass its old pixels off as this frame's.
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
      // Smoothing has to wait for the merge, since the unpainted pixels come from frame k − 1.
      mergePainted(planes, slot.planes);
      if (highQuality) smoothFrame(planes);
    }
  }

  void release(int k) {
    const std::lock_guard<std::mutex> held(lock);
    // Cleared before a worker can take the slot again, so old pixels are not mistaken for a
    // finished frame.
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

namespace {

// A worker in the middle of a frame finishes it before it sees the stop, so the join can take that
// long.
void stopWorkers(FrameSequence& sequence) {
  if (sequence.threads.empty()) return;
  sequence.pool->stop();
  for (std::thread& thread : sequence.threads) thread.join();
  sequence.threads.clear();
}

}  // namespace

// Defined here because the header only declares FramePool, and unique_ptr needs the whole type to
// delete it.
FrameSequence::FrameSequence() = default;

FrameSequence::~FrameSequence() { stopWorkers(*this); }

int calculationThreads() {
  // hardware_concurrency may answer 0 when the count is unknown.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// A mask byte of 255 takes the frame's value and 0 keeps the old one; anything between would mix
// the bits of both.
void mergePainted(FramePlanes& into, const FramePlanes& frame) {
  const std::uint8_t* mask = frame.painted;
  for (int p = 0; p < kPlaneCount; ++p) {
    std::uint8_t* to = into.plane[p];
    const std::uint8_t* from = frame.plane[p];
    for (int i = 0; i < kPhotoPixels; ++i)
      to[i] = static_cast<std::uint8_t>((from[i] & mask[i]) | (to[i] & ~mask[i]));
  }
}

void startFrameSequence(FrameSequence& sequence, const GridPair& grids, const PhotoPair& photos,
                        int frameCount, bool highQuality, int threadCount) {
  // Threads of an earlier run still use the old pool, so they are joined before it is replaced.
  stopWorkers(sequence);
  const int workerCount = std::min(threadCount, frameCount);
  // 4 threads and 10 frames give 4 workers and 5 slots; 4 threads and 3 frames give 3 of each.
  const int slotCount = workerCount > 1 ? std::min(frameCount, workerCount + kSpareSlots) : 0;
  sequence.pool = std::make_unique<FramePool>(grids, photos, frameCount, highQuality, slotCount);
  if (slotCount == 0) return;
  FramePool& pool = *sequence.pool;
  for (int w = 0; w < workerCount; ++w) {
    try {
      sequence.threads.emplace_back([&pool] { pool.work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for do the same work; none, the caller's
    }
  }
}

// Needs startFrameSequence first, which creates the pool.
int finishFrameSequence(FrameSequence& sequence, FramePlanes& planes, EdgeTable& edges,
                        const FrameProgress* progress, const FrameSink& sink) {
  FramePool& pool = *sequence.pool;
  if (sequence.threads.empty())
    return sequentialFrames(pool.grids, pool.photos, pool.frameCount, pool.highQuality, planes,
                            edges, progress, sink);
  int code = 0;
  for (int k = 0; k < pool.frameCount && code == 0; ++k) {
    pool.handOver(k, planes);
    code = sink.frameDone(sink.context, k, planes);
    pool.release(k);
  }
  stopWorkers(sequence);
  return code;
}

int computeFrameSequence(const GridPair& grids, const PhotoPair& photos, int frameCount,
                         bool highQuality, FramePlanes& planes, EdgeTable& edges, int threadCount,
                         const FrameProgress* progress, const FrameSink& sink) {
  FrameSequence sequence;
  startFrameSequence(sequence, grids, photos, frameCount, highQuality, threadCount);
  return finishFrameSequence(sequence, planes, edges, progress, sink);
}

}  // namespace morph
