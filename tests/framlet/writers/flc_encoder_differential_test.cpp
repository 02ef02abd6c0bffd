// The FLC frame encoders against the straightforward versions they replaced,
// kept here word for word: a faster encoder must not move a single byte of
// any frame, since files written before and their readers rely on every
// one.  The frames are generated to hit every packet boundary: unchanged
// spans of every length around the skip limits, runs of equal words around
// the packet limits, noise with accidental pairs, odd widths and tall
// frames whose skipped lines need several skip words.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "framlet/writers/flc_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

namespace old {

using namespace flc;

void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// ---- BYTE_RUN ----------------------------------------------------------

struct ByteRunLine {
  const std::uint8_t* pixels;
  std::uint8_t* out;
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
      std::memcpy(out, pixels + start, static_cast<std::size_t>(c));
      out += c;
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

std::uint8_t* encodeByteRunLine(const std::uint8_t* line, int width, std::uint8_t* out) {
  std::uint8_t* packetCount = out;
  ByteRunLine enc{line, out + 1};
  int literalStart = 0;
  int literals = 0;
  int run = 0;
  for (int x = 0; x < width; ++x) {
    if (x == 0 || line[x] == line[x - 1]) {
      if (literals > 0) {
        enc.literal(literalStart, literals);
        literals = 0;
      }
      ++run;
    } else if (run >= 2) {
      const int rest = enc.fullRuns(line[x - 1], run);
      // A lone leftover pixel would cost a 2-byte run; it joins the next literal.
      if (rest == 1) {
        literalStart = x - 1;
        literals = 1;
      } else {
        enc.run(line[x - 1], rest);
      }
      run = 1;
    } else {
      if (literals == 0) literalStart = x - 1;
      ++literals;
      run = 1;
    }
  }
  if (literals > 0) {
    enc.literal(literalStart, literals + 1);
  } else if (run > 0) {
    const int rest = enc.fullRuns(line[width - 1], run);
    if (rest == 1)
      enc.literal(width - 1, 1);
    else
      enc.run(line[width - 1], rest);
  }
  *packetCount = static_cast<std::uint8_t>(enc.packets);
  return enc.out;
}

// ---- DELTA_FLC ---------------------------------------------------------

constexpr std::size_t kWordBytes = 2;

bool sameWord(const std::uint8_t* a, const std::uint8_t* b) {
  return std::memcmp(a, b, kWordBytes) == 0;
}

// Packets of one line; `words` is the current line seen as 16-bit words.
struct DeltaLine {
  const std::uint8_t* words;
  std::uint8_t* out;
  unsigned packets = 0;
  std::uint8_t skipByte = 0;  // the segment's skip for its first packet, then 0

  void startPacket() {
    *out++ = skipByte;
    skipByte = 0;
    ++packets;
  }
  void repeat(int word, int count) {
    startPacket();
    *out++ = static_cast<std::uint8_t>(-count);
    std::memcpy(out, words + kWordBytes * static_cast<std::size_t>(word), kWordBytes);
    out += kWordBytes;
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
      const std::size_t bytes = kWordBytes * static_cast<std::size_t>(c);
      std::memcpy(out, words + kWordBytes * static_cast<std::size_t>(start), bytes);
      out += bytes;
      start += c;
      count -= c;
    }
  }
  // Skips past what one skip byte can say: skip 127 words, copy the 128th.
  void longSkips(int segmentStart, int& skip) {
    while (skip > kMaxPacketCount) {
      *out++ = kLongSkipByte;
      *out++ = 1;
      const int copied = segmentStart - skip + (kLongSkipWords - 1);
      std::memcpy(out, words + kWordBytes * static_cast<std::size_t>(copied), kWordBytes);
      out += kWordBytes;
      ++packets;
      skip -= kLongSkipWords;
    }
  }
  void segment(int begin, int end, int skip) {
    skipByte = static_cast<std::uint8_t>(skip * 2);
    int literalStart = begin;
    int literals = 0;
    int run = 0;
    for (int k = begin; k < end; ++k) {
      const std::uint8_t* word = words + kWordBytes * static_cast<std::size_t>(k);
      if (k == begin || sameWord(word, word - kWordBytes)) {
        if (literals > 0) {
          literal(literalStart, literals);
          literals = 0;
        }
        ++run;
      } else if (run >= 2) {
        repeats(k - 1, run);
        run = 1;
      } else {
        if (literals == 0) literalStart = k - 1;
        ++literals;
        run = 1;
      }
    }
    if (literals > 0)
      literal(literalStart, literals + 1);
    else
      repeats(end - 1, run);
  }
};

std::size_t oldEncodeByteRun(const std::uint8_t* frame, int width, int height, std::uint8_t* out) {
  std::uint8_t* end = out;
  const std::size_t stride = static_cast<std::size_t>(std::max(width, 0));
  for (int y = 0; y < height; ++y) end = encodeByteRunLine(frame + stride * y, width, end);
  return static_cast<std::size_t>(end - out);
}

std::size_t oldEncodeDeltaFlc(const std::uint8_t* current, const std::uint8_t* previous, int width,
                              int height, std::uint8_t* out) {
  if (width <= 0) return 0;
  const std::size_t stride = static_cast<std::size_t>(width);
  const int words = width / 2;
  const bool odd = (width & 1) != 0;
  std::uint8_t* p = out + 2;
  int lineCount = 0;
  int lastEncoded = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* now = current + stride * y;
    const std::uint8_t* before = previous + stride * y;
    const bool lastPixelChanged = odd && now[width - 1] != before[width - 1];
    DeltaLine line{now, p};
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
    int skip = 0;
    int i = 0;
    while (i < words) {
      const std::size_t at = kWordBytes * static_cast<std::size_t>(i);
      if (sameWord(now + at, before + at)) {
        ++skip;
        ++i;
        // Once still, often still for long: go on four words at a time.
        while (i + 4 <= words) {
          const std::size_t next = kWordBytes * static_cast<std::size_t>(i);
          if (std::memcmp(now + next, before + next, 4 * kWordBytes) != 0) break;
          skip += 4;
          i += 4;
        }
        continue;
      }
      int end = i + 1;
      while (end < words) {
        const std::size_t e = kWordBytes * static_cast<std::size_t>(end);
        if (sameWord(now + e, before + e)) break;
        ++end;
      }
      if (!packetCount) open();
      line.longSkips(i, skip);
      line.segment(i, end, skip);
      skip = 0;
      i = end;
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

}  // namespace old

// Lengths that sit on the packet and skip limits, and small ones.
constexpr int kEdgeLengths[] = {1, 2, 3, 126, 127, 128, 129, 255, 256, 257};

struct FramePair {
  int width = 0;
  int height = 0;
  Bytes previous;
  Bytes current;
};

// Lines built from spans: left as before, one repeated value, or noise
// over few values (so that neighbours often match by chance).  A span's
// length counts units of one or two pixels, for byte runs and word runs.
FramePair generatedPair(std::mt19937& random, int width, int height) {
  FramePair pair{width, height, Bytes(static_cast<std::size_t>(width) * height),
                 Bytes(static_cast<std::size_t>(width) * height)};
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const int unit = 1 + below(2);
  const int noiseValues = 2 + below(5);
  for (std::uint8_t& v : pair.previous) v = static_cast<std::uint8_t>(below(noiseValues));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* line = pair.current.data() + static_cast<std::size_t>(width) * y;
    const std::uint8_t* before = pair.previous.data() + static_cast<std::size_t>(width) * y;
    int x = 0;
    while (x < width) {
      const int units = below(3) == 0 ? kEdgeLengths[below(10)] : 1 + below(8);
      const int end = std::min(width, x + units * unit);
      const int kind = below(3);
      const std::uint8_t value = static_cast<std::uint8_t>(below(noiseValues));
      for (; x < end; ++x) {
        if (kind == 0) {
          line[x] = before[x];
        } else if (kind == 1) {
          line[x] = value;
        } else {
          line[x] = static_cast<std::uint8_t>(below(noiseValues));
        }
      }
    }
  }
  return pair;
}

Bytes encodedDelta(const FramePair& pair, bool reference) {
  Bytes out(flc::FlcEncoderBufferSize(pair.width, pair.height));
  const auto encode = reference ? old::oldEncodeDeltaFlc : flc::EncodeDeltaFlc;
  out.resize(
      encode(pair.current.data(), pair.previous.data(), pair.width, pair.height, out.data()));
  return out;
}

Bytes encodedByteRun(const FramePair& pair, bool reference) {
  Bytes out(flc::FlcEncoderBufferSize(pair.width, pair.height));
  const auto encode = reference ? old::oldEncodeByteRun : flc::EncodeByteRun;
  out.resize(encode(pair.current.data(), pair.width, pair.height, out.data()));
  return out;
}

void expectSameEncodings(const FramePair& pair) {
  ASSERT_EQ(encodedDelta(pair, false), encodedDelta(pair, true))
      << pair.width << " x " << pair.height;
  ASSERT_EQ(encodedByteRun(pair, false), encodedByteRun(pair, true))
      << pair.width << " x " << pair.height;
}

TEST(EncoderDifferential, GeneratedFramesEncodeAsBefore) {
  std::mt19937 random(17);
  for (int n = 0; n < 3000; ++n) {
    const int width = 1 + static_cast<int>(random() % 700);
    const int height = 1 + static_cast<int>(random() % 40);
    expectSameEncodings(generatedPair(random, width, height));
  }
}

// Tall frames where a few lines change: the skipped lines between them
// need one skip word per 16,384, and the one-pixel line is all last pixel.
TEST(EncoderDifferential, TallFramesEncodeAsBefore) {
  std::mt19937 random(5);
  for (const int width : {1, 2, 3}) {
    for (const int changes : {1, 2, 4}) {
      FramePair pair{width, 17000, Bytes(width * 17000u), Bytes(width * 17000u)};
      pair.current = pair.previous;
      pair.current.back() ^= 1;
      if (changes > 1) pair.current.front() ^= 1;
      for (int c = 2; c < changes; ++c) pair.current[random() % pair.current.size()] ^= 1;
      expectSameEncodings(pair);
    }
  }
}

}  // namespace
