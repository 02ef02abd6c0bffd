// Everything framlet knows about a run: filled by the argument scan and the
// script file, completed with defaults, then read by every later step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flc {

constexpr int kMaxTextItems = 10;

enum TvType : std::uint8_t { TV_NONE = 0, TV_NTSC = 1, TV_PAL = 2 };
enum TvMethod : std::uint8_t { REDUCE_SAT = 1, REDUCE_LUM = 2 };

struct RunSettings {
  // Names are kept whole, however long; empty means not given.
  std::string output_flc;
  std::string input_palette;
  std::string output_palette;
  std::string script_file;
  std::string background_file;

  bool quiet = false;
  bool ping = false;
  bool quantize = false;
  std::int32_t colors = 0;           // becomes 256
  std::int32_t delay = 0;            // milliseconds, becomes 60
  std::int32_t sample_palettes = 0;  // percent, becomes 10
  std::uint8_t tv_type = TV_NONE;
  std::uint8_t red_threshold = 0;
  std::uint8_t green_threshold = 0;
  std::uint8_t blue_threshold = 0;
  std::vector<std::string> text_items;  // at most kMaxTextItems

  // TV parameters: only a script sets them; the FLC writer puts defaults in
  // place for those whose flag is still false.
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

}  // namespace flc
