// The frames of a calculation run, 0 up to the last, with their weights,
// smoothing and output.  Frames are computed side by side on worker threads,
// each into its own planes with a mask of the pixels it painted.  A frame
// that paints every pixel owes nothing to the one before: its worker smooths
// it and stages its output at once.  A frame with holes waits for the previous
// frame's final planes only, takes their pixels where it painted none, then
// smooths and stages.  Staged outputs are committed in frame order, so a stop
// at frame k leaves frames 0 .. k − 1 committed and nothing after them.  The
// result is byte for byte that of computing the frames one after another in
// one set of planes.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "valdor/engine/frame_compute.h"
#include "valdor/engine/grid_file.h"
#include "valdor/engine/photo_store.h"
#include "valdor/engine/quad_fill.h"

namespace morph {

// Where the frames go.  A non-zero result of stageFrame or commitFrame ends
// the sequence at that frame: it and every later frame stay uncommitted, and
// that result is returned.
struct FrameSink {
  // Frame k's final planes, on any thread, frames in any order, several at
  // once: make its output ready for the commit (write it to a temporary).
  int (*stageFrame)(void* context, int frameIndex, const FramePlanes& planes);
  // Frames 0, 1, ... in order, one call at a time, each after its stage.
  int (*commitFrame)(void* context, int frameIndex);
  // A staged frame that will not be committed, because an earlier frame
  // ended the sequence.  May be null when staging leaves nothing behind.
  void (*discardFrame)(void* context, int frameIndex);
  void* context;
  // On the calling thread, now and then while workers run (at most about 60
  // times a second), after the caller's planes took the newest committed
  // frame: lets the caller present them.  May be null.
  void (*shown)(void* context) = nullptr;
};

// The worker threads a run uses: one per CPU the process may use, at least one.
int calculationThreads();

// Frames 0 .. frameCount − 1 with the weights frameWeight(k, frameCount − 1),
// smoothed when `highQuality`; `planes` hold what comes before frame 0 and,
// once every frame is committed, the last frame.  With threadCount 1 (or one frame) they
// are computed in `planes` with `edges` and `progress`, one after another;
// otherwise `progress` is not called and `edges` is left alone.  Returns 0, or
// the sink's result that ended the sequence.
int computeFrameSequence(const GridPair& grids, const PhotoPair& photos, int frameCount,
                         bool highQuality, FramePlanes& planes, EdgeTable& edges, int threadCount,
                         const FrameProgress* progress, const FrameSink& sink);

// One frame for each entry of `weights`, frame k with weights[k].
int computeFrameSequence(const GridPair& grids, const PhotoPair& photos,
                         const std::vector<FrameWeights>& weights, bool highQuality,
                         FramePlanes& planes, EdgeTable& edges, int threadCount,
                         const FrameProgress* progress, const FrameSink& sink);

// The weights frameWeight(k, frameCount − 1) of the plain run, warp and
// dissolve alike.
std::vector<FrameWeights> linearFrameWeights(int frameCount);

// The same in two steps, so the workers can start before the caller has its
// planes: startFrameSequence sets them computing (none for one thread or one
// frame); finishFrameSequence hands them the planes before frame 0 and the
// sink, takes part in nothing but the display, and joins every worker before
// it returns, after a stop too; a stop thrown on a worker is thrown again
// there, once every worker has been joined and the uncommitted frames
// discarded.  The record's end joins them as well, should
// the frames never be handed over.
struct FramePool;
struct FrameSequence {
  std::unique_ptr<FramePool> pool;
  FrameSequence();
  ~FrameSequence();
  FrameSequence(const FrameSequence&) = delete;
  FrameSequence& operator=(const FrameSequence&) = delete;
};
void startFrameSequence(FrameSequence& sequence, const GridPair& grids, const PhotoPair& photos,
                        int frameCount, bool highQuality, int threadCount);
void startFrameSequence(FrameSequence& sequence, const GridPair& grids, const PhotoPair& photos,
                        const std::vector<FrameWeights>& weights, bool highQuality,
                        int threadCount);
int finishFrameSequence(FrameSequence& sequence, FramePlanes& planes, EdgeTable& edges,
                        const FrameProgress* progress, const FrameSink& sink);

// Where frame.painted marks no pixel, `frame` takes `previous`'s pixel.
void fillUnpainted(FramePlanes& frame, const FramePlanes& previous);

}  // namespace morph
