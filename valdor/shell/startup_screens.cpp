/*
 * Draws the opening screens and settles the language. The title screen waits for Enter; the
 * language screen starts the mouse, then polls pointer, window and keyboard until one of them ends
 * it. With neither a window nor a script, the locale answers instead. A nonzero code from loading
 * a font or starting the pointer is passed straight up to the caller, and the fonts must be loaded
 * before a screen is drawn.
 */
#include "valdor/shell/startup_screens.h"

#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/memstore.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/grid_editor.h"
#include "valdor/shell/mouse_pointer.h"

namespace morph {

namespace {

constexpr std::int16_t kLogoX = 220;
constexpr std::int16_t kLogoY = 20;
constexpr std::int16_t kMarkX = 215;
constexpr int kMarkBaseY = 130;  // the X of language n stands at 130 + 30 n
constexpr int kLanguageRowStep = 30;
constexpr int kRowHeight = 13;  // a clickable line is y .. y + 13
constexpr int kOkRowY = 300;

const std::string kRule(63, '-');

constexpr std::uint8_t kCell = 10;
constexpr std::uint8_t kCellHeight = 14;

// What the title and the language screens share at the top.
void drawHeading(ShellState& shell, const ShellFonts& fonts) {
  setPalette(shell, buildEditingPalette());
  drawLogo(shell, kLogoX, kLogoY);
  drawScreenText(shell, fonts.italics, 30, 35, "KORVA Presents", 15);
  drawScreenText(shell, fonts.bigserif, 420, 35, "Version 3.0", 1);
  drawScreenText(shell, fonts.bigserif, 0, 100, kRule, 4);
}

// Language 1 gives 130 + 30 = 160 and language 2 gives 190, the heights at which runLanguageScreen
// writes its two choices.
std::int16_t markY(std::uint8_t language) {
  return static_cast<std::int16_t>(kMarkBaseY + kLanguageRowStep * language);
}

void drawMark(ShellState& shell, const ShellFonts& fonts, std::uint8_t language) {
  drawScreenText(shell, fonts.bigserif, kMarkX, markY(language), "X", 14, 0, 1);
}

void moveMark(ShellState& shell, const ShellFonts& fonts, std::uint8_t& language,
              std::uint8_t chosen) {
  // The arrow comes off first, or its saved pixels would later put parts of the old mark back.
  hidePointer(shell);
  drawScreenText(shell, fonts.thin, kMarkX, markY(language), "X", 0, 0, 1);
  // markY works from `language`, so the old place must be dealt with before this assignment and
  // the new mark drawn after it.
  language = chosen;
  drawMark(shell, fonts, language);
  showPointer(shell);
}

// Both ends count: the row at 160 takes y from 160 to 173, well short of the next one at 190.
bool inRow(int y, int top) { return y >= top && y <= top + kRowHeight; }

// Held down on the row, or a tap that was pressed on it.
bool clickedOnRow(ShellState& shell, int top) {
  // Asking uses up a tap, so callers first check that the pointer is in the row. A held button
  // counts wherever it went down; a tap must also have been pressed in this row.
  const LeftClick click = leftClick(shell);
  return click.down || (click.tapped && inRow(click.pressY, top));
}

}  // namespace

void drawScreenText(ShellState& shell, const BitmapFont& font, int x, int y, std::string_view text,
                    std::uint8_t fg, std::uint8_t bg, std::uint8_t bold) {
  drawText(shell, font, kCell, kCellHeight, static_cast<std::int16_t>(x),
           static_cast<std::int16_t>(y), text, fg, bg, bold);
}

int loadShellFonts(ShellFonts& fonts) {
  // The first font that fails ends the loading, and its code is returned.
  if (const int code = tryLoadFont("fnt\\italics.fnt", fonts.italics)) return code;
  if (const int code = tryLoadFont("fnt\\thin.fnt", fonts.thin)) return code;
  return tryLoadFont("fnt\\bigserif.fnt", fonts.bigserif);
}

void showUsage() {
  platform::clearTextScreen();
  writeUsageText();
}

void writeUsageText() {
  platform::writeTextLine("VALDOR v3.0");
  platform::writeTextLine("");
  platform::writeTextLine("Usage : VALDOR image1 image2 nb_images save_file [grille_file]");
  platform::writeTextLine("");
  platform::writeTextLine("ex : VALDOR tga\\photo1 tga\\photo2 15 anim\\save gri\\grille");
  platform::writeTextLine("");
}

int checkExtendedMemory() {
  if (!platform::storeDetect()) {
    platform::writeErrorLine("Driver XMS not present, use EMM386.SYS");
    return 1;
  }
  if (platform::storeLargestFreeKb() < kMinimumStoreKb) {
    platform::writeErrorLine("Not enough XMS memory");
    return 1;
  }
  return 0;
}

int showTitleScreen(ShellState& shell, const ShellFonts& fonts) {
  drawHeading(shell, fonts);
  drawScreenText(shell, fonts.bigserif, 0, 242, kRule, 1);
  drawScreenText(shell, fonts.bigserif, 0, 385, kRule, 4);
  drawScreenText(shell, fonts.bigserif, 50, 130,
                 "Ceci est la version III du logiciel de Morphing Valdor", 14);
  drawScreenText(shell, fonts.bigserif, 50, 270,
                 "This is the version III of the Morphing software Valdor", 14);
  platform::presentDisplay(shell.display, true);
  // No language has been chosen yet, so the locale picks the wording.
  announceKeyWait(shell, languageFromLocale() == kFrench
                             ? "valdor : appuyez sur Entree pour continuer"
                             : "valdor: press Enter to go on");
  waitForEnter(shell);
  return tryChooseEditingMode(shell, kEnglish);
}

int runLanguageScreen(ShellState& shell, const ShellFonts& fonts, std::uint8_t& language) {
  drawHeading(shell, fonts);
  drawScreenText(shell, fonts.bigserif, 0, 385, kRule, 4);
  // Code page 437: 0x87 is the c with a cedilla.
  drawScreenText(shell, fonts.bigserif, 200, 160,
                 "[  ] Version Fran\x87"
                 "aise",
                 15);
  drawScreenText(shell, fonts.bigserif, 200, 190, "[  ] English Version", 15);
  drawScreenText(shell, fonts.bigserif, 300, kOkRowY, "OK", 13);
  // `language` still holds the caller's value here and only words the error message; the default
  // choice is set further down.
  if (const int code = tryStartPointer(shell, language)) return code;
  int x = 0, y = 0;
  pointerPosition(shell, x, y);
  // Starting the mouse leaves the pointer marked as shown, and showPointer acts only on a hidden
  // one, so the first arrow has to be drawn here.
  drawPointer(shell, x, y);
  showPointer(shell);
  language = kFrench;
  drawMark(shell, fonts, language);

  bool ok = false;
  for (;;) {
    pointerPosition(shell, x, y);
    // The rows alone decide; x is not looked at.
    if (inRow(y, markY(kFrench)) && clickedOnRow(shell, markY(kFrench))) {
      moveMark(shell, fonts, language, kFrench);
    } else if (inRow(y, markY(kEnglish)) && clickedOnRow(shell, markY(kEnglish))) {
      moveMark(shell, fonts, language, kEnglish);
    } else if (inRow(y, kOkRowY) && clickedOnRow(shell, kOkRowY)) {
      ok = true;
    }
    // Closing the window, like OK or any key, keeps the language marked at that moment and still
    // returns 0.
    if (ok || shell.display.window.closeRequested) break;
    if (keyPressed(shell)) {
      readWholeKey(shell);
      break;
    }
    restWhenIdle(shell);
  }
  return 0;
}

std::uint8_t languageFromLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=C gives
    // English even when LANG is fr_FR.
    if (!value || !*value) continue;
    return value[0] == 'f' && value[1] == 'r' ? kFrench : kEnglish;
  }
  return kEnglish;
}

int chooseLanguage(ShellState& shell, const ShellFonts& fonts, std::uint8_t& language) {
  if (!platform::windowIsOpen(shell.display) && shell.display.script.empty()) {
    language = languageFromLocale();
    return tryChooseEditingMode(shell, language);
  }
  // A failed start returns before the movement handler is installed, so there is nothing to remove
  // on this path.
  if (const int code = runLanguageScreen(shell, fonts, language)) return code;
  // Left installed, the handler would go on drawing the arrow after this screen is over.
  removePointerHandler(shell);
  return tryChooseEditingMode(shell, language);
}

}  // namespace morph
