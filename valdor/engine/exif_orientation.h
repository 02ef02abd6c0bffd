// The orientation a camera records in a picture's EXIF data instead of
// turning the pixels: viewers apply it, so valdor does too, and a phone's
// portrait photograph comes out standing.
#pragma once

#include <cstdint>
#include <span>

#include "valdor/engine/rgb_image.h"

namespace morph {

constexpr int kUprightOrientation = 1;

// The orientation tag (1..8) of an APP1 payload ("Exif\0\0" and a TIFF
// structure); 1 when there is none or it cannot be read.
int exifOrientation(std::span<const std::uint8_t> app1Payload);

// The same from the TIFF structure alone, as a PNG's eXIf chunk holds it.
int tiffOrientation(std::span<const std::uint8_t> tiff);

// Turns `image` so it shows as the tag says it should: 2 mirrored, 3 half a
// turn, 4 flipped, 5 transposed, 6 a quarter turn clockwise, 7 transversed,
// 8 a quarter turn anticlockwise.
void applyOrientation(RgbImage& image, int orientation);

}  // namespace morph
