// Frames made ready ahead of the build on worker threads, handed back in the
// order of the visits.  A worker runs the build's `prepare` and nothing else:
// whatever prints, stops the run or touches the tracked registries stays on
// the build's own thread.  At most `window` frames are ready or being made
// at once, whatever the number of visits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framlet/app/colour_scans.h"
#include "framlet/core/palette.h"
#include "framlet/imaging/byte_reader.h"
#include "framlet/imaging/colour_counts.h"
#include "platform/ordered_work.h"

namespace flc {

// One frame loaded, and remapped where the pass remaps, by a worker; a frame
// not `prepared` is left for the build to load itself.
struct PreparedFrame {
  bool prepared = false;
  bool true_colour = false;
  bool remapped = false;  // to the animation's palette
  ImageInfo info;
  Palette palette;  // what the load leaves as the frame's palette
  // width × height indices, or R, G, B per pixel for true colour not
  // remapped; shared with the worker that encodes the next visit against it
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
  // Instead of `pixels`, in a sampling pass with scanning threads: the
  // colours grouped for them.
  std::shared_ptr<const GroupedPixels> grouped;
  // --best's sampling pass: the frame's colours sorted for its histogram.
  std::shared_ptr<const ColourRuns> colour_runs;
  // The frame as the animation's delta against the visit before, when both
  // were prepared and the pass writes them as they are.
  bool has_delta = false;
  std::vector<std::uint8_t> delta;
};

using PrepareFrame = std::function<PreparedFrame(const std::string& path)>;
// The delta of `current` against `previous`, two prepared frames' pixels.
using EncodeDelta = std::function<std::vector<std::uint8_t>(
    const std::vector<std::uint8_t>& current, const std::vector<std::uint8_t>& previous)>;

// Frames ready or being made per worker: the window is this many times the
// workers started.
constexpr std::size_t kFramesPerWorker = 2;

struct FramesAhead {
  // Starts `workers` threads over `paths`, the visits still to come in order.
  // With `encode`, every prepared frame after the first visit is also
  // encoded against the visit before it, when that one was prepared too.
  FramesAhead(std::vector<std::string> paths, PrepareFrame prepare, int workers,
              EncodeDelta encode = {});
  // Stops the workers once their current frames are done, and joins them.
  ~FramesAhead();
  FramesAhead(const FramesAhead&) = delete;
  FramesAhead& operator=(const FramesAhead&) = delete;

  std::vector<std::string> paths;
  PrepareFrame prepare;
  EncodeDelta encode;
  bool in_step = true;         // every visit so far was the one expected
  std::size_t next_taken = 0;  // the next visit the build takes
  // While encoding: a visit's pixels (null when it was not prepared), set
  // before the visit is published, until the next visit's worker takes them.
  std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> handed_on;
  platform::OrderedWork<PreparedFrame> work;  // visit i is item i
};

// The frame of the next visit, `path`, once a worker has it ready.  A visit
// other than the one expected, or one past the end, gets a frame not
// prepared, and so does every later one.
PreparedFrame TakeFrame(FramesAhead& ahead, const std::string& path);

}  // namespace flc
