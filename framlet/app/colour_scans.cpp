#include "framlet/app/colour_scans.h"

#include <algorithm>
#include <array>
#include <utility>

namespace flc {

namespace {

constexpr int kTrueColourDepth = 24;
constexpr std::size_t kTripleBytes = 3;
// Frames whose scans are queued or running, before the build waits: one
// being scanned and one waiting keep every thread busy.
constexpr std::size_t kFramesInFlight = 2;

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

// One part of one frame.
void scanPart(ColourState& colour, const GroupedPixels& frame, std::size_t part) {
  // A part of a huge frame can hold more pixels than one scan's int width.
  constexpr std::size_t kMostPerScan = std::size_t{1} << 30;
  if (part >= frame.parts.size()) return;
  const std::vector<std::uint8_t>& pixels = frame.parts[part];
  for (std::size_t done = 0; done < pixels.size() / kTripleBytes;) {
    const std::size_t count = std::min(pixels.size() / kTripleBytes - done, kMostPerScan);
    ScanRGBImage(colour, pixels.data() + kTripleBytes * done, static_cast<int>(count), 1,
                 kTrueColourDepth);
    done += count;
  }
}

bool scan(ColourScans& scans, std::size_t item) {
  const auto parts = static_cast<std::size_t>(scans.parts);
  if (item >= parts && !platform::waitForItem(scans.work.queue, item - parts)) return false;
  scanPart(scans.colour, *scans.frames[(item / parts) % scans.frames.size()], item % parts);
  return true;
}

void takeOne(ColourScans& scans) {
  platform::takeNext(scans.work);
  ++scans.taken;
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
  const auto partCount = static_cast<std::size_t>(parts);
  // A frame's place is taken again only once its scans are all done.
  frames.resize(kFramesInFlight + 1);
  const platform::OrderedWorkPlan plan{0, true, kFramesInFlight * partCount, parts};
  platform::startOrderedWork<bool>(work, plan,
                                   [this](std::size_t item) { return scan(*this, item); });
}

ColourScans::~ColourScans() { platform::stopQueue(work.queue); }

void HandOverScan(ColourScans& scans, std::shared_ptr<const GroupedPixels> frame) {
  const auto parts = static_cast<std::size_t>(scans.parts);
  while (scans.handed_over * parts - scans.taken > (kFramesInFlight - 1) * parts) takeOne(scans);
  scans.frames[scans.handed_over % scans.frames.size()] = std::move(frame);
  ++scans.handed_over;
  platform::addItems(scans.work.queue, parts);
}

void FinishScans(ColourScans& scans) {
  while (scans.taken < scans.handed_over * static_cast<std::size_t>(scans.parts)) takeOne(scans);
  for (std::shared_ptr<const GroupedPixels>& frame : scans.frames) frame.reset();
}

}  // namespace flc
