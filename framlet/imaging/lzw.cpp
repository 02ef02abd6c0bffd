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
std::uint64_t mostCodes(std::uint64_t pixels, int firstFree) {
  return pixels + pixels / static_cast<std::uint64_t>(kTableEntries - firstFree) + 3;
}

std::uint64_t mostBytes(std::uint64_t pixels, int firstFree) {
  const std::uint64_t packed = (mostCodes(pixels, firstFree) * kMaxCodeBits + 7) / 8;
  return packed + packed / kSubBlockMax + 2;
}

// Codes packed least significant bit first into one run of bytes, 32 bits
// at a time; the run is cut into sub-blocks once it is whole, so that a
// code costs a shift, an or and one rarely taken branch.
struct CodePacker {
  static constexpr int kWordBits = 32;

  std::uint8_t* next;
  std::uint64_t pending = 0;
  int pendingBits = 0;

  void put(int code, int bits) {
    pending |= static_cast<std::uint64_t>(code) << pendingBits;
    pendingBits += bits;
    if (pendingBits >= kWordBits) {
      static_assert(std::endian::native == std::endian::little);
      const auto word = static_cast<std::uint32_t>(pending);
      std::memcpy(next, &word, sizeof word);
      next += sizeof word;
      pending >>= kWordBits;
      pendingBits -= kWordBits;
    }
  }
  // The bytes still pending, the last one partial.
  std::uint8_t* finish() {
    for (; pendingBits > 0; pendingBits -= 8) {
      *next++ = static_cast<std::uint8_t>(pending);
      pending >>= 8;
    }
    return next;
  }
};

// Appends `packed` as data sub-blocks of at most 255 bytes and the empty
// sub-block that ends them, growing `out` by exactly what they take.
void appendSubBlocks(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& out) {
  const std::size_t blocks = (packed.size() + kSubBlockMax - 1) / kSubBlockMax;
  std::size_t at = out.size();
  out.resize(at + packed.size() + blocks + 1);
  for (std::size_t from = 0; from < packed.size(); from += kSubBlockMax) {
    const std::size_t length = std::min(kSubBlockMax, packed.size() - from);
    out[at++] = static_cast<std::uint8_t>(length);
    std::memcpy(out.data() + at, packed.data() + from, length);
    at += length;
  }
  out[at] = 0;
}

// The string table: "code + next index" to the code of the longer string,
// in an open-addressed hash four times the table's size, 64 KiB, where
// probes stay short and a clear costs one small fill instead of a 4096 x 256
// array (which would also miss the caches on most lookups).  A slot holds
// the key and its code in one word (a code is never 0, so an empty slot is
// 0): a probe reads one place.
struct StringTable {
  static constexpr int kSlotBits = kMaxCodeBits + 2;
  static constexpr std::uint32_t kSlots = 1u << kSlotBits;
  static constexpr std::uint32_t kCodeMask = (1u << kMaxCodeBits) - 1;
  static constexpr int kPixelBits = 8;
  static constexpr std::uint32_t kMultiplier = 2654435761u;  // Knuth's, spreads near keys
  static constexpr std::uint32_t kMaybeMask = 31;

  std::array<std::uint32_t, kSlots> slots{};
  // Per code, a bit for each index modulo 32 it has a child by: most
  // lookups that find nothing (one ends every string) are told so here,
  // without a probe.
  std::array<std::uint32_t, kTableEntries> maybe{};

  void clear() {
    slots.fill(0);
    maybe.fill(0);
  }

  static std::uint32_t keyOf(int code, int symbol) {
    return static_cast<std::uint32_t>(code) << kPixelBits | static_cast<std::uint32_t>(symbol);
  }
  static std::uint32_t slotOf(std::uint32_t key) { return (key * kMultiplier) >> (32 - kSlotBits); }
  static std::uint32_t maybeBit(int symbol) {
    return 1u << (static_cast<std::uint32_t>(symbol) & kMaybeMask);
  }

  // The code of the string `code` + `symbol`, or 0.
  int child(int code, int symbol) const {
    if ((maybe[static_cast<std::size_t>(code)] & maybeBit(symbol)) == 0) return 0;
    const std::uint32_t key = keyOf(code, symbol);
    for (std::uint32_t slot = slotOf(key);; slot = (slot + 1) & (kSlots - 1)) {
      const std::uint32_t held = slots[slot];
      if (held >> kMaxCodeBits == key) return static_cast<int>(held & kCodeMask);
      if (held == 0) return 0;
    }
  }
  void define(int code, int symbol, int longer) {
    maybe[static_cast<std::size_t>(code)] |= maybeBit(symbol);
    const std::uint32_t key = keyOf(code, symbol);
    std::uint32_t slot = slotOf(key);
    while (slots[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    slots[slot] = key << kMaxCodeBits | static_cast<std::uint32_t>(longer);
  }
};

// What one thread's encoder keeps from frame to frame: the string table,
// the pixels of a rectangle that are not one run in their frame, and the
// packed codes.
struct EncoderScratch {
  StringTable table;
  std::vector<std::uint8_t> now;     // a rectangle narrower than its frame, rows together
  std::vector<std::uint8_t> before;  // the same of the frame before
  std::vector<std::uint8_t> packed;
};

EncoderScratch& encoderScratch() {
  thread_local EncoderScratch scratch;
  return scratch;
}

// How many branches where both indices of a still pixel continue the
// string are followed both ways, when searching: each one doubles the work
// of the match at worst, and past the first they gain little.
constexpr int kBranchesTried = 1;

// The longest-match search over the string table, over `count` pixels in
// one run.  With `Either`, a pixel equal to the one before it (`before`) is
// the still index, and may be matched as its own index too where that has
// a literal code (both show the same).  Greedy, the still index is followed
// where the table has it and the own index where not; `Searching`, a
// string's first index and the first branch inside it are tried both ways.
template <bool Either, bool Searching>
struct Matcher {
  // Where a match from a string ends: the first pixel it does not hold and
  // the code of the string.
  struct Match {
    std::size_t end;
    int code;
  };

  const StringTable& table;
  const std::uint8_t* now;
  const std::uint8_t* before;
  std::size_t count;
  int still;
  int literals;  // indices below this have a literal code

  // The pixel's index as coded first, and the other it may take (the still
  // index when none), computed as they are needed: a pass making them
  // ahead would cost a trip through memory for every pixel of a large frame.
  int symbolAt(std::size_t i) const {
    if constexpr (Either) {
      return now[i] == before[i] ? still : now[i];
    }
    return now[i];
  }
  int otherAt(std::size_t i) const {
    const int value = now[i];
    return value == before[i] && value < literals ? value : still;
  }

  // Between matches as long, the still index: its runs grow the longest
  // strings.
  static const Match& further(const Match& viaStill, const Match& viaOwn) {
    return viaOwn.end > viaStill.end ? viaOwn : viaStill;
  }

  Match longest(int code, std::size_t i, int branches = 0) const {
    for (; i < count; ++i) {
      const int next = table.child(code, symbolAt(i));
      if constexpr (Either) {
        // The pixel's own index is looked up where the still index ends the
        // string, and where a branch may still be followed both ways.
        if (next == 0 || (Searching && branches > 0)) {
          const int other = otherAt(i);
          const int viaOther = other == still ? 0 : table.child(code, other);
          if (next == 0) {
            if (viaOther == 0) break;
            code = viaOther;
            continue;
          }
          if (viaOther != 0) {
            return further(longest(next, i + 1, branches - 1),
                           longest(viaOther, i + 1, branches - 1));
          }
        }
      }
      if (next == 0) break;
      code = next;
    }
    return {i, code};
  }

  // The string starting at pixel `i`: its first index (for a still pixel
  // the one whose match goes further) and its match.
  Match startingAt(std::size_t i, int& first) const {
    first = symbolAt(i);
    if constexpr (Either && Searching) {
      const int other = otherAt(i);
      if (other != still) {
        const Match viaStill = longest(first, i + 1, kBranchesTried);
        const Match viaOwn = longest(other, i + 1, kBranchesTried);
        if (viaOwn.end > viaStill.end) first = other;
        return further(viaStill, viaOwn);
      }
    }
    return longest(first, i + 1, Searching ? kBranchesTried : 0);
  }

  // Whether pixel `i` may be coded as `symbol`.
  bool takes(std::size_t i, int symbol) const {
    if constexpr (Either) {
      if (symbol != still && otherAt(i) == symbol) return true;
    }
    return symbolAt(i) == symbol;
  }
};

// Greedy LZW over `count` symbols: each string the longest the table holds,
// the table growing by that string and the next one's first index.
template <bool Either, bool Searching>
void encodeSymbols(EncoderScratch& scratch, const std::uint8_t* now, const std::uint8_t* before,
                   std::size_t count, int still, int literals, int minimumCodeSize,
                   std::vector<std::uint8_t>& out) {
  const int clearCode = 1 << minimumCodeSize;
  const int endCode = clearCode + 1;
  const int firstFree = clearCode + 2;
  scratch.packed.resize(
      static_cast<std::size_t>((mostCodes(count, firstFree) * kMaxCodeBits) / 8 + 8));
  CodePacker codes{scratch.packed.data()};
  StringTable& table = scratch.table;
  table.clear();
  const Matcher<Either, Searching> matcher{table, now, before, count, still, literals};
  int nextCode = firstFree;
  int codeBits = minimumCodeSize + 1;
  codes.put(clearCode, codeBits);
  if (count > 0) {
    int first = 0;
    auto match = matcher.startingAt(0, first);
    for (;;) {
      codes.put(match.code, codeBits);
      if (match.end >= count) break;
      int nextFirst = 0;
      auto nextMatch = matcher.startingAt(match.end, nextFirst);
      if (nextCode < kTableEntries) {
        // The string just written grows by the next one's first index.
        table.define(match.code, nextFirst, nextCode);
        // The next match was found before that entry existed: where it
        // stopped at the string just grown, the entry takes it further.
        if (nextMatch.code == match.code && nextMatch.end < count &&
            matcher.takes(nextMatch.end, nextFirst)) {
          nextMatch = matcher.longest(nextCode, nextMatch.end + 1, Searching ? kBranchesTried : 0);
        }
        // A decoder widens its codes once it defines the last code of the
        // width, which is one code behind us: so widen as this one is added.
        if (nextCode == 1 << codeBits) ++codeBits;
        ++nextCode;
      } else {
        // A full table: start again rather than go on with strings that no
        // longer fit the picture.
        codes.put(clearCode, codeBits);
        table.clear();
        nextCode = firstFree;
        codeBits = minimumCodeSize + 1;
        nextMatch = {match.end + 1, nextFirst};
      }
      match = nextMatch;
    }
    // The decoder defines one more code on this last one and may widen
    // before it reads the end code.
    if (nextCode == 1 << codeBits && codeBits < kMaxCodeBits) ++codeBits;
  }
  codes.put(endCode, codeBits);
  const std::uint8_t* const end = codes.finish();
  appendSubBlocks({scratch.packed.data(), end}, out);
}

std::size_t pixelCount(const LzwPixels& pixels) {
  return static_cast<std::size_t>(std::max(pixels.width, 0)) *
         static_cast<std::size_t>(std::max(pixels.height, 0));
}

// The rectangle's pixels as one run: in place when its rows follow each
// other in the frame, else copied into `copy`.
const std::uint8_t* inOneRun(const LzwPixels& pixels, const std::uint8_t* first,
                             std::vector<std::uint8_t>& copy) {
  const auto width = static_cast<std::size_t>(std::max(pixels.width, 0));
  if (pixels.stride == width || pixels.height <= 1) return first;
  copy.resize(pixelCount(pixels));
  for (int y = 0; y < pixels.height; ++y) {
    std::memcpy(copy.data() + width * static_cast<std::size_t>(y),
                first + pixels.stride * static_cast<std::size_t>(y), width);
  }
  return copy.data();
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

std::uint64_t LzwMostBytes(std::uint64_t pixels) {
  // The widest literal codes leave the fewest codes between clears.
  return mostBytes(pixels, (1 << kMaxCodeSize) + 2);
}

std::uint64_t LzwTableBytes() { return sizeof(StringTable); }

int LzwCodeSizeFor(int highest) {
  int bits = kMinCodeSize;
  while (bits < kMaxCodeSize && highest >= 1 << bits) ++bits;
  return bits;
}

void EncodeLzw(const LzwPixels& pixels, int minimumCodeSize, std::vector<std::uint8_t>& out) {
  EncoderScratch& scratch = encoderScratch();
  const std::uint8_t* const now = inOneRun(pixels, pixels.first, scratch.now);
  encodeSymbols<false, false>(scratch, now, nullptr, pixelCount(pixels), 0, 0, minimumCodeSize,
                              out);
}

void EncodeLzw(const LzwPixels& pixels, const LzwStill& still, int minimumCodeSize,
               std::vector<std::uint8_t>& out) {
  EncoderScratch& scratch = encoderScratch();
  const std::uint8_t* const now = inOneRun(pixels, pixels.first, scratch.now);
  const std::uint8_t* const before = inOneRun(pixels, still.previous, scratch.before);
  // A still pixel may keep its own index only where the code size holds it
  // and the table gives it its colour.
  const int literals = std::min(1 << minimumCodeSize, still.literal_limit);
  const std::size_t count = pixelCount(pixels);
  // With 8-bit codes the search gains under 1 % over the greedy choice and
  // costs a third more time; with fewer colours, strings are longer and
  // the search gains up to 3 %.
  if (minimumCodeSize == kMaxCodeSize) {
    encodeSymbols<true, false>(scratch, now, before, count, still.index, literals, minimumCodeSize,
                               out);
  } else {
    encodeSymbols<true, true>(scratch, now, before, count, still.index, literals, minimumCodeSize,
                              out);
  }
}

}  // namespace flc
