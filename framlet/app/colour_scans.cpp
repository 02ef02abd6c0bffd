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
  // Every part is followed by a spare byte, so that a pixel can be stored as
  // four bytes: the fourth lands where the part's next pixel starts, or in
  // the spare byte after its last.
  grouped.starts.assign(partCount, 0);
  std::size_t total = 0;
  for (std::size_t part = 0; part < partCount; ++part) {
    grouped.starts[part] = total;
    total += grouped.lengths[part] + 1;
  }
  grouped.bytes.reset(new std::uint8_t[total]);
  std::array<std::uint8_t*, kCellSide> places{};
  for (std::size_t part = 0; part < partCount; ++part)
    places[part] = grouped.bytes.get() + grouped.starts[part];
  // Neighbours keep changing parts in a picture with any texture: the
  // pixels are placed one by one, without a branch on the part, and eight
  // at a time are read ahead of their stores, which then never wait for
  // the reads.  A four-byte read of the frame's last pixel would pass its
  // end: the last pixels are copied as three bytes.
  constexpr std::size_t kAhead = 8;
  i = 0;
  for (; i + kAhead < count; i += kAhead) {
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
    }
  }
  for (; i < count; ++i) {
    const std::uint8_t* p = rgb + kTripleBytes * i;
    std::uint8_t*& to = places[partOf[p[0]]];
    std::memcpy(to, p, kTripleBytes);
    to += kTripleBytes;
  }
  return grouped;
}

ColourScans::ColourScans(ColourState& state, int count, std::size_t batchPixels)
    : colour(state), batch_pixels(batchPixels) {
  parts = std::clamp(count, 1, kCellSide);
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
