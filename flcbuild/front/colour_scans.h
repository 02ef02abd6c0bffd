// The sampling pass's colour scans, made on threads beside the build: each
// thread owns one part of the histogram's cells and scans every frame handed
// over, in the order they were handed over, for its part alone.  Every
// cell's sums, the float sums of squares whose rounding depends on the order
// included, come out as one thread scanning the frames in turn leaves them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "flcbuild/core/palette.h"
#include "flcbuild/imaging/quantizer.h"

namespace flc {

struct ScanFrame {
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // R, G, B per pixel, or indices
  bool true_colour = true;
  int width = 0;
  int height = 0;
  Palette palette;  // what the indices of a paletted frame stand for
};

struct ColourScans {
  // Starts up to `threads` scanning threads over `colour`'s moment tables,
  // which nothing else may touch until FinishScans.
  ColourScans(ColourState& colour, int threads);
  // Stops the threads, scans still waiting or not; joins them.
  ~ColourScans();
  ColourScans(const ColourScans&) = delete;
  ColourScans& operator=(const ColourScans&) = delete;

  ColourState& colour;
  ScanParts parts;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ScanFrame> frames;  // handed over and not yet scanned in every part
  std::size_t first_kept = 0;    // the number of frames.front() in the order handed over
  std::size_t handed = 0;        // frames handed over so far
  std::vector<std::size_t> next;  // per part: the next frame it scans
  bool stopping = false;
  std::vector<std::thread> threads;
};

// Queues a frame's scan behind those handed over before; waits while many
// are still waiting, so that the frames held stay few.  Without a thread
// to be had, scans it at once.
void HandOverScan(ColourScans& scans, ScanFrame frame);

// Returns once every frame handed over is scanned in every part.
void FinishScans(ColourScans& scans);

}  // namespace flc
