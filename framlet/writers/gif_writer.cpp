#include "framlet/writers/gif_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framlet/core/tracked.h"
#include "framlet/imaging/gif_format.h"

namespace flc {

namespace {

using namespace gif;

// Every frame is 8-bit indices into one 256-entry table.
constexpr int kCodeSize = 8;
constexpr int kClearCode = 1 << kCodeSize;
constexpr int kEndCode = kClearCode + 1;
constexpr int kFirstFreeCode = kClearCode + 2;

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

// Codes go out least significant bit first, packed into sub-blocks of at
// most 255 bytes.  The bytes go straight into room made beforehand for the
// most a frame can take, so that no byte pays for a vector's growth check.
struct CodeWriter {
  std::vector<std::uint8_t>& out;
  std::size_t start;         // where the codes begin in `out`
  std::uint8_t* blockStart;  // the length byte of the sub-block being filled
  std::uint8_t* next;        // the next byte's place
  std::uint64_t pending = 0;
  int pendingBits = 0;

  // Every pixel ends at most one code, a clear follows at least a table's
  // worth of codes, and the frame's first clear and end add two.
  static std::size_t mostBytes(std::size_t pixels) {
    const std::size_t codes = pixels + pixels / (kTableEntries - kFirstFreeCode) + 3;
    const std::size_t packed = (codes * kMaxCodeBits + 7) / 8;
    return packed + packed / kSubBlockMax + 2;
  }

  CodeWriter(std::vector<std::uint8_t>& bytes, std::size_t pixels)
      : out(bytes), start(bytes.size()) {
    out.resize(start + mostBytes(pixels));
    blockStart = out.data() + start;
    next = blockStart + 1;
  }

  void byte(std::uint8_t value) {
    if (static_cast<std::size_t>(next - blockStart) == kSubBlockMax + 1) {
      *blockStart = static_cast<std::uint8_t>(kSubBlockMax);
      blockStart = next++;
    }
    *next++ = value;
  }
  void put(int code, int bits) {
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

  std::array<std::uint32_t, kSlots> slots;

  void clear() { slots.fill(0); }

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

void encodeLzw(const std::uint8_t* frame, int frameWidth, const GifRect& rect,
               std::vector<std::uint8_t>& out) {
  const auto strings = std::make_unique<StringTable>();  // 64 KiB: off the stack
  StringTable& table = *strings;
  CodeWriter codes(out, static_cast<std::size_t>(std::max(rect.width, 0)) *
                            static_cast<std::size_t>(std::max(rect.height, 0)));
  int nextCode = kFirstFreeCode;
  int codeBits = kCodeSize + 1;
  const auto restart = [&] {
    table.clear();
    nextCode = kFirstFreeCode;
    codeBits = kCodeSize + 1;
  };
  restart();
  codes.put(kClearCode, codeBits);
  int prefix = -1;
  const std::size_t stride = static_cast<std::size_t>(frameWidth);
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    const std::uint8_t* row = frame + stride * static_cast<std::size_t>(y) + rect.left;
    for (int x = 0; x < rect.width; ++x) {
      const int pixel = row[x];
      if (prefix < 0) {
        prefix = pixel;
        continue;
      }
      const std::uint32_t key =
          static_cast<std::uint32_t>(prefix) << kCodeSize | static_cast<std::uint32_t>(pixel);
      std::uint32_t slot = 0;
      const int longer = table.find(key, slot);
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
        codes.put(kClearCode, codeBits);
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
  codes.put(kEndCode, codeBits);
  codes.finish();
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
  encodeLzw(frame, frame_width, rect, out);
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
}

void AppendGifLaterFrame(const std::uint8_t* current, const std::uint8_t* previous, int width,
                         int height, std::int32_t delay_ms, std::vector<std::uint8_t>& out) {
  appendImage(out, current, width, ChangedRectangle(current, previous, width, height),
              GifDelayHundredths(delay_ms));
}

void WriteGifFrame(GifWriter& writer, const FlcFrameSource& frame) {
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
