#include "framlet/app/colour_scans.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace flc {

namespace {

constexpr int kTrueColourDepth = 24;
constexpr std::size_t kTripleBytes = 3;
// Batches whose scans are queued or running, before the build waits: one
// being scanned and one waiting keep every thread busy.
constexpr std::size_t kBatchesInFlight = 2;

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
  if (part >= frame.partCount()) return;
  const std::span<const std::uint8_t> pixels = frame.part(part);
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
  for (const std::shared_ptr<const GroupedPixels>& frame :
       scans.batches[(item / parts) % scans.batches.size()])
    scanPart(scans.colour, *frame, item % parts);
  return true;
}

void takeOne(ColourScans& scans) {
  platform::takeNext(scans.work);
  ++scans.taken;
}

using PartPlaces = std::array<std::uint8_t*, kCellSide>;

// Pixels first..end-1 to their parts in runs: in a smooth picture,
// neighbours mostly fall to one part, and a long run is copied whole.
// Returns the number of runs.
std::size_t placeRuns(const std::uint8_t* rgb, std::size_t first, std::size_t end,
                      const std::array<std::uint8_t, 256>& partOf, PartPlaces& places) {
  constexpr std::size_t kShortRun = 8;  // copied pixel by pixel: a call would cost more
  std::size_t runs = 0;
  for (std::size_t i = first; i < end; ++runs) {
    const std::uint8_t part = partOf[rgb[kTripleBytes * i]];
    std::size_t stop = i + 1;
    while (stop < end && partOf[rgb[kTripleBytes * stop]] == part) ++stop;
    std::uint8_t*& place = places[part];
    const std::size_t bytes = kTripleBytes * (stop - i);
    if (stop - i <= kShortRun) {
      for (std::size_t k = 0; k < bytes; k += kTripleBytes)
        std::memcpy(place + k, rgb + kTripleBytes * i + k, kTripleBytes);
    } else {
      std::memcpy(place, rgb + kTripleBytes * i, bytes);
    }
    place += bytes;
    i = stop;
  }
  return runs;
}

// The same pixel by pixel, without a branch on the part, for pictures whose
// neighbours keep changing parts: eight pixels are read ahead of their
// stores, which then never wait for the reads, and each is stored as four
// bytes (the fourth lands where its part's next pixel starts, or in the
// spare byte after the part's last).  A four-byte read of the frame's last
// pixel, pixel count - 1, would pass its end: the last pixels are copied as
// three bytes.  Returns the number of changes of part, the block's first
// pixel counted as one.
std::size_t placeEach(const std::uint8_t* rgb, std::size_t first, std::size_t end,
                      std::size_t count, const std::array<std::uint8_t, 256>& partOf,
                      PartPlaces& places) {
  constexpr std::size_t kAhead = 8;
  std::size_t changes = 1;
  std::uint8_t previous = partOf[rgb[kTripleBytes * first]];
  std::size_t i = first;
  for (; i + kAhead <= end && i + kAhead < count; i += kAhead) {
    const std::uint8_t* p = rgb + kTripleBytes * i;
    std::array<std::uint32_t, kAhead> pixel;
    std::array<std::uint8_t, kAhead> part;
    for (std::size_t k = 0; k < kAhead; ++k) {
      std::memcpy(&pixel[k], p + kTripleBytes * k, sizeof pixel[k]);
      part[k] = partOf[p[kTripleBytes * k]];
    }
    for (std::size_t k = 0; k < kAhead; ++k) {
      std::uint8_t*& to = places[part[k]];
      std::memcpy(to, &pixel[k], sizeof pixel[k]);
      to += kTripleBytes;
      changes += part[k] != previous ? 1 : 0;
      previous = part[k];
    }
  }
  for (; i < end; ++i) {
    const std::uint8_t* p = rgb + kTripleBytes * i;
    const std::uint8_t part = partOf[p[0]];
    std::uint8_t*& to = places[part];
    std::memcpy(to, p, kTripleBytes);
    to += kTripleBytes;
    changes += part != previous ? 1 : 0;
    previous = part;
  }
  return changes;
}

}  // namespace

GroupedPixels GroupForScans(const std::uint8_t* rgb, std::size_t count, int parts) {
  const std::array<std::uint8_t, 256> partOf = partsOfRed(parts);
  const auto partCount = static_cast<std::size_t>(parts);
  // Each part's size first, so that the block is allocated once and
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
  GroupedPixels grouped;
  grouped.lengths.assign(partCount, 0);
  for (std::size_t red = 0; red < 256; ++red) {
    grouped.lengths[partOf[red]] +=
        kTripleBytes * (reds[0][red] + reds[1][red] + reds[2][red] + reds[3][red]);
  }
  // Every part is followed by a spare byte, for placeEach's four-byte stores.
  grouped.starts.assign(partCount, 0);
  std::size_t total = 0;
  for (std::size_t part = 0; part < partCount; ++part) {
    grouped.starts[part] = total;
    total += grouped.lengths[part] + 1;
  }
  grouped.bytes.reset(new std::uint8_t[total]);
  PartPlaces places{};
  for (std::size_t part = 0; part < partCount; ++part)
    places[part] = grouped.bytes.get() + grouped.starts[part];
  // Pixels go in blocks, each placed the way that suits how often the part
  // changed from pixel to pixel in the block before.
  constexpr std::size_t kBlock = 512;
  constexpr std::size_t kShortestRuns = 4;  // average run length worth copying whole
  bool inRuns = true;
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t end = first + std::min(kBlock, count - first);
    const std::size_t changes = inRuns ? placeRuns(rgb, first, end, partOf, places)
                                       : placeEach(rgb, first, end, count, partOf, places);
    inRuns = changes * kShortestRuns <= end - first;
  }
  return grouped;
}

int ScanParts(int threads) { return std::clamp(threads, 1, kCellSide); }

ColourScans::ColourScans(ColourState& state, int count, std::size_t batchPixels)
    : colour(state), batch_pixels(batchPixels) {
  parts = ScanParts(count);
  const auto partCount = static_cast<std::size_t>(parts);
  // A batch's place is taken again only once its scans are all done.
  batches.resize(kBatchesInFlight + 1);
  const platform::OrderedWorkPlan plan{0, true, kBatchesInFlight * partCount, parts};
  platform::startOrderedWork<bool>(work, plan,
                                   [this](std::size_t item) { return scan(*this, item); });
}

ColourScans::~ColourScans() { platform::stopQueue(work.queue); }

namespace {

void handOverBatch(ColourScans& scans) {
  if (scans.filling.empty()) return;
  const auto parts = static_cast<std::size_t>(scans.parts);
  while (scans.handed_over * parts - scans.taken > (kBatchesInFlight - 1) * parts) takeOne(scans);
  scans.batches[scans.handed_over % scans.batches.size()] = std::move(scans.filling);
  scans.filling.clear();
  scans.filling_pixels = 0;
  ++scans.handed_over;
  platform::addItems(scans.work.queue, parts);
}

std::size_t pixelsOf(const GroupedPixels& frame) {
  std::size_t bytes = 0;
  for (const std::size_t length : frame.lengths) bytes += length;
  return bytes / kTripleBytes;
}

}  // namespace

void HandOverScan(ColourScans& scans, std::shared_ptr<const GroupedPixels> frame) {
  scans.filling_pixels += pixelsOf(*frame);
  scans.filling.push_back(std::move(frame));
  if (scans.filling_pixels >= scans.batch_pixels) handOverBatch(scans);
}

void FinishScans(ColourScans& scans) {
  handOverBatch(scans);
  while (scans.taken < scans.handed_over * static_cast<std::size_t>(scans.parts)) takeOne(scans);
  for (ColourScans::Batch& batch : scans.batches) batch.clear();
}

}  // namespace flc
