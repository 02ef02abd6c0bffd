#include "framlet/imaging/fine_palette.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "framlet/imaging/nearest_colour_map.h"
#include "platform/parallel_bands.h"

namespace flc {

namespace {

// ---- what was counted ------------------------------------------------------

// A group of counted colours taking part in k-means as one: its pixel
// count, its channel sums, and its mean rounded, which is what is matched to
// the palette.
struct Point {
  std::int64_t weight = 0;
  std::int64_t red = 0, green = 0, blue = 0;
  Rgb mean;
};

// The channel sum's mean, rounded half up.
std::uint8_t roundedMean(std::int64_t sum, std::int64_t weight) {
  return static_cast<std::uint8_t>((2 * sum + weight) / (2 * weight));
}

void add(Point& point, const Rgb& colour, std::int64_t count) {
  point.weight += count;
  point.red += count * colour.red;
  point.green += count * colour.green;
  point.blue += count * colour.blue;
}

void settle(Point& point) {
  point.mean = {roundedMean(point.red, point.weight), roundedMean(point.green, point.weight),
                roundedMean(point.blue, point.weight)};
}

struct CountedCell {
  int cell = 0;  // the 6-bit cell's number, as in ColourCounts
  Point total;
};

struct Census {
  std::vector<CountedCell> cells;
  std::vector<Rgb> colours;  // every colour counted, while there are few
  std::size_t distinct = 0;  // colours counted
  std::size_t groups7 = 0;   // 7-bit cells occupied
};

// The colours of one cell with their counts, in key order.
template <class Visit>
void forEachColour(const std::uint32_t* slots, int cell, Visit visit) {
  const auto base = static_cast<std::uint32_t>(cell) << 6;
  for (std::uint32_t sub = 0; sub < kColoursPerCountCell; ++sub) {
    if (slots[sub] != 0) visit(KeyColour(base | sub), slots[sub]);
  }
}

Census takeCensus(const ColourCounts& counts, std::size_t keepColours) {
  Census census;
  for (int cell = 0; cell < kCountCellCount; ++cell) {
    const std::uint32_t* slots = CellCounters(counts, cell);
    if (!slots) continue;
    CountedCell counted{cell, {}};
    std::uint8_t groups = 0;  // bit per 7-bit cell
    forEachColour(slots, cell, [&](const Rgb& colour, std::uint32_t count) {
      add(counted.total, colour, count);
      ++census.distinct;
      if (census.distinct <= keepColours) census.colours.push_back(colour);
      groups |= static_cast<std::uint8_t>(
          1u << (((colour.red & 2) << 1) | (colour.green & 2) | ((colour.blue & 2) >> 1)));
    });
    census.groups7 += static_cast<std::size_t>(std::popcount(groups));
    settle(counted.total);
    census.cells.push_back(counted);
  }
  return census;
}

// Channel bits kept when grouping: 8 keeps every colour apart.
std::vector<Point> gatherPoints(const ColourCounts& counts, const Census& census, int bits) {
  std::vector<Point> points;
  if (bits == kCountCellBits) {
    for (const CountedCell& cell : census.cells) points.push_back(cell.total);
    return points;
  }
  const int drop = 8 - bits;
  std::array<Point, kColoursPerCountCell> groups;
  for (const CountedCell& cell : census.cells) {
    groups.fill({});
    forEachColour(
        CellCounters(counts, cell.cell), cell.cell, [&](const Rgb& colour, std::uint32_t count) {
          const std::size_t group = (static_cast<std::size_t>((colour.red & 3) >> drop) << 4) |
                                    (static_cast<std::size_t>((colour.green & 3) >> drop) << 2) |
                                    static_cast<std::size_t>((colour.blue & 3) >> drop);
          add(groups[group], colour, count);
        });
    for (Point& group : groups) {
      if (group.weight == 0) continue;
      settle(group);
      points.push_back(group);
    }
  }
  return points;
}

// ---- the first palette: variance-minimising box cuts -----------------------

// The box cuts run over the histogram's 6-bit cells: measured against 5-bit
// ones, which take an eighth of the time, a pan over a photograph keeps
// 0.3 dB that the k-means rounds do not win back.
constexpr int kWuBits = kCountCellBits;
constexpr int kWuDrop = kCountCellBits - kWuBits;
constexpr int kWuSide = (1 << kWuBits) + 1;  // a zero border, then the cells
constexpr int kWuPlane = kWuSide * kWuSide;
constexpr int kWuTop = kWuSide - 1;

int at(int r, int g, int b) { return r * kWuPlane + g * kWuSide + b; }

struct WuTables {
  std::vector<std::int64_t> weight, red, green, blue;
  std::vector<double> squares;
  WuTables()
      : weight(kWuSide * kWuPlane),
        red(kWuSide * kWuPlane),
        green(kWuSide * kWuPlane),
        blue(kWuSide * kWuPlane),
        squares(kWuSide * kWuPlane) {}
};

struct Box {
  int r0, r1, g0, g1, b0, b1;  // lower bound exclusive, upper inclusive
};

int volume(const Box& x) { return (x.r1 - x.r0) * (x.g1 - x.g0) * (x.b1 - x.b0); }

template <class T>
T boxSum(const Box& x, const std::vector<T>& t) {
  return t[at(x.r1, x.g1, x.b1)] - t[at(x.r1, x.g1, x.b0)] - t[at(x.r1, x.g0, x.b1)] +
         t[at(x.r1, x.g0, x.b0)] - t[at(x.r0, x.g1, x.b1)] + t[at(x.r0, x.g1, x.b0)] +
         t[at(x.r0, x.g0, x.b1)] - t[at(x.r0, x.g0, x.b0)];
}

struct Sums {
  std::int64_t weight, red, green, blue;
};

Sums boxSums(const Box& x, const WuTables& t) {
  return {boxSum(x, t.weight), boxSum(x, t.red), boxSum(x, t.green), boxSum(x, t.blue)};
}

double spread(const Sums& s) {
  const auto r = static_cast<double>(s.red), g = static_cast<double>(s.green),
             b = static_cast<double>(s.blue);
  return (r * r + g * g + b * b) / static_cast<double>(s.weight);
}

// The squares are summed per colour exactly (each below 2^18, a count below
// 2^32), so the doubles hold integers and the box variance is exact enough.
WuTables wuTables(const ColourCounts& counts, const Census& census) {
  WuTables t;
  for (const CountedCell& cell : census.cells) {
    const int r = ((cell.cell >> 12) >> kWuDrop) + 1, g = (((cell.cell >> 6) & 63) >> kWuDrop) + 1,
              b = ((cell.cell & 63) >> kWuDrop) + 1;
    const int here = at(r, g, b);
    t.weight[here] += cell.total.weight;
    t.red[here] += cell.total.red;
    t.green[here] += cell.total.green;
    t.blue[here] += cell.total.blue;
    double squares = 0.0;
    forEachColour(
        CellCounters(counts, cell.cell), cell.cell, [&squares](const Rgb& c, std::uint32_t count) {
          squares +=
              static_cast<double>(count) * (c.red * c.red + c.green * c.green + c.blue * c.blue);
        });
    t.squares[here] += squares;
  }
  // Running totals over cells [1..r][1..g][1..b]: summed along blue, then
  // green, then red (the doubles hold integers below 2^53, so any order of
  // additions gives the same totals).
  const auto accumulate = [](auto& table) {
    for (int r = 1; r <= kWuTop; ++r)
      for (int g = 1; g <= kWuTop; ++g)
        for (int b = 1; b <= kWuTop; ++b) table[at(r, g, b)] += table[at(r, g, b - 1)];
    for (int r = 1; r <= kWuTop; ++r)
      for (int g = 1; g <= kWuTop; ++g)
        for (int b = 1; b <= kWuTop; ++b) table[at(r, g, b)] += table[at(r, g - 1, b)];
    for (int r = 1; r <= kWuTop; ++r)
      for (int g = 1; g <= kWuTop; ++g)
        for (int b = 1; b <= kWuTop; ++b) table[at(r, g, b)] += table[at(r - 1, g, b)];
  };
  accumulate(t.weight);
  accumulate(t.red);
  accumulate(t.green);
  accumulate(t.blue);
  accumulate(t.squares);
  return t;
}

double variance(const Box& box, const WuTables& t) {
  const Sums s = boxSums(box, t);
  return boxSum(box, t.squares) - spread(s);
}

int& lower(Box& box, int axis) { return axis == 0 ? box.r0 : axis == 1 ? box.g0 : box.b0; }
int& upper(Box& box, int axis) { return axis == 0 ? box.r1 : axis == 1 ? box.g1 : box.b1; }

// The cut along `axis` that leaves pixels on both sides and keeps the most of
// the box's spread; -1 when there is none.
int bestCut(const Box& box, int axis, const Sums& whole, const WuTables& t, double& best) {
  best = 0.0;
  int cut = -1;
  Box low = box;
  const int first = lower(low, axis) + 1;
  const int last = upper(low, axis);
  for (int i = first; i < last; ++i) {
    upper(low, axis) = i;
    const Sums part = boxSums(low, t);
    if (part.weight == 0 || part.weight == whole.weight) continue;
    const Sums rest{whole.weight - part.weight, whole.red - part.red, whole.green - part.green,
                    whole.blue - part.blue};
    const double score = spread(part) + spread(rest);
    if (score > best) {
      best = score;
      cut = i;
    }
  }
  return cut;
}

bool split(Box& a, Box& b, const WuTables& t) {
  const Sums whole = boxSums(a, t);
  int axis = -1, cut = -1;
  double most = 0.0;
  for (int k = 0; k < 3; ++k) {
    double score = 0.0;
    const int at_k = bestCut(a, k, whole, t, score);
    if (at_k >= 0 && score > most) {
      most = score;
      axis = k;
      cut = at_k;
    }
  }
  if (axis < 0) return false;
  b = a;
  upper(a, axis) = cut;
  lower(b, axis) = cut;
  return true;
}

std::vector<Rgb> boxPalette(const WuTables& t, int colours) {
  std::vector<Box> boxes = {{0, kWuTop, 0, kWuTop, 0, kWuTop}};
  std::vector<double> scores = {variance(boxes[0], t)};
  while (static_cast<int>(boxes.size()) < colours) {
    const auto next =
        static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
    if (scores[next] <= 0.0) break;
    Box added{};
    if (!split(boxes[next], added, t)) {
      scores[next] = 0.0;
      continue;
    }
    boxes.push_back(added);
    scores[next] = volume(boxes[next]) > 1 ? variance(boxes[next], t) : 0.0;
    scores.push_back(volume(added) > 1 ? variance(added, t) : 0.0);
  }
  std::vector<Rgb> palette;
  for (const Box& box : boxes) {
    const Sums s = boxSums(box, t);
    if (s.weight == 0) continue;
    palette.push_back({roundedMean(s.red, s.weight), roundedMean(s.green, s.weight),
                       roundedMean(s.blue, s.weight)});
  }
  return palette;
}

// ---- k-means rounds ---------------------------------------------------------

std::uint64_t squaredDistance(const Rgb& a, const Rgb& b) {
  const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  const int squared = r * r + g * g + bl * bl;
  return static_cast<std::uint64_t>(squared);
}

// One round's sums per entry over a share of the points.
using ClusterSums = std::vector<Point>;

void assignShare(const NearestColourMap& map, const std::vector<Point>& points, std::size_t first,
                 std::size_t end, ClusterSums& sums) {
  for (std::size_t i = first; i < end; ++i) {
    const Point& p = points[i];
    Point& cluster = sums[SearchNearest(map, p.mean.red, p.mean.green, p.mean.blue)];
    cluster.weight += p.weight;
    cluster.red += p.red;
    cluster.green += p.green;
    cluster.blue += p.blue;
  }
}

// The `count` points served worst by the map (pixels times squared
// distance), worst first, the lower point on ties; none served exactly.
std::vector<std::size_t> worstServed(const NearestColourMap& map, const std::vector<Point>& points,
                                     std::size_t count) {
  std::vector<std::pair<std::uint64_t, std::size_t>> errors;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const Rgb& entry = map.entries[SearchNearest(map, p.mean.red, p.mean.green, p.mean.blue)];
    const std::uint64_t error =
        static_cast<std::uint64_t>(p.weight) * squaredDistance(p.mean, entry);
    if (error > 0) errors.emplace_back(error, i);
  }
  const auto worse = [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  count = std::min(count, errors.size());
  std::partial_sort(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(count),
                    errors.end(), worse);
  std::vector<std::size_t> worst;
  for (std::size_t k = 0; k < count; ++k) worst.push_back(errors[k].second);
  return worst;
}

// One k-means round; returns false once it moved nothing.
bool refine(std::vector<Rgb>& palette, const std::vector<Point>& points,
            const std::vector<bool>& searched, int threads) {
  NearestColourMap map;
  BuildNearestColourMap(map, palette.data(), static_cast<int>(palette.size()), &searched);
  const std::size_t parts =
      std::clamp<std::size_t>(static_cast<std::size_t>(threads), 1, points.size());
  std::vector<ClusterSums> shares(parts, ClusterSums(palette.size()));
  const std::size_t share = (points.size() + parts - 1) / parts;
  platform::runInBands(parts, static_cast<int>(parts), [&](std::size_t first, std::size_t end) {
    for (std::size_t k = first; k < end; ++k) {
      assignShare(map, points, std::min(points.size(), k * share),
                  std::min(points.size(), (k + 1) * share), shares[k]);
    }
  });

  // Integer sums: the same totals in any order, so on any thread count.
  bool moved = false;
  std::vector<std::size_t> empty;
  for (std::size_t e = 0; e < palette.size(); ++e) {
    Point s;
    for (const ClusterSums& part : shares) {
      s.weight += part[e].weight;
      s.red += part[e].red;
      s.green += part[e].green;
      s.blue += part[e].blue;
    }
    if (s.weight == 0) {
      empty.push_back(e);
      continue;
    }
    const Rgb next{roundedMean(s.red, s.weight), roundedMean(s.green, s.weight),
                   roundedMean(s.blue, s.weight)};
    moved = moved || !(next == palette[e]);
    palette[e] = next;
  }
  // An entry no colour chose is worth more where the error is largest.
  if (empty.empty()) return moved;
  const std::vector<std::size_t> worst = worstServed(map, points, empty.size());
  for (std::size_t k = 0; k < worst.size(); ++k) {
    palette[empty[k]] = points[worst[k]].mean;
    moved = true;
  }
  return moved;
}

}  // namespace

std::vector<Rgb> BuildFinePalette(const ColourCounts& counts, const FinePaletteOptions& options) {
  const auto colours = static_cast<std::size_t>(std::clamp(options.colours, 1, kPaletteEntries));
  const Census census = takeCensus(counts, colours);
  if (census.distinct <= colours) return census.colours;

  std::vector<Rgb> palette = boxPalette(wuTables(counts, census), static_cast<int>(colours));
  const int bits = census.distinct <= options.most_points  ? 8
                   : census.groups7 <= options.most_points ? 7
                                                           : kCountCellBits;
  const std::vector<Point> points = gatherPoints(counts, census, bits);
  // Boxes that could not be cut further leave entries over: they start as
  // empty entries, which the first round places where the error is largest.
  while (palette.size() < colours) palette.push_back(palette.back());
  // The rounds search the points' colours alone: the other cells of the
  // map are never built.
  std::vector<bool> searched(kNearestCellCount);
  for (const Point& p : points)
    searched[static_cast<std::size_t>(NearestCellOf(p.mean.red, p.mean.green, p.mean.blue))] = true;
  for (int round = 0; round < options.refinements; ++round) {
    if (!refine(palette, points, searched, options.threads)) break;
  }
  return palette;
}

}  // namespace flc
