// framlet's built-in overlay font: the VGA 8 x 16 text-mode glyphs in code
// page 437 order, indexed by byte value, one byte per row from the top, the
// most significant bit the leftmost pixel.  The table is generated.
#pragma once

#include <cstdint>

namespace flc {

constexpr int kFontGlyphs = 256;
constexpr int kFontGlyphWidth = 8;
constexpr int kFontGlyphHeight = 16;

extern const std::uint8_t kBuiltinFont[kFontGlyphs * kFontGlyphHeight];

}  // namespace flc
