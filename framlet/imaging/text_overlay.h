// framlet's text overlays: items of the form X,Y,'text',SIZE[,START,DELTA]
// (or "@file", one item per line) stamped into 8-bit frames with the
// built-in font, in the palette's brightest entry, at normal or double size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace flc {

enum class TextItemResult { kOk, kCannotOpen, kMalformed };

struct TextItem {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::string text;
  bool double_size = false;
  bool has_value = false;  // START and DELTA both given
  double start = 0.0;
  double delta = 0.0;
};

// One inline item; TextItemResult::kOk or TextItemResult::kMalformed.
TextItemResult ParseTextItem(const char* line, TextItem& item);

// The characters an item shows at a frame: with START and DELTA and a text
// holding exactly one %w.pf conversion (plus any "%%"), the value
// START + DELTA x frame index formatted as printf would; otherwise the text
// as written.  At most max_chars characters are produced: a caller that
// knows the frame's width needs no more, however wide the field asked for.
std::string OverlayText(const TextItem& item, int frame_index, std::size_t max_chars);

// The items one entry stands for, read once: the inline item, or the lines
// of an "@" file up to the first malformed one.  TextItemResult::kCannotOpen: the "@"
// file cannot be opened (no items); TextItemResult::kMalformed: reading stopped at a
// malformed item, the items before it kept.
TextItemResult ReadTextItems(const std::string& entry, std::vector<TextItem>& items);

// The lines of an "@" file already open (a file, or bytes in memory), as
// ReadTextItems reads them; the caller closes the stream.
TextItemResult ReadTextItemLines(std::FILE* file, std::vector<TextItem>& items);

// Draws the items into the frame in the palette's brightest entry.
void DrawTextItems(const std::vector<TextItem>& items, std::uint8_t* pixels, int width, int height,
                   const std::uint8_t* palette, int frame_index);

// The entry with the largest R + G + B; the lowest index wins ties.
int BrightestEntry(const std::uint8_t* palette);

// Points outside the frame are dropped.
void PlotDot(std::uint8_t* pixels, int width, int height, std::int64_t x, std::int64_t y,
             std::uint8_t colour);

}  // namespace flc
