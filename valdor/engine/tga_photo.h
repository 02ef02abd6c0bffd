// TGA photographs of every kind people have: colour-mapped (types 1 and 9),
// true colour (2 and 10) and grey (3 and 11), at 8, 15, 16, 24 or 32 bits,
// the identification field skipped and the origin bits honoured, so the
// picture comes out upright as every viewer shows it.
#pragma once

#include <cstdint>
#include <span>

#include "valdor/engine/picture_result.h"
#include "valdor/engine/rgb_image.h"
#include "valdor/engine/tga_format.h"

namespace morph {

// Whether `bytes` start like a TGA header valdor reads (a known image type
// and a colour-map type of 0 or 1): TGA has no signature.
bool looksLikeTga(std::span<const std::uint8_t> bytes);

// The layout valdor has always read as it is stored: uncompressed 24-bit
// true colour of 320 × 200 without a colour map.
bool isStoredLayoutTga(std::span<const std::uint8_t> bytes);

// Decodes `bytes` into `image`; `budgetBytes` bounds the pixels' memory.
// A grey picture becomes grey RGB; alpha (a 32-bit file that says it has 8
// bits of it) is dropped over black.
PictureResult decodeTga(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes,
                        RgbImage& image);

}  // namespace morph
