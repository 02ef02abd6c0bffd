#include "framlet/app/colour_scans.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

namespace flc {

namespace {

constexpr int kTrueColourDepth = 24;
constexpr std::size_t kTripleBytes = 3;
// Frames handed over and waiting, per scanning thread, before the build
// waits: the threads take the frames together, so one each keeps them busy.
constexpr std::size_t kFramesWaitingPerThread = 1;

// Neighbouring red planes of cells go to different parts, so that the
// colours of a picture spread over the parts; each plane is one stretch of
// every table, so that two threads seldom write to one cache line.
std::array<std::uint8_t, 256> partsOfRed(int parts) {
  std::array<std::uint8_t, 256> part{};
  for (int red = 0; red < 256; ++red)
    part[static_cast<std::size_t>(red)] =
        static_cast<std::uint8_t>((CellIndex(red, 0, 0) / kCellPlane) % parts);
  return part;
}

// A thread's parts of one frame: parts `first`, first + step, and so on.
void scanParts(ColourState& colour, const GroupedPixels& frame, std::size_t first,
               std::size_t step) {
  // A part of a huge frame can hold more pixels than one scan's int width.
  constexpr std::size_t kMostPerScan = std::size_t{1} << 30;
  for (std::size_t part = first; part < frame.parts.size(); part += step) {
    const std::vector<std::uint8_t>& pixels = frame.parts[part];
    for (std::size_t done = 0; done < pixels.size() / kTripleBytes;) {
      const std::size_t count = std::min(pixels.size() / kTripleBytes - done, kMostPerScan);
      ScanRGBImage(colour, pixels.data() + kTripleBytes * done, static_cast<int>(count), 1,
                   kTrueColourDepth);
      done += count;
    }
  }
}

// Lets go of the frames every thread has scanned.
void dropScanned(ColourScans& scans) {
  const std::size_t slowest = *std::min_element(scans.next.begin(), scans.next.end());
  while (!scans.frames.empty() && scans.first_kept < slowest) {
    scans.frames.pop_front();
    ++scans.first_kept;
  }
}

void scan(ColourScans& scans, int thread) {
  std::unique_lock<std::mutex> lock(scans.mutex);
  std::size_t& next = scans.next[static_cast<std::size_t>(thread)];
  const std::size_t step = scans.threads.size();
  while (true) {
    // Every frame handed over and not yet let go of is still queued.
    scans.changed.wait(
        lock, [&] { return scans.stopping || next < scans.first_kept + scans.frames.size(); });
    if (scans.stopping) return;
    // A frame stays queued until every thread is past it.
    const std::shared_ptr<const GroupedPixels> frame = scans.frames[next - scans.first_kept];
    lock.unlock();
    scanParts(scans.colour, *frame, static_cast<std::size_t>(thread), step);
    lock.lock();
    ++next;
    dropScanned(scans);
    scans.changed.notify_all();
  }
}

}  // namespace

GroupedPixels GroupForScans(const std::uint8_t* rgb, std::size_t count, int parts) {
  const std::array<std::uint8_t, 256> partOf = partsOfRed(parts);
  // Each part's size first, so that every part is allocated once and
  // exactly: the reds are counted in four tables, which keeps neighbours of
  // one value from waiting on each other's counts.
  std::array<std::array<std::size_t, 256>, 4> reds{};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const std::uint8_t* p = rgb + kTripleBytes * i;
    ++reds[0][p[0]];
    ++reds[1][p[3]];
    ++reds[2][p[6]];
    ++reds[3][p[9]];
  }
  for (; i < count; ++i) ++reds[0][rgb[kTripleBytes * i]];
  std::vector<std::size_t> sizes(static_cast<std::size_t>(parts), 0);
  for (int red = 0; red < 256; ++red) {
    const auto r = static_cast<std::size_t>(red);
    sizes[partOf[r]] += reds[0][r] + reds[1][r] + reds[2][r] + reds[3][r];
  }
  GroupedPixels grouped;
  grouped.parts.resize(sizes.size());
  for (std::size_t part = 0; part < sizes.size(); ++part)
    grouped.parts[part].reserve(kTripleBytes * sizes[part]);
  // Neighbours mostly fall to one part: the pixels go in runs.
  for (i = 0; i < count;) {
    const std::uint8_t part = partOf[rgb[kTripleBytes * i]];
    std::size_t end = i + 1;
    while (end < count && partOf[rgb[kTripleBytes * end]] == part) ++end;
    grouped.parts[part].insert(grouped.parts[part].end(), rgb + kTripleBytes * i,
                               rgb + kTripleBytes * end);
    i = end;
  }
  return grouped;
}

ColourScans::ColourScans(ColourState& state, int count) : colour(state) {
  parts = std::clamp(count, 1, kCellSide);
  // The threads read `threads` and `next` only once this lock is let go.
  const std::lock_guard<std::mutex> lock(mutex);
  for (int thread = 0; thread < parts; ++thread) {
    try {
      threads.emplace_back(scan, std::ref(*this), thread);
    } catch (const std::system_error&) {
      break;  // the threads that started take the other parts too
    }
  }
  next.resize(std::max<std::size_t>(threads.size(), 1));
}

ColourScans::~ColourScans() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void HandOverScan(ColourScans& scans, std::shared_ptr<const GroupedPixels> frame) {
  if (scans.threads.empty()) {
    scanParts(scans.colour, *frame, 0, 1);
    return;
  }
  std::unique_lock<std::mutex> lock(scans.mutex);
  const std::size_t most = kFramesWaitingPerThread * scans.threads.size();
  scans.changed.wait(lock, [&] { return scans.frames.size() < most; });
  scans.frames.push_back(std::move(frame));
  scans.changed.notify_all();
}

void FinishScans(ColourScans& scans) {
  std::unique_lock<std::mutex> lock(scans.mutex);
  scans.changed.wait(lock, [&] { return scans.frames.empty(); });
}

}  // namespace flc
