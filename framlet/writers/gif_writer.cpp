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

// Every frame is 8-bit indices into one 256-entry table.
constexpr int kCodeSize = 8;

// The screen's packed byte: a global table of 256 entries (2 << 7), 8 bits
// per primary in the source (the field holds bits - 1).
constexpr std::uint8_t kTableSize256 = 7;
constexpr std::uint8_t kEightBitPrimaries = 7;
constexpr std::uint8_t kScreenPacked =
    kColourTableFlag | (kEightBitPrimaries << kColourResolutionShift) | kTableSize256;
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

void put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void writeChecked(GifWriter& writer, const std::vector<std::uint8_t>& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), writer.save.stream) != bytes.size()) {
    Fatal("write failure on %s", writer.header.name.c_str());
  }
}

// Header, logical screen, global colour table and the loop extension.
void appendStart(std::vector<std::uint8_t>& out, const AnimationHeader& header,
                 const Palette& palette) {
  for (std::size_t i = 0; i < kSignatureBytes; ++i)
    out.push_back(static_cast<std::uint8_t>(kSignature89a[i]));
  put16(out, header.width);
  put16(out, header.height);
  out.push_back(kScreenPacked);
  out.push_back(0);  // background colour
  out.push_back(0);  // no aspect ratio given
  out.insert(out.end(), palette.bytes(), palette.bytes() + kPaletteBytes);
  out.insert(out.end(), std::begin(kLoopExtension), std::end(kLoopExtension));
}

void appendImage(std::vector<std::uint8_t>& out, const std::uint8_t* frame, int frameWidth,
                 const GifRect& rect, int delay) {
  out.push_back(kExtensionIntroducer);
  out.push_back(kGraphicControlLabel);
  out.push_back(kGraphicControlBytes);
  // Each frame is drawn over the one before, which stays: so a later frame
  // need carry only the rectangle that changed, and a morph whose background
  // stands still keeps its file small.
  out.push_back(kDoNotDispose << kDisposalShift);
  put16(out, delay);
  out.push_back(0);  // no transparent index
  out.push_back(0);  // end of the extension

  out.push_back(kImageSeparator);
  put16(out, rect.left);
  put16(out, rect.top);
  put16(out, rect.width);
  put16(out, rect.height);
  out.push_back(0);  // no local table, not interlaced
  EncodeGifImageData(frame, frameWidth, rect, out);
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
  return static_cast<int>(std::clamp<std::int64_t>(hundredths, 1, kMaxDelay));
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
  out.push_back(kCodeSize);
  const std::size_t stride = static_cast<std::size_t>(frame_width);
  const LzwPixels pixels{
      frame + stride * static_cast<std::size_t>(rect.top) + static_cast<std::size_t>(rect.left),
      stride, rect.width, rect.height};
  EncodeLzw(pixels, kCodeSize, out);
}

std::uint64_t GifEncoderBytes(int width, int height) {
  // The records around the image data are a few dozen bytes.
  constexpr std::uint64_t kRecordBytes = 64;
  return LzwMostBytes(FrameBytes(width, height, 1)) + kRecordBytes;
}

GifWriter::~GifWriter() { AbandonGif(*this); }

void StartGif(GifWriter& writer, const AnimationHeader& header) {
  if (writer.open) return;
  if (platform::beginSave(writer.save, header.name) != 0) {
    Fatal("unable to create %s", header.name.c_str());
  }
  writer.open = true;
  writer.header = header;
}

void AppendGifLaterFrame(const std::uint8_t* current, const std::uint8_t* previous, int width,
                         int height, std::int32_t delay_ms, std::vector<std::uint8_t>& out) {
  appendImage(out, current, width, ChangedRectangle(current, previous, width, height),
              GifDelayHundredths(delay_ms));
}

void WriteGifFrame(GifWriter& writer, const FrameSource& frame) {
  // A looping GIF goes back to its first frame by itself.
  if (frame.ring_frame) return;
  if (!writer.open) Fatal("write failure on %s", writer.header.name.c_str());
  if (frame.frames_written != 1 && frame.delta) return writeChecked(writer, *frame.delta);
  std::vector<std::uint8_t>& bytes = writer.bytes;
  bytes.clear();
  if (frame.frames_written == 1) {
    appendStart(bytes, writer.header, *frame.palette);
    appendImage(bytes, frame.current, frame.width, GifRect{0, 0, frame.width, frame.height},
                GifDelayHundredths(writer.header.delay));
  } else {
    AppendGifLaterFrame(frame.current, frame.previous, frame.width, frame.height,
                        writer.header.delay, bytes);
  }
  writeChecked(writer, bytes);
}

ResaveResult ResaveGifPalette(GifWriter& writer, const Palette& palette) {
  if (!writer.open) return ResaveResult::kSeekFailed;
  return RewritePaletteAt(writer.save.stream, kGlobalTablePosition, palette);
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
