#include "valdor/engine/frame_sequence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace morph {

namespace {

constexpr int kPlaneCount = 3;
// Two frames per worker: one being computed while the worker's previous one
// waits for its commit or for the next frame to take its pixels.
constexpr int kSlotsPerWorker = 2;
// The display is refreshed at most this often; presenting never slows the
// calculation down.
constexpr auto kShowInterval = std::chrono::milliseconds(16);
// The sequence's result while a worker's stop waits to be thrown again.
constexpr int kWorkerStopped = -2;

int sequentialFrames(const GridPair& grids, const PhotoPair& photos,
                     const std::vector<FrameWeights>& weights, bool highQuality,
                     FramePlanes& planes, EdgeTable& edges, const FrameProgress* progress,
                     const FrameSink& sink) {
  const int frameCount = static_cast<int>(weights.size());
  for (int k = 0; k < frameCount; ++k) {
    computeFrameFromPhotos(grids, weights[static_cast<std::size_t>(k)], photos, planes, edges,
                           progress);
    if (highQuality) smoothFrame(planes);
    if (const int code = sink.stageFrame(sink.context, k, planes)) return code;
    if (const int code = sink.commitFrame(sink.context, k)) return code;
  }
  return 0;
}

void copyPlanes(const FramePlanes& into, const FramePlanes& from) {
  for (int p = 0; p < kPlaneCount; ++p) std::memcpy(into.plane[p], from.plane[p], kPhotoPixels);
}

// A frame computed apart: its three planes and its painted mask.  Each
// condition has at most one waiter, so a notification wakes only the worker
// that needs it: the one claiming this slot's next frame (`freed`), and the
// one whose frame has holes and takes this slot's frame's pixels (`final`).
struct FrameSlot {
  std::unique_ptr<std::uint8_t[]> bytes{new std::uint8_t[(kPlaneCount + 1) * kPhotoPixels]};
  FramePlanes planes{{bytes.get(), bytes.get() + kPhotoPixels, bytes.get() + 2 * kPhotoPixels},
                     bytes.get() + 3 * kPhotoPixels};
  std::condition_variable freed;
  std::condition_variable final;
};

struct FrameState {
  bool published = false;  // its final planes are in its slot
  bool consumed = false;   // the next frame needs them no more
  bool staged = false;     // stageFrame has returned
  int stageCode = 0;
  bool commitCalled = false;
  bool committed = false;
};

}  // namespace

struct FramePool {
  GridPair grids;
  PhotoPair photos;
  std::vector<FrameWeights> weights;
  int frameCount;
  bool highQuality;
  std::vector<FrameSlot> slots;
  std::vector<FrameState> frames;

  std::mutex lock;
  std::condition_variable handedOverOrStopped;
  std::condition_variable callerWake;
  bool handedOver = false;
  const FramePlanes* before = nullptr;  // the caller's planes: what precedes frame 0
  const FrameSink* sink = nullptr;
  int nextToCompute = 0;
  int nextToCommit = 0;
  bool committing = false;
  bool stopping = false;
  int result = 0;
  // A stop thrown on a worker (a store block that cannot be read), carried to
  // the calling thread once every worker has been joined.
  std::exception_ptr workerStop;

  // The newest committed frame, copied for the calling thread when it asks.
  std::atomic<bool> previewWanted{false};
  std::mutex previewLock;
  std::unique_ptr<std::uint8_t[]> previewBytes;
  FramePlanes previewPlanes{};
  int previewFrame = -1;

  FramePool(const GridPair& g, const PhotoPair& p, std::vector<FrameWeights> w, bool quality,
            int slotCount)
      : grids(g),
        photos(p),
        weights(std::move(w)),
        frameCount(static_cast<int>(weights.size())),
        highQuality(quality),
        slots(slotCount),
        frames(static_cast<std::size_t>(slotCount > 0 ? frameCount : 0)) {}

  FrameSlot& slotOf(int k) { return slots[static_cast<std::size_t>(k) % slots.size()]; }
  FrameState& stateOf(int k) { return frames[static_cast<std::size_t>(k)]; }

  // Frame k may use the slot of frame k − slots once that one is committed
  // and the frame after it has its pixels.
  bool slotFreeFor(int k) {
    const int before = k - static_cast<int>(slots.size());
    return before < 0 || (stateOf(before).committed && stateOf(before).consumed);
  }

  void releaseIfDone(int k) {
    if (stateOf(k).committed && stateOf(k).consumed) slotOf(k).freed.notify_one();
  }

  void consume(int k) {
    if (k < 0) return;
    stateOf(k).consumed = true;
    releaseIfDone(k);
  }

  void stop(int code) {
    if (!stopping) result = code;
    stopping = true;
    for (FrameSlot& slot : slots) {
      slot.freed.notify_all();
      slot.final.notify_all();
    }
    handedOverOrStopped.notify_all();
    callerWake.notify_one();
  }

  void offerPreview(int k) {
    if (!previewWanted.exchange(false)) return;
    const std::lock_guard<std::mutex> held(previewLock);
    copyPlanes(previewPlanes, slotOf(k).planes);
    previewFrame = k;
  }

  // Whoever stages the next frame in order commits it, and every staged
  // frame after it; one commit runs at a time.
  void commitReady(std::unique_lock<std::mutex>& held) {
    while (!committing && !stopping && nextToCommit < frameCount && stateOf(nextToCommit).staged) {
      const int k = nextToCommit;
      FrameState& state = stateOf(k);
      if (state.stageCode != 0) return stop(state.stageCode);
      committing = true;
      state.commitCalled = true;
      held.unlock();
      const int code = sink->commitFrame(sink->context, k);
      if (code == 0) offerPreview(k);
      held.lock();
      committing = false;
      if (code != 0) return stop(code);
      state.committed = true;
      nextToCommit = k + 1;
      releaseIfDone(k);
      if (nextToCommit == frameCount) callerWake.notify_one();
    }
  }

  void work() {
    EdgeTable edges{};  // no fill reads an earlier one's entries: any table will do
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      if (stopping || nextToCompute >= frameCount) return;
      const int k = nextToCompute++;
      FrameSlot& slot = slotOf(k);
      slot.freed.wait(held, [&] { return stopping || slotFreeFor(k); });
      if (stopping) return;
      held.unlock();

      std::memset(slot.planes.painted, 0, kPhotoPixels);
      computeFrameFromPhotos(grids, weights[static_cast<std::size_t>(k)], photos, slot.planes,
                             edges);
      const bool complete = std::memchr(slot.planes.painted, 0, kPhotoPixels) == nullptr;
      if (complete && highQuality) smoothFrame(slot.planes);

      held.lock();
      handedOverOrStopped.wait(held, [&] { return stopping || handedOver; });
      if (stopping) return;
      if (complete) {
        consume(k - 1);
      } else {
        if (k > 0) {
          slotOf(k - 1).final.wait(held, [&] { return stopping || stateOf(k - 1).published; });
          if (stopping) return;
        }
        const FramePlanes& previous = k == 0 ? *before : slotOf(k - 1).planes;
        held.unlock();
        fillUnpainted(slot.planes, previous);
        held.lock();
        consume(k - 1);
        held.unlock();
        if (highQuality) smoothFrame(slot.planes);
        held.lock();
      }
      stateOf(k).published = true;
      slot.final.notify_one();
      if (stopping) return;
      held.unlock();

      const int code = sink->stageFrame(sink->context, k, slot.planes);
      held.lock();
      stateOf(k).staged = true;
      stateOf(k).stageCode = code;
      commitReady(held);
    }
  }

  // A thread's whole life: a stop thrown here ends the sequence at once, as
  // an exit would have, and is kept for the calling thread to throw again.
  void workUntilStop() {
    try {
      work();
    } catch (...) {
      const std::lock_guard<std::mutex> held(lock);
      if (!workerStop) workerStop = std::current_exception();
      stop(kWorkerStopped);
    }
  }

  // On the calling thread until every frame is committed or a stop: the
  // newest committed frame reaches the caller's planes now and then.
  void showWhileRunning(const FramePlanes& planes) {
    int shownFrame = -1;
    std::unique_lock<std::mutex> held(lock);
    const auto finished = [&] { return stopping || nextToCommit == frameCount; };
    while (!finished()) {
      if (sink->shown) previewWanted = true;
      callerWake.wait_for(held, kShowInterval, finished);
      if (!sink->shown) continue;
      held.unlock();
      bool fresh = false;
      {
        const std::lock_guard<std::mutex> preview(previewLock);
        if (previewFrame > shownFrame) {
          copyPlanes(planes, previewPlanes);
          shownFrame = previewFrame;
          fresh = true;
        }
      }
      if (fresh) sink->shown(sink->context);
      held.lock();
    }
  }

  // After every worker has been joined: what was staged and will never be
  // committed goes.
  void discardUncommitted() {
    if (!sink || !sink->discardFrame) return;
    for (int k = 0; k < frameCount; ++k) {
      const FrameState& state = stateOf(k);
      if (state.staged && state.stageCode == 0 && !state.commitCalled)
        sink->discardFrame(sink->context, k);
    }
  }
};

namespace {

void joinWorkers(FrameSequence& sequence) {
  for (std::thread& thread : sequence.threads) thread.join();
  sequence.threads.clear();
}

void stopWorkers(FrameSequence& sequence) {
  if (sequence.threads.empty()) return;
  {
    const std::lock_guard<std::mutex> held(sequence.pool->lock);
    sequence.pool->stop(sequence.pool->result);
  }
  joinWorkers(sequence);
}

}  // namespace

FrameSequence::FrameSequence() = default;

FrameSequence::~FrameSequence() { stopWorkers(*this); }

int calculationThreads() {
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void fillUnpainted(FramePlanes& frame, const FramePlanes& previous) {
  const std::uint8_t* mask = frame.painted;
  for (int p = 0; p < kPlaneCount; ++p) {
    std::uint8_t* to = frame.plane[p];
    const std::uint8_t* from = previous.plane[p];
    for (int i = 0; i < kPhotoPixels; ++i)
      to[i] = static_cast<std::uint8_t>((to[i] & mask[i]) | (from[i] & ~mask[i]));
  }
}

std::vector<FrameWeights> linearFrameWeights(int frameCount) {
  std::vector<FrameWeights> weights;
  const int last = frameCount - 1;
  for (int k = 0; k <= last; ++k) {
    const double t = frameWeight(k, last);
    weights.push_back({t, t});
  }
  return weights;
}

void startFrameSequence(FrameSequence& sequence, const GridPair& grids, const PhotoPair& photos,
                        int frameCount, bool highQuality, int threadCount) {
  startFrameSequence(sequence, grids, photos, linearFrameWeights(frameCount), highQuality,
                     threadCount);
}

void startFrameSequence(FrameSequence& sequence, const GridPair& grids, const PhotoPair& photos,
                        const std::vector<FrameWeights>& weights, bool highQuality,
                        int threadCount) {
  stopWorkers(sequence);
  const int frameCount = static_cast<int>(weights.size());
  const int workerCount = std::min(threadCount, frameCount);
  const int slotCount = workerCount > 1 ? std::min(frameCount, kSlotsPerWorker * workerCount) : 0;
  sequence.pool = std::make_unique<FramePool>(grids, photos, weights, highQuality, slotCount);
  if (slotCount == 0) return;
  FramePool& pool = *sequence.pool;
  pool.previewBytes.reset(new std::uint8_t[kPlaneCount * kPhotoPixels]);
  std::uint8_t* const preview = pool.previewBytes.get();
  pool.previewPlanes = {{preview, preview + kPhotoPixels, preview + 2 * kPhotoPixels}};
  for (int w = 0; w < workerCount; ++w) {
    try {
      sequence.threads.emplace_back([&pool] { pool.workUntilStop(); });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for do the same work; none, the caller's
    }
  }
}

int finishFrameSequence(FrameSequence& sequence, FramePlanes& planes, EdgeTable& edges,
                        const FrameProgress* progress, const FrameSink& sink) {
  FramePool& pool = *sequence.pool;
  if (sequence.threads.empty())
    return sequentialFrames(pool.grids, pool.photos, pool.weights, pool.highQuality, planes, edges,
                            progress, sink);
  {
    const std::lock_guard<std::mutex> held(pool.lock);
    pool.before = &planes;
    pool.sink = &sink;
    pool.handedOver = true;
    pool.handedOverOrStopped.notify_all();
  }
  pool.showWhileRunning(planes);
  joinWorkers(sequence);
  pool.discardUncommitted();
  if (pool.workerStop) std::rethrow_exception(pool.workerStop);
  // The last frame's slot is never taken again: its planes are the run's end.
  if (pool.result == 0) copyPlanes(planes, pool.slotOf(pool.frameCount - 1).planes);
  return pool.result;
}

int computeFrameSequence(const GridPair& grids, const PhotoPair& photos, int frameCount,
                         bool highQuality, FramePlanes& planes, EdgeTable& edges, int threadCount,
                         const FrameProgress* progress, const FrameSink& sink) {
  FrameSequence sequence;
  startFrameSequence(sequence, grids, photos, frameCount, highQuality, threadCount);
  return finishFrameSequence(sequence, planes, edges, progress, sink);
}

int computeFrameSequence(const GridPair& grids, const PhotoPair& photos,
                         const std::vector<FrameWeights>& weights, bool highQuality,
                         FramePlanes& planes, EdgeTable& edges, int threadCount,
                         const FrameProgress* progress, const FrameSink& sink) {
  FrameSequence sequence;
  startFrameSequence(sequence, grids, photos, weights, highQuality, threadCount);
  return finishFrameSequence(sequence, planes, edges, progress, sink);
}

}  // namespace morph
