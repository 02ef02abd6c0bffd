// The lower half of the editing screen: the information panel, the quality
// item, the two output-mode items and the EXIT item, and what a click on
// each of them changes.
#pragma once

#include <cstdint>
#include <string>

#include "valdor/shell/shell_state.h"
#include "valdor/shell/startup_screens.h"

namespace morph {

constexpr std::uint8_t kOutputFrames = 2;        // one TGA file per frame
constexpr std::uint8_t kOutputIntermediate = 3;  // one in-between image
constexpr int kQualityBlankMs = 100;
// Where the items on the value rows begin; a click acts right of them.
constexpr int kOutputItemX = 400;
constexpr int kExitItemX = 480;

// What the panel reports about the run.
struct PanelFacts {
  std::string firstPhotoName;   // with ".tga"
  std::string secondPhotoName;  // with ".tga"
  int frameCount = 0;
  std::string saveName;
};

// `text` in at most `cells` characters: a longer one keeps its end behind a
// mark that it was cut.
std::string fitToCells(const std::string& text, int cells);

// The panel in `language`, both output items unselected; highQuality becomes 0.
// Each value is drawn in its own space, left of the control on its row.
void drawInfoPanel(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                   const PanelFacts& facts, std::uint8_t& highQuality);

// Item `mode` (2 or 3) at (400, 280 + 20 mode): selected in bigserif white,
// unselected in thin grey, both on grey 0 and bold, one look covering the other.
void drawOutputItem(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                    std::uint8_t mode, bool selected);

// The old item unselected, the new one selected (the same one: drawn again).
void selectOutputMode(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                      std::uint8_t& outputMode, std::uint8_t mode);

// The quality text for `from` blanked and the one for `to` drawn, at once: a
// run that starts in High Quality shows it from the first screen.  The
// pointer must be hidden (or not yet drawn).
void redrawQuality(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                   std::uint8_t from, std::uint8_t to);

// Blanks the quality text, waits 100 ms, flips highQuality and shows the other text.
void toggleQuality(ShellState& shell, const ShellFonts& fonts, std::uint8_t language,
                   std::uint8_t& highQuality);

}  // namespace morph
