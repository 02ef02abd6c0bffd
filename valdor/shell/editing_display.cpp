/*
 * Chooses the editing screen's mode, builds the palettes and draws pixels, photographs and the
 * logo into the display's memory. tryChooseEditingMode runs before any editing-screen drawing and
 * records the mode that worked. Drawing goes through displayAddress and a range check, so a stray
 * coordinate can't write outside the memory. Photographs and the logo are stored as indices from
 * 128 to 191, which show as greys only under the palette of buildEditingPalette.
 */
#include "valdor/shell/editing_display.h"

#include <vector>

#include "platform/console.h"
#include "valdor/engine/photo_store.h"
#include "valdor/shell/exit_screen.h"
#include "valdor/shell/logo.h"

namespace morph {

namespace {

// The sixteen colours of the text screens, as the card's text palette has them.
constexpr std::uint8_t kTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

struct ModeMessages {
  const char* noVesa;
  // For 640 × 400, then 640 × 480: what failed, and what happens next.
  const char* failed[2][2];
};

constexpr ModeMessages kFrenchMessages = {
    "DRIVER VESA NON TROUVE",
    {{"MODE 640 x 400 256 COULEURS NON SUPPORTE",
      "PRESSEZ UNE TOUCHE POUR ESSAYER LE MODE 640 x 480 256 COULEURS"},
     {"MODE 640 x 480 256 COULEURS NON SUPPORTE",
      "ALLEZ EN ENFER OU BIEN ACHETEZ UNE CARTE VIDEO STANDARD !"}},
};
constexpr ModeMessages kEnglishMessages = {
    "VESA DRIVER NOT FOUND",
    {{"MODE 640 x 400 256 COLORS NOT SUPPORTED", "PRESS ANY KEY TO TRY 640 x 480 256 COLORS MODE"},
     {"MODE 640 x 480 256 COLORS NOT SUPPORTED", "GO TO HELL OR BUY A STANDARD VIDEO CARD !"}},
};

// The position here also selects the pair of messages in ModeMessages::failed, so the two orders
// must match.
constexpr std::uint16_t kModesInTurn[2] = {kMode640x400, kMode640x480};

const ModeMessages& messagesFor(std::uint8_t language) {
  return language == kFrench ? kFrenchMessages : kEnglishMessages;
}

// 32 bits, so that a 16-bit y of -1 is an address below the memory, not a wrap.
std::int32_t displayAddress(int x, int y) { return y * platform::kEditingWidth + x; }

bool inVideoMemory(std::int32_t address) {
  return address >= 0 && address < platform::kVideoMemoryBytes;
}

}  // namespace

Palette buildEditingPalette() {
  Palette p{};
  for (int n = 0; n < 256; ++n) {
    // Channels run from 0 to 63. White is the default, and entries 16 to 63 keep it because no
    // branch below takes them.
    std::uint8_t r = 63, g = 63, b = 63;
    if (n < 16) {
      r = kTextColours[n][0];
      g = kTextColours[n][1];
      b = kTextColours[n][2];
    } else if (n >= 64 && n < 128) {
      r = g = 0;
      b = static_cast<std::uint8_t>(n - 64);
    } else if (n >= 128 && n < 192) {
      // Grey 40 is entry 168; XOR 0xC0 gives 104, which the branch above makes blue 40. Moving
      // either ramp breaks that pairing for XOR drawing.
      r = g = b = static_cast<std::uint8_t>(n - 128);
    } else if (n >= 192) {
      r = g = 0;
      b = static_cast<std::uint8_t>(n - 192);
    }
    p[3 * n] = r;
    p[3 * n + 1] = g;
    p[3 * n + 2] = b;
  }
  return p;
}

Palette buildGreyPalette() {
  Palette p{};
  // Dividing by 4 fits a byte into the 0 to 63 range of a channel: 255 becomes 63, and four
  // neighbouring values share each grey.
  for (int n = 0; n < 256; ++n)
    p[3 * n] = p[3 * n + 1] = p[3 * n + 2] = static_cast<std::uint8_t>(n / 4);
  return p;
}

void setPalette(ShellState& shell, const Palette& palette) {
  platform::loadPalette(shell.display, palette.data());
}

void putPixel(ShellState& shell, std::int16_t x, std::int16_t y, std::uint8_t index) {
  const std::int32_t address = displayAddress(x, y);
  if (inVideoMemory(address)) shell.display.videoMemory[address] = index;
}

// XORing the same value a second time restores the pixel, so a shape is erased by drawing it
// again. A pixel hit twice within one drawing therefore vanishes.
void xorPixel(ShellState& shell, std::int16_t x, std::int16_t y, std::uint8_t value) {
  const std::int32_t address = displayAddress(x, y);
  if (inVideoMemory(address)) shell.display.videoMemory[address] ^= value;
}

std::uint8_t pixelAt(const ShellState& shell, int x, int y) {
  const std::int32_t address = displayAddress(x, y);
  return inVideoMemory(address) ? shell.display.videoMemory[address] : 0;
}

bool screenDrawn(const ShellState& shell) {
  return shell.display.drawUnseen || platform::windowIsOpen(shell.display);
}

void showPhoto(ShellState& shell, std::int16_t x0, std::int16_t y0, platform::StoreHandle photo) {
  if (!screenDrawn(shell)) return;
  // Read in place: a move per pixel cost more than the drawing, and a copy
  // of the block one more 188 KB buffer to fault in.
  std::uint32_t blockBytes = 0;
  const std::uint8_t* block = platform::storeBlockData(photo, &blockBytes);
  std::vector<std::uint8_t> copy;
  if (!block || blockBytes < static_cast<std::uint32_t>(kPhotoFileSize)) {
    // No photograph's block: the move stops the run as it always did.
    copy.resize(3 * kPhotoWidth * kPhotoHeight);
    std::uint32_t source = kTgaHeaderSize;
    readStore(copy.data(), 0, static_cast<std::uint32_t>(copy.size()), source, photo);
  }
  // A filled copy means the block could not be used in place. The copy already starts at the first
  // pixel, while the block still has its header in front.
  const std::uint8_t* bgr = copy.empty() ? block + kTgaHeaderSize : copy.data();
  for (int i = 0; i < kPhotoHeight; ++i) {
    for (int j = 0; j < kPhotoWidth; ++j, bgr += 3) {
      // TGA stores blue, green, red, hence the reversed indices. The weights add up to 100, so
      // grey stays within 255: R 200, G 100, B 50 gives 124, and the pixel becomes 128 + 31 = 159.
      const int grey = (30 * bgr[2] + 59 * bgr[1] + 11 * bgr[0]) / 100;
      putPixel(shell, static_cast<std::int16_t>(x0 + j), static_cast<std::int16_t>(y0 + i),
               static_cast<std::uint8_t>(128 + grey / 4));
    }
  }
}

void drawLogo(ShellState& shell, std::int16_t x, std::int16_t y) {
  if (!screenDrawn(shell)) return;
  for (int r = 0; r < kLogoRows; ++r) {
    // k starts at 1, so column x itself is left alone, as in the text cells of drawText.
    for (int k = 1; k <= kLogoColumns; ++k) {
      putPixel(shell, static_cast<std::int16_t>(x + k), static_cast<std::int16_t>(y + r),
               static_cast<std::uint8_t>(128 + kLogoPixels[r][k - 1] / 4));
    }
  }
}

void setTextMode(ShellState& shell) { platform::setTextScreen(shell.display); }

void setCalcMode(ShellState& shell) { platform::setCalcScreen(shell.display); }

// The memory still belongs to the display in `shell`; the caller must not free the pointer.
std::uint8_t* calcPixels(ShellState& shell) { return shell.display.calcMemory.data(); }

int tryChooseEditingMode(ShellState& shell, std::uint8_t language) {
  const ModeMessages& text = messagesFor(language);
  if (!shell.display.vesaPresent) {
    // Without VESA no mode is tried and there is no wait or exit screen: one message, then exit
    // code 1.
    if (shell.display.mode != platform::ScreenMode::kText) setTextMode(shell);
    platform::writeErrorLine(text.noVesa);
    return 1;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (platform::setEditingScreen(shell.display, kModesInTurn[attempt])) {
      shell.displayMode = kModesInTurn[attempt];
      return 0;
    }
    // Back to text before writing, since the messages belong on the text screen. The wait follows
    // the second failure too, so its message can be read before the exit screen clears it.
    setTextMode(shell);
    platform::writeErrorLine(text.failed[attempt][0]);
    platform::writeErrorLine(text.failed[attempt][1]);
    waitForEnter(shell);
  }
  // No calculation has run, so the time reported is zero.
  showExitScreen(0.0);
  return 1;
}

}  // namespace morph
