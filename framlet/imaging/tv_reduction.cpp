/*
 * Lowers the colours of a palette that would exceed a television signal's chroma or composite
 * limits. Settings pass through WithTvDefaults, then BuildTVTables turns them into per-channel
 * integer tables and limits held in a TVReduction, and FixTVColor tests and rewrites one
 * three-byte entry at a time in place. ReducePaletteForTv runs the last two steps over a whole
 * palette. The tables must be built before an entry is tested, and the same TVReduction also
 * remembers the last reduced colour.
 */
#include "framlet/imaging/tv_reduction.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace flc {

namespace {

constexpr double kMaxChannel = 255.0;
constexpr double kFullSignal = 100.0;  // IRE units
constexpr double kRoundAddend = 0.5;

// Row 0 gives brightness, rows 1 and 2 the two chroma components. The chroma rows sum to about 0,
// so equal channels give almost no chroma.
constexpr double kNtscMatrix[3][3] = {
    {0.2989, 0.5866, 0.1144},
    {0.5959, -0.2741, -0.3218},
    {0.2113, -0.5227, 0.3113},
};
constexpr double kPalMatrix[3][3] = {
    {0.2989, 0.5866, 0.1144},
    {-0.1473, -0.2891, 0.4364},
    {0.6149, -0.5145, -0.1004},
};

constexpr std::uint8_t kDefaultMethod = REDUCE_SAT;
constexpr double kDefaultChromaLim = 50.0;
constexpr double kDefaultComposLim = 110.0;
constexpr double kNtscPedestal = 7.5;
constexpr double kPalPedestal = 0.0;
constexpr double kNtscGamma = 2.2;
constexpr double kPalGamma = 2.8;

// Length of the "Reducing colors for tv..." prefix in TVReport, so the later lines align with the
// text after it.
constexpr int kReportIndent = 25;

// x + 0.5 truncated toward zero, as the limits are rounded; saturated so that
// absurd limits from a script give an extreme limit instead of undefined
// behaviour.
std::int64_t roundLimit(double x) {
  const double v = x * kTVScale + kRoundAddend;
  constexpr double kBound = 2147483647.0;
  if (!(v > -kBound)) return std::isnan(v) ? 0 : -static_cast<std::int64_t>(kBound);
  if (v > kBound) return static_cast<std::int64_t>(kBound);
  return static_cast<std::int64_t>(v);
}

// Settings outside the formulas' range would push a channel through a
// negative power or past white; the factor stays a fraction (NaN gives 0).
double clampFactor(double factor) {
  if (!(factor > 0.0)) return 0.0;
  return factor > 1.0 ? 1.0 : factor;
}

// Rounds a 0 to 1 level to a byte: 0.5 gives 127.5 + 0.5 = 128. The range tests come before the
// cast because converting an out-of-range double is undefined; NaN gives 0.
std::uint8_t encodeChannel(double x) {
  const double v = x * kMaxChannel + kRoundAddend;
  if (!(v > 0.0)) return 0;
  if (v >= kMaxChannel) return 255;
  return static_cast<std::uint8_t>(v);
}

// Scaling the gamma-encoded signal by s scales both fy and fc by s, and on the linear rgb that
// equals a factor of s to the power gamma. With the NTSC defaults pure red has fc near 0.632, so s
// is 0.5405 / 0.632 = 0.855, the factor is about 0.708 and 255 becomes 181.
void reduceLuminance(const TVReduction& tv, const double rgb[3], double fy, double fc,
                     std::uint8_t* entry) {
  double s = tv.chroma_limit / fc;
  const double u = tv.composite_limit / (fy + fc);
  if (u < s) s = u;
  s = std::pow(clampFactor(s), tv.gamma);
  for (int k = 0; k < 3; ++k) entry[k] = encodeChannel(s * rgb[k]);
}

void reduceSaturation(const TVReduction& tv, const double rgb[3], double fy, double fc,
                      std::uint8_t* entry) {
  double t = tv.chroma_limit / fc;
  const double u = (tv.composite_limit - fy) / fc;
  if (u < t) t = u;
  t = clampFactor(t);
  double corrected[3];
  for (int k = 0; k < 3; ++k) corrected[k] = std::pow(rgb[k], 1.0 / tv.gamma);
  const double y = tv.matrix[0][0] * corrected[0] + tv.matrix[0][1] * corrected[1] +
                   tv.matrix[0][2] * corrected[2];
  for (int k = 0; k < 3; ++k) {
    entry[k] = encodeChannel(std::pow((corrected[k] - y) * t + y, tv.gamma));
  }
}

// The first call only measures; the second writes, its terminator landing on the string's own.
// Both argument lists must stay identical and match the format, where each %*s takes a width and
// an empty string.
std::string formatReport(const char* format, const char* type, const char* method, const char* hot,
                         const TvSettings& s) {
  const int length =
      std::snprintf(nullptr, 0, format, type, method, hot, kReportIndent, "", s.chroma_lim,
                    s.compos_lim, kReportIndent, "", s.pedestal, s.gamma);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, type, method, hot, kReportIndent, "",
                s.chroma_lim, s.compos_lim, kReportIndent, "", s.pedestal, s.gamma);
  return text;
}

}  // namespace

// A refusal returns before anything in tv is written. The tests keep the divisor 100 - pedestal
// above 0 and 1 / gamma finite in sign and meaning.
TvBuildResult BuildTVTables(TVReduction& tv, std::uint8_t tv_type, std::uint8_t method,
                            bool hot_black, double chroma_lim, double compos_lim, double pedestal,
                            double gamma) {
  // Negated tests so that NaN is refused as well.
  if (!(pedestal < kFullSignal) || !(gamma > 0.0)) return TvBuildResult::kBadParameters;

  std::memcpy(tv.matrix, tv_type == TV_NTSC ? kNtscMatrix : kPalMatrix, sizeof tv.matrix);
  tv.method = method;
  tv.hot_black = hot_black;
  tv.gamma = gamma;

  for (int v = 0; v < 256; ++v) {
    const double f = kTVScale * std::pow(v / kMaxChannel, 1.0 / gamma);
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        // Truncation toward zero, not rounding, for negative products too.
        tv.table[row][column][v] =
            static_cast<std::int32_t>(f * tv.matrix[row][column] + kRoundAddend);
      }
    }
  }

  // Limits become fractions of the span above the pedestal: the NTSC defaults give 50 / 92.5 =
  // 0.541 and 102.5 / 92.5 = 1.108.
  tv.chroma_limit = chroma_lim / (kFullSignal - pedestal);
  tv.composite_limit = (compos_lim - pedestal) / (kFullSignal - pedestal);
  const std::int64_t hc = roundLimit(tv.chroma_limit);
  // roundLimit's bound keeps this square below 2 to the 62, so it fits 64 bits.
  tv.hc2 = hc * hc;
  tv.hp = roundLimit(tv.composite_limit);
  return TvBuildResult::kBuilt;
}

// Returns 0 with the entry untouched, or 1 after blacking or reducing it.
int FixTVColor(TVReduction& tv, std::uint8_t* entry) {
  const std::uint8_t r = entry[0], g = entry[1], b = entry[2];
  const auto sum = [&](int row) {
    return tv.table[row][0][r] + tv.table[row][1][g] + tv.table[row][2][b];
  };
  const std::int32_t y = sum(0), i = sum(1), q = sum(2);
  const std::int64_t c2 = std::int64_t{i} * i + std::int64_t{q} * q;
  const std::int64_t headroom = tv.hp - y;
  // Comparing squares saves a square root for entries that pass. Zero chroma passes both tests, so
  // fc is above 0 where the reducers divide by it.
  if (c2 <= tv.hc2 && c2 <= headroom * headroom) return 0;

  if (tv.hot_black) {
    entry[0] = entry[1] = entry[2] = 0;
    return 1;
  }
  if (std::memcmp(entry, tv.last_input, 3) == 0) {
    std::memcpy(entry, tv.last_output, 3);
    return 1;
  }

  const double fy = static_cast<double>(y) / kTVScale;
  const double fi = static_cast<double>(i) / kTVScale;
  const double fq = static_cast<double>(q) / kTVScale;
  const double fc = std::sqrt(fi * fi + fq * fq);
  const double rgb[3] = {r / kMaxChannel, g / kMaxChannel, b / kMaxChannel};
  // The reducers overwrite entry, so the input must be saved first.
  std::memcpy(tv.last_input, entry, 3);
  if (tv.method == REDUCE_LUM) {
    reduceLuminance(tv, rgb, fy, fc, entry);
  } else {
    reduceSaturation(tv, rgb, fy, fc, entry);
  }
  std::memcpy(tv.last_output, entry, 3);
  return 1;
}

TvSettings WithTvDefaults(TvSettings s) {
  const bool ntsc = s.type == TV_NTSC;
  if (!s.method_given) s.method = kDefaultMethod;
  if (!s.hot_black_given) s.hot_black = false;
  if (!s.chroma_lim_given) s.chroma_lim = kDefaultChromaLim;
  if (!s.compos_lim_given) s.compos_lim = kDefaultComposLim;
  if (!s.pedestal_given) s.pedestal = ntsc ? kNtscPedestal : kPalPedestal;
  if (!s.gamma_given) s.gamma = ntsc ? kNtscGamma : kPalGamma;
  return s;
}

std::string TVReport(const TvSettings& s) {
  static constexpr char kFormat[] =
      "type=%s, method=reduce %s, hot=%s\n%*schroma_lim=%.2f, compos_lim=%.2f\n"
      "%*spedestal=%.2f, gamma=%.2f\n";
  return "Reducing colors for tv..." + formatReport(kFormat, s.type == TV_NTSC ? "NTSC" : "PAL",
                                                    s.method == REDUCE_SAT ? "sat" : "lum",
                                                    s.hot_black ? "black" : "safe", s);
}

TvBuildResult ReducePaletteForTv(TVReduction& tv, const TvSettings& s, Palette& palette) {
  const TvBuildResult result = BuildTVTables(tv, s.type, s.method, s.hot_black, s.chroma_lim,
                                             s.compos_lim, s.pedestal, s.gamma);
  if (result != TvBuildResult::kBuilt) return result;
  std::uint8_t* bytes = palette.bytes();
  for (std::size_t at = 0; at < kPaletteBytes; at += 3) FixTVColor(tv, bytes + at);
  return TvBuildResult::kBuilt;
}

}  // namespace flc
