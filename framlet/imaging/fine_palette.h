// The --best palette: from the exact colour histogram, at most K entries
// that keep the squared error of the frames small.
//
// - At most K colours counted: the palette is those colours, so such frames
//   come back exactly, however close two of them are.
// - More: the variance-minimising box cuts (in double precision, over 6-bit
//   cells) give the first palette, then a few rounds of k-means move every
//   entry to the mean of the colours nearest to it.  The colours take part
//   exactly where there are few enough of them, else grouped by finer cells.
//
// All sums are integers, so the palette is the same whatever the thread
// count.
#pragma once

#include <cstddef>
#include <vector>

#include "framlet/core/palette.h"
#include "framlet/imaging/colour_counts.h"

namespace flc {

struct FinePaletteOptions {
  int colours = kPaletteEntries;  // 1..256
  int threads = 1;                // for the k-means rounds
  int refinements = 8;            // k-means rounds at most; 0 keeps the boxes' means
  // Below this many the counted colours take part one by one; above it they
  // are grouped by 7-bit cells, or by 6-bit cells, whichever first fits.
  // Measured on the morph of two photographs: exact colours past 2^16 gain
  // less than a hundredth of a dB for a fifth more time.
  std::size_t most_points = std::size_t{1} << 16;
};

// The entries made, at most options.colours; none when nothing was counted.
std::vector<Rgb> BuildFinePalette(const ColourCounts& counts, const FinePaletteOptions& options);

}  // namespace flc
