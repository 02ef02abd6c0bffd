/*
 * Reads the orientation from a TIFF structure's first directory, then rebuilds the picture by
 * asking, for each target pixel, which source pixel belongs there. Data that fails a check yields
 * the upright value, for which applyOrientation does nothing, so callers can pass the result
 * straight on.
 */
#include "valdor/engine/exif_orientation.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "valdor/engine/byte_span.h"

namespace morph {

namespace {

// The explicit length keeps the two zero bytes, at which a view built from the plain literal would
// end.
constexpr std::string_view kExifSignature{"Exif\0\0", 6};
constexpr std::uint16_t kTiffMagic = 42;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kIfdEntryBytes = 12;
constexpr int kLastOrientation = 8;

// Where the pixel at (x, y) of the turned picture comes from.
std::pair<int, int> sourceOf(int orientation, int x, int y, int width, int height) {
  // x and y belong to the turned picture, width and height to the source. For orientation 6 on a 4
  // by 3 source, target (0, 0) comes from (0, 2), the bottom left corner.
  switch (orientation) {
    case 2:
      return {width - 1 - x, y};
    case 3:
      return {width - 1 - x, height - 1 - y};
    case 4:
      return {x, height - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {y, height - 1 - x};
    case 7:
      return {width - 1 - y, height - 1 - x};
    case 8:
      return {width - 1 - y, x};
    default:
      return {x, y};
  }
}

}  // namespace

int exifOrientation(std::span<const std::uint8_t> app1Payload) {
  if (app1Payload.size() < kExifSignature.size() ||
      std::memcmp(app1Payload.data(), kExifSignature.data(), kExifSignature.size()) != 0)
    return kUprightOrientation;
  return tiffOrientation(app1Payload.subspan(kExifSignature.size()));
}

int tiffOrientation(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8) return kUprightOrientation;
  bool bigEndian = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return kUprightOrientation;
  }
  if (field16(tiff, 2, bigEndian) != kTiffMagic) return kUprightOrientation;
  const std::uint32_t ifd = field32(tiff, 4, bigEndian);
  // The offset comes from the data, so it is checked before the subtraction, and two bytes must
  // remain for the entry count.
  if (ifd > tiff.size() || tiff.size() - ifd < 2) return kUprightOrientation;
  const std::uint32_t entries = field16(tiff, ifd, bigEndian);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint64_t at = ifd + 2 + static_cast<std::uint64_t>(i) * kIfdEntryBytes;
    // The entry count may promise more than the data holds; the search ends at the first entry
    // that does not fit whole.
    if (at + kIfdEntryBytes > tiff.size()) break;
    const auto entry = tiff.subspan(static_cast<std::size_t>(at), kIfdEntryBytes);
    if (field16(entry, 0, bigEndian) != kOrientationTag) continue;
    if (field16(entry, 2, bigEndian) != kShortType) return kUprightOrientation;
    // A 16-bit value sits in the first two bytes of the four-byte value field in either byte
    // order, hence offset 8 for both.
    const int value = field16(entry, 8, bigEndian);
    return value >= kUprightOrientation && value <= kLastOrientation ? value : kUprightOrientation;
  }
  return kUprightOrientation;
}

void applyOrientation(RgbImage& image, int orientation) {
  if (orientation <= kUprightOrientation || orientation > kLastOrientation) return;
  // Orientations 5 to 8 exchange rows and columns, so a 4 by 3 picture becomes 3 by 4 with the
  // same number of bytes.
  const bool swapsSides = orientation >= 5;
  RgbImage turned;
  turned.width = swapsSides ? image.height : image.width;
  turned.height = swapsSides ? image.width : image.height;
  turned.rgb.resize(image.rgb.size());
  for (int y = 0; y < turned.height; ++y) {
    for (int x = 0; x < turned.width; ++x) {
      // Pixels are read from the untouched source into a separate buffer, since turning in place
      // would overwrite pixels still needed.
      const auto [sx, sy] = sourceOf(orientation, x, y, image.width, image.height);
      std::memcpy(turned.rgb.data() + rgbOffset(turned, x, y),
                  image.rgb.data() + rgbOffset(image, sx, sy), 3);
    }
  }
  image = std::move(turned);
}

}  // namespace morph
