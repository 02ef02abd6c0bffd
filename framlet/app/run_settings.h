// Everything framlet knows about a run: filled by the argument scan and the
// script file, completed with defaults, then read by every later step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framlet/imaging/dither.h"
#include "framlet/imaging/tv_reduction.h"

namespace flc {

constexpr int kMaxTextItems = 10;

struct RunSettings {
  // Names are kept whole, however long; empty means not given.
  std::string output_name;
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
  std::uint8_t red_threshold = 0;
  std::uint8_t green_threshold = 0;
  std::uint8_t blue_threshold = 0;
  std::vector<std::string> text_items;  // at most kMaxTextItems
  TvSettings tv;                        // -v sets the type, a script everything
  // --best: the fine palette from every frame, each pixel to its nearest
  // entry, and FLC frames written whole where that is smaller.
  bool best = false;
  // --dither: how the frames are brought to the palette when they are remapped.
  DitherKind dither = DitherKind::kNone;
};

}  // namespace flc
