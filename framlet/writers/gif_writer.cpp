#include "framlet/writers/gif_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framlet/core/tracked.h"
#include "framlet/imaging/gif_format.h"
#include "framlet/imaging/lzw.h"
#include "framlet/imaging/memory_budget.h"

namespace flc {

namespace {

using namespace gif;

// The screen's packed byte: a global table of 2 << n entries (n in the low
// bits), 8 bits per primary in the source (the field holds bits - 1).
constexpr std::uint8_t kEightBitPrimaries = 7;
constexpr std::uint64_t kGlobalTablePosition = kHeaderBytes;

// The application extension a viewer reads as "repeat forever": an 11-byte
// identifier, then one 3-byte sub-block (id 1, loop count 0).
constexpr std::uint8_t kLoopExtension[] = {kExtensionIntroducer,
                                           kApplicationLabel,
                                           11,
                                           'N',
                                           'E',
                                           'T',
                                           'S',
                                           'C',
                                           'A',
                                           'P',
                                           'E',
                                           '2',
                                           '.',
                                           '0',
                                           3,
                                           1,
                                           0,
                                           0,
                                           0};

// Graphic control: 4 bytes of packed fields, delay and transparent index.
constexpr std::uint8_t kGraphicControlBytes = 4;
constexpr std::uint8_t kDisposalShift = 2;
constexpr std::uint8_t kDoNotDispose = 1;
constexpr std::uint8_t kTransparentFlag = 0x01;
// Where a frame's records hold its delay: after the introducer, the label,
// the block size and the packed fields.
constexpr std::size_t kDelayOffset = 4;
constexpr int kNoTransparentIndex = -1;
constexpr int kIndexCount = 256;

void put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void writeChecked(GifWriter& writer, const std::vector<std::uint8_t>& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), writer.save.stream) != bytes.size()) {
    Fatal("write failure on %s", writer.header.name.c_str());
  }
}

// The size field of a colour table of `entries` (a power of two, 2..256).
std::uint8_t tableSizeBits(int entries) {
  std::uint8_t bits = 0;
  while ((2 << bits) < entries) ++bits;
  return bits;
}

// Header, logical screen, global colour table and the loop extension.
void appendStart(std::vector<std::uint8_t>& out, const AnimationHeader& header,
                 const Palette& palette, int tableEntries) {
  for (std::size_t i = 0; i < kSignatureBytes; ++i)
    out.push_back(static_cast<std::uint8_t>(kSignature89a[i]));
  put16(out, header.width);
  put16(out, header.height);
  out.push_back(static_cast<std::uint8_t>(kColourTableFlag |
                                          (kEightBitPrimaries << kColourResolutionShift) |
                                          tableSizeBits(tableEntries)));
  out.push_back(0);  // background colour
  out.push_back(0);  // no aspect ratio given
  out.insert(out.end(), palette.bytes(), palette.bytes() + 3 * tableEntries);
  out.insert(out.end(), std::begin(kLoopExtension), std::end(kLoopExtension));
}

// Which indices a rectangle of a frame shows: all of its pixels, or with
// `previous` only those that changed.
struct IndexUse {
  // One place more, where the still pixels are marked: a store for every
  // pixel and no branch, since which pixels changed is as unpredictable as
  // the picture.
  std::array<bool, kIndexCount + 1> used{};
  int highest = 0;
  // With a frame before: its still pixels, the runs they make along the
  // rows, and how many of them repeat the pixel on their left (counted on
  // some of the rows).
  std::uint64_t still = 0;
  std::uint64_t stillRuns = 0;
  std::uint64_t stillAsLeft = 0;
};

IndexUse indicesIn(const std::uint8_t* frame, const std::uint8_t* previous, int frameWidth,
                   const GifRect& rect) {
  // The still pixels' runs are counted on every fourth row: enough to tell
  // a pan from a morph, for a quarter of the work.
  constexpr int kRunRowStep = 4;
  constexpr int kWordPixels = 8;
  IndexUse use;
  std::array<bool, kIndexCount + 1> used{};
  const std::size_t stride = static_cast<std::size_t>(frameWidth);
  std::uint64_t still = 0, stillRuns = 0, stillAsLeft = 0;
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    const std::size_t at =
        stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(rect.left);
    const std::uint8_t* row = frame + at;
    if (!previous) {
      for (int x = 0; x < rect.width; ++x) used[row[x]] = true;
      continue;
    }
    const std::uint8_t* was = previous + at;
    int x = 0;
    // Eight still pixels at a time are passed over at once.
    for (; x + kWordPixels <= rect.width; x += kWordPixels) {
      std::uint64_t now, before;
      std::memcpy(&now, row + x, sizeof now);
      std::memcpy(&before, was + x, sizeof before);
      // Taken apart from the words read, not read again: `used` is bytes
      // too, which the compiler must take to overlap the rows.
      for (std::uint64_t changed = now ^ before; changed != 0; changed >>= 8, now >>= 8) {
        used[(changed & 0xFF) != 0 ? (now & 0xFF) : kIndexCount] = true;
      }
    }
    for (; x < rect.width; ++x) used[row[x] == was[x] ? kIndexCount : row[x]] = true;
    if ((y - rect.top) % kRunRowStep != 0) continue;
    std::uint32_t rowStill = row[0] == was[0], rowRuns = rowStill, rowAsLeft = 0;
    for (int k = 1; k < rect.width; ++k) {
      const std::uint32_t isStill = row[k] == was[k];
      rowStill += isStill;
      rowRuns += isStill & static_cast<std::uint32_t>(row[k - 1] != was[k - 1]);
      rowAsLeft += isStill & static_cast<std::uint32_t>(row[k] == row[k - 1]);
    }
    still += rowStill;
    stillRuns += rowRuns;
    stillAsLeft += rowAsLeft;
  }
  use.used = used;
  use.still = still;
  use.stillRuns = stillRuns;
  use.stillAsLeft = stillAsLeft;
  for (int i = kIndexCount - 1; i > 0; --i) {
    if (use.used[static_cast<std::size_t>(i)]) {
      use.highest = i;
      break;
    }
  }
  return use;
}

// Still pixels in runs of fewer than 10 on average, 85 % or more of them
// the colour of the pixel on their left: measured on pans, morphs and test
// patterns, only such frames ever code smaller with every pixel as itself
// than with the transparent index.
bool shortSameColourRuns(const IndexUse& use) {
  constexpr std::uint64_t kLongestMeanRun = 10;
  constexpr std::uint64_t kSameColourPercent = 85;
  constexpr std::uint64_t kPercent = 100;
  return use.still < kLongestMeanRun * use.stillRuns &&
         use.stillAsLeft * kPercent >= kSameColourPercent * use.still;
}

// The lowest index the rectangle leaves unused, which then stands for "as
// the frame before"; none when all 256 are used.  It may be the one just
// past a full table: its pixels are never drawn, so no entry is needed for
// it, and decoders take it as gifsicle writes it.
int unusedIndex(const IndexUse& use, int tableEntries) {
  for (int i = 0; i <= std::min(tableEntries, kIndexCount - 1); ++i) {
    if (!use.used[static_cast<std::size_t>(i)]) return i;
  }
  return kNoTransparentIndex;
}

void appendGraphicControl(std::vector<std::uint8_t>& out, int transparent) {
  out.push_back(kExtensionIntroducer);
  out.push_back(kGraphicControlLabel);
  out.push_back(kGraphicControlBytes);
  // Each frame is drawn over the one before, which stays: so a later frame
  // need carry only the rectangle that changed, and a morph whose background
  // stands still keeps its file small.
  const bool hasTransparent = transparent != kNoTransparentIndex;
  out.push_back(static_cast<std::uint8_t>(kDoNotDispose << kDisposalShift |
                                          (hasTransparent ? kTransparentFlag : 0)));
  put16(out, 0);  // the delay, set as the frame is written
  out.push_back(static_cast<std::uint8_t>(hasTransparent ? transparent : 0));
  out.push_back(0);  // end of the extension
}

// `ownTable` (the whole palette) for a frame whose indices the global table
// does not hold.
void appendDescriptor(std::vector<std::uint8_t>& out, const GifRect& rect,
                      const Palette* ownTable) {
  constexpr std::uint8_t kWholePaletteBits = 7;
  out.push_back(kImageSeparator);
  put16(out, rect.left);
  put16(out, rect.top);
  put16(out, rect.width);
  put16(out, rect.height);
  out.push_back(ownTable ? kColourTableFlag | kWholePaletteBits : 0);  // never interlaced
  if (ownTable) out.insert(out.end(), ownTable->bytes(), ownTable->bytes() + kPaletteBytes);
}

void appendImageData(std::vector<std::uint8_t>& out, const LzwPixels& pixels, int highest) {
  const int codeSize = LzwCodeSizeFor(highest);
  out.push_back(static_cast<std::uint8_t>(codeSize));
  EncodeLzw(pixels, codeSize, out);
}

LzwPixels rectangleOf(const std::uint8_t* frame, int frameWidth, const GifRect& rect) {
  const std::size_t stride = static_cast<std::size_t>(frameWidth);
  return {frame + stride * static_cast<std::size_t>(rect.top) + static_cast<std::size_t>(rect.left),
          stride, rect.width, rect.height};
}

// One image's records: `transparent` the index still pixels may take, or
// none to code every pixel as itself (`highest` the largest index coded).
void appendImage(std::vector<std::uint8_t>& out, const std::uint8_t* current,
                 const std::uint8_t* previous, int width, const GifRect& rect, int transparent,
                 int highest, int entries, const Palette* ownTable) {
  appendGraphicControl(out, transparent);
  appendDescriptor(out, rect, ownTable);
  const LzwPixels changed = rectangleOf(current, width, rect);
  if (transparent == kNoTransparentIndex) {
    appendImageData(out, changed, highest);
    return;
  }
  const int codeSize = LzwCodeSizeFor(std::max(highest, transparent));
  out.push_back(static_cast<std::uint8_t>(codeSize));
  // A still pixel keeps its own index only where the table gives it its
  // colour.
  EncodeLzw(changed, LzwStill{rectangleOf(previous, width, rect).first, transparent, entries},
            codeSize, out);
}

// The whole first frame, or a later one's changed rectangle with its still
// pixels made transparent.  Returns false, appending nothing, for a frame
// with an index beyond the table when it may not have a table of its own.
bool appendFrame(std::vector<std::uint8_t>& out, const std::uint8_t* current,
                 const std::uint8_t* previous, int width, int height, int tableEntries,
                 const Palette* ownTable) {
  const GifRect rect =
      previous ? ChangedRectangle(current, previous, width, height) : GifRect{0, 0, width, height};
  const IndexUse use = indicesIn(current, previous, width, rect);
  const bool beyondTable = use.highest >= tableEntries;
  if (beyondTable && !ownTable) return false;
  const int entries = beyondTable ? kIndexCount : tableEntries;
  const Palette* const table = beyondTable ? ownTable : nullptr;
  const int transparent = previous ? unusedIndex(use, entries) : kNoTransparentIndex;
  if (transparent == kNoTransparentIndex) {
    // Every pixel is coded as itself: the first frame's are all in `use`,
    // and a later frame without a free index uses all 256.
    appendImage(out, current, previous, width, rect, transparent, use.highest, entries, table);
    return true;
  }
  const std::size_t start = out.size();
  appendImage(out, current, previous, width, rect, transparent, use.highest, entries, table);
  // Coding every pixel as itself may come out smaller: when the transparent
  // index needs a wider code than the rectangle's own pixels (few colours,
  // all used), or when the still pixels lie in short runs of one colour
  // each (a pan over a sky: the colour's own strings code them as well, and
  // join those of the pixels around them).  Then the smaller of the two is
  // kept.
  const int stillCodeSize = LzwCodeSizeFor(std::max(use.highest, transparent));
  const bool widens = stillCodeSize > LzwCodeSizeFor(use.highest);
  if (!widens && !shortSameColourRuns(use)) return true;
  const int highestOfAll = indicesIn(current, nullptr, width, rect).highest;
  if (highestOfAll >= entries) return true;
  if (widens && stillCodeSize <= LzwCodeSizeFor(highestOfAll) && !shortSameColourRuns(use))
    return true;
  thread_local std::vector<std::uint8_t> plain;
  plain.clear();
  appendImage(plain, current, previous, width, rect, kNoTransparentIndex, highestOfAll, entries,
              table);
  if (plain.size() < out.size() - start) {
    out.resize(start);
    out.insert(out.end(), plain.begin(), plain.end());
  }
  return true;
}

// The delay of the frame whose records start at `at`.
void setDelay(std::vector<std::uint8_t>& bytes, std::size_t at, int delay) {
  bytes[at + kDelayOffset] = static_cast<std::uint8_t>(delay);
  bytes[at + kDelayOffset + 1] = static_cast<std::uint8_t>(delay >> 8);
}

}  // namespace

bool IsGifName(const std::string& name) {
  constexpr char kExtension[] = ".gif";
  constexpr std::size_t kLength = sizeof kExtension - 1;
  if (name.size() < kLength) return false;
  return std::equal(name.end() - kLength, name.end(), kExtension, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

int GifDelayHundredths(std::int32_t delay_ms) {
  constexpr std::int64_t kMaxDelay = 0xFFFF;
  const std::int64_t hundredths = (static_cast<std::int64_t>(delay_ms) + 5) / 10;
  return static_cast<int>(std::clamp<std::int64_t>(hundredths, kShortestGifDelay, kMaxDelay));
}

int GifTableEntries(int palette_entries) {
  int entries = 2;
  while (entries < std::min(palette_entries, kIndexCount)) entries *= 2;
  return entries;
}

GifRect ChangedRectangle(const std::uint8_t* current, const std::uint8_t* previous, int width,
                         int height) {
  const std::size_t stride = static_cast<std::size_t>(std::max(width, 0));
  const auto rowDiffers = [&](int y) {
    const std::size_t at = stride * static_cast<std::size_t>(y);
    return std::memcmp(current + at, previous + at, stride) != 0;
  };
  int top = 0;
  while (top < height && !rowDiffers(top)) ++top;
  if (top == height) return GifRect{0, 0, std::min(width, 1), std::min(height, 1)};
  int bottom = height - 1;
  while (!rowDiffers(bottom)) --bottom;
  int left = width;
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    const std::uint8_t* now = current + stride * static_cast<std::size_t>(y);
    const std::uint8_t* before = previous + stride * static_cast<std::size_t>(y);
    int x = 0;
    while (x < left && now[x] == before[x]) ++x;
    left = std::min(left, x);
    int z = width - 1;
    while (z > right && now[z] == before[z]) --z;
    right = std::max(right, z);
  }
  return GifRect{left, top, right - left + 1, bottom - top + 1};
}

void EncodeGifImageData(const std::uint8_t* frame, int frame_width, const GifRect& rect,
                        std::vector<std::uint8_t>& out) {
  appendImageData(out, rectangleOf(frame, frame_width, rect),
                  indicesIn(frame, nullptr, frame_width, rect).highest);
}

std::uint64_t GifEncoderBytes(int width, int height) {
  // The records around the image data are a few dozen bytes, and a frame
  // may carry a table of its own; the encoder packs the codes before they
  // go into sub-blocks, and copies a rectangle narrower than the frame
  // (and the same of the frame before) into one run.
  constexpr std::uint64_t kRecordBytes = 64;
  const std::uint64_t pixels = FrameBytes(width, height, 1);
  return 2 * LzwMostBytes(pixels) + 2 * pixels + LzwTableBytes() + kPaletteBytes + kRecordBytes;
}

GifWriter::~GifWriter() { AbandonGif(*this); }

void StartGif(GifWriter& writer, const AnimationHeader& header) {
  if (writer.open) return;
  if (const int error = platform::beginSave(writer.save, header.name)) {
    Fatal("unable to create %s (%s)", header.name.c_str(),
          platform::saveFailureReason(header.name, error));
  }
  writer.open = true;
  writer.header = header;
  writer.table_entries = GifTableEntries(header.palette_entries);
  constexpr std::int32_t kMsPerHundredth = 10;
  if ((static_cast<std::int64_t>(header.delay) + kMsPerHundredth / 2) / kMsPerHundredth <
      kShortestGifDelay) {
    Warning(
        "a GIF delay is at least %d ms: %d ms raised to it (browsers play shorter ones at 100 ms)",
        kShortestGifDelay * kMsPerHundredth, header.delay);
  }
}

void AppendGifLaterFrame(const std::uint8_t* current, const std::uint8_t* previous, int width,
                         int height, int table_entries, std::vector<std::uint8_t>& out) {
  appendFrame(out, current, previous, width, height, table_entries, nullptr);
}

void WriteGifFrame(GifWriter& writer, const FrameSource& frame) {
  // A looping GIF goes back to its first frame by itself.
  if (frame.ring_frame) return;
  if (!writer.open) Fatal("write failure on %s", writer.header.name.c_str());
  std::vector<std::uint8_t>& bytes = writer.bytes;
  bytes.clear();
  const bool first = frame.frames_written == 1;
  if (first) appendStart(bytes, writer.header, *frame.palette, writer.table_entries);
  const std::size_t records = bytes.size();
  if (!first && frame.delta && !frame.delta->empty()) {
    bytes.insert(bytes.end(), frame.delta->begin(), frame.delta->end());
  } else {
    appendFrame(bytes, frame.current, first ? nullptr : frame.previous, frame.width, frame.height,
                writer.table_entries, frame.palette);
  }
  setDelay(bytes, records,
           GifDelayHundredths(frame.shown_ms > 0 ? frame.shown_ms : writer.header.delay));
  writeChecked(writer, bytes);
}

ResaveResult ResaveGifPalette(GifWriter& writer, const Palette& palette) {
  if (!writer.open) return ResaveResult::kSeekFailed;
  return RewritePaletteAt(writer.save.stream, kGlobalTablePosition, palette,
                          3 * static_cast<std::size_t>(writer.table_entries));
}

void FinishGif(GifWriter& writer, const CompanionSave& companion) {
  if (writer.open && std::fputc(kTrailer, writer.save.stream) == EOF) {
    if (companion.save) platform::abandonSave(*companion.save);
    Fatal("write failure on %s", writer.header.name.c_str());
  }
  // As for the FLC: both files whole before either replaces its target.
  platform::PendingSave* const animation = writer.open ? &writer.save : nullptr;
  writer.open = false;
  CommitAnimation(animation, writer.header.name, companion);
}

void AbandonGif(GifWriter& writer) {
  platform::abandonSave(writer.save);
  writer.open = false;
}

}  // namespace flc
