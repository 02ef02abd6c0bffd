#include "framlet/imaging/lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "framlet/imaging/gif_format.h"

namespace flc {

namespace {

using namespace gif;

// A string walks strictly smaller codes, so it is never longer than the table
// (one more for the repeated first character of a not-yet-defined code).
constexpr int kStackBytes = kTableEntries + 1;

constexpr std::array<int, 4> kInterlaceFirstRow = {0, 4, 2, 1};
constexpr std::array<int, 4> kInterlaceRowStep = {8, 8, 4, 2};

// ---- Decoding ----------------------------------------------------------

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
      // GIF codes are packed from the low bit up: a little-endian load puts
      // the next byte's bits right above the window's.
      static_assert(std::endian::native == std::endian::little);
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
  ContiguousSink(std::span<std::uint8_t> out, std::uint64_t pixelCount)
      : pixels(out.data()), total(pixelCount) {}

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

// ---- Encoding ----------------------------------------------------------

// Every pixel ends at most one code, a clear follows at least a table's
// worth of codes, and the first clear and the end add two.
std::uint64_t mostBytes(std::uint64_t pixels, int firstFree) {
  const std::uint64_t codes =
      pixels + pixels / static_cast<std::uint64_t>(kTableEntries - firstFree) + 3;
  const std::uint64_t packed = (codes * kMaxCodeBits + 7) / 8;
  return packed + packed / kSubBlockMax + 2;
}

// Codes go out least significant bit first, packed into sub-blocks of at
// most 255 bytes.  The bytes go straight into room made beforehand, so that
// a code pays one comparison for it; the room grows by doubling when a
// stream takes more than was guessed, up to what the worst case could take.
struct CodeWriter {
  // A code of 12 bits over at most 7 pending ones makes 2 bytes, each of
  // which may open a sub-block.
  static constexpr std::ptrdiff_t kMostBytesPerCode = 4;

  std::vector<std::uint8_t>& out;
  std::size_t start;         // where the codes begin in `out`
  std::uint8_t* blockStart;  // the length byte of the sub-block being filled
  std::uint8_t* next;        // the next byte's place
  std::uint8_t* limit;       // the end of the room made
  std::uint64_t pending = 0;
  int pendingBits = 0;

  CodeWriter(std::vector<std::uint8_t>& bytes, std::size_t pixels, int firstFree)
      : out(bytes), start(bytes.size()) {
    // A morph's changed pixels take well under a byte each.
    constexpr std::size_t kFirstGuessSlack = 256;
    const std::size_t guess = std::min(static_cast<std::size_t>(mostBytes(pixels, firstFree)),
                                       pixels / 2 + kFirstGuessSlack);
    out.resize(start + guess);
    blockStart = out.data() + start;
    next = blockStart + 1;
    limit = out.data() + out.size();
  }

  void grow() {
    const std::size_t blockAt = static_cast<std::size_t>(blockStart - out.data());
    const std::size_t nextAt = static_cast<std::size_t>(next - out.data());
    out.resize(2 * out.size());
    blockStart = out.data() + blockAt;
    next = out.data() + nextAt;
    limit = out.data() + out.size();
  }

  void byte(std::uint8_t value) {
    if (static_cast<std::size_t>(next - blockStart) == kSubBlockMax + 1) {
      *blockStart = static_cast<std::uint8_t>(kSubBlockMax);
      blockStart = next++;
    }
    *next++ = value;
  }
  void put(int code, int bits) {
    if (limit - next < kMostBytesPerCode) grow();
    pending |= static_cast<std::uint64_t>(code) << pendingBits;
    pendingBits += bits;
    while (pendingBits >= 8) {
      byte(static_cast<std::uint8_t>(pending));
      pending >>= 8;
      pendingBits -= 8;
    }
  }
  // The last partial byte, the last sub-block's length, the terminator.
  void finish() {
    if (limit - next < kMostBytesPerCode) grow();
    if (pendingBits > 0) byte(static_cast<std::uint8_t>(pending));
    const std::size_t length = static_cast<std::size_t>(next - blockStart) - 1;
    if (length == 0) {
      next = blockStart;
    } else {
      *blockStart = static_cast<std::uint8_t>(length);
    }
    *next++ = 0;
    out.resize(static_cast<std::size_t>(next - out.data()));
  }
};

// The string table: "code + next pixel" to the code of the longer string,
// in an open-addressed hash four times the table's size, so that probes
// stay short and a clear costs one small fill instead of a 4096 x 256
// array.  A slot holds the key and its code in one word (a code is never
// 0), so that a probe reads one place.
struct StringTable {
  static constexpr int kSlotBits = kMaxCodeBits + 2;
  static constexpr std::uint32_t kSlots = 1u << kSlotBits;
  static constexpr std::uint32_t kCodeMask = (1u << kMaxCodeBits) - 1;
  static constexpr int kPixelBits = 8;

  std::array<std::uint32_t, kSlots> slots;

  void clear() { slots.fill(0); }

  static std::uint32_t keyOf(int prefix, int pixel) {
    return static_cast<std::uint32_t>(prefix) << kPixelBits | static_cast<std::uint32_t>(pixel);
  }
  static std::uint32_t slotOf(std::uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

  // The code of `key`, or -1 with `slot` where it would go.
  int find(std::uint32_t key, std::uint32_t& slot) const {
    for (slot = slotOf(key); slots[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
      if (slots[slot] >> kMaxCodeBits == key) return static_cast<int>(slots[slot] & kCodeMask);
    }
    return -1;
  }
  void add(std::uint32_t slot, std::uint32_t key, int code) {
    slots[slot] = key << kMaxCodeBits | static_cast<std::uint32_t>(code);
  }
};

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

std::uint64_t LzwMostBytes(std::uint64_t pixels) {
  // The widest literal codes leave the fewest codes between clears.
  return mostBytes(pixels, (1 << kMaxCodeSize) + 2);
}

int LzwCodeSizeFor(int highest) {
  int bits = kMinCodeSize;
  while (bits < kMaxCodeSize && highest >= 1 << bits) ++bits;
  return bits;
}

namespace {

// Every pixel is what it is.
struct PlainPixels {
  const LzwPixels& pixels;
  const std::uint8_t* row = nullptr;

  void startRow(int y) { row = pixels.first + pixels.stride * static_cast<std::size_t>(y); }
  // The pixel's index, and none that would do as well.
  int at(int x, int& alternative) const {
    alternative = -1;
    return row[x];
  }
};

// A pixel equal to the frame before is the still index, whose runs grow
// the longest strings, or its own index where that continues a string the
// table knows (and the code size holds it).
struct StillPixels {
  const LzwPixels& pixels;
  const LzwStill& still;
  int literals;  // indices below this have a literal code
  const std::uint8_t* row = nullptr;
  const std::uint8_t* before = nullptr;

  void startRow(int y) {
    row = pixels.first + pixels.stride * static_cast<std::size_t>(y);
    before = still.previous + pixels.stride * static_cast<std::size_t>(y);
  }
  int at(int x, int& alternative) const {
    const int now = row[x];
    alternative = -1;
    if (before[x] != now) return now;
    if (now < literals && now != still.index) alternative = now;
    return still.index;
  }
};

template <class Source>
void encodeCodes(Source& source, int width, int height, int minimumCodeSize,
                 std::vector<std::uint8_t>& out) {
  const int clearCode = 1 << minimumCodeSize;
  const int endCode = clearCode + 1;
  const int firstFree = clearCode + 2;
  const auto strings = std::make_unique<StringTable>();  // 64 KiB: off the stack
  StringTable& table = *strings;
  CodeWriter codes(
      out,
      static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)),
      firstFree);
  int nextCode = firstFree;
  int codeBits = minimumCodeSize + 1;
  const auto restart = [&] {
    table.clear();
    nextCode = firstFree;
    codeBits = minimumCodeSize + 1;
  };
  restart();
  codes.put(clearCode, codeBits);
  int prefix = -1;
  for (int y = 0; y < height; ++y) {
    source.startRow(y);
    for (int x = 0; x < width; ++x) {
      int alternative = -1;
      int pixel = source.at(x, alternative);
      if (prefix < 0) {
        prefix = pixel;
        continue;
      }
      std::uint32_t key = StringTable::keyOf(prefix, pixel);
      std::uint32_t slot = 0;
      int longer = table.find(key, slot);
      if (longer < 0 && alternative >= 0) {
        // Either index shows the same: the pixel's own makes the string
        // longer where the table knows it after this prefix.
        std::uint32_t ownSlot = 0;
        const int own = table.find(StringTable::keyOf(prefix, alternative), ownSlot);
        if (own >= 0) longer = own;
      }
      if (longer >= 0) {
        prefix = longer;
        continue;
      }
      codes.put(prefix, codeBits);
      if (nextCode < kTableEntries) {
        table.add(slot, key, nextCode);
        // A decoder widens its codes once it defines the last code of the
        // width, which is one code behind us: so widen as this one is added.
        if (nextCode == 1 << codeBits) ++codeBits;
        ++nextCode;
      } else {
        // A full table: start again rather than go on with strings that no
        // longer fit the picture.
        codes.put(clearCode, codeBits);
        restart();
      }
      prefix = pixel;
    }
  }
  if (prefix >= 0) {
    codes.put(prefix, codeBits);
    // The decoder defines one more code on this last one and may widen
    // before it reads the end code.
    if (nextCode == 1 << codeBits && codeBits < kMaxCodeBits) ++codeBits;
  }
  codes.put(endCode, codeBits);
  codes.finish();
}

}  // namespace

void EncodeLzw(const LzwPixels& pixels, int minimumCodeSize, std::vector<std::uint8_t>& out) {
  PlainPixels source{pixels};
  encodeCodes(source, pixels.width, pixels.height, minimumCodeSize, out);
}

void EncodeLzw(const LzwPixels& pixels, const LzwStill& still, int minimumCodeSize,
               std::vector<std::uint8_t>& out) {
  StillPixels source{pixels, still, std::min(1 << minimumCodeSize, still.literal_limit)};
  encodeCodes(source, pixels.width, pixels.height, minimumCodeSize, out);
}

}  // namespace flc
