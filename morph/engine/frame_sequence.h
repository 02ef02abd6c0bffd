// The frames of a calculation run, 0 up to the last, with their weights,
// smoothing and hand-over in frame order.  Frames are computed side by side
// on worker threads, each into its own planes with a mask of the pixels it
// painted; the calling thread then lays each, in order, over the previous
// frame's final planes (a pixel a frame leaves unpainted keeps the previous
// frame's value, smoothed or not), smooths it and hands it over.  A frame
// that paints every pixel owes nothing to the one before and is smoothed by
// its worker.  The result is byte for byte that of computing the frames one
// after another in one set of planes.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "morph/engine/frame_compute.h"
#include "morph/engine/grid_file.h"
#include "morph/engine/photo_store.h"
#include "morph/engine/quad_fill.h"

namespace morph {

// Called on the calling thread for frames 0, 1, ... in order, with the final
// planes of that frame (the caller's own planes).  A non-zero result ends the
// sequence: no later frame is handed over and that result is returned.
struct FrameSink {
  int (*frameDone)(void* context, int frameIndex, const FramePlanes& planes);
  void* context;
};

// The worker threads a run uses: one per hardware thread, at least one.
int calculationThreads();

// Frames 0 .. frameCount − 1 with the weights frameWeight(k, frameCount − 1)
// into `planes`, smoothed when `highQuality`.  With threadCount 1 (or one
// frame) they are computed in `planes` with `edges` and `progress`, one after
// another; otherwise `progress` is not called and `edges` is left alone.
// Returns 0, or the first non-zero result of the sink.
int computeFrameSequence(const GridPair& grids, const PhotoPair& photos, int frameCount,
                         bool highQuality, FramePlanes& planes, EdgeTable& edges, int threadCount,
                         const FrameProgress* progress, const FrameSink& sink);

// The same in two steps, so the workers can start before the caller has its
// planes: startFrameSequence sets the workers going (none for one thread or
// one frame), finishFrameSequence hands the frames over and joins every
// worker before it returns, after a stop too.  The record's end joins them
// as well, should the frames never be handed over.
struct FramePool;
struct FrameSequence {
  std::unique_ptr<FramePool> pool;
  std::vector<std::thread> threads;
  FrameSequence();
  ~FrameSequence();
  FrameSequence(const FrameSequence&) = delete;
  FrameSequence& operator=(const FrameSequence&) = delete;
};
void startFrameSequence(FrameSequence& sequence, const GridPair& grids, const PhotoPair& photos,
                        int frameCount, bool highQuality, int threadCount);
int finishFrameSequence(FrameSequence& sequence, FramePlanes& planes, EdgeTable& edges,
                        const FrameProgress* progress, const FrameSink& sink);

// Lays `frame` over `into` where frame.painted marks a pixel; `into`'s other
// pixels stay.
void mergePainted(FramePlanes& into, const FramePlanes& frame);

}  // namespace morph
