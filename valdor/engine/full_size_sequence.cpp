#include "valdor/engine/full_size_sequence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "valdor/engine/full_size_smooth.h"

namespace morph {

namespace {

// A band of rows is the unit of work: large enough that setting up its rows'
// cells costs little beside their pixels, small enough that one frame keeps
// every worker busy, so frames finish nearly in order and few are in flight.
constexpr std::size_t kBandPixels = 1 << 16;
// Frames in flight: one being rendered by all, the others being staged or
// waiting for their commit.  The bytes bound keeps large frames from taking
// the machine's memory.  Rendered by every worker at once, a frame takes a
// fraction of the time its staging does, so a few staging side by side keep
// up; a High Quality frame is smoothed by one worker, so there every worker
// may hold one.
constexpr std::size_t kFrameBytesInFlight = std::size_t{128} << 20;
constexpr int kLeastSlots = 2;
constexpr int kMostSlotsUnsmoothed = 8;
constexpr auto kShowInterval = std::chrono::milliseconds(16);
constexpr int kWorkerStopped = -2;

struct FrameJob {
  FullSizeFrameSetup setup;
  bool ready = false;  // setup done, slot sized
  int bandsClaimed = 0;
  int bandsDone = 0;
  bool staged = false;
  int stageCode = 0;
  bool commitCalled = false;
  bool committed = false;
};

std::size_t frameBytes(const RgbImage& photo) {
  return static_cast<std::size_t>(photo.width) * static_cast<std::size_t>(photo.height) * 3;
}

void checkPhotos(const RgbImage& first, const RgbImage& second) {
  if (first.width < 1 || first.height < 1 || first.width != second.width ||
      first.height != second.height || first.rgb.size() < frameBytes(first) ||
      second.rgb.size() < frameBytes(second))
    throw std::invalid_argument("full-size sequence: photographs of different or no size");
}

struct Pool {
  const GridPair& grids;
  const RgbImage& first;
  const RgbImage& second;
  const std::vector<FrameWeights>& weights;
  const bool highQuality;
  const FullSizeSink& sink;
  const int frameCount;
  const int bandRows;
  const int bandCount;
  std::vector<RgbImage> slots;
  std::vector<FrameJob> jobs;

  std::mutex lock;
  std::condition_variable workChanged;
  std::condition_variable callerWake;
  int nextToOpen = 0;
  int nextToCommit = 0;
  int workers = 1;
  bool opening = false;  // a worker is preparing the next frame
  bool committing = false;
  bool stopping = false;
  int result = 0;
  std::exception_ptr workerFailure;

  std::atomic<bool> previewWanted{false};
  std::mutex previewLock;
  RgbImage preview;
  int previewFrame = -1;

  Pool(const GridPair& g, const RgbImage& a, const RgbImage& b, const std::vector<FrameWeights>& w,
       bool quality, const FullSizeSink& s, int slotCount)
      : grids(g),
        first(a),
        second(b),
        weights(w),
        highQuality(quality),
        sink(s),
        frameCount(static_cast<int>(w.size())),
        bandRows(static_cast<int>(
            std::clamp<std::size_t>(kBandPixels / static_cast<std::size_t>(a.width), 1,
                                    static_cast<std::size_t>(a.height)))),
        bandCount((a.height + bandRows - 1) / bandRows),
        slots(static_cast<std::size_t>(slotCount)),
        jobs(w.size()) {}

  RgbImage& slotOf(int k) { return slots[static_cast<std::size_t>(k) % slots.size()]; }
  FrameJob& job(int k) { return jobs[static_cast<std::size_t>(k)]; }

  bool slotFreeFor(int k) {
    const int before = k - static_cast<int>(slots.size());
    return before < 0 || job(before).committed;
  }

  void stop(int code) {
    if (!stopping) result = code;
    stopping = true;
    workChanged.notify_all();
    callerWake.notify_one();
  }

  void offerPreview(int k) {
    if (!previewWanted.exchange(false)) return;
    const std::lock_guard<std::mutex> held(previewLock);
    preview = slotOf(k);
    previewFrame = k;
  }

  // Whoever stages the next frame in order commits it and every staged frame
  // after it; one commit runs at a time.
  void commitReady(std::unique_lock<std::mutex>& held) {
    while (!committing && !stopping && nextToCommit < frameCount && job(nextToCommit).staged) {
      const int k = nextToCommit;
      FrameJob& state = job(k);
      if (state.stageCode != 0) return stop(state.stageCode);
      committing = true;
      state.commitCalled = true;
      held.unlock();
      const int code = sink.commitFrame(sink.context, k);
      if (code == 0) offerPreview(k);
      held.lock();
      committing = false;
      if (code != 0) return stop(code);
      state.committed = true;
      nextToCommit = k + 1;
      workChanged.notify_all();
      if (nextToCommit == frameCount) callerWake.notify_one();
    }
  }

  // The lowest frame with a band to take, or -1.
  int frameWithBand() {
    for (int k = nextToCommit; k < nextToOpen; ++k) {
      if (job(k).ready && job(k).bandsClaimed < bandCount) return k;
    }
    return -1;
  }

  // Bands not yet taken, counting a frame being prepared as all of its own.
  int bandsLeft() {
    int left = 0;
    for (int k = nextToCommit; k < nextToOpen; ++k)
      left += job(k).ready ? bandCount - job(k).bandsClaimed : bandCount;
    return left;
  }

  // The next frame is prepared while the workers still have bands of the
  // ones before, so that none waits for its setup.
  bool shouldOpenNext(bool bandWaiting) {
    if (nextToOpen >= frameCount || !slotFreeFor(nextToOpen)) return false;
    return !bandWaiting || (!opening && bandsLeft() < workers);
  }

  void openFrame(std::unique_lock<std::mutex>& held) {
    const int k = nextToOpen++;
    opening = true;
    FrameJob& state = job(k);
    RgbImage& frame = slotOf(k);
    held.unlock();
    prepareFullSizeFrame(grids, first.width, first.height, weights[static_cast<std::size_t>(k)],
                         state.setup);
    frame.width = first.width;
    frame.height = first.height;
    frame.rgb.resize(frameBytes(first));
    held.lock();
    state.ready = true;
    opening = false;
    workChanged.notify_all();
  }

  void finishFrame(std::unique_lock<std::mutex>& held, int k) {
    RgbImage& frame = slotOf(k);
    held.unlock();
    if (highQuality) smoothFullSizeFrame(frame);
    const int code = sink.stageFrame(sink.context, k, frame);
    held.lock();
    job(k).staged = true;
    job(k).stageCode = code;
    commitReady(held);
  }

  void work() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      if (stopping || nextToCommit >= frameCount) return;
      const int k = frameWithBand();
      if (shouldOpenNext(k >= 0)) {
        openFrame(held);
        continue;
      }
      if (k < 0) {
        workChanged.wait(held);
        continue;
      }
      FrameJob& state = job(k);
      const int band = state.bandsClaimed++;
      held.unlock();
      renderFullSizeRows(state.setup, first, second, band * bandRows, (band + 1) * bandRows,
                         slotOf(k));
      held.lock();
      if (++state.bandsDone == bandCount) finishFrame(held, k);
    }
  }

  void workUntilStop() {
    try {
      work();
    } catch (...) {
      const std::lock_guard<std::mutex> held(lock);
      if (!workerFailure) workerFailure = std::current_exception();
      stop(kWorkerStopped);
    }
  }

  void showWhileRunning() {
    int shownFrame = -1;
    std::unique_lock<std::mutex> held(lock);
    const auto finished = [&] { return stopping || nextToCommit == frameCount; };
    while (!finished()) {
      if (sink.shown) previewWanted = true;
      callerWake.wait_for(held, kShowInterval, finished);
      if (!sink.shown) continue;
      held.unlock();
      {
        const std::lock_guard<std::mutex> guard(previewLock);
        if (previewFrame > shownFrame) {
          shownFrame = previewFrame;
          sink.shown(sink.context, preview);
        }
      }
      held.lock();
    }
  }

  void discardUncommitted() {
    if (!sink.discardFrame) return;
    for (int k = 0; k < frameCount; ++k) {
      const FrameJob& state = job(k);
      if (state.staged && state.stageCode == 0 && !state.commitCalled)
        sink.discardFrame(sink.context, k);
    }
  }
};

int slotsFor(const RgbImage& photo, int workers, int frameCount, bool highQuality) {
  const std::size_t byBytes = kFrameBytesInFlight / std::max<std::size_t>(1, frameBytes(photo));
  const int byCount = highQuality ? workers + 1 : std::min(workers + 1, kMostSlotsUnsmoothed);
  const int bound =
      static_cast<int>(std::min<std::size_t>(byBytes, static_cast<std::size_t>(byCount)));
  return std::min(frameCount, std::max(kLeastSlots, bound));
}

int sequentialFrames(const GridPair& grids, const RgbImage& first, const RgbImage& second,
                     const std::vector<FrameWeights>& weights, bool highQuality,
                     const FullSizeSink& sink) {
  RgbImage frame;
  auto lastShown = std::chrono::steady_clock::now() - kShowInterval;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    renderFullSizeFrame(grids, first, second, weights[k], highQuality, frame);
    const int index = static_cast<int>(k);
    if (const int code = sink.stageFrame(sink.context, index, frame)) return code;
    if (const int code = sink.commitFrame(sink.context, index)) return code;
    const auto now = std::chrono::steady_clock::now();
    if (sink.shown && now - lastShown >= kShowInterval) {
      sink.shown(sink.context, frame);
      lastShown = now;
    }
  }
  return 0;
}

}  // namespace

int computeFullSizeSequence(const GridPair& grids, const RgbImage& first, const RgbImage& second,
                            const std::vector<FrameWeights>& weights, bool highQuality,
                            int threadCount, const FullSizeSink& sink) {
  checkPhotos(first, second);
  const int frameCount = static_cast<int>(weights.size());
  if (frameCount == 0) return 0;
  if (threadCount <= 1) return sequentialFrames(grids, first, second, weights, highQuality, sink);
  Pool pool(grids, first, second, weights, highQuality, sink,
            slotsFor(first, threadCount, frameCount, highQuality));
  pool.workers = threadCount;
  std::vector<std::thread> threads;
  for (int w = 0; w < threadCount; ++w) {
    try {
      threads.emplace_back([&pool] { pool.workUntilStop(); });
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  if (threads.empty()) return sequentialFrames(grids, first, second, weights, highQuality, sink);
  pool.showWhileRunning();
  for (std::thread& thread : threads) thread.join();
  pool.discardUncommitted();
  if (pool.workerFailure) std::rethrow_exception(pool.workerFailure);
  return pool.result;
}

}  // namespace morph
