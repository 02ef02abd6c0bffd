#include "flcbuild/front/colour_scans.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace flc {

namespace {

// Frames handed over and waiting, per scanning thread, before the build waits.
constexpr std::size_t kFramesWaitingPerThread = 2;

void scanPart(ColourState& colour, const ScanFrame& frame, const ScanParts& parts, int part) {
  const std::uint8_t* pixels = frame.pixels->data();
  if (frame.true_colour) {
    ScanRGBImagePart(colour, pixels, frame.width, frame.height, 24, parts, part);
  } else {
    ScanPalettedImagePart(colour, pixels, frame.width, frame.height, frame.palette.bytes(), parts,
                          part);
  }
}

// Lets go of the frames every part has scanned.
void dropScanned(ColourScans& scans) {
  const std::size_t slowest = *std::min_element(scans.next.begin(), scans.next.end());
  while (!scans.frames.empty() && scans.first_kept < slowest) {
    scans.frames.pop_front();
    ++scans.first_kept;
  }
}

void scan(ColourScans& scans, int part) {
  std::unique_lock<std::mutex> lock(scans.mutex);
  std::size_t& next = scans.next[static_cast<std::size_t>(part)];
  while (true) {
    scans.changed.wait(lock, [&] { return scans.stopping || next < scans.handed; });
    if (scans.stopping) return;
    // A frame stays in the deque, and in place, until every part is past it.
    const ScanFrame& frame = scans.frames[next - scans.first_kept];
    lock.unlock();
    scanPart(scans.colour, frame, scans.parts, part);
    lock.lock();
    ++next;
    dropScanned(scans);
    scans.changed.notify_all();
  }
}

}  // namespace

ColourScans::ColourScans(ColourState& state, int count) : colour(state) {
  // The threads wait for this lock before they read the parts.
  const std::lock_guard<std::mutex> lock(mutex);
  next.resize(static_cast<std::size_t>(std::clamp(count, 1, kPaletteEntries)));
  for (std::size_t part = 0; part < next.size(); ++part) {
    try {
      threads.emplace_back(scan, std::ref(*this), static_cast<int>(part));
    } catch (const std::system_error&) {
      break;
    }
  }
  next.resize(std::max<std::size_t>(threads.size(), 1));
  parts = MakeScanParts(static_cast<int>(next.size()));
}

ColourScans::~ColourScans() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void HandOverScan(ColourScans& scans, ScanFrame frame) {
  if (scans.threads.empty()) {
    scanPart(scans.colour, frame, scans.parts, 0);  // one part: every cell
    return;
  }
  std::unique_lock<std::mutex> lock(scans.mutex);
  const std::size_t most = kFramesWaitingPerThread * scans.threads.size();
  scans.changed.wait(lock, [&] { return scans.frames.size() < most; });
  scans.frames.push_back(std::move(frame));
  ++scans.handed;
  scans.changed.notify_all();
}

void FinishScans(ColourScans& scans) {
  std::unique_lock<std::mutex> lock(scans.mutex);
  scans.changed.wait(lock, [&] { return scans.frames.empty(); });
}

}  // namespace flc
