// PNG photographs through libpng: every colour type and depth (grey,
// palette, 16-bit, interlaced), as upright 8-bit RGB.  16-bit channels are
// scaled to 8 bits with rounding; alpha, from an alpha channel or a tRNS
// chunk, is dropped over black.
#pragma once

#include <cstdint>
#include <span>

#include "valdor/engine/picture_result.h"
#include "valdor/engine/rgb_image.h"

namespace morph {

bool hasPngSignature(std::span<const std::uint8_t> bytes);

// Decodes `bytes` into `image`; `budgetBytes` bounds the memory the
// decoding takes.  A refusal leaves `image` empty.
PictureResult decodePng(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes,
                        RgbImage& image);

}  // namespace morph
