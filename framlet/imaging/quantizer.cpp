#include "framlet/imaging/quantizer.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "framlet/core/tracked.h"

namespace flc {

namespace {

constexpr int kTopCell = kCellSide - 1;  // 32
constexpr int kRandomMax = 0x7FFF;

// Bounds in cell coordinates, lower exclusive, upper inclusive.
struct Box {
  int r0, r1, g0, g1, b0, b1;
  int volume;
};

enum Axis { RED_AXIS, GREEN_AXIS, BLUE_AXIS };

int volume(const Box& box) { return (box.r1 - box.r0) * (box.g1 - box.g0) * (box.b1 - box.b0); }

int at(int r, int g, int b) { return r * kCellPlane + g * kCellSide + b; }

std::int64_t boxSum(const Box& x, const std::vector<std::int64_t>& t) {
  return t[at(x.r1, x.g1, x.b1)] - t[at(x.r1, x.g1, x.b0)] - t[at(x.r1, x.g0, x.b1)] +
         t[at(x.r1, x.g0, x.b0)] - t[at(x.r0, x.g1, x.b1)] + t[at(x.r0, x.g1, x.b0)] +
         t[at(x.r0, x.g0, x.b1)] - t[at(x.r0, x.g0, x.b0)];
}

// The float table's box sum is evaluated in double, term by term in order.
double boxSum(const Box& x, const std::vector<float>& t) {
  double sum = t[at(x.r1, x.g1, x.b1)];
  sum -= t[at(x.r1, x.g1, x.b0)];
  sum -= t[at(x.r1, x.g0, x.b1)];
  sum += t[at(x.r1, x.g0, x.b0)];
  sum -= t[at(x.r0, x.g1, x.b1)];
  sum += t[at(x.r0, x.g1, x.b0)];
  sum += t[at(x.r0, x.g0, x.b1)];
  sum -= t[at(x.r0, x.g0, x.b0)];
  return sum;
}

struct Moments {
  std::int64_t weight, red, green, blue;
};

Moments boxMoments(const Box& box, const MomentTables& m) {
  return {boxSum(box, m.weight), boxSum(box, m.red), boxSum(box, m.green), boxSum(box, m.blue)};
}

// Each table becomes the running total over cells [1..r][1..g][1..b].  The
// squares stay in float all the way (line, area and the stored totals), as
// the palette's exact values depend on that rounding.
void cumulativeMoments(MomentTables& m) {
  for (int r = 1; r <= kTopCell; ++r) {
    std::int64_t area_w[kCellSide] = {}, area_r[kCellSide] = {}, area_g[kCellSide] = {},
                 area_b[kCellSide] = {};
    float area_2[kCellSide] = {};
    for (int g = 1; g <= kTopCell; ++g) {
      std::int64_t line_w = 0, line_r = 0, line_g = 0, line_b = 0;
      float line_2 = 0.0f;
      for (int b = 1; b <= kTopCell; ++b) {
        const int here = at(r, g, b);
        const int below = here - kCellPlane;
        line_w += m.weight[here];
        line_r += m.red[here];
        line_g += m.green[here];
        line_b += m.blue[here];
        line_2 += m.squares[here];
        area_w[b] += line_w;
        area_r[b] += line_r;
        area_g[b] += line_g;
        area_b[b] += line_b;
        area_2[b] += line_2;
        m.weight[here] = m.weight[below] + area_w[b];
        m.red[here] = m.red[below] + area_r[b];
        m.green[here] = m.green[below] + area_g[b];
        m.blue[here] = m.blue[below] + area_b[b];
        m.squares[here] = m.squares[below] + area_2[b];
      }
    }
  }
}

float variance(const Box& box, const MomentTables& m) {
  const Moments sums = boxMoments(box, m);
  const double red = static_cast<float>(sums.red);
  const double green = static_cast<float>(sums.green);
  const double blue = static_cast<float>(sums.blue);
  const double squares = boxSum(box, m.squares);
  return static_cast<float>(squares - (red * red + green * green + blue * blue) /
                                          static_cast<double>(sums.weight));
}

double partScore(const Moments& part) {
  const double red = static_cast<double>(part.red);
  const double green = static_cast<double>(part.green);
  const double blue = static_cast<double>(part.blue);
  return (red * red + green * green + blue * blue) / static_cast<double>(part.weight);
}

int& lowerBound(Box& box, Axis axis) {
  return axis == RED_AXIS ? box.r0 : axis == GREEN_AXIS ? box.g0 : box.b0;
}
int& upperBound(Box& box, Axis axis) {
  return axis == RED_AXIS ? box.r1 : axis == GREEN_AXIS ? box.g1 : box.b1;
}

// The best cut position along one axis and its score; the cut stays -1 when
// no position leaves pixels on both sides.  Only a strictly greater score
// replaces the best, so the lowest position wins ties.
float bestCut(const Box& box, Axis axis, const Moments& whole, const MomentTables& m, int& cut) {
  float best = 0.0f;
  cut = -1;
  Box lower = box;
  const int first = lowerBound(lower, axis) + 1;
  const int last = upperBound(lower, axis);
  for (int i = first; i < last; ++i) {
    upperBound(lower, axis) = i;
    const Moments low = boxMoments(lower, m);
    if (low.weight == 0) continue;
    const Moments high{whole.weight - low.weight, whole.red - low.red, whole.green - low.green,
                       whole.blue - low.blue};
    if (high.weight == 0) continue;
    // Rounded before the comparison: against the rounded best, an unrounded
    // score of an empty run of cells would count as greater whenever the
    // rounding went down, and the cut would land at the run's highest position.
    const float score = static_cast<float>(partScore(low) + partScore(high));
    if (score > best) {
      best = score;
      cut = i;
    }
  }
  return best;
}

bool split(Box& a, Box& b, const MomentTables& m) {
  const Moments whole = boxMoments(a, m);
  int cut_r, cut_g, cut_b;
  const float max_r = bestCut(a, RED_AXIS, whole, m, cut_r);
  const float max_g = bestCut(a, GREEN_AXIS, whole, m, cut_g);
  const float max_b = bestCut(a, BLUE_AXIS, whole, m, cut_b);
  Axis axis;
  int cut;
  if (max_r >= max_g && max_r >= max_b) {
    if (cut_r < 0) return false;
    axis = RED_AXIS;
    cut = cut_r;
  } else if (max_g >= max_r && max_g >= max_b) {
    axis = GREEN_AXIS;
    cut = cut_g;
  } else {
    axis = BLUE_AXIS;
    cut = cut_b;
  }
  b = a;  // upper bounds and the lower bounds off the cut axis
  upperBound(a, axis) = cut;
  lowerBound(b, axis) = cut;
  a.volume = volume(a);
  b.volume = volume(b);
  return true;
}

// Splits until `colors` boxes exist or no box has any variance left; returns
// the number of boxes made.  A failed split creates nothing: its slot is
// tried again with the next box, so every box counted holds pixels.
int splitBoxes(Box* boxes, float* scores, int colors, const MomentTables& m) {
  boxes[0] = {0, kTopCell, 0, kTopCell, 0, kTopCell, 0};
  boxes[0].volume = volume(boxes[0]);
  int next = 0;
  for (int i = 1; i < colors; ++i) {
    if (split(boxes[next], boxes[i], m)) {
      scores[next] = boxes[next].volume > 1 ? variance(boxes[next], m) : 0.0f;
      scores[i] = boxes[i].volume > 1 ? variance(boxes[i], m) : 0.0f;
    } else {
      scores[next] = 0.0f;
      --i;
    }
    next = 0;
    float best = scores[0];
    for (int k = 1; k <= i; ++k) {
      if (scores[k] > best) {
        best = scores[k];
        next = k;
      }
    }
    if (best <= 0.0f) return i + 1;
  }
  return colors;
}

void labelBox(const Box& box, std::uint8_t label, std::uint8_t* cells) {
  for (int r = box.r0 + 1; r <= box.r1; ++r)
    for (int g = box.g0 + 1; g <= box.g1; ++g)
      for (int b = box.b0 + 1; b <= box.b1; ++b) cells[at(r, g, b)] = label;
}

// The squares of the channel values as floats.  A pixel's square sum is
// below 2^18, so adding three of them in float is exact: the same value the
// integer sum converts to.
constexpr std::array<float, 256> kSquares = [] {
  std::array<float, 256> squares{};
  for (int i = 0; i < 256; ++i) squares[static_cast<std::size_t>(i)] = static_cast<float>(i * i);
  return squares;
}();

// One pixel ready for the tables: its cell and its sum of squared channels.
struct ScannedPixel {
  std::int32_t cell;
  float square;
  std::int32_t red, green, blue;
};

[[gnu::always_inline]] inline ScannedPixel scannedPixel(int r, int g, int b) {
  const float square = kSquares[static_cast<std::size_t>(r)] +
                       kSquares[static_cast<std::size_t>(g)] +
                       kSquares[static_cast<std::size_t>(b)];
  return {CellIndex(r, g, b), square, r, g, b};
}

// The moment tables through plain pointers, so their addresses stay in
// registers across the loops.
struct CellTables {
  explicit CellTables(MomentTables& m)
      : weight(m.weight.data()),
        red(m.red.data()),
        green(m.green.data()),
        blue(m.blue.data()),
        squares(m.squares.data()) {}

  std::int64_t* weight;
  std::int64_t* red;
  std::int64_t* green;
  std::int64_t* blue;
  float* squares;
};

// Both ways of adding pixels below keep every cell's float additions, and so
// their rounding, in pixel order; they differ only in speed.

// A run of neighbours in one cell is summed in registers and stored once:
// fast where runs are long, as in photographs.  Returns the number of runs.
template <class Source>
std::size_t addRuns(const CellTables& t, std::size_t first, std::size_t end, const Source& source) {
  std::size_t changes = 0;
  for (std::size_t i = first; i < end; ++changes) {
    const ScannedPixel start_pixel = source.pixel(i);
    const std::int32_t here = start_pixel.cell;
    float square_sum = t.squares[here];
    const std::size_t start = i;
    std::int64_t r = 0, g = 0, b = 0;
    ScannedPixel p = start_pixel;
    for (;;) {
      square_sum += p.square;
      r += p.red;
      g += p.green;
      b += p.blue;
      if (++i == end || !source.sameCell(i, start_pixel)) break;
      p = source.pixel(i);
    }
    t.weight[here] += static_cast<std::int64_t>(i - start);
    t.red[here] += r;
    t.green[here] += g;
    t.blue[here] += b;
    t.squares[here] = square_sum;
  }
  return changes;
}

// Pixel by pixel, without a branch on the cell: fast where neighbours keep
// changing cells, as in noise, and a run's end would be mispredicted.
template <class Source>
void addEach(const CellTables& t, std::size_t first, std::size_t end, const Source& source) {
  for (std::size_t i = first; i < end; ++i) {
    const ScannedPixel p = source.pixel(i);
    t.weight[p.cell] += 1;
    t.red[p.cell] += p.red;
    t.green[p.cell] += p.green;
    t.blue[p.cell] += p.blue;
    t.squares[p.cell] += p.square;
  }
}

// How many times the cell changes from pixel to pixel in first..end-1;
// counting apart from addEach keeps that loop lean.
template <class Source>
std::size_t cellChanges(const Source& source, std::size_t first, std::size_t end) {
  std::size_t changes = 0;
  for (std::size_t i = first + 1; i < end; ++i)
    changes += source.sameCell(i, source.pixel(i - 1)) ? 0 : 1;
  return changes;
}

// Pixels 0..count-1 of `source` go in blocks; each block is added the way
// that suits how often the cell changed in the block before, counted by the
// runs themselves or, after a block pixel by pixel, over its last pixels.
template <class Source>
void addPixels(MomentTables& m, std::size_t count, const Source& source) {
  constexpr std::size_t kBlock = 1024;
  constexpr std::size_t kProbe = 64;
  constexpr std::size_t kShortestRuns = 4;  // average run length that pays for runs
  const CellTables tables(m);
  bool in_runs = true;
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t end = first + std::min(kBlock, count - first);
    if (in_runs) {
      in_runs = addRuns(tables, first, end, source) * kShortestRuns <= end - first;
    } else {
      addEach(tables, first, end, source);
      const std::size_t probe = end - std::min(kProbe, end - first);
      in_runs = cellChanges(source, probe, end) * kShortestRuns <= end - probe;
    }
  }
}

// True-colour pixels; the stride is a constant in each loop, so offsets need
// no multiplication.  Two pixels share a cell when their channels agree above
// the low kCellShift bits.
template <std::size_t kStride>
struct RGBSource {
  const std::uint8_t* pixels;

  ScannedPixel pixel(std::size_t i) const {
    const std::uint8_t* p = pixels + i * kStride;
    return scannedPixel(p[0], p[1], p[2]);
  }
  bool sameCell(std::size_t i, const ScannedPixel& other) const {
    const std::uint8_t* p = pixels + i * kStride;
    return ((p[0] ^ other.red) | (p[1] ^ other.green) | (p[2] ^ other.blue)) >> kCellShift == 0;
  }
};

// Paletted pixels look up their entry, prepared once per frame.
struct PalettedSource {
  const std::uint8_t* pixels;
  const ScannedPixel* entries;

  ScannedPixel pixel(std::size_t i) const { return entries[pixels[i]]; }
  bool sameCell(std::size_t i, const ScannedPixel& other) const {
    return entries[pixels[i]].cell == other.cell;
  }
};

}  // namespace

void ScanRGBImage(ColourState& state, const std::uint8_t* pixels, int width, int height,
                  int depth) {
  if (depth < 24) return;
  const std::size_t count = ImagePixelCount(width, height);
  if (depth >= 32)
    addPixels(state.moments, count, RGBSource<4>{pixels});
  else
    addPixels(state.moments, count, RGBSource<3>{pixels});
}

void ScanPalettedImage(ColourState& state, const std::uint8_t* pixels, int width, int height,
                       const std::uint8_t* palette) {
  ScannedPixel entries[kPaletteEntries];
  for (std::size_t k = 0; k < std::size(entries); ++k)
    entries[k] = scannedPixel(palette[3 * k], palette[3 * k + 1], palette[3 * k + 2]);
  addPixels(state.moments, ImagePixelCount(width, height), PalettedSource{pixels, entries});
}

QuantizeResult QuantizeColors(ColourState& state, int colors) {
  if (colors < 1 || colors > kPaletteEntries) return QuantizeResult::kFailed;
  MomentTables& m = state.moments;
  cumulativeMoments(m);

  Box boxes[kPaletteEntries];
  float scores[kPaletteEntries] = {};
  const int count = splitBoxes(boxes, scores, colors, m);

  if (!state.cell_table) {
    state.cell_table = static_cast<std::uint8_t*>(TrackedAlloc(kCellCount, false));
    if (!state.cell_table) return QuantizeResult::kFailed;
  }
  for (int k = 0; k < count; ++k) {
    labelBox(boxes[k], static_cast<std::uint8_t>(k), state.cell_table);
    const Moments sums = boxMoments(boxes[k], m);
    if (sums.weight == 0) return QuantizeResult::kFailed;
    state.palette.red[k] = static_cast<std::uint8_t>(sums.red / sums.weight);
    state.palette.green[k] = static_cast<std::uint8_t>(sums.green / sums.weight);
    state.palette.blue[k] = static_cast<std::uint8_t>(sums.blue / sums.weight);
  }
  state.colours = count;
  return QuantizeResult::kOk;
}

void GetWorkPalette(const ColourState& state, std::uint8_t* palette) {
  for (int i = 0; i < kPaletteEntries; ++i) {
    palette[3 * i] = state.palette.red[i];
    palette[3 * i + 1] = state.palette.green[i];
    palette[3 * i + 2] = state.palette.blue[i];
  }
}

int NextRandom(RandomGenerator& random) {
  random.state = random.state * 1103515245u + 12345u;
  return static_cast<int>((random.state >> 16) & kRandomMax);
}

bool ShouldScanFrame(RandomGenerator& random, int sample_percent, int frames_scanned,
                     bool ring_step, bool backward) {
  const int percent =
      static_cast<int>(static_cast<double>(NextRandom(random)) / kRandomMax * 100.0);
  if (backward) return false;
  if (frames_scanned > 0 && (percent > sample_percent || ring_step)) return false;
  return true;
}

}  // namespace flc
