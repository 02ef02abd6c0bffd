/*
 * Parses a GIF held in memory or behind a reader as far as its first image, then hands that
 * image's code stream to DecodeLZW. ReadGifStart has to run first: it fills the GifStart that
 * ReadGifImage relies on and leaves the reader at the minimum code size byte, which is also where
 * GifImageDataBytes starts counting. GetGIFInfo stops after the parse, while LoadGIF runs both
 * steps on one reader. A short colour table is remembered in the GifStart and only turns into a
 * failure when the image is decoded.
 */
#include "framlet/imaging/gif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "framlet/core/palette.h"
#include "framlet/imaging/gif_format.h"

namespace flc {

namespace {

using namespace gif;

using HeaderRecord = std::array<std::uint8_t, kHeaderBytes>;
using DescriptorRecord = std::array<std::uint8_t, kDescriptorBytes>;

// The low three bits n stand for 2^(n+1) entries: 0 gives 2 and 7 gives 256, so a present table is
// never empty.
int tableEntries(std::uint8_t packed) { return 2 << (packed & kTableSizeBits); }

bool signatureMatches(const HeaderRecord& header) {
  return std::memcmp(header.data(), kSignature87a, kSignatureBytes) == 0 ||
         std::memcmp(header.data(), kSignature89a, kSignatureBytes) == 0;
}

// Header and signature, shared by the probe and the loader (codes 2 and 3).
GifResult readHeader(ByteReader& reader, HeaderRecord& header) {
  if (ReadBlock(reader, header) != header.size()) return GifResult::kHeaderShort;
  if (!signatureMatches(header)) return GifResult::kBadSignature;
  return GifResult::kOk;
}

// Label byte, then sub-blocks up to the zero length byte; the end of the file
// stops it too (the following block read then ends the scan).
void skipExtension(ByteReader& reader) {
  if (ReadByte(reader) < 0) return;
  // A zero length and the negative value for a failed read both end the loop.
  for (int length = ReadByte(reader); length > 0; length = ReadByte(reader)) {
    if (!SkipBytes(reader, static_cast<std::uint64_t>(length))) return;
  }
}

// Steps over extensions; true at an image separator, false at anything else
// (the trailer included) or at the end of the file.
bool findImage(ByteReader& reader) {
  for (;;) {
    const int introducer = ReadByte(reader);
    if (introducer == kExtensionIntroducer) {
      skipExtension(reader);
      continue;
    }
    // The introducer is consumed either way, so on true the reader stands at the descriptor's
    // first byte.
    return introducer == kImageSeparator;
  }
}

GifImageDescriptor describe(const DescriptorRecord& record) {
  GifImageDescriptor descriptor;
  descriptor.width = FieldLE16<kDescriptorWidthOffset>(record);
  descriptor.height = FieldLE16<kDescriptorHeightOffset>(record);
  descriptor.interlaced = (FieldU8<kDescriptorPackedOffset>(record) & kInterlacedFlag) != 0;
  return descriptor;
}

bool readColourTable(ByteReader& reader, std::uint8_t packed, std::uint8_t* palette) {
  const std::uint64_t bytes = 3 * static_cast<std::uint64_t>(tableEntries(packed));
  static_assert(3 * (2 << kTableSizeBits) <= kPaletteBytes, "a table always fits the palette");
  const auto table = BoundedSpan(std::span<std::uint8_t>(palette, kPaletteBytes), 0, bytes);
  return ReadBlock(reader, table) == table.size();
}

}  // namespace

GifResult ReadGifStart(ByteReader& reader, GifStart& start, std::uint8_t* palette) {
  HeaderRecord header;
  if (const GifResult result = readHeader(reader, header); result != GifResult::kOk) return result;

  // Only the depth is reset; width and height keep what the caller put there until a descriptor
  // replaces them.
  start.info.depth = 0;
  start.has_image = false;
  start.table_result = GifResult::kOk;
  const std::uint8_t screenPacked = FieldU8<kScreenPackedOffset>(header);
  if (screenPacked & kColourTableFlag) {
    start.info.depth = tableEntries(screenPacked);
    if (!readColourTable(reader, screenPacked, palette)) {
      // The load stops here; the probe goes on to the end of the file.
      start.table_result = GifResult::kGlobalTableShort;
    }
  }
  if (!findImage(reader)) return GifResult::kOk;
  DescriptorRecord record;
  if (ReadBlock(reader, record) != record.size()) return GifResult::kDescriptorShort;
  start.has_image = true;
  start.descriptor = describe(record);
  start.info.width = start.descriptor.width;
  start.info.height = start.descriptor.height;
  const std::uint8_t imagePacked = FieldU8<kDescriptorPackedOffset>(record);
  // A local table overwrites the palette from entry 0. With 256 global entries and 4 local ones,
  // the first 12 bytes change, the rest stay global, and depth becomes 4.
  if (imagePacked & kColourTableFlag) {
    start.info.depth = tableEntries(imagePacked);
    // The table is read before the earlier result is tested, so the reader moves on regardless and
    // the first failure is the one kept.
    if (!readColourTable(reader, imagePacked, palette) && start.table_result == GifResult::kOk) {
      start.table_result = GifResult::kLocalTableShort;
    }
  }
  return GifResult::kOk;
}

GifResult ReadGifImage(ByteReader& reader, const GifStart& start, std::uint8_t* pixels,
                       std::uint64_t capacity, bool* filled) {
  // Cleared ahead of the early returns, so each of them leaves a defined answer.
  if (filled) *filled = false;
  if (start.table_result != GifResult::kOk) return start.table_result;
  if (!start.has_image) return GifResult::kOk;
  // Widened before multiplying: 65535 x 65535 is 4294836225, too large for a 32-bit int.
  const std::uint64_t imageBytes =
      static_cast<std::uint64_t>(start.info.width) * static_cast<std::uint64_t>(start.info.height);
  if (imageBytes > capacity) return GifResult::kLargerThanBuffer;
  const int minimumCodeSize = ReadByte(reader);
  if (minimumCodeSize < 0) return GifResult::kNoCodeSize;
  const auto frame = std::span<std::uint8_t>(pixels, static_cast<std::size_t>(imageBytes));
  // Only an explicit end code counts as success. A stream that breaks off fails even if every
  // pixel was written, and the pixels decoded so far stay in the buffer.
  if (DecodeLZW(reader, frame, start.descriptor, minimumCodeSize, filled) != LzwResult::kEndCode) {
    return GifResult::kDecodeFailed;
  }
  return GifResult::kOk;
}

GifResult GetGIFInfo(std::span<const std::uint8_t> bytes, ImageInfo& info) {
  ByteReader reader;
  AttachBytes(reader, bytes);
  GifStart start;
  start.info = info;
  Palette aside;
  const GifResult result = ReadGifStart(reader, start, aside.bytes());
  // On failure the caller's info is left untouched.
  if (result == GifResult::kOk) info = start.info;
  return result;
}

GifResult LoadGIF(std::span<const std::uint8_t> bytes, std::uint8_t* pixels, ImageInfo& info,
                  std::uint8_t* palette, std::uint64_t capacity) {
  ByteReader reader;
  AttachBytes(reader, bytes);
  GifStart start;
  start.info = info;
  const GifResult result = ReadGifStart(reader, start, palette);
  if (result != GifResult::kOk) return result;
  // Stored before decoding, so info describes the image even when ReadGifImage then fails.
  info = start.info;
  return ReadGifImage(reader, start, pixels, capacity);
}

std::uint64_t GifImageDataBytes(ByteReader& reader) {
  const std::uint64_t start = ReaderOffset(reader);
  const std::uint64_t sourceBytes = FileBytes(reader);
  std::uint64_t bytes = 0;
  if (ReadByte(reader) >= 0) {  // the minimum code size
    for (int length = ReadByte(reader); length > 0; length = ReadByte(reader)) {
      // A last sub-block cut by the end of the file counts what is there.
      const std::uint64_t at = ReaderOffset(reader);
      // A length byte of 200 with 50 bytes left adds 50.
      bytes += std::min<std::uint64_t>(static_cast<std::uint64_t>(length),
                                       sourceBytes > at ? sourceBytes - at : 0);
      if (!SkipBytes(reader, static_cast<std::uint64_t>(length)) ||
          ReaderOffset(reader) >= sourceBytes)
        break;
    }
  }
  SeekReader(reader, start);
  return bytes;
}

std::uint64_t GifMostPixels(std::uint64_t file_bytes) {
  constexpr std::uint64_t kFewestCodeBits = kMinCodeSize + 1;
  // Dividing first counts whole codes only: 1 byte holds 2 codes of 3 bits, giving 2 x 4096 = 8192
  // pixels.
  return file_bytes * 8 / kFewestCodeBits * kTableEntries;
}

}  // namespace flc
