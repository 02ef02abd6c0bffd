// framlet's build: from the completed run settings and the input list to the
// finished animation.  It decides the animation's palette, visits the frames
// in animation order (one sampling pass first when the frames are quantized),
// brings each to the common palette, stamps the text items and hands it to
// the FLC writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flcbuild/flc/flc_writer.h"
#include "flcbuild/flc/gif_writer.h"
#include "flcbuild/front/input_list.h"
#include "flcbuild/front/run_settings.h"
#include "flcbuild/imaging/quantizer.h"

namespace flc {

constexpr std::size_t kRgbPaletteBytes = 768;

// The [BACKGROUND] image.  Once it has been remapped, `pixels` holds 8-bit
// indices of final_palette in its first width × height bytes.
struct Background {
  std::uint8_t* pixels = nullptr;  // tracked; width × height × 3 while true colour
  int width = 0;
  int height = 0;
  bool true_colour = false;
  bool remapped = false;
  std::uint8_t palette[kRgbPaletteBytes] = {};
};

// Everything one build keeps; RunBuild makes a fresh one.
struct PipelineState {
  int pass = 1;
  int frame_index = 0;
  bool ring_step = false;
  bool backward = false;
  int sampled = 0;
  int frames_written = 0;  // the writer reads it: 1 is the first frame

  int width = 0;  // of the first frame loaded, which every frame shares
  int height = 0;

  // Allocated at the first frame loaded, kept to the end of the run.
  std::uint8_t* current_frame = nullptr;
  std::uint8_t* previous_frame = nullptr;
  std::uint8_t* true_colour = nullptr;  // at the first true-colour frame
  std::uint8_t* encoder_buffer = nullptr;
  std::size_t encoder_buffer_size = 0;

  std::uint8_t frame_palette[kRgbPaletteBytes] = {};
  std::uint8_t final_palette[kRgbPaletteBytes] = {};
  // The first written frame's palette as loaded: the writer's TV reduction
  // changes final_palette in place, and later frames are compared with this.
  std::uint8_t first_palette[kRgbPaletteBytes] = {};

  Background background;
  ColourState colour;
  FlcWriter writer;
  GifWriter gif_writer;  // in place of the FLC when the output is named .gif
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
                         const std::uint8_t* background, int backgroundWidth,
                         int backgroundHeight, const std::uint8_t* palette,
                         const BackgroundThresholds& thresholds);

// Runs once the settings are complete: the start, the visit passes and the
// finish, which releases every tracked file and block.  Returns the exit
// status of a finished build (0); every failure on the way is fatal.
int RunBuild(RunSettings& settings, InputList& inputs);
int RunBuild(PipelineState& state, RunSettings& settings, InputList& inputs);

}  // namespace flc
