#include "framlet/imaging/gif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "framlet/core/palette.h"
#include "framlet/imaging/gif_format.h"

namespace flc {

namespace {

using namespace gif;

// A string walks strictly smaller codes, so it is never longer than the table
// (one more for the repeated first character of a not-yet-defined code).
constexpr int kStackBytes = kTableEntries + 1;

constexpr std::array<int, 4> kInterlaceFirstRow = {0, 4, 2, 1};
constexpr std::array<int, 4> kInterlaceRowStep = {8, 8, 4, 2};

using HeaderRecord = std::array<std::uint8_t, kHeaderBytes>;
using DescriptorRecord = std::array<std::uint8_t, kDescriptorBytes>;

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

// The LSB-first code reader over the data sub-blocks.  Sub-blocks are gathered
// ahead into one run of bytes so codes come from a 64-bit window; a missing or
// short sub-block only ends the data, and becomes a failure when a code needs
// bits that are not there (which is when the byte-at-a-time reader would have
// met it).
struct CodeReader {
  static constexpr std::size_t kGatherBytes = 4096;

  explicit CodeReader(ByteReader& source) : reader(source) {}

  ByteReader& reader;
  std::uint64_t window = 0;
  int windowBits = 0;
  bool dataEnded = false;
  std::size_t next = 0;
  std::size_t length = 0;
  std::array<std::uint8_t, kGatherBytes + kSubBlockMax> gathered;

  void gather() {
    std::memmove(gathered.data(), gathered.data() + next, length - next);
    length -= next;
    next = 0;
    while (!dataEnded && length <= kGatherBytes) {
      const int blockLength = ReadByte(reader);
      if (blockLength <= 0) {
        dataEnded = true;
        break;
      }
      const auto block = std::span<std::uint8_t>(gathered).subspan(length, blockLength);
      if (ReadBlock(reader, block) != block.size()) {
        dataEnded = true;  // the short block's bytes are not data
        break;
      }
      length += block.size();
    }
  }

  void fillWindow() {
    if (length - next < sizeof window) gather();
    if (length - next >= sizeof window) {
      std::uint64_t word;
      std::memcpy(&word, gathered.data() + next, sizeof word);
      window |= word << windowBits;
      next += static_cast<std::size_t>((63 - windowBits) >> 3);
      windowBits |= 56;
      return;
    }
    while (windowBits <= 56 && next < length) {
      window |= static_cast<std::uint64_t>(gathered[next++]) << windowBits;
      windowBits += 8;
    }
  }

  // A code of `bits` bits, or -1 when the data ends first.
  int read(int bits) {
    if (windowBits < bits) {
      fillWindow();
      if (windowBits < bits) return -1;
    }
    const int code = static_cast<int>(window & ((1u << bits) - 1));
    window >>= bits;
    windowBits -= bits;
    return code;
  }
};

// Rows in file order: every string goes straight into the buffer, and since
// a table entry is always "an earlier string plus one byte", each entry is
// kept as where that string already sits in the output and is copied from
// there (overlapping copies repeat it forward, as for the code defined by
// its own use).
struct ContiguousSink {
  ContiguousSink(std::span<std::uint8_t> out, std::uint64_t pixels)
      : pixels(out.data()), total(pixels) {}

  std::uint8_t* pixels;
  std::uint64_t total;
  std::uint64_t cursor = 0;
  std::uint32_t previousStart = 0;
  std::uint32_t previousLength = 0;
  std::uint32_t currentStart = 0;
  std::uint32_t currentLength = 0;
  std::array<std::uint32_t, kTableEntries> start{};
  std::array<std::uint16_t, kTableEntries> length{};

  void copy(std::uint64_t from, std::uint64_t to, std::uint64_t count) {
    count = std::min(count, total - to);
    std::uint8_t* out = pixels + to;
    const std::uint8_t* in = pixels + from;
    const std::uint64_t distance = to - from;
    if (distance >= count && count >= 16) {
      std::memcpy(out, in, count);
      return;
    }
    for (std::uint64_t i = 0; i < count; ++i) out[i] = in[i];
  }

  void emit(int code, int clearCode, int nextFree) {
    const std::uint64_t to = cursor;
    if (code < clearCode) {
      currentLength = 1;
      if (to < total) pixels[to] = static_cast<std::uint8_t>(code);
    } else {
      const bool selfDefined = code == nextFree;
      const std::uint64_t from = selfDefined ? previousStart : start[code];
      currentLength = selfDefined ? previousLength + 1 : length[code];
      if (to < total) copy(from, to, currentLength);
    }
    currentStart = static_cast<std::uint32_t>(to);
    cursor = std::min(to + currentLength, total);
  }

  void define(int code) {
    start[code] = previousStart;
    length[code] = static_cast<std::uint16_t>(previousLength + 1);
  }

  void advance(int /*code*/) {
    previousStart = currentStart;
    previousLength = currentLength;
  }
};

// Interlaced rows: strings are walked through the prefix chain onto a stack
// and placed pixel by pixel in the row order of the four passes.
struct InterlacedSink {
  InterlacedSink(std::span<std::uint8_t> out, std::uint64_t pixelCount,
                 const GifImageDescriptor& descriptor)
      : pixels(out.data()), total(pixelCount), width(descriptor.width), height(descriptor.height) {
    finished = total == 0 || width == 0;
    settleRow();
  }

  std::uint8_t* pixels;
  std::uint64_t total;
  int width;
  int height;
  int row = 0;
  int column = 0;
  int pass = 0;
  bool finished;
  int previousCode = -1;
  std::uint8_t previousFirst = 0;
  std::uint8_t currentFirst = 0;
  std::array<std::uint16_t, kTableEntries> prefix{};
  std::array<std::uint8_t, kTableEntries> suffix{};
  std::array<std::uint8_t, kTableEntries> first{};
  std::array<std::uint8_t, kStackBytes> stack{};

  // A pass whose rows are all outside the image is passed over.
  void settleRow() {
    while (!finished && row >= height) {
      if (++pass >= static_cast<int>(kInterlaceFirstRow.size())) {
        finished = true;
      } else {
        row = kInterlaceFirstRow[pass];
      }
    }
  }

  void put(std::uint8_t value) {
    const std::uint64_t index = static_cast<std::uint64_t>(row) * width + column;
    if (index < total) pixels[index] = value;
    if (++column == width) {
      column = 0;
      row += kInterlaceRowStep[pass];
      settleRow();
    }
  }

  void emit(int code, int clearCode, int nextFree) {
    const bool selfDefined = code == nextFree;
    currentFirst = selfDefined ? previousFirst
                               : (code < clearCode ? static_cast<std::uint8_t>(code) : first[code]);
    if (finished) return;
    int depth = 0;
    int walk = code;
    if (selfDefined) {
      stack[depth++] = previousFirst;
      walk = previousCode;
    }
    while (walk >= clearCode && depth < kStackBytes) {
      stack[depth++] = suffix[walk];
      walk = prefix[walk];
    }
    put(static_cast<std::uint8_t>(walk));
    while (depth > 0 && !finished) put(stack[--depth]);
  }

  void define(int code) {
    prefix[code] = static_cast<std::uint16_t>(previousCode);
    suffix[code] = currentFirst;
    first[code] = previousFirst;
  }

  void advance(int code) {
    previousCode = code;
    previousFirst = currentFirst;
  }
};

template <class Sink>
LzwResult decodeCodes(CodeReader& in, Sink& sink, int minimumCodeSize) {
  const int clearCode = 1 << minimumCodeSize;
  const int endCode = clearCode + 1;
  int nextFree = clearCode + 2;
  int codeBits = minimumCodeSize + 1;
  int widthLimit = 1 << codeBits;
  bool havePrevious = false;
  for (;;) {
    const int code = in.read(codeBits);
    if (code < 0) return LzwResult::kDataMissing;
    if (code == endCode) return LzwResult::kEndCode;
    if (code > nextFree) return LzwResult::kCodeTooLarge;
    if (code == clearCode) {
      nextFree = clearCode + 2;
      codeBits = minimumCodeSize + 1;
      widthLimit = 1 << codeBits;
      havePrevious = false;
      continue;
    }
    if (code == nextFree && !havePrevious) return LzwResult::kNoPrevious;
    sink.emit(code, clearCode, nextFree);
    // A full table keeps 12-bit codes and gains nothing until a clear code.
    if (nextFree < kTableEntries && havePrevious) {
      sink.define(nextFree);
      if (++nextFree == widthLimit && codeBits < kMaxCodeBits) {
        ++codeBits;
        widthLimit <<= 1;
      }
    }
    sink.advance(code);
    havePrevious = true;
  }
}

}  // namespace

LzwResult DecodeLZW(ByteReader& reader, std::span<std::uint8_t> pixels,
                    const GifImageDescriptor& descriptor, int minimumCodeSize, bool* filled) {
  if (minimumCodeSize < kMinCodeSize || minimumCodeSize > kMaxCodeSize)
    return LzwResult::kBadCodeSize;
  const std::uint64_t imagePixels =
      static_cast<std::uint64_t>(std::max(descriptor.width, 0)) * std::max(descriptor.height, 0);
  const std::uint64_t total = std::min<std::uint64_t>(imagePixels, pixels.size());
  CodeReader in(reader);
  if (descriptor.interlaced) {
    InterlacedSink sink(pixels, total, descriptor);
    const LzwResult result = decodeCodes(in, sink, minimumCodeSize);
    if (filled) *filled = total == imagePixels && sink.finished;
    return result;
  }
  ContiguousSink sink(pixels, total);
  const LzwResult result = decodeCodes(in, sink, minimumCodeSize);
  if (filled) *filled = total == imagePixels && sink.cursor == total;
  return result;
}

GifResult ReadGifStart(ByteReader& reader, GifStart& start, std::uint8_t* palette) {
  HeaderRecord header;
  if (const GifResult result = readHeader(reader, header); result != GifResult::kOk) return result;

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
  if (imagePacked & kColourTableFlag) {
    start.info.depth = tableEntries(imagePacked);
    if (!readColourTable(reader, imagePacked, palette) && start.table_result == GifResult::kOk) {
      start.table_result = GifResult::kLocalTableShort;
    }
  }
  return GifResult::kOk;
}

GifResult ReadGifImage(ByteReader& reader, const GifStart& start, std::uint8_t* pixels,
                       std::uint64_t capacity, bool* filled) {
  if (filled) *filled = false;
  if (start.table_result != GifResult::kOk) return start.table_result;
  if (!start.has_image) return GifResult::kOk;
  const std::uint64_t imageBytes =
      static_cast<std::uint64_t>(start.info.width) * static_cast<std::uint64_t>(start.info.height);
  if (imageBytes > capacity) return GifResult::kLargerThanBuffer;
  const int minimumCodeSize = ReadByte(reader);
  if (minimumCodeSize < 0) return GifResult::kNoCodeSize;
  const auto frame = std::span<std::uint8_t>(pixels, static_cast<std::size_t>(imageBytes));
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
  info = start.info;
  return ReadGifImage(reader, start, pixels, capacity);
}

std::uint64_t GifMostPixels(std::uint64_t file_bytes) {
  constexpr std::uint64_t kFewestCodeBits = kMinCodeSize + 1;
  return file_bytes * 8 / kFewestCodeBits * kTableEntries;
}

}  // namespace flc
