// The sampling pass's colour scans, made on threads beside the build.  The
// histogram's cells are split in parts by their red coordinate, and a
// frame's pixels are grouped by part, each group in pixel order.  Every
// thread scans its parts of every frame, in the order the frames were
// handed over.  So each cell is added to in exactly the order one thread
// scanning the frames in turn would add to it, and every sum comes out the
// same: the float sums of squares, whose rounding depends on that order,
// included.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framlet/imaging/quantizer.h"

namespace flc {

// A frame's R, G, B triples grouped by part, each part's in pixel order.
struct GroupedPixels {
  std::vector<std::vector<std::uint8_t>> parts;
};

// Regroups `count` pixels of R, G, B for `parts` parts.
GroupedPixels GroupForScans(const std::uint8_t* rgb, std::size_t count, int parts);

struct ColourScans {
  // Starts up to `parts` scanning threads (at least one part) over
  // `colour`'s moment tables, which nothing else may touch until FinishScans.
  ColourScans(ColourState& colour, int parts);
  // Stops the threads, scans still waiting or not; joins them.
  ~ColourScans();
  ColourScans(const ColourScans&) = delete;
  ColourScans& operator=(const ColourScans&) = delete;

  ColourState& colour;
  int parts = 1;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<const GroupedPixels>> frames;  // not yet scanned by every thread
  std::size_t first_kept = 0;     // frames.front()'s number in the order handed over
  std::vector<std::size_t> next;  // per thread: the next frame it scans
  bool stopping = false;
  std::vector<std::thread> threads;
};

// Queues a frame's scan behind those handed over before; waits while many
// are still waiting, so that the frames held stay few.  Without a thread
// to be had, scans it at once.
void HandOverScan(ColourScans& scans, std::shared_ptr<const GroupedPixels> frame);

// Returns once every frame handed over is scanned in every part: what the
// build scans itself then follows them.
void FinishScans(ColourScans& scans);

}  // namespace flc
