/*
 * Loads bitmap fonts from disk, converts UTF-8 text to code page 437 and paints it pixel by pixel
 * on the editing screen. User text has to pass through toCodePage437 first, because drawText takes
 * each byte as a glyph number. tryLoadFont turns the result of readFontFile into the start-up's
 * message and exit code. Drawing reads the font through glyphRow and writes through putPixel, so
 * both ends are range-checked.
 */
#include "valdor/shell/bitmap_font.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/files.h"
#include "valdor/engine/runtime_stop.h"
#include "valdor/shell/editing_display.h"

namespace morph {

namespace {

// The current folder wins over the installed folders, which are tried in the order given. The
// caller closes the file that is returned.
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
  // At most 4096 bytes are read, so a longer file loads and its tail is ignored. A short one has
  // already overwritten the start of `font` when kTooShort is returned.
  const std::size_t got = std::fread(font.glyphs.data(), 1, font.glyphs.size(), file);
  std::fclose(file);
  return got == font.glyphs.size() ? FontResult::kLoaded : FontResult::kTooShort;
}

namespace {

constexpr unsigned kFirstUpperCode = 128;
constexpr char kNoGlyph = '?';

// The character of code page 437's codes 128 .. 255, in code order.
constexpr char32_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The next character of `text` from `at`, or -1 (one byte used) for a byte
// that does not start a well-formed, shortest-form UTF-8 sequence.
long nextCodePoint(std::string_view text, std::size_t& at) {
  // `at` moves past the lead byte before any check, so a failure uses up exactly one byte and the
  // caller's loop always advances.
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int more = 0;
  long value = 0;
  // The least value that needs this many bytes; it rejects overlong forms such as C0 80, which
  // would decode to 0.
  long smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    return -1;
  }
  std::size_t next = at;
  for (int k = 0; k < more; ++k, ++next) {
    if (next >= text.size() || (static_cast<unsigned char>(text[next]) & 0xC0) != 0x80) return -1;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9, e
    // acute.
    value = (value << 6) | (static_cast<unsigned char>(text[next]) & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  at = next;
  return value;
}

}  // namespace

std::string toCodePage437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const long c = nextCodePoint(utf8, at);
    if (c >= 0 && c < static_cast<long>(kFirstUpperCode)) {
      out += static_cast<char>(c);
      continue;
    }
    char glyph = kNoGlyph;
    // 0xE9 sits at index 2 of the table, so it becomes 130. The -1 of a bad byte turns into
    // 0xFFFFFFFF in the comparison, matches no entry and leaves the question mark.
    for (unsigned k = 0; k < 128; ++k) {
      if (kUpperHalf[k] != static_cast<char32_t>(c)) continue;
      glyph = static_cast<char>(kFirstUpperCode + k);
      break;
    }
    out += glyph;
  }
  return out;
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
  if (!screenDrawn(shell)) return;
  if (text.size() > kMaxTextLength) text = text.substr(0, kMaxTextLength);
  for (std::size_t k = 0; k < text.size(); ++k) {
    // Through unsigned char, since codes from 128 up would be negative where char is signed and
    // index far outside the font.
    const unsigned code = static_cast<unsigned char>(text[k]);
    // 16-bit screen coordinates: a string running off the screen wraps as they do.
    const auto xk = static_cast<std::int16_t>(x + static_cast<int>(k) * cellWidth);
    for (int r = 0; r < cellHeight; ++r) {
      unsigned bits = glyphRow(font, code, r);
      // A higher bit lies further left, so the shift thickens each stroke to the left. Bit 7 may
      // move into bit 8, which shows only in cells wider than 8.
      if (bold == 1) bits |= bits << 1;
      const auto py = static_cast<std::int16_t>(y + r);
      for (int b = 0; b < cellWidth; ++b) {
        // Cells wider than the glyph get background on their left. The test on b comes first
        // because shifting by the full width of `bits` or more is undefined, and cellWidth may be
        // as large as 255.
        const bool ink = b < 16 && ((bits >> b) & 1u) != 0;
        putPixel(shell, static_cast<std::int16_t>(xk + cellWidth - b), py, ink ? fg : bg);
      }
    }
  }
}

}  // namespace morph
