/*
 * Draws the information panel and its quality and output-mode items, and changes the caller's
 * settings when an item is switched. Labels and positions come from one text table per language,
 * and the state stays in the caller's variables, passed by reference. drawInfoPanel comes first
 * and resets the quality; later changes redraw just the item concerned. selectOutputMode and
 * toggleQuality hide the pointer around their drawing, while the other functions leave that to the
 * caller.
 */
#include "valdor/shell/controls.h"

#include "platform/clock.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/mouse_pointer.h"

namespace morph {

namespace {

constexpr std::int16_t kQualityX = 450;
constexpr std::int16_t kQualityY = 230;
constexpr int kOutputItemBaseY = 280;  // item m at 280 + 20 m
constexpr std::uint8_t kItemBackground = 128;
// These three are in the editing palette's grey ramp, where index 128 + v has brightness v of 63:
// 191 is full white, 160 is 32 and the background 128 is black.
constexpr std::uint8_t kSelectedColour = 191;
constexpr std::uint8_t kUnselectedColour = 160;

// Texts in code page 437 (0x82 is e acute), French first.
struct PanelTexts {
  const char* initialPhoto;
  const char* finalPhoto;
  const char* frameCount;
  const char* saveTo;
  const char* startHint;
  const char* quality[2];  // normal, high
  const char* exitItem;
  const char* outputItem[2];  // mode 2, mode 3
  // Pixel columns where the values start, just after the labels: the French save label is 24
  // characters of 10 pixels from x = 10, hence 250. A changed label needs its column changed too.
  int valueX;
  int saveValueX;
  int hintX;
};

// The last label is split after \x82 because a hex escape takes in every hex digit that follows,
// and the d of "diaire" is one.
constexpr PanelTexts kFrenchTexts = {
    "Photo initiale  : ",
    "Photo finale    : ",
    "Nombre d'images : ",
    "Fichier de sauvegarde : ",
    "< Appuyer sur une touche pour lancer les calculs >",
    {"Qualit\x82 Normale", "Haute Qualit\x82"},
    "SORTIE",
    {"Fichiers TGA",
     "Image interm\x82"
     "diaire TGA"},
    190,
    250,
    70,
};

constexpr PanelTexts kEnglishTexts = {
    "Initial photo    : ",
    "Final photo      : ",
    "Number of frames : ",
    "Save to file     : ",
    "< Press any key to start Valdor calculation >",
    {"Normal Quality", "High Quality"},
    "EXIT",
    {"TGA files", "TGA intermediary file"},
    200,
    200,
    90,
};

constexpr int kCellWidth = 10;
constexpr char kCutMark = '\xAE';  // code page 437's left guillemet

// A value ends one blank cell before the control on its row, so no text runs
// under a control or into its label, and a click on a value never reaches
// one.  Names are the user's, in UTF-8; the fonts draw code page 437.
void drawValue(ShellState& shell, const ShellFonts& fonts, int x, int y, int end,
               const std::string& value) {
  // In French the second photo's name starts at 190 and must end before 400: 21 cells fit, less
  // one blank, so 20. A value that runs to the screen edge has no control to avoid and keeps all
  // its cells.
  int cells = (end - x) / kCellWidth;
  if (end < platform::kEditingWidth) --cells;
  // Converted before it is cut, so that one byte is one cell and the cut can't split a UTF-8
  // character.
  drawScreenText(shell, fonts.italics, x, y, fitToCells(toCodePage437(value), cells), 14);
}

const PanelTexts& textsFor(std::uint8_t language) {
  return language == kFrench ? kFrenchTexts : kEnglishTexts;
}

void drawQuality(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                 std::uint8_t highQuality, std::uint8_t colour) {
  drawScreenText(shell, fonts.thin, kQualityX, kQualityY,
                 textsFor(language).quality[highQuality == 1 ? 1 : 0], colour, 0, 1);
}

}  // namespace

std::string fitToCells(const std::string& text, int cells) {
  if (cells <= 0) return {};
  // One cell goes to the mark: "landscape1.tga" in 8 cells keeps its last 7 characters, "pe1.tga".
  // With a single cell only the mark remains.
  if (static_cast<int>(text.size()) <= cells) return text;
  // The end of a name is the part that tells one from another (save1, save2).
  return kCutMark + text.substr(text.size() - static_cast<std::size_t>(cells - 1));
}

void drawInfoPanel(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                   const PanelFacts& facts, std::uint8_t& highQuality) {
  const PanelTexts& t = textsFor(language);
  drawScreenText(shell, fonts.bigserif, 10, 300, t.initialPhoto, 2);
  drawValue(shell, fonts, t.valueX, 300, platform::kEditingWidth, facts.firstPhotoName);
  drawScreenText(shell, fonts.bigserif, 10, 320, t.finalPhoto, 2);
  drawValue(shell, fonts, t.valueX, 320, kOutputItemX, facts.secondPhotoName);
  drawScreenText(shell, fonts.bigserif, 10, 340, t.frameCount, 2);
  drawValue(shell, fonts, t.valueX, 340, kOutputItemX, std::to_string(facts.frameCount));
  drawScreenText(shell, fonts.bigserif, 10, 360, t.saveTo, 2);
  drawValue(shell, fonts, t.saveValueX, 360, kExitItemX, facts.saveName);
  drawScreenText(shell, fonts.italics, t.hintX, 385, t.startHint, 4);
  drawQuality(shell, fonts, language, 0, 15);
  // Set together with the drawing of the normal text, so that the flag and the screen agree;
  // toggleQuality relies on it to blank the right text.
  highQuality = 0;
  drawScreenText(shell, fonts.bigserif, kExitItemX, 360, t.exitItem, 15);
  drawScreenText(shell, fonts.bigserif, 450, 280, "DESTINATION : ", 15);
  drawOutputItem(shell, fonts, language, kOutputFrames, false);
  drawOutputItem(shell, fonts, language, kOutputIntermediate, false);
}

void drawOutputItem(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                    std::uint8_t mode, bool selected) {
  const char* label = textsFor(language).outputItem[mode == kOutputIntermediate ? 1 : 0];
  drawScreenText(shell, selected ? fonts.bigserif : fonts.thin, kOutputItemX,
                 kOutputItemBaseY + 20 * mode, label,
                 selected ? kSelectedColour : kUnselectedColour, kItemBackground, 1);
}

void selectOutputMode(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                      std::uint8_t& outputMode, std::uint8_t mode) {
  hidePointer(shell);
  // The old item has to be redrawn before outputMode is overwritten, as that value tells which row
  // to reset.
  drawOutputItem(shell, fonts, language, outputMode, false);
  outputMode = mode;
  drawOutputItem(shell, fonts, language, mode, true);
  showPointer(shell);
}

void redrawQuality(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                   std::uint8_t from, std::uint8_t to) {
  // Blanking draws the old text in colour 0. Drawing over it would not do: "Normal Quality" has 14
  // characters and "High Quality" 12, so two old cells would stay visible.
  drawQuality(shell, fonts, language, from, 0);
  drawQuality(shell, fonts, language, to, 15);
}

void toggleQuality(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                   std::uint8_t& highQuality) {
  hidePointer(shell);
  drawQuality(shell, fonts, language, highQuality, 0);
  // Presented before the wait, so that the blank is on show during the delay rather than replaced
  // unseen.
  platform::presentDisplay(shell.display, true);
  platform::delayMilliseconds(kQualityBlankMs);
  highQuality = highQuality == 1 ? 0 : 1;
  drawQuality(shell, fonts, language, highQuality, 15);
  showPointer(shell);
}

}  // namespace morph
