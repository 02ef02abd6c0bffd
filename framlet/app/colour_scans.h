// The sampling pass's colour scans, made on threads beside the build.  The
// histogram's cells are split in parts by their red coordinate, and a
// frame's pixels are grouped by part, each group in pixel order.  Every
// thread scans its parts of every frame, in the order the frames were
// handed over.  So each cell is added to in exactly the order one thread
// scanning the frames in turn would add to it, and every sum comes out the
// same: the float sums of squares, whose rounding depends on that order,
// included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framlet/imaging/quantizer.h"
#include "platform/ordered_work.h"

namespace flc {

// A frame's R, G, B triples grouped by part, each part's in pixel order:
// part p is the `lengths[p]` bytes from `starts[p]` of one block, left
// uninitialised until the grouping writes it.
struct GroupedPixels {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::vector<std::size_t> starts;
  std::vector<std::size_t> lengths;

  std::size_t partCount() const { return starts.size(); }
  std::span<const std::uint8_t> part(std::size_t p) const {
    return {bytes.get() + starts[p], lengths[p]};
  }
};

// Regroups `count` pixels of R, G, B for `parts` parts.
GroupedPixels GroupForScans(const std::uint8_t* rgb, std::size_t count, int parts);

// Pixels in a batch of frames handed to the threads, at least: four of
// valdor's frames, one HD frame.  A small frame's part alone is too little
// work to be worth waking a thread for.
constexpr std::size_t kScanBatchPixels = std::size_t{1} << 18;

// The parts, and the scanning threads, that up to `threads` threads make.
int ScanParts(int threads);

struct ColourScans {
  // Starts up to `parts` scanning threads (at least one part) over
  // `colour`'s moment tables, which nothing else may touch until FinishScans.
  ColourScans(ColourState& colour, int parts, std::size_t batchPixels = kScanBatchPixels);
  // Stops the threads, scans still waiting or not; joins them.
  ~ColourScans();
  ColourScans(const ColourScans&) = delete;
  ColourScans& operator=(const ColourScans&) = delete;

  ColourState& colour;
  int parts = 1;
  std::size_t batch_pixels = kScanBatchPixels;
  // Batch b at b % size while its scans run; `filling` is the batch not yet
  // handed over.
  using Batch = std::vector<std::shared_ptr<const GroupedPixels>>;
  std::vector<Batch> batches;
  Batch filling;
  std::size_t filling_pixels = 0;
  std::size_t handed_over = 0;  // batches
  std::size_t taken = 0;        // scans
  // Scan b · parts + p is part p of each frame of batch b; it waits for part
  // p of batch b − 1, so that each cell is added to in frame order.
  platform::OrderedWork<bool> work;
};

// Queues a frame's scan behind those handed over before; waits while many
// are still waiting, so that the frames held stay few.  Without a thread
// to be had, the scans run here, in turn.
void HandOverScan(ColourScans& scans, std::shared_ptr<const GroupedPixels> frame);

// Returns once every frame handed over is scanned in every part: what the
// build scans itself then follows them.
void FinishScans(ColourScans& scans);

}  // namespace flc
