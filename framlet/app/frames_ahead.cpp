#include "framlet/app/frames_ahead.h"

#include <algorithm>
#include <utility>

namespace flc {

namespace {

// Hands this visit's pixels on to the next visit's worker, then encodes the
// frame against the pixels the visit before handed on.
void encodeAgainstVisitBefore(FramesAhead& ahead, std::size_t visit, PreparedFrame& frame) {
  if (frame.prepared) ahead.handed_on[visit] = frame.pixels;
  platform::publishItem(ahead.work.queue, visit);
  if (visit == 0 || !platform::waitForItem(ahead.work.queue, visit - 1)) return;
  const std::shared_ptr<const std::vector<std::uint8_t>> before =
      std::move(ahead.handed_on[visit - 1]);
  if (!before || !frame.prepared || !frame.pixels) return;
  try {
    frame.delta = ahead.encode(*frame.pixels, *before);
    frame.has_delta = true;
  } catch (...) {
    frame.has_delta = false;  // out of memory: the build encodes it itself
  }
}

PreparedFrame prepareVisit(FramesAhead& ahead, std::size_t visit) {
  PreparedFrame frame;
  try {
    frame = ahead.prepare(ahead.paths[visit]);
  } catch (...) {
    frame = PreparedFrame{};  // out of memory: the build loads it itself
  }
  if (ahead.encode) encodeAgainstVisitBefore(ahead, visit, frame);
  return frame;
}

}  // namespace

FramesAhead::FramesAhead(std::vector<std::string> visits, PrepareFrame prepareFrame, int count,
                         EncodeDelta encodeDelta)
    : paths(std::move(visits)), prepare(std::move(prepareFrame)), encode(std::move(encodeDelta)) {
  if (encode) handed_on.resize(paths.size());
  const int workers = std::max(count, 1);
  const platform::OrderedWorkPlan plan{
      paths.size(), false, static_cast<std::size_t>(workers) * kFramesPerWorker, workers};
  platform::startOrderedWork<PreparedFrame>(
      work, plan, [this](std::size_t visit) { return prepareVisit(*this, visit); });
  // No thread to be had: every frame is loaded in turn.
  if (platform::startedWorkers(work.queue) == 0) in_step = false;
}

FramesAhead::~FramesAhead() { platform::stopQueue(work.queue); }

PreparedFrame TakeFrame(FramesAhead& ahead, const std::string& path) {
  const std::size_t visit = ahead.next_taken;
  if (!ahead.in_step || visit >= ahead.paths.size() || ahead.paths[visit] != path) {
    ahead.in_step = false;
    return {};
  }
  ++ahead.next_taken;
  std::optional<PreparedFrame> frame = platform::takeNext(ahead.work);
  return frame ? std::move(*frame) : PreparedFrame{};
}

}  // namespace flc
