// The screens that open a run: the usage text, the memory check, the title
// screen and the language screen, with the three fonts they draw in.  Each
// returns the exit code the program must end with when it cannot go on (0
// when it can), so the run can be driven whole inside a test.
#pragma once

#include <cstdint>
#include <string_view>

#include "valdor/shell/bitmap_font.h"
#include "valdor/shell/shell_state.h"

namespace morph {

constexpr std::uint32_t kMinimumStoreKb = 600;

struct ShellFonts {
  BitmapFont italics;
  BitmapFont thin;
  BitmapFont bigserif;
};

// Text as every screen here draws it: cells of 10 × 14.
void drawScreenText(ShellState& shell, const BitmapFont& font, int x, int y, std::string_view text,
                    std::uint8_t fg, std::uint8_t bg = 0, std::uint8_t bold = 0);

// "fnt\italics.fnt", "fnt\thin.fnt", "fnt\bigserif.fnt", in that order.
int loadShellFonts(ShellFonts& fonts);

void showUsage();
// The usage lines alone, on a screen left as it is: the --help answer.
void writeUsageText();
// 0 when the store offers one free block of 600 KB, else 1 after its message.
int checkExtendedMemory();

// Title in both languages, a wait for Enter, the editing mode set again.
int showTitleScreen(ShellState& shell, const ShellFonts& fonts);

// The language of the user's locale: French when the first of LC_ALL,
// LC_MESSAGES and LANG that is set begins with "fr", else English.
std::uint8_t languageFromLocale();

// French preselected; a click on a language line moves the X, a click on OK
// or a key ends the screen.  The key is taken out of the queue, so the Enter
// that answers this screen cannot also start the calculation; a closed window
// ends the screen too.  The pointer handler is removed and the editing mode
// set again.  With no window (and no script) there is no screen to see: the
// language comes from the locale.
int chooseLanguage(ShellState& shell, const ShellFonts& fonts, std::uint8_t& language);
// The screen and its loop alone, the screen left as the user last saw it.
int runLanguageScreen(ShellState& shell, const ShellFonts& fonts, std::uint8_t& language);

}  // namespace morph
