// Making a palette safe for an NTSC or PAL signal: entries whose chroma or
// composite amplitude the signal cannot carry ("hot" entries) are turned
// black or moved to a nearby safe colour of the same hue.  Only the palette
// changes; pixel indices are never touched.
#pragma once

#include <cstdint>
#include <string>

#include "framlet/core/palette.h"

namespace flc {

enum TvType : std::uint8_t { TV_NONE = 0, TV_NTSC = 1, TV_PAL = 2 };
enum TvMethod : std::uint8_t { REDUCE_SAT = 1, REDUCE_LUM = 2 };

// The TV parameters of a run.  Only a script sets the parameters after the
// type; WithTvDefaults fills in those whose flag is still false.
struct TvSettings {
  std::uint8_t type = TV_NONE;
  std::uint8_t method = 0;
  bool hot_black = false;
  double pedestal = 0.0;
  double gamma = 0.0;
  double chroma_lim = 0.0;
  double compos_lim = 0.0;
  bool method_given = false;
  bool hot_black_given = false;
  bool pedestal_given = false;
  bool gamma_given = false;
  bool chroma_lim_given = false;
  bool compos_lim_given = false;
};

// Fixed-point factor of the tables and limits.
constexpr int kTVScale = 8192;

// Everything the reduction keeps for a run: tables and limits built once,
// and the memory of the last corrected colour, which lasts between calls.
struct TVReduction {
  double matrix[3][3] = {};  // row 0 luminance, rows 1 and 2 chroma
  std::int32_t table[3][3][256] = {};
  std::uint8_t method = REDUCE_SAT;
  bool hot_black = false;
  double gamma = 1.0;
  double chroma_limit = 0.0;     // c, fraction of the full signal
  double composite_limit = 0.0;  // p, fraction of the full signal
  // 64-bit so that extreme limits cannot overflow the squares.
  std::int64_t hc2 = 0;
  std::int64_t hp = 0;
  std::uint8_t last_input[3] = {0, 0, 0};
  std::uint8_t last_output[3] = {0, 0, 0};
};

enum class TvBuildResult { kBuilt, kBadParameters };

// Returns kBadParameters (and builds nothing) for a pedestal of 100 or
// more or a gamma of 0 or less, where the formulas divide by zero or worse.
TvBuildResult BuildTVTables(TVReduction& tv, std::uint8_t tv_type, std::uint8_t method,
                            bool hot_black, double chroma_lim, double compos_lim, double pedestal,
                            double gamma);

// Tests one entry (R, G, B) and corrects it in place; 1 when it was hot.
int FixTVColor(TVReduction& tv, std::uint8_t* entry);

// `settings` with each TV parameter's default in place unless the script gave it.
TvSettings WithTvDefaults(TvSettings settings);

// What the run prints before reducing: "Reducing colors for tv..." and the
// three-line report of the settings in use (their defaults filled in).
std::string TVReport(const TvSettings& settings);

// Builds the tables of `settings` (defaults filled in) and corrects every
// entry of `palette` in place; nothing changes when the parameters are bad.
TvBuildResult ReducePaletteForTv(TVReduction& tv, const TvSettings& settings, Palette& palette);

}  // namespace flc
