// A font file of any content and texts, cells and places of any size: the
// drawing stays inside the display memory.  The pointer is drawn and restored
// at the same hostile places.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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
  const std::string_view text(reinterpret_cast<const char*>(data), size < 24 ? size : 24);
  morph::drawText(*shell, font, width, height, x, y, text, fg, bg, bold);
  shell->pointer.hidden = 0;
  morph::drawPointer(*shell, x, y);
  morph::hidePointer(*shell);
  return 0;
}
