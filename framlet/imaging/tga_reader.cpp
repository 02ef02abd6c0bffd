#include "framlet/imaging/tga_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "framlet/core/palette.h"
#include "framlet/imaging/byte_reader.h"
#include "framlet/imaging/cpu_features.h"

namespace flc {

namespace {

constexpr std::size_t kHeaderBytes = kTgaHeaderBytes;
constexpr std::size_t kIdLengthOffset = 0;
constexpr std::size_t kMapTypeOffset = 1;
constexpr std::size_t kImageTypeOffset = 2;
constexpr std::size_t kMapFirstOffset = 3;
constexpr std::size_t kMapLengthOffset = 5;
constexpr std::size_t kMapEntryBitsOffset = 7;
constexpr std::size_t kWidthOffset = 12;
constexpr std::size_t kHeightOffset = 14;
constexpr std::size_t kDepthOffset = 16;
constexpr std::size_t kDescriptorOffset = 17;
using HeaderRecord = std::array<std::uint8_t, kHeaderBytes>;

constexpr std::uint8_t kRightToLeftBit = 0x10;
constexpr std::uint8_t kTopToBottomBit = 0x20;
constexpr std::uint8_t kRunPacketBit = 0x80;
constexpr std::uint8_t kPacketCountBits = 0x7F;

// The image type decides only whether the data is run-length encoded.
bool isUncompressedType(int type) { return type >= 1 && type <= 3; }
bool isRunLengthType(int type) { return type >= 9 && type <= 11; }

// 15-bit files carry the same 5-5-5 words as 16-bit ones with bit 15 unused.
int effectiveDepth(int depth) { return depth == 15 ? 16 : depth; }
bool isReadDepth(int depth) {
  return depth == 1 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// 5 bits per channel widened by a plain shift, without repeating the top
// bits: 31 becomes 248.
void wordToRgb(std::uint8_t low, std::uint8_t high, std::uint8_t* rgb) {
  const unsigned word = low | (high << 8);
  rgb[0] = static_cast<std::uint8_t>(((word >> 10) & 0x1F) << 3);
  rgb[1] = static_cast<std::uint8_t>(((word >> 5) & 0x1F) << 3);
  rgb[2] = static_cast<std::uint8_t>((word & 0x1F) << 3);
}

// One file element (1, 2, 3 or 4 bytes) into the stored pixel (1 or 3 bytes).
template <int kFileBytes>
void convertElement(const std::uint8_t* in, std::uint8_t* out) {
  if constexpr (kFileBytes == 1) {
    out[0] = in[0];
  } else if constexpr (kFileBytes == 2) {
    wordToRgb(in[0], in[1], out);
  } else {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

template <int kFileBytes>
constexpr int kStoredBytes = kFileBytes == 1 ? 1 : 3;

// A run of whole elements from the read-ahead buffer.  Blue-green-red to
// red-green-blue is the hot case (every true-colour frame): it goes through
// 64-bit words, which keeps the loop free of byte stores the compiler
// cannot merge.
#if defined(__x86_64__)
// Five pixels per 16-byte shuffle.  Each store writes one byte past the five
// pixels, which the next store puts right; the loop stops while a whole
// further pixel of both input and output is still ahead, so nothing outside
// either buffer is read or written.
__attribute__((target("ssse3"))) std::uint64_t swapRedBlueShuffled(const std::uint8_t* in,
                                                                   std::uint8_t* out,
                                                                   std::uint64_t count) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  std::uint64_t i = 0;
  for (; i + 6 <= count; i += 5, in += 15, out += 15) {
    const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bgr, order));
  }
  return i;
}

#endif

template <int kFileBytes>
void convertElements(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                     std::uint64_t count) {
  std::uint64_t i = 0;
  if constexpr (kFileBytes == 3) {
#if defined(__x86_64__)
    if (HasByteShuffle()) {
      i = swapRedBlueShuffled(in, out, count);
      in += 3 * i;
      out += 3 * i;
    }
#endif
    // The byte positions in the word below are those of a little-endian load.
    static_assert(std::endian::native == std::endian::little);
    for (; i + 2 < count; i += 2, in += 6, out += 6) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);  // 6 used; the buffer holds 2 more (count - i > 2)
      const std::uint64_t swapped = ((word >> 16) & 0xFFull) | (word & 0xFF00ull) |
                                    ((word & 0xFFull) << 16) | ((word >> 16) & 0xFF000000ull) |
                                    (word & 0xFF00000000ull) | ((word << 16) & 0xFF0000000000ull);
      std::memcpy(out, &swapped, 6);
    }
  }
  for (; i < count; ++i, in += kFileBytes, out += kStoredBytes<kFileBytes>)
    convertElement<kFileBytes>(in, out);
}

template <int kFileBytes>
void readElement(ByteReader& reader, std::uint8_t* out) {
  std::array<std::uint8_t, kFileBytes> element;
  for (auto& byte : element) byte = ReadByteOr255(reader);
  convertElement<kFileBytes>(element.data(), out);
}

// `count` elements read one byte at a time (so past the end each byte is
// 255), converted straight from the read-ahead buffer where it holds them.
template <int kFileBytes>
void readElements(ByteReader& reader, std::uint8_t* out, std::uint64_t count) {
  constexpr int kStored = kStoredBytes<kFileBytes>;
  while (count > 0) {
    const auto ahead = BufferedBytes(reader);
    const std::uint64_t whole = std::min<std::uint64_t>(count, ahead.size() / kFileBytes);
    if (whole == 0) {
      if (ahead.empty()) break;
      readElement<kFileBytes>(reader, out);  // one element split across two reads ahead
      out += kStored;
      --count;
      continue;
    }
    convertElements<kFileBytes>(ahead.data(), out, whole);
    out += whole * kStored;
    ConsumeBytes(reader, static_cast<std::size_t>(whole * kFileBytes));
    count -= whole;
  }
  if (count == 0) return;
  // The file has ended: every remaining element is made of 255 bytes.
  std::array<std::uint8_t, kFileBytes> pastEnd;
  pastEnd.fill(kPastEndByte);
  std::array<std::uint8_t, kStored> stored;
  convertElement<kFileBytes>(pastEnd.data(), stored.data());
  for (std::uint64_t i = 0; i < count; ++i, out += kStored)
    std::memcpy(out, stored.data(), kStored);
}

// Packets until `total` elements are written; a packet passing the end of the
// image has its excess dropped.
template <int kFileBytes>
void readRunLength(ByteReader& reader, std::uint8_t* out, std::uint64_t total) {
  constexpr int kStored = kStoredBytes<kFileBytes>;
  std::uint64_t done = 0;
  while (done < total) {
    const std::uint8_t packet = ReadByteOr255(reader);
    const std::uint64_t count =
        std::min<std::uint64_t>((packet & kPacketCountBits) + 1, total - done);
    std::uint8_t* at = out + done * kStored;
    if (packet & kRunPacketBit) {
      std::array<std::uint8_t, kStored> stored;
      readElement<kFileBytes>(reader, stored.data());
      for (std::uint64_t i = 0; i < count; ++i, at += kStored) {
        std::memcpy(at, stored.data(), kStored);
      }
    } else {
      readElements<kFileBytes>(reader, at, count);
    }
    done += count;
  }
}

template <int kFileBytes>
void readPixels(ByteReader& reader, bool runLength, std::uint8_t* out, std::uint64_t count) {
  if (runLength) {
    readRunLength<kFileBytes>(reader, out, count);
  } else {
    readElements<kFileBytes>(reader, out, count);
  }
}

// 16- and 24-bit entries land at their palette index (those at 256 or above
// are read and dropped); other entry sizes are stepped over.
void readColourMap(ByteReader& reader, const HeaderRecord& header, std::uint8_t* palette) {
  const int firstIndex = FieldLE16<kMapFirstOffset>(header);
  const int entries = FieldLE16<kMapLengthOffset>(header);
  const int entryBits = FieldU8<kMapEntryBitsOffset>(header);
  if (entryBits != 16 && entryBits != 24) {
    SkipBytes(reader, static_cast<std::uint64_t>(entries) * ((entryBits + 7) / 8));
    return;
  }
  std::array<std::uint8_t, 3> rgb;
  for (int i = 0; i < entries; ++i) {
    if (entryBits == 24) {
      readElement<3>(reader, rgb.data());
    } else {
      readElement<2>(reader, rgb.data());
    }
    const int index = firstIndex + i;
    if (index < kPaletteEntries) std::memcpy(palette + 3 * index, rgb.data(), rgb.size());
  }
}

void setBlackAndWhite(std::uint8_t* palette) {
  constexpr std::array<std::uint8_t, 6> kBlackWhite = {0, 0, 0, 255, 255, 255};
  std::memcpy(palette, kBlackWhite.data(), kBlackWhite.size());
}

void setGreyRamp(std::uint8_t* palette) {
  for (int i = 0; i < kPaletteEntries; ++i) {
    std::memset(palette + 3 * i, i, 3);
  }
}

// Bit i of the packed bytes becomes byte i, most significant bit first.
// Walking down from the end unpacks in place: byte i / 8 is never overwritten
// before byte i is made from it.
void unpackBits(std::uint8_t* pixels, std::uint64_t count) {
  for (std::uint64_t i = count; i-- > 0;) {
    pixels[i] = (pixels[i >> 3] >> (7 - (i & 7))) & 1;
  }
}

void mirrorRows(std::uint8_t* pixels, int width, int height, int pixelBytes) {
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * pixelBytes;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = pixels + y * rowBytes;
    for (int left = 0, right = width - 1; left < right; ++left, --right) {
      std::swap_ranges(row + left * pixelBytes, row + (left + 1) * pixelBytes,
                       row + right * pixelBytes);
    }
  }
}

void flipRows(std::uint8_t* pixels, int width, int height, int pixelBytes) {
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * pixelBytes;
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes,
                     pixels + bottom * rowBytes);
  }
}

bool typeAccepted(const HeaderRecord& header) {
  const int type = FieldU8<kImageTypeOffset>(header);
  return isUncompressedType(type) || isRunLengthType(type);
}

}  // namespace

TgaResult ReadTgaStart(ByteReader& reader, TgaStart& start) {
  HeaderRecord& header = start.header;
  if (ReadBlock(reader, header) != header.size()) return TgaResult::kHeaderShort;
  if (!typeAccepted(header)) return TgaResult::kUnsupported;
  start.info.width = FieldLE16<kWidthOffset>(header);
  start.info.height = FieldLE16<kHeightOffset>(header);
  const int depth = effectiveDepth(FieldU8<kDepthOffset>(header));
  start.info.depth = depth == 16 ? 24 : depth;
  return TgaResult::kOk;
}

std::uint64_t TgaMostPixels(const TgaStart& start, std::uint64_t file_bytes) {
  const HeaderRecord& header = start.header;
  if (!typeAccepted(header)) return 0;
  const std::uint64_t dataBytes = file_bytes > kHeaderBytes ? file_bytes - kHeaderBytes : 0;
  const int depth = effectiveDepth(FieldU8<kDepthOffset>(header));
  const std::uint64_t elementBytes = depth <= 8 ? 1 : static_cast<std::uint64_t>(depth + 7) / 8;
  const std::uint64_t pixelsPerElement = depth == 1 ? 8 : 1;
  constexpr std::uint64_t kMostPerPacket = kPacketCountBits + 1;
  const std::uint64_t elements = isRunLengthType(FieldU8<kImageTypeOffset>(header))
                                     ? (dataBytes / (1 + elementBytes) + 1) * kMostPerPacket
                                     : dataBytes / elementBytes;
  return elements * pixelsPerElement;
}

TgaResult ReadTgaImage(ByteReader& reader, const TgaStart& start, std::uint8_t* pixels,
                       std::uint8_t* palette, std::uint64_t capacity) {
  const HeaderRecord& header = start.header;
  setBlackAndWhite(palette);
  if (!typeAccepted(header)) return TgaResult::kUnsupported;
  const int depth = effectiveDepth(FieldU8<kDepthOffset>(header));
  if (!isReadDepth(depth)) return TgaResult::kUnsupported;
  const int width = FieldLE16<kWidthOffset>(header);
  const int height = FieldLE16<kHeightOffset>(header);

  const int pixelBytes = depth <= 8 ? 1 : 3;
  const std::uint64_t pixelCount = static_cast<std::uint64_t>(width) * height;
  if (pixelCount * pixelBytes > capacity) return TgaResult::kLargerThanBuffer;
  SkipBytes(reader, FieldU8<kIdLengthOffset>(header));
  const bool hasColourMap = FieldU8<kMapTypeOffset>(header) != 0;
  if (hasColourMap) readColourMap(reader, header, palette);
  // An 8-bit file without a map is a grey picture (what ImageMagick and
  // netpbm write for one): its indices are the grey levels themselves.
  if (depth > 8 || (depth == 8 && !hasColourMap)) setGreyRamp(palette);
  if (depth == 1) setBlackAndWhite(palette);

  const bool runLength = isRunLengthType(FieldU8<kImageTypeOffset>(header));
  switch (depth) {
    case 1: {
      const std::uint64_t packedBytes = (pixelCount + 7) / 8;
      if (runLength) {
        readRunLength<1>(reader, pixels, packedBytes);
      } else {
        ReadBlock(reader, std::span<std::uint8_t>(pixels, packedBytes));
      }
      break;
    }
    case 8:
      if (runLength) {
        readRunLength<1>(reader, pixels, pixelCount);
      } else {
        ReadBlock(reader, std::span<std::uint8_t>(pixels, pixelCount));
      }
      break;
    case 16:
      readPixels<2>(reader, runLength, pixels, pixelCount);
      break;
    case 24:
      readPixels<3>(reader, runLength, pixels, pixelCount);
      break;
    default:
      readPixels<4>(reader, runLength, pixels, pixelCount);
      break;
  }
  if (reader.failed) return TgaResult::kReadError;

  if (depth == 1) unpackBits(pixels, pixelCount);
  const std::uint8_t descriptor = FieldU8<kDescriptorOffset>(header);
  if (descriptor & kRightToLeftBit) mirrorRows(pixels, width, height, pixelBytes);
  if (!(descriptor & kTopToBottomBit)) flipRows(pixels, width, height, pixelBytes);
  return TgaResult::kOk;
}

TgaResult GetTGAInfo(std::span<const std::uint8_t> bytes, ImageInfo& info) {
  ByteReader reader;
  AttachBytes(reader, bytes);
  TgaStart start;
  const TgaResult result = ReadTgaStart(reader, start);
  if (result == TgaResult::kOk) info = start.info;
  return result;
}

TgaResult LoadTGA(std::span<const std::uint8_t> bytes, std::uint8_t* pixels, ImageInfo& info,
                  std::uint8_t* palette, std::uint64_t capacity) {
  ByteReader reader;
  AttachBytes(reader, bytes);
  TgaStart start;
  const TgaResult result = ReadTgaStart(reader, start);
  if (result == TgaResult::kHeaderShort) return result;
  if (result == TgaResult::kOk) info = start.info;
  return ReadTgaImage(reader, start, pixels, palette, capacity);
}

}  // namespace flc
