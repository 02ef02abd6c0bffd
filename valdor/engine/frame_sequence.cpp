#include "valdor/engine/frame_sequence.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ordered_work.h"
#include "platform/usable_cpus.h"

namespace morph {

namespace {

constexpr int kPlaneCount = 3;
// Frames in flight per worker.  Frames are committed in order, so one worker
// held up (by the machine's other work, or by the folder's lock) stops every
// other once the window is full: four frames each (1 MiB of planes) ride
// that out where two did not.
constexpr int kSlotsPerWorker = 4;
// More frames than this a worker, and the workers paint into planes of their own.
constexpr int kOwnPlanesFromFramesPerWorker = 2;
// The display is refreshed at most this often; presenting never slows the
// calculation down.
constexpr auto kShowInterval = std::chrono::milliseconds(16);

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

// A frame's final planes into its slot.  Its worker has no more use for
// them, and whoever reads them next runs on another core: stored past the
// cache, they leave the worker's own planes and the photographs in it.
void streamPlanes(const FramePlanes& into, const FramePlanes& from) {
#if defined(__SSE2__)
  constexpr int kVector = 16;
  static_assert(kPhotoPixels % kVector == 0);
  for (int p = 0; p < kPlaneCount; ++p) {
    auto* to = reinterpret_cast<__m128i*>(into.plane[p]);
    const auto* source = reinterpret_cast<const __m128i*>(from.plane[p]);
    for (int i = 0; i < kPhotoPixels / kVector; ++i)
      _mm_stream_si128(to + i, _mm_loadu_si128(source + i));
  }
  _mm_sfence();  // the stores are seen before the frame is published
#else
  copyPlanes(into, from);
#endif
}

constexpr std::size_t kSlotBytes = (kPlaneCount + 1) * kPhotoPixels;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A frame computed apart: its three planes and its painted mask, in `bytes`.
struct FrameSlot {
  FramePlanes planes{};
  explicit FrameSlot(std::uint8_t* bytes)
      : planes{{bytes, bytes + kPhotoPixels, bytes + 2 * kPhotoPixels}, bytes + 3 * kPhotoPixels} {}
};

struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

// Every slot's planes in one block, in huge pages where the system gives
// them: each worker's first frame in a fresh 4 KiB page faulted it in, some
// 4,000 faults for the slots of 15 workers, a good part of a short run.
std::unique_ptr<std::uint8_t[], FreeBytes> slotMemory(int slotCount) {
  if (slotCount <= 0) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(slotCount) * kSlotBytes;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  auto* memory = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded));
  if (!memory) throw std::bad_alloc();
  ::madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: 4 KiB pages do the same work
  return std::unique_ptr<std::uint8_t[], FreeBytes>(memory);
}

std::vector<FrameSlot> slotsIn(std::uint8_t* memory, int slotCount) {
  std::vector<FrameSlot> slots;
  slots.reserve(static_cast<std::size_t>(slotCount));
  for (int s = 0; s < slotCount; ++s) slots.emplace_back(memory + s * kSlotBytes);
  return slots;
}

// A frame's stage code when the sequence stopped before the frame could be
// staged: it is never taken.
constexpr int kAbandoned = -1;

}  // namespace

// Frame k is item k of the ordered work: workers compute and stage frames
// in any order, the calling thread commits them in order.  Frame k's planes
// are in slot k % slots.  A frame with holes waits until the frame before is
// published (its final planes are in its slot).  The window keeps a slot from
// being taken again until its frame is committed and the frame after it has
// taken what it needs: see startFrameSequence.
struct FramePool {
  GridPair grids;
  PhotoPair photos;
  std::vector<FrameWeights> weights;
  int frameCount;
  bool highQuality;
  // Workers paint into planes of their own (see computeFrame): worth it
  // once each has more than a frame or two to do.
  bool ownPlanes = false;
  std::unique_ptr<std::uint8_t[], FreeBytes> slotBytes;
  std::vector<FrameSlot> slots;
  // Per frame, each written only by the frame's worker and read once every
  // worker is joined: stageFrame returned 0 for it.
  std::vector<char> staged;
  std::vector<char> commitCalled;  // the calling thread's own

  // Set once by the calling thread under the queue's lock.
  bool handedOver = false;
  // The caller's planes: what precedes frame 0.  Only frame 0's worker
  // reads them (for the pixels its frame leaves unpainted), and the calling
  // thread writes them only to show a committed frame, so never before
  // frame 0 has taken what it needs: the two never overlap.
  const FramePlanes* before = nullptr;
  const FrameSink* sink = nullptr;

  platform::OrderedWork<int> work;  // item k: frame k's stage code

  FramePool(const GridPair& g, const PhotoPair& p, std::vector<FrameWeights> w, bool quality,
            int slotCount)
      : grids(g),
        photos(p),
        weights(std::move(w)),
        frameCount(static_cast<int>(weights.size())),
        highQuality(quality),
        slotBytes(slotMemory(slotCount)),
        slots(slotsIn(slotBytes.get(), slotCount)),
        staged(static_cast<std::size_t>(slotCount > 0 ? frameCount : 0)),
        commitCalled(staged.size()) {}

  FrameSlot& slotOf(int k) { return slots[static_cast<std::size_t>(k) % slots.size()]; }

  int computeFrame(int k) {
    EdgeTable edges{};  // no fill reads an earlier one's entries: any table will do
    FrameSlot& slot = slotOf(k);
    const FrameWeights weight = weights[static_cast<std::size_t>(k)];
    if (!ownPlanes) {
      std::memset(slot.planes.painted, 0, kPhotoPixels);
      computeFrameFromPhotos(grids, weight, photos, slot.planes, edges);
      return finishFrame(k, slot.planes);
    }
    // The fill paints each sub-quad where it lands, all over the planes:
    // into planes of the worker's own, which stay in its core's cache frame
    // after frame, rather than into a slot last touched by another core.
    // The frame is finished and staged there too; only its final planes go
    // into the slot, past the cache (see streamPlanes).  For a worker's
    // first frame the fresh pages cost more than the misses they save.
    thread_local std::unique_ptr<std::uint8_t[]> ownBytes(new std::uint8_t[kSlotBytes]);
    FrameSlot own(ownBytes.get());
    std::memset(own.planes.painted, 0, kPhotoPixels);
    computeFrameFromPhotos(grids, weight, photos, own.planes, edges);
    return finishFrame(k, own.planes);
  }

  // Frame k, computed in `frame` (its slot's planes or the worker's own):
  // its holes filled from the frame before, smoothed, published in its slot
  // and staged.
  int finishFrame(int k, FramePlanes& frame) {
    FrameSlot& slot = slotOf(k);
    const bool complete = std::memchr(frame.painted, 0, kPhotoPixels) == nullptr;
    if (complete && highQuality) smoothFrame(frame);
    platform::OrderedQueue& queue = work.queue;
    if (!platform::waitUntil(queue, [this] { return handedOver; })) return kAbandoned;
    if (!complete) {
      if (k > 0 && !platform::waitForItem(queue, static_cast<std::size_t>(k - 1)))
        return kAbandoned;
      fillUnpainted(frame, k == 0 ? *before : slotOf(k - 1).planes);
      if (highQuality) smoothFrame(frame);
    }
    if (frame.plane[0] != slot.planes.plane[0]) streamPlanes(slot.planes, frame);
    platform::publishItem(queue, static_cast<std::size_t>(k));
    const int code = sink->stageFrame(sink->context, k, frame);
    staged[static_cast<std::size_t>(k)] = code == 0;
    return code;
  }

  // On the calling thread: commits the frames in order as they are staged
  // and, at most about 60 times a second, shows the newest one committed,
  // whose slot stays untouched while it is the last taken.
  int commitInOrder(FramePlanes& planes) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastShown = Clock::now() - kShowInterval;
    int committed = -1;
    int shownFrame = -1;
    const auto showNewest = [&] {
      if (!sink->shown || committed == shownFrame || Clock::now() - lastShown < kShowInterval)
        return;
      copyPlanes(planes, slotOf(committed).planes);
      sink->shown(sink->context);
      shownFrame = committed;
      lastShown = Clock::now();
    };
    while (committed + 1 < frameCount) {
      bool timedOut = false;
      const std::optional<int> code = platform::takeNext(work, kShowInterval, &timedOut);
      if (timedOut) {
        showNewest();
        continue;
      }
      if (!code) return 0;  // cannot happen: nothing stops the queue but this thread
      if (*code != 0) return *code;
      const int k = committed + 1;
      commitCalled[static_cast<std::size_t>(k)] = true;
      if (const int failed = sink->commitFrame(sink->context, k)) return failed;
      committed = k;
      showNewest();
    }
    return 0;
  }

  // After every worker has been joined: what was staged and will never be
  // committed goes.
  void discardUncommitted() {
    if (!sink || !sink->discardFrame) return;
    for (std::size_t k = 0; k < staged.size(); ++k)
      if (staged[k] && !commitCalled[k]) sink->discardFrame(sink->context, static_cast<int>(k));
  }
};

FrameSequence::FrameSequence() = default;

FrameSequence::~FrameSequence() {
  if (pool) platform::stopQueue(pool->work.queue);
}

int calculationThreads() { return platform::usableCpus(); }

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
  const int frameCount = static_cast<int>(weights.size());
  if (sequence.pool) platform::stopQueue(sequence.pool->work.queue);
  const int workerCount = std::min(threadCount, frameCount);
  // Frames in flight: kSlotsPerWorker per worker, one being computed while
  // the worker's earlier ones wait for their commits.  One slot more than the window: frame
  // k's slot is next taken by frame k + slots, which the window lets start
  // only once frame k + 1 is committed, so done with frame k's planes.
  const int window = workerCount > 1 ? std::min(frameCount, kSlotsPerWorker * workerCount) : 0;
  const int slotCount = window > 0 ? window + 1 : 0;
  sequence.pool = std::make_unique<FramePool>(grids, photos, weights, highQuality, slotCount);
  sequence.pool->ownPlanes = frameCount > kOwnPlanesFromFramesPerWorker * workerCount;
  if (slotCount == 0) return;
  FramePool& pool = *sequence.pool;
  const platform::OrderedWorkPlan plan{static_cast<std::size_t>(frameCount), false,
                                       static_cast<std::size_t>(window), workerCount};
  platform::startOrderedWork<int>(
      pool.work, plan, [&pool](std::size_t k) { return pool.computeFrame(static_cast<int>(k)); });
}

int finishFrameSequence(FrameSequence& sequence, FramePlanes& planes, EdgeTable& edges,
                        const FrameProgress* progress, const FrameSink& sink) {
  FramePool& pool = *sequence.pool;
  platform::OrderedQueue& queue = pool.work.queue;
  if (pool.slots.empty() || platform::startedWorkers(queue) == 0)
    return sequentialFrames(pool.grids, pool.photos, pool.weights, pool.highQuality, planes, edges,
                            progress, sink);
  platform::changeAndWake(queue, [&] {
    pool.before = &planes;
    pool.sink = &sink;
    pool.handedOver = true;
  });
  int result = 0;
  try {
    result = pool.commitInOrder(planes);
  } catch (...) {
    // A stop thrown on a worker, thrown again here once every worker is joined.
    pool.discardUncommitted();
    throw;
  }
  platform::stopQueue(queue);
  pool.discardUncommitted();
  // The last frame's slot is never taken again: its planes are the run's end.
  if (result == 0) copyPlanes(planes, pool.slotOf(pool.frameCount - 1).planes);
  return result;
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
