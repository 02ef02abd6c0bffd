// framlet's remapping of frames to the animation palette, one table lookup
// per pixel and no dithering: through the quantizer's cell table, or through
// the inverse map of a palette file.  Each writes width x height indices;
// `out` may be `pixels` itself (result i is stored only after source pixel i
// has been read, and never over a source byte still to be read).
#pragma once

#include <cstdint>

#include "framlet/imaging/quantizer.h"

namespace flc {

// True-colour sources: depth >= 32 is 4 bytes per pixel (fourth ignored),
// 24..31 is 3 bytes R, G, B; below 24 nothing is done.  Paletted sources
// are one byte per pixel into a 768-byte R, G, B palette.
// The cell-table pair needs a successful QuantizeColors.
//
// The true-colour pair can share the rows out among `threads` threads (the
// calling one among them); each result depends on its own source pixel
// alone, so the indices are the same on any count.  More than one thread
// needs `out` apart from `pixels`; an image too small to gain from it stays
// on the calling thread.
void RemapRGBImage(const ColourState& state, const std::uint8_t* pixels, int width, int height,
                   int depth, std::uint8_t* out, int threads = 1);
void RemapPalettedImage(const ColourState& state, const std::uint8_t* pixels, int width, int height,
                        const std::uint8_t* palette, std::uint8_t* out);
// The inverse-map pair needs a successful InvRGBMap.
void InvRemapRGBImage(const ColourState& state, const std::uint8_t* pixels, int width, int height,
                      int depth, std::uint8_t* out, int threads = 1);
void InvRemapPalettedImage(const ColourState& state, const std::uint8_t* pixels, int width,
                           int height, const std::uint8_t* palette, std::uint8_t* out);

}  // namespace flc
