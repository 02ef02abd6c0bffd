// The displays as the morph program uses them: the choice of the editing mode
// with its fall-back messages, single pixels plain and XOR, the two palettes,
// the photographs and the logo in grey, and the text and calculation modes.
#pragma once

#include <array>
#include <cstdint>

#include "platform/memstore.h"
#include "valdor/shell/shell_state.h"

namespace morph {

constexpr std::uint16_t kMode640x400 = 256;
constexpr std::uint16_t kMode640x480 = 257;

using Palette = std::array<std::uint8_t, 768>;

// Entries 0..15 text colours, 16..63 white, 64..127 and 192..255 blue ramps,
// 128..191 the grey ramp: grey XOR 0xC0 is the blue of the same brightness.
Palette buildEditingPalette();
// Entry n is n div 4 in all three channels.
Palette buildGreyPalette();
void setPalette(ShellState& shell, const Palette& palette);

// (x, y) is display address 640·y + x; an address outside the display
// memory is dropped rather than written somewhere else.
void putPixel(ShellState& shell, std::int16_t x, std::int16_t y, std::uint8_t index);
void xorPixel(ShellState& shell, std::int16_t x, std::int16_t y, std::uint8_t value);
// The byte at (x, y), 0 outside the display memory.
std::uint8_t pixelAt(const ShellState& shell, int x, int y);

// Whether drawing on the editing screen is worth doing: a window shows it,
// or the display keeps its unseen screens drawn (see Display::drawUnseen).
bool screenDrawn(const ShellState& shell);

// The photograph held in `photo` (its TGA file byte for byte) in grey at
// (x0, y0): 128 + (30 R + 59 G + 11 B) div 100 div 4, first file row on top.
void showPhoto(ShellState& shell, std::int16_t x0, std::int16_t y0, platform::StoreHandle photo);
// The 192 × 27 logo at x + 1 .. x + 192, y .. y + 26.
void drawLogo(ShellState& shell, std::int16_t x, std::int16_t y);

void setTextMode(ShellState& shell);
// 320 × 200 with 256 colours, pixel (x, y) at byte 320·y + x of calcPixels.
void setCalcMode(ShellState& shell);
std::uint8_t* calcPixels(ShellState& shell);

// Sets 640 × 400, else (after its messages and a wait for Enter) 640 × 480,
// and records the mode in shell.displayMode.  Returns 0 then; otherwise the
// messages have been shown (and the exit screen where it belongs) and the
// result is the exit code the program must end with.
int tryChooseEditingMode(ShellState& shell, std::uint8_t language);

}  // namespace morph
