// The three 8 × 16 bitmap fonts of the graphic screens and the text drawing
// that uses them.  Character codes are those of code page 437.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "valdor/shell/shell_state.h"

namespace morph {

constexpr int kGlyphBytes = 16;
constexpr int kFontBytes = 256 * kGlyphBytes;  // 4096
constexpr int kMaxTextLength = 255;            // a length that fits one byte

// Glyph c is bytes 16c .. 16c + 15, top row first, bit 7 the leftmost pixel.
struct BitmapFont {
  std::array<std::uint8_t, kFontBytes> glyphs{};
};

enum class FontResult { kLoaded, kNotFound, kTooShort };

// Reads `name` (a DOS-style name) from the current folder, or else from the
// installed data folder, so an installed valdor runs from anywhere.
FontResult readFontFile(const std::string& name, BitmapFont& font);

// The start-up's load: 0, or after "Font <name> not found" the exit code 1 the
// program must end with; a short file is the read-past-the-end stop (100).
int tryLoadFont(const std::string& name, BitmapFont& font);

// Cell k of the text covers x + kW + 1 .. x + kW + W by y .. y + H - 1, every
// pixel painted: ink in `fg`, the rest in `bg`.  Bit b of a row lands at
// x + kW + W - b; bold also inks the pixel left of every ink pixel.
void drawText(ShellState& shell, const BitmapFont& font, std::uint8_t cellWidth,
              std::uint8_t cellHeight, std::int16_t x, std::int16_t y, std::string_view text,
              std::uint8_t fg, std::uint8_t bg, std::uint8_t bold);

// Text typed by the user (a file name, UTF-8) in the fonts' code page 437:
// ASCII as it is, every other character with a glyph there as that glyph
// ("photé" is "phot" and 130), anything else, a byte that is not UTF-8
// included, as "?".  One byte per character, so cells count characters.
std::string toCodePage437(std::string_view utf8);

}  // namespace morph
