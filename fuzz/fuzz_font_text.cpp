// A font file of any content and texts, cells and places of any size: the
// drawing stays inside the display memory.  The pointer is drawn and restored
// at the same hostile places.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/engine_signals.h"
#include "valdor/shell/bitmap_font.h"
#include "valdor/shell/mouse_pointer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kParams = 9;
  if (size < kParams) return 0;
  static morph::ShellState* shell = [] {
    auto* s = new morph::ShellState;
    morph::makeHeadlessForTests(*s);
    return s;
  }();
  const auto x = static_cast<std::int16_t>(data[0] | data[1] << 8);
  const auto y = static_cast<std::int16_t>(data[2] | data[3] << 8);
  const std::uint8_t width = data[4], height = data[5], fg = data[6], bg = data[7], bold = data[8];
  data += kParams;
  size -= kParams;
  morph::BitmapFont font;
  const std::size_t fontBytes = size < font.glyphs.size() ? size : font.glyphs.size();
  std::memcpy(font.glyphs.data(), data, fontBytes);
  // Cells of any size, but no more characters than about kPixelBudget
  // pixels hold: 24 cells of 255 x 255 are 1.5 million pixels, a run of
  // 50 inputs a second spent on the same clipped pixels.
  constexpr std::size_t kMaxText = 24;
  constexpr std::size_t kPixelBudget = 1 << 14;
  const std::size_t cellPixels = static_cast<std::size_t>(width) * height;
  const std::size_t fits = cellPixels > kPixelBudget ? 1 : kPixelBudget / (cellPixels | 1);
  const std::size_t length = std::min({size, kMaxText, fits});
  const std::string_view text(reinterpret_cast<const char*>(data), length);
  morph::drawText(*shell, font, width, height, x, y, text, fg, bg, bold);
  shell->pointer.hidden = 0;
  morph::drawPointer(*shell, x, y);
  morph::hidePointer(*shell);
  return 0;
}
