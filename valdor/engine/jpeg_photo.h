// JPEG photographs through libjpeg-turbo: baseline and progressive, colour
// and grey, CMYK and YCCK converted to RGB (an Adobe file's inverted inks
// included), and the EXIF orientation applied as viewers do.
#pragma once

#include <cstdint>
#include <span>

#include "valdor/engine/picture_result.h"
#include "valdor/engine/rgb_image.h"

namespace morph {

bool hasJpegSignature(std::span<const std::uint8_t> bytes);

// Decodes `bytes` into `image`; `budgetBytes` bounds the memory the decoding
// takes.  A file that ends early or whose coded data is broken is refused,
// not shown with its missing part in grey.  A refusal leaves `image` empty.
PictureResult decodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes,
                         RgbImage& image);

}  // namespace morph
