#include "framlet/imaging/text_overlay.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framlet/core/tracked.h"
#include "framlet/imaging/builtin_font.h"
#include "platform/text_file.h"

namespace flc {

namespace {

constexpr int kItemLineBytes = 256;  // "@" file lines are read up to 255 characters
constexpr char kFieldEnd[] = ",\n";
constexpr char kTextEnd[] = "'\"\n";
constexpr int kNormalAdvance = kFontGlyphWidth;
constexpr int kDoubleAdvance = 2 * kFontGlyphWidth;
// Coordinates and field widths beyond any frame are all the same to the
// drawing; holding them here keeps the arithmetic from overflowing.
constexpr std::int64_t kNumberCap = std::int64_t{1} << 40;
// A double's fixed-point expansion ends within 1074 decimals: any more are 0.
constexpr std::int64_t kExactDecimals = 1100;
// Sign, up to 309 integer digits, the point and kExactDecimals decimals.
constexpr std::size_t kNumberBufferBytes = 1 + 309 + 1 + kExactDecimals + 1;

// The fields split the way the item format has always been read: each field
// skips any delimiters in front of it and runs to the next delimiter, which
// is consumed.  No field can therefore be empty, only absent.
bool nextField(const std::string& line, std::size_t& pos, const char* delimiters,
               std::string& field) {
  const std::size_t begin = line.find_first_not_of(delimiters, pos);
  if (begin == std::string::npos) {
    pos = line.size();
    return false;
  }
  std::size_t end = line.find_first_of(delimiters, begin);
  if (end == std::string::npos) end = line.size();
  field.assign(line, begin, end - begin);
  pos = end < line.size() ? end + 1 : end;
  return true;
}

bool allDigits(const std::string& field) {
  return std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool digitsWithOneDot(const std::string& field) {
  int dots = 0;
  for (char c : field) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots <= 1;
}

std::int64_t cappedNumber(const std::string& digits) {
  std::int64_t value = 0;
  for (char c : digits) value = std::min(kNumberCap, value * 10 + (c - '0'));
  return value;
}

// One %w.pf conversion of the user's text: w may start with 0 (printf's
// zero padding), both w and .p may be left out.
struct Conversion {
  std::size_t begin = 0, end = 0;  // the conversion's characters
  bool zero_pad = false;
  std::int64_t width = 0;
  std::int64_t precision = 6;
};

std::size_t scanDigits(const std::string& text, std::size_t pos, std::int64_t& value) {
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    value = std::min(kNumberCap, value * 10 + (text[pos++] - '0'));
  return pos;
}

// The number of %w.pf conversions in the text (the last one is `found`), or
// -1 when a "%" starts anything else than a conversion or "%%".
int findConversions(const std::string& text, Conversion& found) {
  int conversions = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    Conversion c;
    c.begin = i;
    std::size_t pos = i + 1;
    c.zero_pad = pos < text.size() && text[pos] == '0';
    pos = scanDigits(text, pos, c.width);
    if (pos < text.size() && text[pos] == '.') pos = scanDigits(text, pos + 1, c.precision);
    if (pos >= text.size() || text[pos] != 'f') return -1;
    c.end = pos + 1;
    found = c;
    ++conversions;
    i = pos;
  }
  return conversions;
}

void append(std::string& out, std::size_t max_chars, const std::string& piece) {
  if (out.size() < max_chars) out.append(piece, 0, max_chars - out.size());
}

void appendRepeated(std::string& out, std::size_t max_chars, std::int64_t count, char c) {
  if (count <= 0 || out.size() >= max_chars) return;
  const auto room = static_cast<std::int64_t>(max_chars - out.size());
  out.append(static_cast<std::size_t>(std::min(count, room)), c);
}

// Literal text of the format, each "%%" giving one percent sign.
void appendLiteral(std::string& out, std::size_t max_chars, const std::string& text,
                   std::size_t begin, std::size_t end) {
  std::string piece;
  for (std::size_t i = begin; i < end; ++i) {
    piece += text[i];
    if (text[i] == '%') ++i;
  }
  append(out, max_chars, piece);
}

// printf's "%<0><w>.<p>f" of the value, produced piece by piece so that no
// field width or precision, however large, costs more than max_chars.
void appendNumber(std::string& out, std::size_t max_chars, const Conversion& c, double value) {
  const int decimals = static_cast<int>(std::min(c.precision, kExactDecimals));
  char buffer[kNumberBufferBytes];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  const std::string digits(buffer, static_cast<std::size_t>(std::max(length, 0)));
  const bool finite = std::isfinite(value);
  const std::int64_t trailing_zeros = finite ? c.precision - decimals : 0;
  const std::int64_t padding = c.width - length - trailing_zeros;
  if (c.zero_pad && finite) {
    std::size_t sign = digits[0] == '-' ? 1 : 0;
    append(out, max_chars, digits.substr(0, sign));
    appendRepeated(out, max_chars, padding, '0');
    append(out, max_chars, digits.substr(sign));
  } else {
    appendRepeated(out, max_chars, padding, ' ');
    append(out, max_chars, digits);
  }
  appendRepeated(out, max_chars, trailing_zeros, '0');
}

void drawNormalGlyph(const std::uint8_t* glyph, std::uint8_t* pixels, int width, int height,
                     std::int64_t px, std::int64_t py, std::uint8_t colour) {
  for (int r = 0; r < kFontGlyphHeight; ++r)
    for (int c = 0; c < kFontGlyphWidth; ++c)
      if (glyph[r] & (0x80 >> c)) PlotDot(pixels, width, height, px + c, py + r, colour);
}

// Every dot a 2 x 2 block; where two dots of the glyph touch only at a corner
// the two inner corners are filled, so diagonals stay two pixels thick.
void drawDoubleGlyph(const std::uint8_t* glyph, std::uint8_t* pixels, int width, int height,
                     std::int64_t px, std::int64_t py, std::uint8_t colour) {
  auto bit = [glyph](int r, int c) { return (glyph[r] & (0x80 >> c)) != 0; };
  auto plot = [&](std::int64_t x, std::int64_t y) { PlotDot(pixels, width, height, x, y, colour); };
  for (int r = 0; r < kFontGlyphHeight; ++r)
    for (int c = 0; c < kFontGlyphWidth; ++c)
      if (bit(r, c)) {
        plot(px + 2 * c, py + 2 * r);
        plot(px + 2 * c + 1, py + 2 * r);
        plot(px + 2 * c, py + 2 * r + 1);
        plot(px + 2 * c + 1, py + 2 * r + 1);
      }
  for (int r = 0; r < kFontGlyphHeight - 1; ++r)
    for (int c = 0; c < kFontGlyphWidth - 1; ++c) {
      if (bit(r, c) && bit(r + 1, c + 1)) {
        plot(px + 2 * c + 2, py + 2 * r + 1);
        plot(px + 2 * c + 1, py + 2 * r + 2);
      }
      if (bit(r, c + 1) && bit(r + 1, c)) {
        plot(px + 2 * c + 1, py + 2 * r + 1);
        plot(px + 2 * c + 2, py + 2 * r + 2);
      }
    }
}

void drawString(const std::string& text, bool double_size, std::uint8_t* pixels, int width,
                int height, std::int64_t x, std::int64_t y, std::uint8_t colour) {
  for (unsigned char ch : text) {
    if (ch == '\n') continue;
    const std::uint8_t* glyph = kBuiltinFont + ch * kFontGlyphHeight;
    if (double_size) {
      drawDoubleGlyph(glyph, pixels, width, height, x, y, colour);
      x += kDoubleAdvance;
    } else {
      drawNormalGlyph(glyph, pixels, width, height, x, y, colour);
      x += kNormalAdvance;
    }
  }
}

// Every character moves the pen at least one normal advance from X >= 0, so
// no character past this count can reach into the frame.
std::size_t visibleChars(int width) {
  return width <= 0 ? 0 : static_cast<std::size_t>(width / kNormalAdvance) + 1;
}

TextItemResult addInlineItem(const char* line, std::vector<TextItem>& items) {
  TextItem item;
  if (ParseTextItem(line, item) != TextItemResult::kOk) return TextItemResult::kMalformed;
  items.push_back(std::move(item));
  return TextItemResult::kOk;
}

bool skippedLine(const char* line) { return line[0] == '#' || line[0] == '\n' || line[0] == '\0'; }

}  // namespace

TextItemResult ParseTextItem(const char* line, TextItem& item) {
  const std::string text(line);
  std::size_t pos = 0;
  std::string x, y, size, start, delta;
  if (!nextField(text, pos, kFieldEnd, x) || !allDigits(x)) return TextItemResult::kMalformed;
  if (!nextField(text, pos, kFieldEnd, y) || !allDigits(y)) return TextItemResult::kMalformed;
  if (!nextField(text, pos, kTextEnd, item.text)) return TextItemResult::kMalformed;
  if (!nextField(text, pos, kFieldEnd, size)) return TextItemResult::kMalformed;
  if (strcasecmp(size.c_str(), "NORMAL") == 0)
    item.double_size = false;
  else if (strcasecmp(size.c_str(), "DOUBLE") == 0)
    item.double_size = true;
  else
    return TextItemResult::kMalformed;
  const bool has_start = nextField(text, pos, kFieldEnd, start);
  if (has_start && !digitsWithOneDot(start)) return TextItemResult::kMalformed;
  const bool has_delta = nextField(text, pos, kFieldEnd, delta);
  if (has_delta && !digitsWithOneDot(delta)) return TextItemResult::kMalformed;
  item.x = cappedNumber(x);
  item.y = cappedNumber(y);
  item.has_value = has_start && has_delta;
  if (item.has_value) {
    item.start = std::strtod(start.c_str(), nullptr);
    item.delta = std::strtod(delta.c_str(), nullptr);
  }
  return TextItemResult::kOk;
}

std::string OverlayText(const TextItem& item, int frame_index, std::size_t max_chars) {
  std::string out;
  Conversion conversion;
  const int conversions = item.has_value ? findConversions(item.text, conversion) : -1;
  if (conversions == 0) {
    // Used as a format with no conversion: only its "%%" change.
    appendLiteral(out, max_chars, item.text, 0, item.text.size());
    return out;
  }
  if (conversions != 1) {
    append(out, max_chars, item.text);
    return out;
  }
  const double value = item.start + item.delta * frame_index;
  appendLiteral(out, max_chars, item.text, 0, conversion.begin);
  appendNumber(out, max_chars, conversion, value);
  appendLiteral(out, max_chars, item.text, conversion.end, item.text.size());
  return out;
}

TextItemResult ReadTextItems(const std::string& entry, std::vector<TextItem>& items) {
  if (entry[0] != '@') return addInlineItem(entry.c_str(), items);

  std::FILE* file = TrackedOpen(entry.c_str() + 1, "r", false);
  if (!file) return TextItemResult::kCannotOpen;
  const TextItemResult result = ReadTextItemLines(file, items);
  TrackedClose(file);
  return result;
}

TextItemResult ReadTextItemLines(std::FILE* file, std::vector<TextItem>& items) {
  std::string text;
  while (platform::readTextLine(file, text, kItemLineBytes - 1)) {
    const char* line = text.c_str();
    if (skippedLine(line)) continue;
    const TextItemResult result = addInlineItem(line, items);
    if (result != TextItemResult::kOk) return result;
  }
  return TextItemResult::kOk;
}

void DrawTextItems(const std::vector<TextItem>& items, std::uint8_t* pixels, int width, int height,
                   const std::uint8_t* palette, int frame_index) {
  const auto colour = static_cast<std::uint8_t>(BrightestEntry(palette));
  for (const TextItem& item : items) {
    drawString(OverlayText(item, frame_index, visibleChars(width)), item.double_size, pixels, width,
               height, item.x, item.y, colour);
  }
}

int BrightestEntry(const std::uint8_t* palette) {
  int best = 0, best_sum = -1;
  for (int i = 0; i < 256; ++i) {
    const int sum = palette[3 * i] + palette[3 * i + 1] + palette[3 * i + 2];
    if (sum > best_sum) {
      best_sum = sum;
      best = i;
    }
  }
  return best;
}

void PlotDot(std::uint8_t* pixels, int width, int height, std::int64_t x, std::int64_t y,
             std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x)] = colour;
}

}  // namespace flc
