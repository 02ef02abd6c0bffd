// framlet's build: from the completed run settings and the input list to the
// finished animation.  It decides the animation's palette, visits the frames
// in animation order (one sampling pass first when the frames are quantized),
// brings each to the common palette, stamps the text items and hands it to
// the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framlet/app/colour_count_thread.h"
#include "framlet/app/colour_scans.h"
#include "framlet/app/input_list.h"
#include "framlet/app/run_settings.h"
#include "framlet/core/palette.h"
#include "framlet/core/tracked.h"
#include "framlet/imaging/colour_counts.h"
#include "framlet/imaging/dither.h"
#include "framlet/imaging/nearest_colour_map.h"
#include "framlet/imaging/quantizer.h"
#include "framlet/imaging/text_overlay.h"
#include "framlet/imaging/tv_reduction.h"
#include "framlet/writers/animation_writer.h"

namespace flc {

// The [BACKGROUND] image.  Once it has been remapped, `pixels` holds 8-bit
// indices of the final palette in its first width × height bytes.
struct Background {
  TrackedBuffer pixels;  // width × height × 3 while true colour
  int width = 0;
  int height = 0;
  bool true_colour = false;
  bool remapped = false;
  Palette palette;
};

// --best and --dither: the exact histogram while --best scans the frames,
// then the map (and the dithering) every frame is brought to the palette with.
struct NearestRemap {
  std::unique_ptr<ColourCounts> counts;
  std::unique_ptr<ColourCountThread> counting;  // adding to `counts` while the frames are scanned
  NearestColourMap map;
  DitherPlan dither;
  bool ready = false;  // the map is built: frames are remapped through it
};

// Everything one build changes as it goes; RunBuild makes a fresh one.  The
// settings stay as completed.
struct PipelineState {
  // Starts as the -k switch or QUANTIZE; a palette file, all-TGA names or a
  // true-colour frame turn it on.
  bool quantize = false;
  int pass = 1;
  int frame_index = 0;
  bool ring_step = false;
  bool backward = false;
  int sampled = 0;
  int frames_written = 0;    // the writer reads it: 1 is the first frame
  int last_frame_index = 0;  // the last input's: the end of the animation, or its turn

  // Threads that share a true-colour frame's remapping, the calling one
  // among them; 0 is one per hardware thread.  The output is the same on
  // any count.
  int worker_threads = 0;
  // With threads to spare, a sampling pass scans on threads of its own once
  // it has this many pixels to scan: below it, starting them and grouping
  // the frames for them costs what they save.  Only a test sets it lower.
  std::uint64_t pixels_worth_scan_threads = 4'000'000;

  int width = 0;  // of the first frame loaded, which every frame shares
  int height = 0;

  // Allocated at the first frame loaded, kept to the end of the run.
  TrackedBuffer current_frame;
  TrackedBuffer previous_frame;
  TrackedBuffer true_colour;  // at the first true-colour frame
  TrackedBuffer encoder_buffer;

  Palette frame_palette;
  // The animation's palette: TV-reduced once before the first frame is
  // written, and what every later step draws and saves with.
  Palette final_palette;
  // Entries of final_palette that frames may use: what the quantizer made
  // (fewer than asked for when the frames hold fewer colours), else all.
  int colours_used = kPaletteEntries;
  // Without quantizing, every frame is compared with the first frame's
  // palette as it was loaded, before any TV reduction.
  Palette first_frame_palette;

  // The text items, each read and parsed once at the start.
  std::vector<std::vector<TextItem>> text_items;

  Background background;
  ColourState colour;
  NearestRemap nearest;
  // The sampling pass's scans of frames loaded ahead, while it runs.
  std::unique_ptr<ColourScans> scans;
  TVReduction tv;
  AnimationWriter writer;  // its format chosen from the output's name at the start
};

// Thresholds of the background's transparency: a frame pixel whose palette
// entry has red <= red, green <= green and blue <= blue shows the background.
struct BackgroundThresholds {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// Over the overlap of the two images, both anchored at the top left, every
// transparent frame pixel takes the background pixel at the same place.
// `background` holds indices of `palette`, rows `backgroundWidth` apart.
void CompositeBackground(std::uint8_t* frame, int frameWidth, int frameHeight,
                         const std::uint8_t* background, int backgroundWidth, int backgroundHeight,
                         const Palette& palette, const BackgroundThresholds& thresholds);

// Runs once the settings are complete: the start, the visit passes and the
// finish, which releases every tracked file and block.  Returns the exit
// status of a finished build (0); every failure on the way is a fatal stop.
int RunBuild(const RunSettings& settings, const InputList& inputs);
int RunBuild(PipelineState& state, const RunSettings& settings, const InputList& inputs);

}  // namespace flc
