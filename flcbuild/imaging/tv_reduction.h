// Making a palette safe for an NTSC or PAL signal: entries whose chroma or
// composite amplitude the signal cannot carry ("hot" entries) are turned
// black or moved to a nearby safe colour of the same hue.  Only the palette
// changes; pixel indices are never touched.
#pragma once

#include <cstdint>
#include <string>

#include "flcbuild/front/run_settings.h"

namespace flc {

// Fixed-point factor of the tables and limits.
constexpr int kTVScale = 8192;

// Everything the reduction keeps for a run: tables and limits built once,
// and the memory of the last corrected colour, which lasts between calls.
struct TVReduction {
  double matrix[3][3] = {};        // row 0 luminance, rows 1 and 2 chroma
  std::int32_t table[3][3][256] = {};
  std::uint8_t method = REDUCE_SAT;
  bool hot_black = false;
  double gamma = 1.0;
  double chroma_limit = 0.0;       // c, fraction of the full signal
  double composite_limit = 0.0;    // p, fraction of the full signal
  // 64-bit so that extreme limits cannot overflow the squares.
  std::int64_t hc2 = 0;
  std::int64_t hp = 0;
  std::uint8_t last_input[3] = {0, 0, 0};
  std::uint8_t last_output[3] = {0, 0, 0};
};

enum TVBuildResult : int { kTVBuilt = 0, kTVBadParameters = 1 };

// Returns kTVBadParameters (and builds nothing) for a pedestal of 100 or
// more or a gamma of 0 or less, where the formulas divide by zero or worse.
int BuildTVTables(TVReduction& tv, std::uint8_t tv_type, std::uint8_t method, bool hot_black,
                  double chroma_lim, double compos_lim, double pedestal, double gamma);

// Tests one entry (R, G, B) and corrects it in place; 1 when it was hot.
int FixTVColor(TVReduction& tv, std::uint8_t* entry);

// Puts each TV parameter's default in place unless the script gave it.
void ApplyTVDefaults(RunSettings& settings);

// What the writer prints before reducing: "Reducing colors for tv..." and
// the three-line report of the settings in use.
std::string TVReport(const RunSettings& settings);

}  // namespace flc
