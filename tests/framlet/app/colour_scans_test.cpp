// Frames scanned on threads, each thread its own parts of the histogram,
// against the same frames scanned one after the other on one thread: every
// table, the float sums of squares among them, bit for bit.
#include "framlet/app/colour_scans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framlet/imaging/quantizer.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

std::vector<Pixels> partsOf(const flc::GroupedPixels& grouped) {
  std::vector<Pixels> parts;
  for (std::size_t p = 0; p < grouped.partCount(); ++p)
    parts.emplace_back(grouped.part(p).begin(), grouped.part(p).end());
  return parts;
}

void expectSameTables(const flc::MomentTables& threaded, const flc::MomentTables& alone) {
  EXPECT_TRUE(sameBits(threaded.weight, alone.weight));
  EXPECT_TRUE(sameBits(threaded.red, alone.red));
  EXPECT_TRUE(sameBits(threaded.green, alone.green));
  EXPECT_TRUE(sameBits(threaded.blue, alone.blue));
  EXPECT_TRUE(sameBits(threaded.squares, alone.squares));
}

// Frames whose cells take turns pixel by pixel, whose red values cross every
// part's planes, and one cell filled with bright pixels far past where a
// float sum of squares still adds exactly (2^24): there the order of the
// additions shows in the rounding.
std::vector<Pixels> frames() {
  std::vector<Pixels> all;
  std::uint32_t seed = 7;
  for (int f = 0; f < 5; ++f) {
    Pixels rgb;
    for (int i = 0; i < 30000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const bool bright = (seed >> 29) < 3;
      rgb.push_back(static_cast<std::uint8_t>(bright ? 250 + (seed >> 8) % 6 : seed >> 24));
      rgb.push_back(static_cast<std::uint8_t>(bright ? 249 + (seed >> 12) % 7 : seed >> 16));
      rgb.push_back(static_cast<std::uint8_t>(bright ? 251 + (seed >> 4) % 5 : i * 7 + f));
    }
    all.push_back(rgb);
  }
  return all;
}

TEST(ColourScans, ThreadsOwningPartsLeaveTheTablesOfOneThreadScanningInTurn) {
  const std::vector<Pixels> all = frames();
  flc::ColourState alone;
  for (const Pixels& rgb : all)
    flc::ScanRGBImage(alone, rgb.data(), static_cast<int>(rgb.size() / 3), 1, 24);
  // The bright cell's sum really is past exact float addition.
  const int bright = flc::CellIndex(252, 252, 253);
  ASSERT_GT(alone.moments.squares[static_cast<std::size_t>(bright)], 16777216.0f);

  // Batches of one frame each, of two or three, and all five in one.
  for (std::size_t batchPixels : {std::size_t{1}, std::size_t{50000}, flc::kScanBatchPixels}) {
    for (int parts : {1, 2, 3, 8, 33}) {
      SCOPED_TRACE(testing::Message() << parts << " parts, batches of " << batchPixels);
      flc::ColourState threaded;
      {
        flc::ColourScans scans(threaded, parts, batchPixels);
        for (const Pixels& rgb : all) {
          HandOverScan(scans, std::make_shared<const flc::GroupedPixels>(
                                  flc::GroupForScans(rgb.data(), rgb.size() / 3, scans.parts)));
        }
        FinishScans(scans);
      }
      expectSameTables(threaded.moments, alone.moments);
    }
  }
}

TEST(ColourScans, GroupingKeepsEveryPixelAndEachPartInPixelOrder) {
  // Reds 1, 2 and 5 lie in plane 1 of the cells, 200 and 201 in plane 26:
  // with two parts, the even planes are part 0's.
  const Pixels rgb = {1, 1, 2, 200, 3, 4, 2, 5, 6, 201, 7, 8, 5, 9, 10};
  const flc::GroupedPixels grouped = flc::GroupForScans(rgb.data(), 5, 2);
  EXPECT_EQ(partsOf(grouped),
            std::vector<Pixels>({{200, 3, 4, 201, 7, 8}, {1, 1, 2, 2, 5, 6, 5, 9, 10}}));
}

TEST(ColourScans, EveryFrameSizeKeepsItsPixelsWholeAndEachRedPlaneInOnePart) {
  // Noise, whose neighbours keep changing parts, and one colour alone, whose
  // part fills the block up to its last byte.  A first block of 512 pixels
  // goes in runs; in noise, the next pixel by pixel, eight read ahead at a
  // time: sizes end it around the eight and at the frame's last pixel.
  for (const bool oneColour : {false, true}) {
    for (const std::size_t count : {0, 1, 9, 512, 513, 519, 520, 521, 528, 529, 1301}) {
      for (const int parts : {1, 3, 8, 33}) {
        SCOPED_TRACE(testing::Message() << count << " pixels, " << parts << " parts"
                                        << (oneColour ? ", one colour" : ""));
        Pixels rgb;
        std::uint32_t seed = static_cast<std::uint32_t>(count * 31 + parts);
        for (std::size_t i = 0; i < 3 * count; ++i) {
          seed = seed * 1664525u + 1013904223u;
          rgb.push_back(oneColour ? static_cast<std::uint8_t>(200 + i % 3)
                                  : static_cast<std::uint8_t>(seed >> 24));
        }
        // Exactly as long as the pixels, so that a read past them shows.
        const auto exact = std::make_unique<std::uint8_t[]>(rgb.size());
        std::copy(rgb.begin(), rgb.end(), exact.get());
        const flc::GroupedPixels grouped = flc::GroupForScans(exact.get(), count, parts);
        const std::vector<Pixels> got = partsOf(grouped);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(parts));
        // Each part is the input's pixels of its planes, in their order; no
        // plane is in two parts, and none is left out.
        std::vector<int> partOfPlane(flc::kCellSide, -1);
        std::size_t total = 0;
        for (std::size_t part = 0; part < got.size(); ++part) {
          ASSERT_EQ(got[part].size() % 3, 0u);
          total += got[part].size() / 3;
          for (std::size_t k = 0; k < got[part].size(); k += 3) {
            int& owner = partOfPlane[static_cast<std::size_t>(got[part][k] >> flc::kCellShift)];
            if (owner < 0) owner = static_cast<int>(part);
            EXPECT_EQ(owner, static_cast<int>(part));
          }
        }
        EXPECT_EQ(total, count);
        for (std::size_t part = 0; part < got.size(); ++part) {
          Pixels expected;
          for (std::size_t i = 0; i < count; ++i) {
            if (partOfPlane[static_cast<std::size_t>(rgb[3 * i] >> flc::kCellShift)] ==
                static_cast<int>(part))
              expected.insert(expected.end(), rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3);
          }
          EXPECT_EQ(got[part], expected) << "part " << part;
        }
      }
    }
  }
}

}  // namespace
