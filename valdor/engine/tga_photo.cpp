/*
 * Recognises TGA pictures by their header and decodes them into top-first red, green, blue rows.
 * Decoding goes strictly forward through one reader: header, identification field, colour map,
 * then pixel elements, which are first unpacked in stored order and only afterwards placed and
 * converted. Type, depths, size and memory budget are checked before the pixel buffers are
 * allocated, and the later steps rely on those checks. Colour-map entries and true-colour pixels
 * share one conversion, so both treat depth and alpha alike.
 */
#include "valdor/engine/tga_photo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "valdor/engine/byte_span.h"

namespace morph {

namespace {

constexpr int kColourMappedType = 1;
constexpr int kTrueColourType = 2;
constexpr int kGreyType = 3;
constexpr int kRunLengthOffset = 8;  // type 9, 10, 11: 1, 2, 3 run-length encoded

constexpr std::uint8_t kAttributeBits = 0x0F;
constexpr std::uint8_t kRightToLeftBit = 0x10;
constexpr std::uint8_t kTopToBottomBit = 0x20;
constexpr std::uint8_t kRunPacketBit = 0x80;
constexpr std::uint8_t kPacketCountBits = 0x7F;
// A packet stores its count less one, so the seven bits 0 to 127 mean 1 to 128 elements.
constexpr std::uint64_t kMostPerPacket = kPacketCountBits + 1;
constexpr int kAlphaBits = 8;

constexpr int kStoredWidth = 320;
constexpr int kStoredHeight = 200;

// Type 10 gives 2. Type 8 is not above the offset and stays 8, so knownType rejects it, as it does
// 0 and 12.
int baseType(int type) { return type > kRunLengthOffset ? type - kRunLengthOffset : type; }

bool knownType(int type) {
  const int base = baseType(type);
  return base >= kColourMappedType && base <= kGreyType;
}

// A 5-bit channel widened with its top bits repeated, so 31 is full white.
std::uint8_t widen5(unsigned value) {
  // For example 16 becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255; the shift alone would stop
  // at 248.
  return static_cast<std::uint8_t>((value << 3) | (value >> 2));
}

// One element of the file (a colour-map entry or a true-colour pixel) as
// red, green, blue; alpha over black when the file carries it.
void elementToRgb(const std::uint8_t* element, int depth, bool hasAlpha, std::uint8_t* rgb) {
  if (depth == 15 || depth == 16) {
    // Depths 15 and 16 share this layout, five bits a channel with red highest; the word's top bit
    // is ignored.
    const unsigned word = element[0] | (element[1] << 8);
    rgb[0] = widen5((word >> 10) & 0x1F);
    rgb[1] = widen5((word >> 5) & 0x1F);
    rgb[2] = widen5(word & 0x1F);
    return;
  }
  rgb[0] = element[2];
  rgb[1] = element[1];
  rgb[2] = element[0];
  if (depth == 32 && hasAlpha) {
    const unsigned alpha = element[3];
    // Adding 127 rounds to the nearest value: 200 at alpha 130 is 26000 / 255 = 101.96 and gives
    // 102, where plain division would give 101.
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>((rgb[c] * alpha + 127) / 255);
  }
}

// Rounds up to whole bytes, so depth 15 takes 2 bytes, just as 16 does.
int elementBytes(int depth) { return (depth + 7) / 8; }

bool readableTrueColourDepth(int depth) {
  return depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

struct TgaLayout {
  int type = 0;
  int width = 0;
  int height = 0;
  int depth = 0;
  std::uint8_t descriptor = 0;
  bool hasMap = false;
  int mapFirst = 0;
  int mapLength = 0;
  int mapEntryBits = 0;
};

TgaLayout layoutOf(std::span<const std::uint8_t> header) {
  TgaLayout layout;
  layout.type = header[kTgaImageTypeAt];
  layout.width = fieldLE16(header, kTgaWidthAt);
  layout.height = fieldLE16(header, kTgaHeightAt);
  layout.depth = header[kTgaDepthAt];
  layout.descriptor = header[kTgaDescriptorAt];
  layout.hasMap = header[kTgaMapTypeAt] != 0;
  layout.mapFirst = fieldLE16(header, kTgaMapFirstAt);
  layout.mapLength = fieldLE16(header, kTgaMapLengthAt);
  layout.mapEntryBits = header[kTgaMapEntryBitsAt];
  return layout;
}

// The colour map as red, green, blue entries, indexed from the map's first
// index; a pixel outside it is black.
bool readColourMap(ByteSpan& reader, const TgaLayout& layout, bool hasAlpha,
                   std::vector<std::uint8_t>& map) {
  // An empty map may have any entry size, as decodeTga checks it only for a positive length; no
  // bytes are then taken and the loop converts nothing.
  const int bytesPerEntry = elementBytes(layout.mapEntryBits);
  const auto entries =
      takeBytes(reader, static_cast<std::size_t>(layout.mapLength) * bytesPerEntry);
  if (reader.overrun) return false;
  map.assign(static_cast<std::size_t>(layout.mapLength) * 3, 0);
  for (int i = 0; i < layout.mapLength; ++i)
    elementToRgb(entries.data() + static_cast<std::size_t>(i) * bytesPerEntry, layout.mapEntryBits,
                 hasAlpha, map.data() + 3 * static_cast<std::size_t>(i));
  return true;
}

// The pixel elements in stored order, run-length packets undone; false when
// the file ends first.
bool readElements(ByteSpan& reader, const TgaLayout& layout, std::uint64_t count,
                  std::vector<std::uint8_t>& elements) {
  const std::size_t size = static_cast<std::size_t>(elementBytes(layout.depth));
  if (layout.type < kRunLengthOffset) {
    const auto data = takeBytes(reader, static_cast<std::size_t>(count) * size);
    if (reader.overrun) return false;
    elements.assign(data.begin(), data.end());
    return true;
  }
  // The full size is reserved before any packet is read, so the caller must first have compared
  // count with mostPixels.
  elements.resize(static_cast<std::size_t>(count) * size);
  std::uint64_t done = 0;
  while (done < count) {
    // Bit 7 picks the kind: 0x83 repeats the one element that follows four times, 0x03 is followed
    // by four separate elements. The overrun test comes after the element bytes are taken, in
    // either branch, and before they are copied.
    const std::uint8_t packet = takeU8(reader);
    // A packet passing the image's end has its excess dropped.
    const std::uint64_t run =
        std::min<std::uint64_t>((packet & kPacketCountBits) + 1, count - done);
    std::uint8_t* at = elements.data() + done * size;
    if (packet & kRunPacketBit) {
      const auto element = takeBytes(reader, size);
      if (reader.overrun) return false;
      for (std::uint64_t i = 0; i < run; ++i) std::memcpy(at + i * size, element.data(), size);
    } else {
      // Only the clipped run is taken from the file; any excess stays unread, which does no harm
      // because the loop ends here.
      const auto data = takeBytes(reader, static_cast<std::size_t>(run) * size);
      if (reader.overrun) return false;
      std::memcpy(at, data.data(), data.size());
    }
    done += run;
  }
  return true;
}

// The most pixels `dataBytes` could hold: a run-length packet gives at most
// 128 elements for one element's bytes and its count byte.
std::uint64_t mostPixels(const TgaLayout& layout, std::uint64_t dataBytes) {
  const std::uint64_t size = static_cast<std::uint64_t>(elementBytes(layout.depth));
  if (layout.type < kRunLengthOffset) return dataBytes / size;
  // An upper bound, not an exact count: with 3-byte elements, 8 data bytes give (8 / 4 + 1) * 128
  // = 384 pixels. The added packet covers a remainder, and readElements still detects data that
  // really is too short.
  return (dataBytes / (1 + size) + 1) * kMostPerPacket;
}

}  // namespace

bool looksLikeTga(std::span<const std::uint8_t> bytes) {
  // The length test must stay first, since the later operands index into the header.
  return bytes.size() >= kTgaHeaderBytes && knownType(bytes[kTgaImageTypeAt]) &&
         bytes[kTgaMapTypeAt] <= 1;
}

bool isStoredLayoutTga(std::span<const std::uint8_t> bytes) {
  // Only these header fields are compared; row order and the bytes after the header play no part
  // in the answer.
  return bytes.size() >= kTgaHeaderBytes && bytes[kTgaImageTypeAt] == kTrueColourType &&
         bytes[kTgaMapTypeAt] == 0 && bytes[kTgaDepthAt] == 24 &&
         fieldLE16(bytes, kTgaWidthAt) == kStoredWidth &&
         fieldLE16(bytes, kTgaHeightAt) == kStoredHeight;
}

PictureResult decodeTga(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes,
                        RgbImage& image) {
  // Cleared first, so every refusal below leaves the caller an empty image.
  image = {};
  ByteSpan reader{bytes};
  const auto header = takeBytes(reader, kTgaHeaderBytes);
  if (reader.overrun) return pictureProblem(PictureProblem::kTruncated);
  const TgaLayout layout = layoutOf(header);
  if (!knownType(layout.type)) {
    PictureResult result = pictureProblem(PictureProblem::kUnsupported);
    result.value = layout.type;
    return result;
  }
  const int base = baseType(layout.type);
  const bool mapped = base == kColourMappedType;
  const auto refuseDepth = [](int depth) {
    PictureResult result = pictureProblem(PictureProblem::kDepth);
    result.value = depth;
    return result;
  };
  if (mapped              ? layout.depth != 8 && layout.depth != 16
      : base == kGreyType ? layout.depth != 8
                          : !readableTrueColourDepth(layout.depth))
    return refuseDepth(layout.depth);
  // The entry depth matters even for pictures whose pixels do not use the map, because
  // readColourMap converts its entries whenever one is present.
  if ((mapped || layout.hasMap) && layout.mapLength > 0 &&
      !readableTrueColourDepth(layout.mapEntryBits))
    return refuseDepth(layout.mapEntryBits);
  if (mapped && !layout.hasMap) return refuseDepth(0);
  if (layout.width == 0 || layout.height == 0)
    return pictureProblem(PictureProblem::kNoPixels, layout.width, layout.height);
  // Widened before multiplying: two 16-bit sides can give a product beyond a 32-bit int.
  const std::uint64_t pixels = static_cast<std::uint64_t>(layout.width) * layout.height;
  // The file's elements and the picture live side by side for a moment.
  const std::uint64_t needed =
      pixels * (3 + static_cast<std::uint64_t>(elementBytes(layout.depth)));
  // A 320 by 200 picture of depth 24 needs 64000 * (3 + 3) = 384000 bytes.
  if (needed > budgetBytes)
    return pictureProblem(PictureProblem::kOverBudget, layout.width, layout.height);

  // The identification field is skipped unread, but it has to be passed before the map and the
  // pixels can be found.
  takeBytes(reader, header[kTgaIdLengthAt]);
  // The fourth byte counts as alpha only when the descriptor declares exactly 8 attribute bits;
  // otherwise 32-bit elements are taken as opaque.
  const bool hasAlpha = (layout.descriptor & kAttributeBits) == kAlphaBits;
  std::vector<std::uint8_t> map;
  // A map is read even when the pixels do not index it, to bring the reader to the pixel data.
  if (layout.hasMap && !readColourMap(reader, layout, hasAlpha, map))
    return pictureProblem(PictureProblem::kTruncated, layout.width, layout.height);
  // Stops a header that promises far more pixels than the remaining bytes could encode before its
  // buffers are allocated.
  if (reader.overrun || pixels > mostPixels(layout, bytesLeft(reader)))
    return pictureProblem(PictureProblem::kTruncated, layout.width, layout.height);
  std::vector<std::uint8_t> elements;
  if (!readElements(reader, layout, pixels, elements))
    return pictureProblem(PictureProblem::kTruncated, layout.width, layout.height);

  image.width = layout.width;
  image.height = layout.height;
  // The zero fill supplies the black of mapped pixels whose index misses the map.
  image.rgb.assign(static_cast<std::size_t>(pixels) * 3, 0);
  const std::size_t size = static_cast<std::size_t>(elementBytes(layout.depth));
  const bool topFirst = (layout.descriptor & kTopToBottomBit) != 0;
  const bool rightFirst = (layout.descriptor & kRightToLeftBit) != 0;
  for (int row = 0; row < layout.height; ++row) {
    // Without the top-first bit the rows run upwards: at height 200, stored row 0 lands on y 199.
    const int y = topFirst ? row : layout.height - 1 - row;
    for (int column = 0; column < layout.width; ++column) {
      const int x = rightFirst ? layout.width - 1 - column : column;
      const std::uint8_t* element = elements.data() + (static_cast<std::size_t>(row) *
                                                           static_cast<std::size_t>(layout.width) +
                                                       static_cast<std::size_t>(column)) *
                                                          size;
      std::uint8_t* out = image.rgb.data() + rgbOffset(image, x, y);
      if (mapped) {
        // Stored indices count from mapFirst: with mapFirst 16, index 20 reads entry 4, while
        // index 10 gives -6 and leaves the pixel black.
        const int index =
            (layout.depth == 16 ? element[0] | (element[1] << 8) : element[0]) - layout.mapFirst;
        if (index >= 0 && index < layout.mapLength)
          std::memcpy(out, map.data() + 3 * static_cast<std::size_t>(index), 3);
      } else if (base == kGreyType) {
        std::memset(out, element[0], 3);
      } else {
        elementToRgb(element, layout.depth, hasAlpha, out);
      }
    }
  }
  return {};
}

}  // namespace morph
