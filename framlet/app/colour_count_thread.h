// --best's exact histogram, added to on a thread of its own: the build hands
// each frame's sorted colours over and goes on to the next frame.  The
// counts are integers, so the histogram is the same however the additions
// interleave with the build.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "framlet/imaging/colour_counts.h"

namespace flc {

struct ColourCountThread {
  // Nothing else may touch `counts` until FinishCounting.
  explicit ColourCountThread(ColourCounts& counts);
  // Adds what is still waiting, then joins.
  ~ColourCountThread();
  ColourCountThread(const ColourCountThread&) = delete;
  ColourCountThread& operator=(const ColourCountThread&) = delete;

  ColourCounts& counts;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<const ColourRuns>> waiting;
  bool adding = false;  // a frame taken from `waiting` is being added
  bool stopping = false;
  std::thread thread;
};

// Queues a frame's colours; waits while many are still waiting, so that the
// frames held stay few.
void HandOverColours(ColourCountThread& counting, std::shared_ptr<const ColourRuns> frame);

// Returns once every frame handed over is in the histogram.
void FinishCounting(ColourCountThread& counting);

}  // namespace flc
