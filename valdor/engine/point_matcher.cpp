#include "valdor/engine/point_matcher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace morph {

namespace {

constexpr int kGridUnitsWide = 320;
constexpr int kGridUnitsHigh = 200;
constexpr int kLastX = kGridUnitsWide - 1;
constexpr int kLastY = kGridUnitsHigh - 1;
constexpr int kLast = kGridSide - 1;

// Three levels of the picture: 320 × 200, 160 × 100, 80 × 50.  The coarsest
// search, ±5 of its pixels, reaches ±20 picture pixels; each finer level only
// corrects what the one above could not see.
constexpr int kLevels = 3;
constexpr int kCoarseSearch = 5;
constexpr int kFineSearch = 2;
// 15 × 15 samples at every level: wide enough to hold texture, narrow enough
// that a smooth warp barely bends it.
constexpr int kPatchRadius = 11;
constexpr int kPatchSide = 2 * kPatchRadius + 1;
constexpr int kPatchSamples = kPatchSide * kPatchSide;

// A patch whose grey spread is near this (in grey levels) says little about
// where it is: its match weighs little against its neighbours.
constexpr double kTextureNoise = 4.0;
constexpr double kFlatSpread = 0.5;
// Weight of the neighbours' displacement against a point's own match (which
// weighs up to 1): larger at the coarse levels, where a wrong match costs most.
constexpr double kSmoothness[kLevels] = {0.04, 0.12, 0.25};
// A faint pull to where the point stood, so a flat region with no texture
// anywhere near it stays where it was.
constexpr double kStayWeight = 0.002;
constexpr int kSweeps = 60;
// A match this far (in the level's pixels) from what its neighbours agree on
// is taken for a wrong one and dropped.
constexpr double kOutlierDistance = 2.5;
constexpr int kFoldRepairs = 20;
constexpr int kRefineSteps = 6;
constexpr double kEqualScores = 1e-6;
// How far (in correlation) a peak must rise above its rivals to be fully trusted.
constexpr double kDistinctPeak = 0.005;
constexpr double kSettled = 0.01;  // pixels: a step this small ends the refinement

struct Vec {
  double x = 0;
  double y = 0;
};

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<float> value;

  float at(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return value[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)];
  }
  // Bilinear, the edge pixels repeated outside.
  float sample(double x, double y) const {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const auto ax = static_cast<float>(x - fx), ay = static_cast<float>(y - fy);
    const float top = at(ix, iy) + ax * (at(ix + 1, iy) - at(ix, iy));
    const float bottom = at(ix, iy + 1) + ax * (at(ix + 1, iy + 1) - at(ix, iy + 1));
    return top + ay * (bottom - top);
  }
};

GreyImage greyOf(const RgbImage& image) {
  GreyImage g{image.width, image.height,
              std::vector<float>(static_cast<std::size_t>(image.width) * image.height)};
  for (std::size_t i = 0; i < g.value.size(); ++i) {
    const std::uint8_t* p = image.rgb.data() + 3 * i;
    g.value[i] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  }
  return g;
}

GreyImage halved(const GreyImage& g) {
  GreyImage h{std::max(1, g.width / 2), std::max(1, g.height / 2), {}};
  h.value.resize(static_cast<std::size_t>(h.width) * h.height);
  for (int y = 0; y < h.height; ++y)
    for (int x = 0; x < h.width; ++x)
      h.value[static_cast<std::size_t>(y) * h.width + x] =
          0.25f * (g.at(2 * x, 2 * y) + g.at(2 * x + 1, 2 * y) + g.at(2 * x, 2 * y + 1) +
                   g.at(2 * x + 1, 2 * y + 1));
  return h;
}

// What a patch's texture tells about each direction: its gradients' second
// moments scaled so the best-known direction has 1.  Even texture knows both
// ways; a straight edge knows only across itself, not along.
struct Knowledge {
  double xx = 0;
  double xy = 0;
  double yy = 0;
};

struct Match {
  Vec position;  // in the level's pixels
  double confidence = 0;
  Knowledge knows;
};

Knowledge knowledgeOf(const std::array<float, kPatchSamples>& patch) {
  const auto at = [&patch](int r, int c) {
    return static_cast<double>(
        patch[static_cast<std::size_t>(r) * kPatchSide + static_cast<std::size_t>(c)]);
  };
  Knowledge k;
  for (int r = 1; r < kPatchSide - 1; ++r)
    for (int c = 1; c < kPatchSide - 1; ++c) {
      const double gx = 0.5 * (at(r, c + 1) - at(r, c - 1));
      const double gy = 0.5 * (at(r + 1, c) - at(r - 1, c));
      k.xx += gx * gx;
      k.xy += gx * gy;
      k.yy += gy * gy;
    }
  const double largest =
      0.5 * (k.xx + k.yy + std::sqrt((k.xx - k.yy) * (k.xx - k.yy) + 4 * k.xy * k.xy));
  if (largest <= 0) return {};
  return {k.xx / largest, k.xy / largest, k.yy / largest};
}

// The vertex of the parabola through three scores, as an offset from the middle.
double parabolaPeak(double before, double middle, double after) {
  const double curvature = before - 2 * middle + after;
  if (curvature >= 0) return 0;
  return std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
}

// The peak between pixels, by Gauss-Newton steps on the difference of the
// two patches, each brought to zero mean and the first one's spread: where the
// pictures agree exactly the step is exactly 0, which a parabola through the
// scores (lopsided wherever the texture is) does not give.  False when the
// steps do not settle within a pixel of the start.
bool refineBetweenPixels(const GreyImage& second, const std::array<float, kPatchSamples>& patch,
                         double patchSpread2, Vec& at) {
  const Vec start = at;
  std::array<double, kPatchSamples> q{}, gx{}, gy{};
  for (int step = 0; step < kRefineSteps; ++step) {
    double sum = 0;
    for (int r = 0; r < kPatchSide; ++r)
      for (int c = 0; c < kPatchSide; ++c) {
        const double x = at.x + c - kPatchRadius, y = at.y + r - kPatchRadius;
        const std::size_t k =
            static_cast<std::size_t>(r) * kPatchSide + static_cast<std::size_t>(c);
        q[k] = second.sample(x, y);
        gx[k] = 0.5 * (second.sample(x + 1, y) - second.sample(x - 1, y));
        gy[k] = 0.5 * (second.sample(x, y + 1) - second.sample(x, y - 1));
        sum += q[k];
      }
    const double mean = sum / kPatchSamples;
    double spread2 = 0;
    for (double& v : q) {
      v -= mean;
      spread2 += v * v;
    }
    if (spread2 < 1e-6) return false;
    const double gain = std::sqrt(patchSpread2 / spread2);
    double axx = 0, axy = 0, ayy = 0, bx = 0, by = 0;
    for (std::size_t k = 0; k < kPatchSamples; ++k) {
      const double ex = gain * gx[k], ey = gain * gy[k];
      const double residual = patch[k] - gain * q[k];
      axx += ex * ex;
      axy += ex * ey;
      ayy += ey * ey;
      bx += ex * residual;
      by += ey * residual;
    }
    const double det = axx * ayy - axy * axy;
    if (det <= 1e-9 * (axx + ayy) * (axx + ayy)) return false;
    const double dx = (ayy * bx - axy * by) / det, dy = (axx * by - axy * bx) / det;
    at.x += std::clamp(dx, -0.5, 0.5);
    at.y += std::clamp(dy, -0.5, 0.5);
    if (std::abs(at.x - start.x) > 1 || std::abs(at.y - start.y) > 1) return false;
    if (dx * dx + dy * dy < kSettled * kSettled) break;
  }
  return true;
}

// Where the neighbourhood of `left` in `first` shows best in `second`, within
// ±search of `guess`: normalised cross-correlation, the peak refined between
// pixels.  Every candidate lies a whole pixel from the guess, so the second
// picture is sampled once around it and the candidates read that block.
Match matchPoint(const GreyImage& first, const GreyImage& second, Vec left, Vec guess, int search) {
  std::array<float, kPatchSamples> patch{};
  double sum = 0;
  for (int r = 0; r < kPatchSide; ++r)
    for (int c = 0; c < kPatchSide; ++c) {
      patch[r * kPatchSide + c] =
          first.sample(left.x + c - kPatchRadius, left.y + r - kPatchRadius);
      sum += patch[r * kPatchSide + c];
    }
  const double mean = sum / kPatchSamples;
  double spread2 = 0;
  for (float& v : patch) {
    v = static_cast<float>(v - mean);
    spread2 += static_cast<double>(v) * v;
  }
  const double spread = std::sqrt(spread2 / kPatchSamples);
  if (spread < kFlatSpread) return {guess, 0, {}};

  const int reach = kPatchRadius + search;
  const int blockSide = 2 * reach + 1;
  std::vector<float> block(static_cast<std::size_t>(blockSide) * blockSide);
  for (int r = 0; r < blockSide; ++r)
    for (int c = 0; c < blockSide; ++c)
      block[static_cast<std::size_t>(r) * blockSide + c] =
          second.sample(guess.x + c - reach, guess.y + r - reach);

  const int side = 2 * search + 1;
  std::vector<double> score(static_cast<std::size_t>(side) * side, -1.0);
  int best = -1;
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      double sq = 0, sq2 = 0, spq = 0;
      for (int r = 0; r < kPatchSide; ++r) {
        const float* row = block.data() + static_cast<std::size_t>(j + r) * blockSide + i;
        const float* p = patch.data() + r * kPatchSide;
        for (int c = 0; c < kPatchSide; ++c) {
          sq += row[c];
          sq2 += static_cast<double>(row[c]) * row[c];
          spq += static_cast<double>(p[c]) * row[c];
        }
      }
      const double variance = sq2 - sq * sq / kPatchSamples;
      const double s = variance > 1e-6 ? spq / std::sqrt(spread2 * variance) : 0.0;
      score[static_cast<std::size_t>(j) * side + i] = s;
      // Of equal scores (a ramp, an edge) the one nearest the guess: no drift.
      const auto distance = [&](int k) {
        return (k % side - search) * (k % side - search) +
               (k / side - search) * (k / side - search);
      };
      const double bestScore = best < 0 ? -2.0 : score[static_cast<std::size_t>(best)];
      if (best < 0 || s > bestScore + kEqualScores ||
          (s > bestScore - kEqualScores && distance(j * side + i) < distance(best)))
        best = j * side + i;
    }
  }
  const int bi = best % side, bj = best / side;
  const auto at = [&](int i, int j) { return score[static_cast<std::size_t>(j) * side + i]; };
  const Vec whole{guess.x + bi - search, guess.y + bj - search};
  const bool inside = bi > 0 && bi < side - 1 && bj > 0 && bj < side - 1;
  Vec found = whole;
  if (!refineBetweenPixels(second, patch, spread2, found)) {
    found = whole;
    if (bi > 0 && bi < side - 1)
      found.x += parabolaPeak(at(bi - 1, bj), at(bi, bj), at(bi + 1, bj));
    if (bj > 0 && bj < side - 1)
      found.y += parabolaPeak(at(bi, bj - 1), at(bi, bj), at(bi, bj + 1));
  }
  const double peak = std::max(0.0, at(bi, bj));
  // A peak on the rim of the search may lie beyond it: trust it less.
  const double rim = inside ? 1.0 : 0.25;
  const double texture =
      spread2 / kPatchSamples / (spread2 / kPatchSamples + kTextureNoise * kTextureNoise);
  // A peak that stands out from the places two pixels away and more: a ramp
  // or a straight edge scores as well a little further on, and says little.
  double rival = -1.0;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i)
      if (std::max(std::abs(i - bi), std::abs(j - bj)) >= 2) rival = std::max(rival, at(i, j));
  const double standing = std::clamp((at(bi, bj) - rival) / kDistinctPeak, 0.0, 1.0);
  return {found, peak * texture * rim * standing, knowledgeOf(patch)};
}

// Which way point (i, j) may move: a border point along its border only, a
// corner not at all, as the editor lets a hand move it.
struct Freedom {
  bool x = false;
  bool y = false;
};

Freedom freedomOf(int index) {
  const int i = index / kGridSide, j = index % kGridSide;
  return {i > 0 && i<kLast, j> 0 && j < kLast};
}

using Points = std::array<Vec, kGridPoints>;

// The grid's neighbours of a point: up to four.
struct Neighbours {
  int count = 0;
  std::array<int, 4> index{};
};

std::array<Neighbours, kGridPoints> gridNeighbours() {
  std::array<Neighbours, kGridPoints> all{};
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      Neighbours& n = all[static_cast<std::size_t>(gridIndex(i, j))];
      if (i > 0) n.index[n.count++] = gridIndex(i - 1, j);
      if (i < kLast) n.index[n.count++] = gridIndex(i + 1, j);
      if (j > 0) n.index[n.count++] = gridIndex(i, j - 1);
      if (j < kLast) n.index[n.count++] = gridIndex(i, j + 1);
    }
  return all;
}

// The moves (from where each right point stood) kept smooth: each free
// coordinate minimises its match's pull (weighted by confidence), the gap to
// its neighbours' moves and a faint pull back to where it stood.  A point
// without texture thus moves with its neighbours instead of wandering, a grid
// the user shaped keeps that shape where the pictures say nothing, and a
// wrong match at a coarse level is outvoted again at the finer ones.
void smoothMoves(Points& right, const Points& start, const std::array<Match, kGridPoints>& matches,
                 const std::array<double, kGridPoints>& weight, double smoothness) {
  static const std::array<Neighbours, kGridPoints> neighbours = gridNeighbours();
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    for (int k = 0; k < kGridPoints; ++k) {
      const Freedom free = freedomOf(k);
      if (!free.x && !free.y) continue;
      const Neighbours& n = neighbours[static_cast<std::size_t>(k)];
      const auto ku = static_cast<std::size_t>(k);
      // The match pulls only in the directions its patch knows.
      const Knowledge& w = matches[ku].knows;
      const double c = weight[ku];
      const Vec m = matches[ku].position;
      const double around = kStayWeight + smoothness * n.count;
      const double axx = c * w.xx + around, axy = c * w.xy, ayy = c * w.yy + around;
      Vec pull{c * (w.xx * m.x + w.xy * m.y) + kStayWeight * start[ku].x,
               c * (w.xy * m.x + w.yy * m.y) + kStayWeight * start[ku].y};
      for (int e = 0; e < n.count; ++e) {
        const auto o = static_cast<std::size_t>(n.index[static_cast<std::size_t>(e)]);
        pull.x += smoothness * (right[o].x - start[o].x + start[ku].x);
        pull.y += smoothness * (right[o].y - start[o].y + start[ku].y);
      }
      if (free.x && free.y) {
        const double det = axx * ayy - axy * axy;
        right[ku] = {(ayy * pull.x - axy * pull.y) / det, (axx * pull.y - axy * pull.x) / det};
      } else if (free.x) {
        right[ku].x = (pull.x - axy * right[ku].y) / axx;
      } else {
        right[ku].y = (pull.y - axy * right[ku].x) / ayy;
      }
    }
  }
}

double cross(const GridPoint& o, const GridPoint& a, const GridPoint& b) {
  return static_cast<double>(a.x - o.x) * (b.y - o.y) -
         static_cast<double>(a.y - o.y) * (b.x - o.x);
}

// A cell is sound when it turns the way the lattice does at all four corners:
// convex, not folded over, not collapsed.
bool cellSound(const ControlGrid& g, int i, int j) {
  const GridPoint& a = g.points[static_cast<std::size_t>(gridIndex(i, j))];
  const GridPoint& b = g.points[static_cast<std::size_t>(gridIndex(i + 1, j))];
  const GridPoint& c = g.points[static_cast<std::size_t>(gridIndex(i + 1, j + 1))];
  const GridPoint& d = g.points[static_cast<std::size_t>(gridIndex(i, j + 1))];
  return cross(a, b, d) > 0 && cross(b, c, a) > 0 && cross(c, d, b) > 0 && cross(d, a, c) > 0;
}

GridPoint onScreen(Vec p) {
  return {
      static_cast<std::int16_t>(std::clamp(std::lround(p.x), 0L, long{kLastX}) + RIGHT_GRID_OFFSET),
      static_cast<std::int16_t>(std::clamp(std::lround(p.y), 0L, long{kLastY}))};
}

// Rounds the matched points into a grid in which every cell that was sound in
// `before` is still sound: the points of a cell that folds give back half of
// their move, again and again, and at last all of it.
ControlGrid withoutFolds(const Points& matched, const ControlGrid& before) {
  std::array<double, kGridPoints> share{};
  share.fill(1.0);
  Points start{};
  for (int k = 0; k < kGridPoints; ++k) {
    const GridPoint& p = before.points[static_cast<std::size_t>(k)];
    start[static_cast<std::size_t>(k)] = {static_cast<double>(p.x - RIGHT_GRID_OFFSET),
                                          static_cast<double>(p.y)};
  }
  std::array<bool, kGridCells * kGridCells> soundBefore{};
  for (int i = 0; i < kGridCells; ++i)
    for (int j = 0; j < kGridCells; ++j)
      soundBefore[static_cast<std::size_t>(i) * kGridCells + static_cast<std::size_t>(j)] =
          cellSound(before, i, j);
  ControlGrid out = before;
  for (int round = 0;; ++round) {
    for (int k = 0; k < kGridPoints; ++k) {
      const auto ku = static_cast<std::size_t>(k);
      const Freedom free = freedomOf(k);
      if (!free.x && !free.y) continue;
      const Vec p{start[ku].x + share[ku] * (matched[ku].x - start[ku].x),
                  start[ku].y + share[ku] * (matched[ku].y - start[ku].y)};
      const GridPoint moved = onScreen(p);
      out.points[ku] = {free.x ? moved.x : before.points[ku].x,
                        free.y ? moved.y : before.points[ku].y};
    }
    bool folded = false;
    for (int i = 0; i < kGridCells; ++i)
      for (int j = 0; j < kGridCells; ++j) {
        if (!soundBefore[static_cast<std::size_t>(i) * kGridCells + static_cast<std::size_t>(j)] ||
            cellSound(out, i, j))
          continue;
        folded = true;
        for (const int k :
             {gridIndex(i, j), gridIndex(i + 1, j), gridIndex(i + 1, j + 1), gridIndex(i, j + 1)})
          share[static_cast<std::size_t>(k)] =
              round < kFoldRepairs ? share[static_cast<std::size_t>(k)] / 2 : 0.0;
      }
    if (!folded) return out;
  }
}

}  // namespace

ControlGrid matchRightGrid(const GridPair& grids, const RgbImage& first, const RgbImage& second) {
  if (first.width != kGridUnitsWide || first.height != kGridUnitsHigh ||
      second.width != kGridUnitsWide || second.height != kGridUnitsHigh)
    return grids.right;
  std::array<GreyImage, kLevels> firstLevels{greyOf(first)};
  std::array<GreyImage, kLevels> secondLevels{greyOf(second)};
  for (int l = 1; l < kLevels; ++l) {
    firstLevels[static_cast<std::size_t>(l)] = halved(firstLevels[static_cast<std::size_t>(l - 1)]);
    secondLevels[static_cast<std::size_t>(l)] =
        halved(secondLevels[static_cast<std::size_t>(l - 1)]);
  }

  Points left{}, start{};
  for (int k = 0; k < kGridPoints; ++k) {
    const auto ku = static_cast<std::size_t>(k);
    left[ku] = {static_cast<double>(grids.left.points[ku].x),
                static_cast<double>(grids.left.points[ku].y)};
    start[ku] = {static_cast<double>(grids.right.points[ku].x - RIGHT_GRID_OFFSET),
                 static_cast<double>(grids.right.points[ku].y)};
  }
  Points right = start;
  for (int level = kLevels - 1; level >= 0; --level) {
    const auto lu = static_cast<std::size_t>(level);
    const double scale = 1 << level;
    // A picture pixel at level 0 is the centre of its level pixel: x / s + (1/s - 1) / 2.
    const double shift = (1.0 / scale - 1.0) / 2.0;
    const auto toLevel = [&](Vec p) { return Vec{p.x / scale + shift, p.y / scale + shift}; };
    const auto fromLevel = [&](Vec p) { return Vec{(p.x - shift) * scale, (p.y - shift) * scale}; };
    const int search = level == kLevels - 1 ? kCoarseSearch : kFineSearch;
    std::array<Match, kGridPoints> matches{};
    std::array<double, kGridPoints> weight{};
    for (int k = 0; k < kGridPoints; ++k) {
      const auto ku = static_cast<std::size_t>(k);
      const Freedom free = freedomOf(k);
      if (!free.x && !free.y) {
        matches[ku] = {right[ku], 0, {}};
        continue;
      }
      const Match m = matchPoint(firstLevels[lu], secondLevels[lu], toLevel(left[ku]),
                                 toLevel(right[ku]), search);
      matches[ku] = {fromLevel(m.position), m.confidence, m.knows};
      weight[ku] = m.confidence;
    }
    const double smoothness = kSmoothness[lu];
    Points smoothed = right;
    smoothMoves(smoothed, start, matches, weight, smoothness);
    // Matches far from what their neighbours agree on are dropped, then the
    // field is found again without them.
    bool dropped = false;
    for (int k = 0; k < kGridPoints; ++k) {
      const auto ku = static_cast<std::size_t>(k);
      const double dx = (matches[ku].position.x - smoothed[ku].x) / scale;
      const double dy = (matches[ku].position.y - smoothed[ku].y) / scale;
      const Knowledge& w = matches[ku].knows;
      const double known = w.xx * dx * dx + 2 * w.xy * dx * dy + w.yy * dy * dy;
      if (weight[ku] > 0 && known > kOutlierDistance * kOutlierDistance) {
        weight[ku] = 0;
        dropped = true;
      }
    }
    if (dropped) {
      smoothed = right;
      smoothMoves(smoothed, start, matches, weight, smoothness);
    }
    for (int k = 0; k < kGridPoints; ++k) {
      const auto ku = static_cast<std::size_t>(k);
      right[ku] = {std::clamp(smoothed[ku].x, 0.0, double{kLastX}),
                   std::clamp(smoothed[ku].y, 0.0, double{kLastY})};
    }
  }
  return withoutFolds(right, grids.right);
}

}  // namespace morph
