#include "framlet/writers/flc_writer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framlet/core/tracked.h"

namespace flc {

namespace {

[[noreturn]] void writeFailure(const FlcWriter& writer) {
  Fatal("write failure on %s", writer.name.c_str());
}

void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  put16(at, static_cast<std::uint16_t>(value));
  put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t get32(const std::uint8_t* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t{at[3]} << 24);
}

void addToFileSize(FlcWriter& writer, std::uint64_t frameSize) {
  std::uint8_t* field = writer.header + FlcHeader::kFileSize;
  put32(field, static_cast<std::uint32_t>(get32(field) + frameSize));
}

void writeChecked(FlcWriter& writer, const void* data, std::size_t size) {
  if (std::fwrite(data, 1, size, writer.save.stream) != size) writeFailure(writer);
  writer.position += size;
}

void writeByteChecked(FlcWriter& writer, std::uint8_t byte) {
  if (std::fputc(byte, writer.save.stream) == EOF) writeFailure(writer);
  ++writer.position;
}

// Every byte of a frame follows its header, so one test here keeps the whole
// file, and with it every size field, within 32 bits.
void writeFrameHeader(FlcWriter& writer, std::uint64_t frameSize, std::uint16_t chunks) {
  if (writer.position + frameSize > writer.max_file_bytes) {
    Fatal("%s would pass %llu bytes, the largest FLC file", writer.name.c_str(),
          static_cast<unsigned long long>(writer.max_file_bytes));
  }
  std::uint8_t bytes[FrameHeader::kSize] = {};
  put32(bytes + FrameHeader::kFrameSize, static_cast<std::uint32_t>(frameSize));
  put16(bytes + FrameHeader::kMagic, FrameHeader::kMagicValue);
  put16(bytes + FrameHeader::kChunks, chunks);
  writeChecked(writer, bytes, sizeof bytes);
  addToFileSize(writer, frameSize);
}

void writeChunkHeader(FlcWriter& writer, std::uint64_t chunkSize, std::uint16_t type) {
  std::uint8_t bytes[ChunkHeader::kSize];
  put32(bytes + ChunkHeader::kChunkSize, static_cast<std::uint32_t>(chunkSize));
  put16(bytes + ChunkHeader::kType, type);
  writeChecked(writer, bytes, sizeof bytes);
}

// ---- Bit masks ---------------------------------------------------------

// One bit per pixel or word of a line, 64 to an element.
using WordBits = std::uint64_t;
constexpr int kBitsPerElement = 64;

// Room for the bits of `count` pixels or words, and one element past them.
std::vector<WordBits> lineBitsFor(int count) {
  return std::vector<WordBits>(static_cast<std::size_t>(std::max(count, 0) / kBitsPerElement + 1));
}

void setBit(WordBits* bits, int k) {
  bits[k / kBitsPerElement] |= WordBits{1} << (k % kBitsPerElement);
}

bool hasBit(const WordBits* bits, int k) {
  return (bits[k / kBitsPerElement] >> (k % kBitsPerElement) & 1) != 0;
}

// The first k in [from, limit) whose bit in `bits` is `value`, else `limit`.
// Called a few times a packet: inlined, it keeps the packet loop free of calls.
[[gnu::always_inline]] inline int firstBit(const WordBits* bits, int from, int limit, bool value) {
  if (from >= limit) return limit;
  const WordBits flip = value ? 0 : ~WordBits{0};
  int element = from / kBitsPerElement;
  WordBits word = (bits[element] ^ flip) & (~WordBits{0} << (from % kBitsPerElement));
  while (word == 0) {
    if (++element * kBitsPerElement >= limit) return limit;
    word = bits[element] ^ flip;
  }
  return std::min(limit, element * kBitsPerElement + std::countr_zero(word));
}

#if defined(__SSE2__)
__m128i load16(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The 16 bytes at `a` against the 16 at `b`, one bit each, set where equal.
std::uint64_t equalBytes16(const std::uint8_t* a, const std::uint8_t* b) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(a), load16(b))));
}

// The 16 words at `a` against the 16 at `b`, one bit each, set where equal.
std::uint64_t equalWords16(const std::uint8_t* a, const std::uint8_t* b) {
  const __m128i low = _mm_cmpeq_epi16(load16(a), load16(b));
  const __m128i high = _mm_cmpeq_epi16(load16(a + 16), load16(b + 16));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}
#endif

// ---- Literals ----------------------------------------------------------

// The ends of the frame a literal comes from and of the smallest buffer the
// caller may give for the encoding.
struct LiteralEnds {
  const std::uint8_t* frame;
  const std::uint8_t* out;
};

// Literals are short in a morph: whole 16-byte copies, which may run past
// the literal where both buffers have room, cost less than a copy of the
// exact length.  Returns the end of the copy.
std::uint8_t* copyLiteral(std::uint8_t* out, const std::uint8_t* from, std::size_t bytes,
                          const LiteralEnds& ends) {
  constexpr std::size_t kChunk = 16;
  constexpr std::ptrdiff_t kRoom = 2 * kMaxPacketCount + kChunk;  // a literal of 127 words
  if (ends.frame - from >= kRoom && ends.out - out >= kRoom) {
    for (std::size_t at = 0; at < bytes; at += kChunk) std::memcpy(out + at, from + at, kChunk);
  } else {
    std::memcpy(out, from, bytes);
  }
  return out + bytes;
}

// ---- BYTE_RUN ----------------------------------------------------------

struct ByteRunLine {
  const std::uint8_t* pixels;
  std::uint8_t* out;
  LiteralEnds ends;
  unsigned packets = 0;

  void run(std::uint8_t value, int count) {
    *out++ = static_cast<std::uint8_t>(count);
    *out++ = value;
    ++packets;
  }
  void literal(int start, int count) {
    while (count > 0) {
      const int c = std::min(count, kMaxPacketCount);
      *out++ = static_cast<std::uint8_t>(-c);
      out = copyLiteral(out, pixels + start, static_cast<std::size_t>(c), ends);
      start += c;
      count -= c;
      ++packets;
    }
  }
  // Whole packets of 127 first; what is left is the caller's.
  int fullRuns(std::uint8_t value, int count) {
    while (count > kMaxPacketCount) {
      run(value, kMaxPacketCount);
      count -= kMaxPacketCount;
    }
    return count;
  }
};

// Bit x set where pixel x equals pixel x + 1.
void findSamePixels(const std::uint8_t* line, int width, WordBits* sameNext) {
  std::fill_n(sameNext, width / kBitsPerElement + 1, WordBits{0});
  int x = 0;
#if defined(__SSE2__)
  constexpr int kBlock = 16;
  for (; x + kBlock + 1 <= width; x += kBlock)
    sameNext[x / kBitsPerElement] |= equalBytes16(line + x, line + x + 1) << (x % kBitsPerElement);
#endif
  for (; x + 1 < width; ++x) {
    if (line[x] == line[x + 1]) setBit(sameNext, x);
  }
}

// Runs of two or more equal pixels repeat; the pixels between them go
// together as literals.
std::uint8_t* encodeByteRunLine(const std::uint8_t* line, int width, std::uint8_t* out,
                                const LiteralEnds& ends, WordBits* sameNext) {
  std::uint8_t* packetCount = out;
  ByteRunLine enc{line, out + 1, ends};
  findSamePixels(line, width, sameNext);
  const int last = width - 1;  // its bit looks past the line
  int literalStart = -1;
  int x = 0;
  while (x < width) {
    if (x < last && hasBit(sameNext, x)) {
      const int runEnd = firstBit(sameNext, x, last, false) + 1;
      if (literalStart >= 0) {
        enc.literal(literalStart, x - literalStart);
        literalStart = -1;
      }
      const int rest = enc.fullRuns(line[x], runEnd - x);
      // A lone leftover pixel would cost a 2-byte run; it joins the next literal.
      if (rest == 1) {
        literalStart = runEnd - 1;
      } else {
        enc.run(line[x], rest);
      }
      x = runEnd;
    } else {
      if (literalStart < 0) literalStart = x;
      const int runStart = firstBit(sameNext, x, last, true);
      x = runStart == last ? width : runStart;
    }
  }
  if (literalStart >= 0) enc.literal(literalStart, width - literalStart);
  *packetCount = static_cast<std::uint8_t>(enc.packets);
  return enc.out;
}

// ---- DELTA_FLC ---------------------------------------------------------

constexpr std::size_t kWordBytes = 2;

// Where a line changed and where its words repeat, as bits: found a span at
// a time with a count of trailing zeros instead of a test per word.
struct LineBits {
  std::vector<WordBits> changed;   // word k differs from the frame before
  std::vector<WordBits> sameNext;  // word k equals word k + 1 of the line
};

bool sameWord(const std::uint8_t* a, const std::uint8_t* b) {
  return std::memcmp(a, b, kWordBytes) == 0;
}

void findLineBits(const std::uint8_t* now, const std::uint8_t* before, int words, LineBits& bits) {
  const int elements = words / kBitsPerElement + 1;
  std::fill_n(bits.changed.data(), elements, WordBits{0});
  std::fill_n(bits.sameNext.data(), elements, WordBits{0});
  int k = 0;
#if defined(__SSE2__)
  // Sixteen words at a time while the neighbour loads stay within the line.
  constexpr int kBlock = 16;
  for (; k + kBlock + 1 <= words; k += kBlock) {
    const std::size_t at = kWordBytes * static_cast<std::size_t>(k);
    const int shift = k % kBitsPerElement;
    bits.changed[k / kBitsPerElement] |= (~equalWords16(now + at, before + at) & 0xFFFF) << shift;
    bits.sameNext[k / kBitsPerElement] |= equalWords16(now + at, now + at + kWordBytes) << shift;
  }
#endif
  for (; k < words; ++k) {
    const std::size_t at = kWordBytes * static_cast<std::size_t>(k);
    if (!sameWord(now + at, before + at)) setBit(bits.changed.data(), k);
    if (k + 1 < words && sameWord(now + at, now + at + kWordBytes)) setBit(bits.sameNext.data(), k);
  }
}

// Packets of one line; `words` is the current line seen as 16-bit words.
struct DeltaLine {
  const std::uint8_t* words;
  std::uint8_t* out;
  LiteralEnds ends;
  unsigned packets = 0;
  std::uint8_t skipByte = 0;  // the segment's skip for its first packet, then 0

  void startPacket() {
    *out++ = skipByte;
    skipByte = 0;
    ++packets;
  }
  void copyWord(int word) {
    std::memcpy(out, words + kWordBytes * static_cast<std::size_t>(word), kWordBytes);
    out += kWordBytes;
  }
  void copyWords(int start, int count) {
    out = copyLiteral(out, words + kWordBytes * static_cast<std::size_t>(start),
                      kWordBytes * static_cast<std::size_t>(count), ends);
  }
  void repeat(int word, int count) {
    startPacket();
    *out++ = static_cast<std::uint8_t>(-count);
    copyWord(word);
  }
  void repeats(int word, int count) {
    while (count > kMaxPacketCount) {
      repeat(word, kMaxPacketCount);
      count -= kMaxPacketCount;
    }
    repeat(word, count);  // a remainder of 1 too: it costs no more than a literal
  }
  void literal(int start, int count) {
    while (count > 0) {
      const int c = std::min(count, kMaxPacketCount);
      startPacket();
      *out++ = static_cast<std::uint8_t>(c);
      copyWords(start, c);
      start += c;
      count -= c;
    }
  }
  // Skips past what one skip byte can say: skip 127 words, copy the 128th.
  void longSkips(int segmentStart, int& skip) {
    while (skip > kMaxPacketCount) {
      *out++ = kLongSkipByte;
      *out++ = 1;
      copyWord(segmentStart - skip + (kLongSkipWords - 1));
      ++packets;
      skip -= kLongSkipWords;
    }
  }
  // Runs of two or more equal words repeat; the words between them go
  // together as literals.
  void segment(int begin, int end, int skip, const WordBits* sameNext) {
    skipByte = static_cast<std::uint8_t>(skip * 2);
    const int lastWord = end - 1;  // its bit looks past the segment
    int k = begin;
    while (k < end) {
      if (k < lastWord && hasBit(sameNext, k)) {
        const int runLast = firstBit(sameNext, k, lastWord, false);
        repeats(k, runLast + 1 - k);
        k = runLast + 1;
      } else if (k == lastWord) {
        repeat(k, 1);  // a last word alone repeats, as if it ended a run
        ++k;
      } else {
        const int pairStart = firstBit(sameNext, k, lastWord, true);
        const int literalEnd = pairStart == lastWord ? end : pairStart;
        literal(k, literalEnd - k);
        k = literalEnd;
      }
    }
  }
};

}  // namespace

std::size_t FlcEncoderBufferSize(int width, int height) {
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(width, 0));
  const std::uint64_t h = static_cast<std::uint64_t>(std::max(height, 0));
  // BYTE_RUN: the packet count byte, then at most two bytes per pixel (a
  // one-pixel literal).
  const std::uint64_t byteRun = h * (1 + 2 * w);
  // DELTA_FLC: up to three opening words, at most four bytes per word, and
  // one 4-byte long-skip packet per 128 words skipped; the line count first;
  // and a further skip word for every 16,384 lines skipped in the frame.
  const std::uint64_t words = w / 2;
  const std::uint64_t delta = 2 + h * (3 * kWordBytes + 4 * words + 4 * (words / kLongSkipWords)) +
                              kWordBytes * (h / kMaxLinesPerSkipWord);
  return static_cast<std::size_t>(std::max(byteRun, delta));
}

std::size_t EncodeByteRun(const std::uint8_t* frame, int width, int height, std::uint8_t* out) {
  std::uint8_t* end = out;
  const std::size_t stride = static_cast<std::size_t>(std::max(width, 0));
  std::vector<WordBits> sameNext = lineBitsFor(width);
  const LiteralEnds ends{frame + stride * static_cast<std::size_t>(std::max(height, 0)),
                         out + FlcEncoderBufferSize(width, height)};
  for (int y = 0; y < height; ++y)
    end = encodeByteRunLine(frame + stride * y, width, end, ends, sameNext.data());
  return static_cast<std::size_t>(end - out);
}

std::size_t EncodeDeltaFlc(const std::uint8_t* current, const std::uint8_t* previous, int width,
                           int height, std::uint8_t* out) {
  if (width <= 0) return 0;
  const std::size_t stride = static_cast<std::size_t>(width);
  const int words = width / 2;
  const bool odd = (width & 1) != 0;
  std::uint8_t* p = out + 2;
  int lineCount = 0;
  int lastEncoded = -1;
  LineBits bits{lineBitsFor(words), lineBitsFor(words)};
  const LiteralEnds ends{current + stride * static_cast<std::size_t>(height),
                         out + FlcEncoderBufferSize(width, height)};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* now = current + stride * y;
    const std::uint8_t* before = previous + stride * y;
    // Still lines are common away from a morph; one compare passes them.
    if (std::memcmp(now, before, stride) == 0) continue;
    const bool lastPixelChanged = odd && now[width - 1] != before[width - 1];
    DeltaLine line{now, p, ends};
    std::uint8_t* packetCount = nullptr;
    const auto open = [&] {
      for (int passed = y - lastEncoded - 1; passed > 0; passed -= kMaxLinesPerSkipWord) {
        put16(line.out, static_cast<std::uint16_t>(-std::min(passed, kMaxLinesPerSkipWord)));
        line.out += kWordBytes;
      }
      lastEncoded = y;
      if (lastPixelChanged) {
        put16(line.out, static_cast<std::uint16_t>(kLastByteWord + now[width - 1]));
        line.out += kWordBytes;
      }
      packetCount = line.out;
      line.out += kWordBytes;
    };
    findLineBits(now, before, words, bits);
    int segmentEnd = 0;
    for (;;) {
      const int begin = firstBit(bits.changed.data(), segmentEnd, words, true);
      if (begin == words) break;
      const int end = firstBit(bits.changed.data(), begin, words, false);
      if (!packetCount) open();
      int skip = begin - segmentEnd;
      line.longSkips(begin, skip);
      line.segment(begin, end, skip, bits.sameNext.data());
      segmentEnd = end;
    }
    // A line whose only change is its last pixel still needs its opening words.
    if (!packetCount && lastPixelChanged) open();
    if (packetCount) {
      put16(packetCount, static_cast<std::uint16_t>(line.packets));
      ++lineCount;
      p = line.out;
    }
  }
  if (lineCount == 0) return 0;
  put16(out, static_cast<std::uint16_t>(lineCount));
  return static_cast<std::size_t>(p - out);
}

namespace {

void openFlc(FlcWriter& writer, const AnimationHeader& header) {
  if (const int error = platform::beginSave(writer.save, header.name)) {
    Fatal("unable to create %s (%s)", header.name.c_str(),
          platform::saveFailureReason(header.name, error));
  }
  writer.open = true;
  writer.name = header.name;
  writer.position = 0;
  writer.delay = header.delay;
  writer.held_frames = 0;
  writer.second_placed = false;
  const int width = header.width;
  const int height = header.height;

  std::uint8_t* h = writer.header;
  std::memset(h, 0, FlcHeader::kSize);
  put16(h + FlcHeader::kMagic, FlcHeader::kMagicValue);
  put16(h + FlcHeader::kWidth, static_cast<std::uint16_t>(width));
  put16(h + FlcHeader::kHeight, static_cast<std::uint16_t>(height));
  put16(h + FlcHeader::kDepth, FlcHeader::kDepthValue);
  put16(h + FlcHeader::kFlags, FlcHeader::kFlagsValue);
  put32(h + FlcHeader::kSpeed, static_cast<std::uint32_t>(header.delay));
  put16(h + FlcHeader::kAspectX, FlcHeader::kAspectValue);
  put16(h + FlcHeader::kAspectY, FlcHeader::kAspectValue);
  // The provisional header: size, frames and offsets still 0.
  writeChecked(writer, h, FlcHeader::kSize);
  put32(h + FlcHeader::kFileSize, FlcHeader::kSize);
  put32(h + FlcHeader::kFrame1Offset, static_cast<std::uint32_t>(writer.position));
}

}  // namespace

FlcWriter::~FlcWriter() { AbandonFlc(*this); }

void StartFlc(FlcWriter& writer, const AnimationHeader& header) {
  writer.byte_run_when_smaller = header.byte_run_when_smaller;
  if (!writer.open) openFlc(writer, header);
}

namespace {

void writeFirstFrame(FlcWriter& writer, const FrameSource& frame) {
  const std::size_t length =
      EncodeByteRun(frame.current, frame.width, frame.height, frame.encoder_buffer);
  writeFrameHeader(writer, kFirstFrameOverhead + length, 2);

  writeChunkHeader(writer, kColorChunkSize, COLOR_256);
  std::uint8_t packets[2];
  put16(packets, 1);
  writeChecked(writer, packets, sizeof packets);
  // Skip 0 and count 0 (all 256 entries).
  writeByteChecked(writer, 0);
  writeByteChecked(writer, 0);
  writer.palette_position = writer.position;
  writeChecked(writer, frame.palette->bytes(), kPaletteBytes);

  writeChunkHeader(writer, length + ChunkHeader::kSize, BYTE_RUN);
  if (length != 0) writeChecked(writer, frame.encoder_buffer, length);
}

// A frame that changes nearly everywhere costs less as a whole image: the
// byte runs need no skips or line words.  An unchanged frame stays empty.
bool writeByteRunIfSmaller(FlcWriter& writer, const FrameSource& frame, std::size_t deltaLength) {
  if (!writer.byte_run_when_smaller || deltaLength == 0) return false;
  writer.byte_run.resize(FlcEncoderBufferSize(frame.width, frame.height));
  const std::size_t length =
      EncodeByteRun(frame.current, frame.width, frame.height, writer.byte_run.data());
  if (length >= deltaLength) return false;
  writeFrameHeader(writer, FrameHeader::kSize + ChunkHeader::kSize + length, 1);
  writeChunkHeader(writer, ChunkHeader::kSize + length, BYTE_RUN);
  writeChecked(writer, writer.byte_run.data(), length);
  return true;
}

// The loop starts again at the second frame, after the ring frame has
// shown the first: so the frames that hold the first come round again too.
void placeSecondFrame(FlcWriter& writer) {
  if (writer.second_placed) return;
  put32(writer.header + FlcHeader::kFrame2Offset, static_cast<std::uint32_t>(writer.position));
  writer.second_placed = true;
}

// The frame's time beyond its own delay as empty frames, each one delay.
void writeHeldFrames(FlcWriter& writer, const FrameSource& frame) {
  if (frame.shown_ms <= 0 || frame.ring_frame || writer.delay <= 0) return;
  const std::int64_t delays =
      (static_cast<std::int64_t>(frame.shown_ms) + writer.delay / 2) / writer.delay;
  for (std::int64_t k = 1; k < delays; ++k) {
    placeSecondFrame(writer);
    writeFrameHeader(writer, FrameHeader::kSize, 0);
    ++writer.held_frames;
  }
}

void writeLaterFrame(FlcWriter& writer, const FrameSource& frame) {
  if (frame.frames_written == 2) placeSecondFrame(writer);
  const std::uint8_t* data = frame.encoder_buffer;
  std::size_t length = 0;
  if (frame.delta) {
    data = frame.delta->data();
    length = frame.delta->size();
  } else {
    length = EncodeDeltaFlc(frame.current, frame.previous, frame.width, frame.height,
                            frame.encoder_buffer);
  }
  if (length == 0) {
    writeFrameHeader(writer, FrameHeader::kSize, 0);
    return;
  }
  if (writeByteRunIfSmaller(writer, frame, length)) return;
  writeFrameHeader(writer, FrameHeader::kSize + ChunkHeader::kSize + length, 1);
  writeChunkHeader(writer, ChunkHeader::kSize + length, DELTA_FLC);
  writeChecked(writer, data, length);
}

}  // namespace

void WriteFlcFrame(FlcWriter& writer, const FrameSource& frame) {
  // A buffer sized by a 2 x width x height rule overflows on narrow
  // frames; refuse rather than write past it.
  if (frame.encoder_buffer_size < FlcEncoderBufferSize(frame.width, frame.height)) {
    Fatal("out of memory");
  }
  if (!writer.open) writeFailure(writer);
  if (frame.frames_written == 1) {
    writeFirstFrame(writer, frame);
  } else {
    writeLaterFrame(writer, frame);
  }
  writeHeldFrames(writer, frame);
}

ResaveResult ResavePalette(FlcWriter& writer, const Palette& palette) {
  if (!writer.open) return ResaveResult::kSeekFailed;
  return RewritePaletteAt(writer.save.stream, writer.palette_position, palette);
}

void FinishFlc(FlcWriter& writer, int frames, const CompanionSave& companion) {
  if (writer.open) {
    put16(writer.header + FlcHeader::kFrames,
          static_cast<std::uint16_t>(frames + writer.held_frames));
    if (std::fseek(writer.save.stream, 0, SEEK_SET) != 0 ||
        std::fwrite(writer.header, 1, FlcHeader::kSize, writer.save.stream) != FlcHeader::kSize) {
      if (companion.save) platform::abandonSave(*companion.save);
      writeFailure(writer);
    }
  }
  platform::PendingSave* const animation = writer.open ? &writer.save : nullptr;
  writer.open = false;
  CommitAnimation(animation, writer.name, companion);
}

void AbandonFlc(FlcWriter& writer) {
  platform::abandonSave(writer.save);
  writer.open = false;
}

}  // namespace flc
