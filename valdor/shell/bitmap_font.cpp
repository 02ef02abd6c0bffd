#include "valdor/shell/bitmap_font.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/files.h"
#include "valdor/engine/runtime_stop.h"
#include "valdor/shell/editing_display.h"

namespace morph {

namespace {

std::FILE* openFont(const std::string& name) {
  int error = 0;
  if (std::FILE* here = platform::openForReading(name, error)) return here;
  for (const std::string& folder : platform::installedDataFolders()) {
    const std::string installed = folder + "/" + platform::hostPath(name);
    if (std::FILE* there = std::fopen(installed.c_str(), "rb")) return there;
  }
  return nullptr;
}

// A row of a glyph; rows past the table (cells taller than 16 near code 255)
// read as empty instead of past the end of the font.
unsigned glyphRow(const BitmapFont& font, unsigned code, int row) {
  const unsigned index = kGlyphBytes * code + static_cast<unsigned>(row);
  return index < font.glyphs.size() ? font.glyphs[index] : 0u;
}

}  // namespace

FontResult readFontFile(const std::string& name, BitmapFont& font) {
  std::FILE* file = openFont(name);
  if (!file) return FontResult::kNotFound;
  const std::size_t got = std::fread(font.glyphs.data(), 1, font.glyphs.size(), file);
  std::fclose(file);
  return got == font.glyphs.size() ? FontResult::kLoaded : FontResult::kTooShort;
}

int tryLoadFont(const std::string& name, BitmapFont& font) {
  switch (readFontFile(name, font)) {
    case FontResult::kLoaded:
      break;
    case FontResult::kNotFound:
      platform::clearTextScreen();
      platform::writeErrorLine("Font " + name + " not found");
      return 1;
    case FontResult::kTooShort:
      runtimeStop(platform::kDosReadPastEnd, name, FileUse::kReading);
  }
  return 0;
}

void drawText(ShellState& shell, const BitmapFont& font, std::uint8_t cellWidth,
              std::uint8_t cellHeight, std::int16_t x, std::int16_t y, std::string_view text,
              std::uint8_t fg, std::uint8_t bg, std::uint8_t bold) {
  if (text.size() > kMaxTextLength) text = text.substr(0, kMaxTextLength);
  for (std::size_t k = 0; k < text.size(); ++k) {
    const unsigned code = static_cast<unsigned char>(text[k]);
    // 16-bit screen coordinates: a string running off the screen wraps as they do.
    const auto xk = static_cast<std::int16_t>(x + static_cast<int>(k) * cellWidth);
    for (int r = 0; r < cellHeight; ++r) {
      unsigned bits = glyphRow(font, code, r);
      if (bold == 1) bits |= bits << 1;
      const auto py = static_cast<std::int16_t>(y + r);
      for (int b = 0; b < cellWidth; ++b) {
        const bool ink = b < 16 && ((bits >> b) & 1u) != 0;
        putPixel(shell, static_cast<std::int16_t>(xk + cellWidth - b), py, ink ? fg : bg);
      }
    }
  }
}

}  // namespace morph
